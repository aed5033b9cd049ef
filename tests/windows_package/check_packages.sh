#!/usr/bin/env bash
# The Windows packages as a user gets them. One case per run, named by the first argument:
#   zip      the portable zip holds exactly the shipped files, as staged, the program stripped
#            and a GUI program
#   script   the installer script builds without a single warning of makensis
#   install  under Wine, a silent install goes into the user's own programs folder with a
#            Start-menu entry, an uninstall entry and the vidlark: link handler; while the
#            application runs, neither the installer nor the uninstaller touches anything; a
#            silent uninstall removes all of it and keeps the user's data, unless /DELETEDATA
#            asks for it to go too
#   runtime  the installer's WebView2 runtime check, against registry states of the runtime
# The cases under Wine run in the Wine prefix given, made on first use and cleaned before use.
set -euo pipefail
mode="$1"
shift
while (($#)); do
  case "$1" in
    --prefix) prefix="$2" ;;
    --packaging) packaging="$2" ;;
    --zip) zip="$2" ;;
    --installer) installer="$2" ;;
    --stage) stage="$2" ;;
    --notices) notices="$2" ;;
    --version) version="$2" ;;
    --icon) icon="$2" ;;
    --runtime-check) runtime_check="$2" ;;
    --hold-instance) hold_instance="$2" ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
wine_run="$here/../../cmake/wine-run.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

shipped=(vidlark.exe WebView2Loader.dll "$notices")
sorted() { printf '%s\n' "$@" | LC_ALL=C sort; }

check_zip() {
  local listed
  listed="$(cd "$work" && cmake -E tar tf "$zip" | LC_ALL=C sort)"
  [[ $listed == "$(sorted "${shipped[@]}")" ]] ||
    fail "the zip holds $(echo $listed), not $(echo "${shipped[@]}")"
  (cd "$work" && cmake -E tar xf "$zip")
  for file in "${shipped[@]}"; do
    cmp -s "$work/$file" "$stage/$file" || fail "$file in the zip differs from the staged one"
  done
  # The notices are the assembled ones: the project's licence and the loader's among them.
  grep -q '^MIT License' "$work/$notices" && grep -q 'WebView2Loader.dll' "$work/$notices" ||
    fail "$notices in the zip lacks the project's licence or the WebView2 loader's notice"
  local headers
  headers="$(x86_64-w64-mingw32-objdump -h -p "$work/vidlark.exe")"
  ! grep -q '\.debug_' <<<"$headers" || fail "vidlark.exe in the zip carries debugging sections"
  grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || fail "vidlark.exe in the zip is not a GUI program"
  grep -q 'TERMINAL_SERVICE_AWARE' <<<"$headers" || fail "vidlark.exe in the zip lacks the TSAWARE flag"
  # Loaded at run time, so a start without it beside the program can say what to do.
  ! grep -q 'DLL Name: WebView2Loader.dll' <<<"$headers" || fail "vidlark.exe imports the WebView2 loader"
  echo "the zip holds ${shipped[*]}"
}

check_script() {
  local log="$work/makensis.log"
  local defines=("-DVERSION=$version" "-DSTAGE=$stage" "-DNOTICES=$notices"
                 "-DOUTFILE=$work/installer.exe")
  [[ -z ${icon:-} ]] || defines+=("-DICON=$icon")
  makensis -WX -V2 -INPUTCHARSET UTF8 "${defines[@]}" "$packaging/vidlark.nsi" >"$log" 2>&1 ||
    { cat "$log"; fail "makensis -WX did not build the installer"; }
  [[ -s $work/installer.exe ]] || fail "makensis wrote no installer"
  echo "makensis builds the installer without warnings"
}

# --- Wine ---

wine() { VIDLARK_WINEPREFIX="$prefix" "$wine_run" "$@"; }
wineserver="$(dirname "$(dpkg -L wine64 2>/dev/null | grep -m1 '/wine64$' || echo /usr/lib/wine/wine64)")/wineserver"
# Waits until every program started in the prefix has ended (an uninstaller hands its work to a
# copy of itself and returns at once).
wait_for_wine() { WINEPREFIX="$prefix" "$wineserver" -w; }
windows_folder() { wine cmd /c echo "%$1%" | tr -d '\r'; }
unix_path() { wine winepath -u "$1" | tr -d '\r'; }

uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vidlark'
scheme_key='HKCU\Software\Classes\vidlark'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
runtime_client='Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'

