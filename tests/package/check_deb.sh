#!/usr/bin/env bash
# Builds the .deb from this build folder, unpacks it into a scratch root and checks what a
# user's system gets: the stripped executable, a valid desktop file and metainfo, the icons,
# a machine-readable copyright file and the declared dependencies. Any lintian finding fails.
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack did not build the package"; }
deb="$(find "$work/out" -maxdepth 1 -name '*.deb' | head -1)"
[[ -n $deb ]] || fail "no .deb was written"
root="$work/root"
dpkg-deb -x "$deb" "$root"

exe="$root/usr/bin/vidlark"
[[ -x $exe ]] || fail "usr/bin/vidlark is missing or not executable"
file "$exe" | grep -q ', stripped' || fail "usr/bin/vidlark is not stripped: $(file "$exe")"

desktop="$root/usr/share/applications/vidlark.desktop"
[[ -f $desktop ]] || fail "the desktop file is missing"
desktop-file-validate "$desktop" || fail "desktop-file-validate reports the desktop file"

metainfo="$root/usr/share/metainfo/app.vidlark.desktop.metainfo.xml"
[[ -f $metainfo ]] || fail "the metainfo file is missing"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli reports the metainfo file"

[[ -f $root/usr/share/icons/hicolor/scalable/apps/vidlark.svg ]] || fail "the SVG icon is missing"
for size in 16 22 24 32 48 64 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/vidlark.png"
  [[ -f $png ]] || fail "the ${size}px icon is missing"
  file "$png" | grep -q "PNG image data, $size x $size" || fail "the ${size}px icon is $(file -b "$png")"
done

# The copyright file in Debian's machine-readable format: the project's own licence for
# everything, then what the executable carries inside it, and the text of every licence it
# names (lintian does not look inside a binary package's copyright file).
copyright="$root/usr/share/doc/vidlark/copyright"
[[ -f $copyright ]] || fail "usr/share/doc/vidlark/copyright is missing"
[[ $(head -1 "$copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
  fail "the copyright file is not in the machine-readable format: $(head -1 "$copyright")"
# Paragraphs of the copyright file that match an awk pattern, one after the other.
paragraphs() { awk -v RS= "$1" "$copyright"; }
first_files="$(awk -v RS= '/^Files:/ { print; exit }' "$copyright")"
grep -qx 'Files: \*' <<<"$first_files" && grep -qx 'License: Expat' <<<"$first_files" ||
  fail "the copyright file does not begin with the project's own licence for all files"
for carried in 'nlohmann/\*' 'ui/node_modules/vue/\*' 'ui/node_modules/pinia/\*'; do
  grep -q "^Files: $carried\$" "$copyright" || fail "the copyright file does not name $carried"
done
used="$(paragraphs '/^Files:/' | sed -n 's/^License: //p' | sed 's/ or /\n/g; s/ and /\n/g' | sort -u)"
# A stand-alone licence paragraph: its first line names the licence, the lines after it hold
# the text.
defined="$(paragraphs '/^License: [^\n]+\n /' | sed -n 's/^License: //p' | sort -u)"
missing="$(comm -23 <(echo "$used") <(echo "$defined"))"
[[ -z $missing ]] || fail "the copyright file names licences without their text: $missing"

unexpected="$(cd "$root" && find . -type f | grep -v -E '^\./usr/(bin/vidlark|share/(applications|metainfo|icons|doc|man/man1)/)' || true)"
[[ -z $unexpected ]] || fail "the package holds files it should not: $unexpected"

depends="$(dpkg-deb -f "$deb" Depends)"
for needed in libgtk-3-0 libwebkit2gtk-4.1-0 libcurl4 libarchive13 fonts-noto-cjk fonts-dejavu-core xdg-utils; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
echo "Depends: $depends"

command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup installs it)"
# lintian warns on standard error that it runs as root; only its findings count.
findings="$(lintian --tag-display-limit 0 "$deb" 2>/dev/null || true)"
[[ -z $findings ]] || fail "lintian reports:
$findings"
echo "the package installs its files"
