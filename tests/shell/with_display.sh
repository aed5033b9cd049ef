#!/usr/bin/env bash
# Runs a command on a private virtual display, with openbox as its window manager, and
# on a session bus of its own, where the application keeps its single-instance name: no
# session meets another one or a copy running on the desktop.
# Prints {"display":":N","bus":"…"} first, so a caller can reach both while it runs.
set -euo pipefail
dir="$(mktemp -d)"
pids=()
display_pids=()
cleanup() {
  for pid in "${display_pids[@]}" "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT

# Starts Xvfb and openbox; fails when either ends before it is ready. Xvfb picks a free
# display number itself (-displayfd, guarded by its lock file), so sessions started at the
# same moment, by this suite or any other on the machine, never share a server. Without
# -noreset the server resets each time its last client leaves, and a client that connects
# during the reset is refused: on a busy machine openbox, right after the readiness check,
# was refused three times running.
start_display() {
  : >"$dir/display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$dir/display" </dev/null >/dev/null 2>&1 &
  xvfb=$!
  display_pids+=("$xvfb")
  until [ "$(wc -l <"$dir/display")" -ge 1 ]; do
    kill -0 "$xvfb" 2>/dev/null || return 1
    sleep 0.02
  done
  export DISPLAY=":$(head -n 1 "$dir/display")"
  # The shell's tests read the pages' Chinese texts: the session is a Chinese user's.
  export LANGUAGE=zh_CN
  until xprop -root >/dev/null 2>&1; do
    kill -0 "$xvfb" 2>/dev/null || return 1
    sleep 0.05
  done
  openbox --sm-disable </dev/null >"$dir/openbox.log" 2>&1 &
  openbox=$!
  display_pids+=("$openbox")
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

# A server or window manager that ends while starting is tried again, on a new display;
# the session bus stays.
started=0
for attempt in 1 2 3; do
  if start_display; then
    started=1
    break
  fi
  echo "display attempt $attempt failed: $(cat "$dir/openbox.log" 2>/dev/null)" >&2
  for pid in "${display_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  display_pids=()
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