check_install() {
  local local_data roaming programs shortcut data web_data
  local_data="$(unix_path "$(windows_folder LOCALAPPDATA)")"
  roaming="$(unix_path "$(windows_folder APPDATA)")"
  programs="$local_data/Programs/Vidlark"
  shortcut="$roaming/Microsoft/Windows/Start Menu/Programs/Vidlark.lnk"
  data="$roaming/app.vidlark.desktop"
  web_data="$local_data/app.vidlark.desktop"
  rm -rf "$programs" "$shortcut" "$data" "$web_data"
  wine reg delete "$uninstall_key" /f >/dev/null 2>&1 || true
  wine reg delete "$scheme_key" /f >/dev/null 2>&1 || true

  wine "$(wine winepath -w "$installer" | tr -d '\r')" /S
  wait_for_wine
  [[ -d $programs ]] || fail "nothing was installed into $programs"
  local installed
  installed="$(cd "$programs" && ls -A | LC_ALL=C sort)"
  [[ $installed == "$(sorted "${shipped[@]}" uninstall.exe)" ]] ||
    fail "the installed folder holds $(echo $installed)"
  for file in "${shipped[@]}"; do
    cmp -s "$programs/$file" "$stage/$file" || fail "the installed $file differs from the staged one"
  done
  [[ -f $shortcut ]] || fail "no Start-menu entry at $shortcut"
  local entry
  entry="$(wine reg query "$uninstall_key" | tr -d '\r')"
  grep -q "DisplayName    REG_SZ    Vidlark$" <<<"$entry" || fail "no uninstall entry: $entry"
  grep -q "DisplayVersion    REG_SZ    $version$" <<<"$entry" || fail "the uninstall entry's version: $entry"
  grep -q 'UninstallString    REG_SZ    "C:\\users\\.*\\AppData\\Local\\Programs\\Vidlark\\uninstall.exe"$' <<<"$entry" ||
    fail "the uninstall entry does not name the uninstaller: $entry"
  local scheme command
  scheme="$(wine reg query "$scheme_key" | tr -d '\r')"
  grep -q '(Default)    REG_SZ    URL:Vidlark$' <<<"$scheme" && grep -q '^ *URL Protocol    REG_SZ *$' <<<"$scheme" ||
    fail "vidlark: is no link scheme: $scheme"
  # The link after "--", so that nothing it holds is read as an option.
  command="$(wine reg query "$scheme_key\shell\open\command" /ve | tr -d '\r')"
  grep -q 'REG_SZ    "C:\\users\\.*\\AppData\\Local\\Programs\\Vidlark\\vidlark.exe" -- "%1"$' <<<"$command" ||
    fail "the vidlark: handler does not start the installed program with the link as an address: $command"

  # While the application runs (its instance mutex is held), both end with status 2 and
  # leave the installation as it was: a file taken away stays away.
  makensis -WX -V2 "-DOUTFILE=$work/hold.exe" "$hold_instance" >"$work/makensis.log" 2>&1 ||
    { cat "$work/makensis.log"; fail "makensis did not build the mutex holder"; }
  rm "$programs/$notices"
  wine "$(wine winepath -w "$work/hold.exe" | tr -d '\r')" &
  local holder=$!
  for _ in $(seq 300); do [[ -f $work/held ]] && break; sleep 0.1; done
  [[ -f $work/held ]] || fail "the mutex holder did not start"
  local status=0
  wine "$(wine winepath -w "$installer" | tr -d '\r')" /S || status=$?
  ((status == 2)) || fail "the installer ended with $status while the application ran"
  status=0
  # _?= runs the uninstaller in place, so its status is its own.
  wine "$(wine winepath -w "$programs/uninstall.exe" | tr -d '\r')" /S "_?=$(wine winepath -w "$programs" | tr -d '\r')" || status=$?
  ((status == 2)) || fail "the uninstaller ended with $status while the application ran"
  touch "$work/release"
  wait "$holder"
  [[ ! -e $programs/$notices && -f $programs/vidlark.exe && -f $programs/uninstall.exe ]] ||
    fail "the installation changed while the application ran"
  cp "$stage/$notices" "$programs/$notices"

  # What the application would have left: settings, history, tools, the web view's profile.
  mkdir -p "$data/bin" "$web_data/WebView2"
  echo '{}' >"$data/settings.json"
  echo x >"$data/bin/yt-dlp.exe"
  echo x >"$web_data/WebView2/Local State"
  # As 开机时启动 leaves it, beside a value of another program's.
  wine reg add "$run_key" /v Vidlark /d 'C:\Programs\Vidlark\vidlark.exe --hidden' /f >/dev/null
  wine reg add "$run_key" /v Other /d 'other.exe' /f >/dev/null

  wine "$(wine winepath -w "$programs/uninstall.exe" | tr -d '\r')" /S
  wait_for_wine
  [[ ! -e $programs ]] || fail "the uninstaller left $(ls -A "$programs")"
  [[ ! -e $shortcut ]] || fail "the uninstaller left the Start-menu entry"
  ! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the uninstaller left its uninstall entry"
  ! wine reg query "$scheme_key" >/dev/null 2>&1 || fail "the uninstaller left the vidlark: link handler"
  ! wine reg query "$run_key" /v Vidlark >/dev/null 2>&1 || fail "the uninstaller left the start at login"
  wine reg query "$run_key" /v Other >/dev/null 2>&1 || fail "the uninstaller removed another program's start at login"
  wine reg delete "$run_key" /v Other /f >/dev/null
  [[ -f $data/settings.json && -f $data/bin/yt-dlp.exe && -f "$web_data/WebView2/Local State" ]] ||
    fail "the uninstaller removed the user's data"

  wine "$(wine winepath -w "$installer" | tr -d '\r')" /S
  wait_for_wine
  # Files of the user's own beside the program stay, and so does the folder holding them.
  echo mine >"$programs/notes.txt"
  wine "$(wine winepath -w "$programs/uninstall.exe" | tr -d '\r')" /S /DELETEDATA
  wait_for_wine
  [[ ! -e $data && ! -e $web_data ]] || fail "/DELETEDATA left the user's data"
  [[ $(ls -A "$programs") == notes.txt ]] || fail "the uninstaller touched the user's own file"
  rm -rf "$programs"
  echo "installed into $programs; the uninstaller keeps the data unless asked"
}

