#!/bin/sh
# Runs a command on a D-Bus session bus of its own whose Secret Service is GNOME Keyring,
# with a login keyring made and unlocked for the run, all in a folder of its own: no test
# reaches the user's keyring, and the daemon ends with the bus when the command is done.
set -eu
root=$(mktemp -d "${TMPDIR:-/tmp}/vidlark-keyring.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/data" "$root/config" "$root/cache" "$root/run"
chmod 700 "$root/run"
export VIDLARK_KEYRING_ROOT="$root"
dbus-run-session -- sh -eu -c '
  r=$VIDLARK_KEYRING_ROOT
  # A password on standard input makes the login keyring and unlocks it (a random one: the
  # keyring lives as long as this run); the daemon answers once it owns the Secret Service
  # name on the bus.
  head -c 18 /dev/urandom | base64 | HOME=$r/home XDG_DATA_HOME=$r/data XDG_CONFIG_HOME=$r/config \
    XDG_CACHE_HOME=$r/cache XDG_RUNTIME_DIR=$r/run \
    gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"
' secret-service "$@"
