#!/usr/bin/env bash
# Runs a Windows test program under Wine on a private virtual display, in a Wine prefix of
# the GUI tests' own (its windows never meet another test's), at the given DPI:
#   wine_display.sh PREFIX DPI PROGRAM [ARGS…]
# The prefix's Wine server is ended afterwards, so the next run starts on its own display.
set -euo pipefail
prefix=$1 dpi=$2
shift 2
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
wine_run="$here/../../cmake/wine-run.sh"
wine="$(dpkg -L wine64 2>/dev/null | grep -m1 '/wine64$' || true)"
wineserver="$(dirname "${wine:-/usr/lib/wine/wine64}")/wineserver"
export VIDLARK_WINEPREFIX="$prefix"
# One run at a time per prefix, also across test runs of other build folders: a second Wine
# server on the prefix, or its ending, would take the first run's windows with it.
exec 8>"$prefix.session.lock"
flock 8

# Xvfb picks a free display number itself (-displayfd), so runs started at the same moment
# never share a server. -noreset: a client that connects while the server resets (after its
# last client left) is refused.
display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp -noreset 3>"$display_file" </dev/null >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  WINEPREFIX="$prefix" "$wineserver" -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -f "$display_file"
}
trap cleanup EXIT
until [ "$(wc -l <"$display_file")" -ge 1 ]; do
  kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.02
done
export DISPLAY=":$(head -n 1 "$display_file")"

# The prefix's DPI, as Windows keeps it; set once, before any program of the prefix runs.
"$wine_run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
WINEPREFIX="$prefix" "$wineserver" -k 2>/dev/null || true
VIDLARK_TEST_DPI="$dpi" "$wine_run" --restart-silent 45 "$@"