check_runtime() {
  local checker="$work/runtime-check.exe"
  makensis -WX -V2 -INPUTCHARSET UTF8 "-DOUTFILE=$checker" "-DPACKAGING=$packaging" \
    "$runtime_check" >"$work/makensis.log" 2>&1 || { cat "$work/makensis.log"; fail "makensis"; }
  local machine="HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\$runtime_client"
  local user="HKEY_CURRENT_USER\\Software\\$runtime_client"
  # name | per-machine pv | per-user pv | installed ("-" is no value at all)
  local cases=(
    "no runtime|-|-|0"
    "per machine|128.0.2739.42|-|1"
    "per user|-|128.0.2739.42|1"
    "an empty version|\"\"|-|0"
    "version 0.0.0.0 everywhere|0.0.0.0|0.0.0.0|0"
    "0.0.0.0 per machine, installed per user|0.0.0.0|120.0.1|1"
  )
  local failed=0
  for row in "${cases[@]}"; do
    IFS='|' read -r name machine_pv user_pv expected <<<"$row"
    {
      echo 'Windows Registry Editor Version 5.00'
      echo "[-$machine]"
      echo "[-$user]"
      [[ $machine_pv == - ]] || printf '[%s]\n"pv"="%s"\n' "$machine" "${machine_pv//\"/}"
      [[ $user_pv == - ]] || printf '[%s]\n"pv"="%s"\n' "$user" "${user_pv//\"/}"
    } >"$work/state.reg"
    wine reg import "$(wine winepath -w "$work/state.reg" | tr -d '\r')" >/dev/null 2>&1
    rm -f "$work/runtime-check.txt"
    wine "$(wine winepath -w "$checker" | tr -d '\r')"
    local answer
    answer="$(cat "$work/runtime-check.txt" 2>/dev/null || echo none)"
    if [[ $answer != "$expected" ]]; then
      echo "FAIL: $name: the check answers $answer, not $expected" >&2
      failed=1
    fi
  done
  printf 'Windows Registry Editor Version 5.00\n[-%s]\n[-%s]\n' "$machine" "$user" >"$work/state.reg"
  wine reg import "$(wine winepath -w "$work/state.reg" | tr -d '\r')" >/dev/null 2>&1
  ((failed == 0)) || exit 1
  echo "the runtime check reads the documented registry values"
}

case "$mode" in
  zip) check_zip ;;
  script) check_script ;;
  install) check_install ;;
  runtime) check_runtime ;;
  *) echo "unknown case $mode" >&2; exit 2 ;;
esac
