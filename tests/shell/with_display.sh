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
pids+=($!)
until [[ -s $dir/display ]]; do
  kill -0 "${pids[0]}" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
export DISPLAY=":$(tr -d '[:space:]' <"$dir/display")"
openbox --sm-disable </dev/null >/dev/null 2>&1 &
pids+=($!)
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  kill -0 "${pids[1]}" 2>/dev/null || { echo "openbox did not start" >&2; exit 1; }
  sleep 0.05
done
printf '{"display":"%s"}\n' "$DISPLAY"
"$@"
