#!/usr/bin/env bash
# Runs a command on a private virtual display, with openbox as its window manager.
# Prints {"display":":N"} first, so a caller can inspect the display while it runs.
# -displayfd lets the server pick a free display itself: parallel tests cannot collide.
set -euo pipefail
dir="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/display" </dev/null >/dev/null 2>&1 &
xvfb=$!
pids+=("$xvfb")
until [[ -s $dir/display ]]; do
  kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
export DISPLAY=":$(tr -d '[:space:]' <"$dir/display")"
openbox --sm-disable </dev/null >/dev/null 2>&1 &
openbox=$!
pids+=("$openbox")
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  kill -0 "$openbox" 2>/dev/null || { echo "openbox did not start" >&2; exit 1; }
  sleep 0.05
done
"$@" <&0 &
program=$!
pids+=("$program")
# Nothing may outlive a caller that was killed: once it is gone, end the program.
caller=$PPID
(while kill -0 "$caller" 2>/dev/null; do sleep 1; done; kill "$program" 2>/dev/null) </dev/null >/dev/null 2>&1 &
pids+=($!)
printf '{"display":"%s"}\n' "$DISPLAY"
status=0
wait "$program" || status=$?
exit "$status"
