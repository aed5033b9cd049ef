#!/bin/sh
# Runs a script test's command in a home of its own: HOME and the XDG base folders point into
# a fresh temporary folder, removed when the command ends, so nothing it starts (npm, a
# browser, a window manager, WebKit, lintian) writes into the home it was started with.
set -eu
root=$(mktemp -d "${TMPDIR:-/tmp}/vidlark-home.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/state"
HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
  XDG_CACHE_HOME="$root/cache" XDG_STATE_HOME="$root/state" "$@"
