#!/usr/bin/env bash
# Runs a Windows executable of the cross-build under Wine: the test runner's and the test
# discovery's emulator. Debian's 64-bit loader is not on PATH, so it is found through its
# package. The Wine prefix is the build's own, made once, so tests never touch ~/.wine.
#   wine-run.sh [--own-prefix DIR] PROGRAM ARGS...
#   wine-run.sh [--restart-silent SECONDS] [--own-prefix DIR] PROGRAM ARGS...
# --own-prefix runs in the prefix DIR, which belongs to these tests alone; the program sees
# VIDLARK_OWN_WINE_PREFIX=1 and may change that prefix's user settings.
# --restart-silent is for test programs, which print as soon as they start: now and then
# Wine leaves a starting program waiting for its server's answer for good (on two cores about
# one start in four of a program that starts many threads). A program that printed nothing
# in SECONDS, or that went silent for twice that after printing without ending (the same
# hang strikes mid-test too), is killed and started again, twice at most; so is one that
# failed before printing anything (it never ran). A program that printed and ended has its
# outcome stand, a failure included.
set -euo pipefail
restart_silent=0
while (($#)); do
  case $1 in
    --own-prefix) export VIDLARK_WINEPREFIX="$2" VIDLARK_OWN_WINE_PREFIX=1 ;;
    --restart-silent) restart_silent="$2" ;;
    *) break ;;
  esac
  shift 2
done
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
((restart_silent > 0)) || exec "$wine" "$@"

running() {
  local state
  state="$(ps -o stat= -p "$1" 2>/dev/null)" && [[ $state != Z* ]]
}

out="$(mktemp)" err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
printed() { echo $(($(stat -c %s "$out") + $(stat -c %s "$err"))); }
# Once it has printed, a program that stays silent this long without ending hangs the same
# way: no test here goes a minute without a line.
hang_bound=$((restart_silent * 2))
for start in 1 2 3; do
  "$wine" "$@" >"$out" 2>"$err" </dev/null &
  program=$!
  tail -s 0.1 -c +1 -f --pid="$program" "$out" &
  out_tail=$!
  tail -s 0.1 -c +1 -f --pid="$program" "$err" >&2 &
  err_tail=$!
  size=0 quiet_since=$SECONDS bound=$restart_silent
  while running "$program" && ((SECONDS - quiet_since < bound)); do
    sleep 0.2
    now="$(printed)"
    if ((now != size)); then
      size=$now quiet_since=$SECONDS bound=$hang_bound
    fi
  done
  if ! running "$program"; then
    status=0
    wait "$program" || status=$?
    wait "$out_tail" "$err_tail" || true
    # A test program prints as it starts: one that failed without a word never ran, which
    # Wine does now and then when many programs start at once.
    if ((status == 0)) || (($(printed) > 0)) || ((start == 3)); then
      exit "$status"
    fi
    echo "wine-run: $1 ended with $status before printing anything (start $start of 3)" >&2
    continue
  fi
  kill -KILL "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  wait "$out_tail" "$err_tail" 2>/dev/null || true
  echo "wine-run: $1 printed nothing for $bound s without ending (start $start of 3), killed" >&2
  echo "wine-run: what it printed before is above; starting it again" >&2
done
exit 124
