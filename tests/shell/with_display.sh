#!/usr/bin/env bash
# Runs a command on a private virtual display, with openbox as its window manager, and
# on a session bus of its own, where the application keeps its single-instance name: no
# session meets another one or a copy running on the desktop.
# Prints {"display":":N","bus":"…"} first, so a caller can reach both while it runs.
set -euo pipefail
dir="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT

# Starts Xvfb and openbox; fails when either ends before it is ready. The display number
# comes from this script's process id: numbers of live sessions never collide, and one that
# just ended (whose server may still be removing its socket) is not taken again at once.
start_display() {
  local number=$((1000 + ($$ % 20000) * 3 + $1))
  Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
  xvfb=$!
  pids+=("$xvfb")
  export DISPLAY=":$number"
  until xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1; do
    kill -0 "$xvfb" 2>/dev/null || return 1
    sleep 0.05
  done
  openbox --sm-disable </dev/null >"$dir/openbox.log" 2>&1 &
  openbox=$!
  pids+=("$openbox")
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    kill -0 "$openbox" 2>/dev/null || return 1
    sleep 0.05
  done
}

start_bus() {
  : >"$dir/bus"
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$dir/bus" </dev/null >/dev/null 2>&1 &
  local bus=$!
  pids+=("$bus")
  until [ "$(wc -l <"$dir/bus")" -ge 1 ]; do
    kill -0 "$bus" 2>/dev/null || return 1
    sleep 0.02
  done
  DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$dir/bus")"
  export DBUS_SESSION_BUS_ADDRESS
}
start_bus || { echo "the session bus did not start" >&2; exit 1; }

# A number left taken by a server that did not clean up is skipped on the next attempt.
started=0
for attempt in 1 2 3; do
  if start_display "$attempt"; then
    started=1
    break
  fi
  echo "display attempt $attempt failed: $(cat "$dir/openbox.log" 2>/dev/null)" >&2
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  pids=()
done
((started)) || exit 1

"$@" <&0 &
program=$!
pids+=("$program")
# Nothing may outlive a caller that was killed: once it is gone, end the program.
caller=$PPID
(while kill -0 "$caller" 2>/dev/null; do sleep 1; done; kill "$program" 2>/dev/null) </dev/null >/dev/null 2>&1 &
pids+=($!)
printf '{"display":"%s","bus":"%s"}\n' "$DISPLAY" "$DBUS_SESSION_BUS_ADDRESS"
status=0
wait "$program" || status=$?
exit "$status"
