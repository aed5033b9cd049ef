#!/usr/bin/env bash
# Runs a Windows executable of the cross-build under Wine: the test runner's and the test
# discovery's emulator. Debian's 64-bit loader is not on PATH, so it is found through its
# package. The Wine prefix is the build's own, made once, so tests never touch ~/.wine.
#   wine-run.sh [--own-prefix DIR] PROGRAM ARGS...
# --own-prefix runs in the prefix DIR, which belongs to these tests alone; the program sees
# VIDLARK_OWN_WINE_PREFIX=1 and may change that prefix's user settings.
set -euo pipefail
if [[ ${1:-} == --own-prefix ]]; then
  export VIDLARK_WINEPREFIX="$2" VIDLARK_OWN_WINE_PREFIX=1
  shift 2
fi
wine="$(dpkg -L wine64 2>/dev/null | grep -m1 '/wine64$' || true)"
[[ -x "$wine" ]] || wine=/usr/lib/wine/wine64
if [[ ! -x "$wine" ]]; then
  echo "wine-run: Debian's wine64 is not installed" >&2
  exit 127
fi
export WINEPREFIX="${VIDLARK_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/vidlark/wine-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko: nothing here needs them, and their installers would ask. No menu
# builder: it would write menu entries and MIME types into the user's home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Wine itself sees a home inside the prefix's folder: the profile folders it links (Desktop,
# Documents …) and anything else it keeps per user stay there, out of the user's home.
wine_home="$WINEPREFIX/unix-home"
mkdir -p "$wine_home"
export HOME="$wine_home" XDG_CONFIG_HOME="$wine_home/.config" XDG_DATA_HOME="$wine_home/.local/share" \
  XDG_CACHE_HOME="$wine_home/.cache" XDG_STATE_HOME="$wine_home/.local/state"
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    [[ -f "$WINEPREFIX/system.reg" ]] || "$wine" wineboot --init >/dev/null 2>&1
  ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$@"
