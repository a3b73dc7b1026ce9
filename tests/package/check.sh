#!/bin/sh
# The Debian package as a distribution builds it (scripts/package.sh),
# twice from the same commit in two folders: the two must be the same
# bytes; lintian --pedantic must find nothing; and unpacked into a scratch
# root the package must hold what a desktop needs and run from there.
# Usage: check.sh SOURCE_DIR VERSION
set -eu
source_dir="$1"
version="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package: $*" >&2; exit 1; }
"$source_dir/scripts/deps.sh" package >/dev/null

home=https://brodenhaim.net/
maintainer="Brodenhaim Packager <packager@brodenhaim.net>"
for copy in a b; do
    JOBS=4 "$source_dir/scripts/package.sh" "$scratch/$copy" -DBRODENHAIM_HOMEPAGE="$home" \
        -DBRODENHAIM_MAINTAINER="$maintainer" >"$scratch/$copy.log" 2>&1 &
done
wait %1 || { cat "$scratch/a.log" >&2; fail "the first build failed"; }
wait %2 || { cat "$scratch/b.log" >&2; fail "the second build failed"; }
deb="$(ls "$scratch"/a/brodenhaim_*.deb)"
cmp "$deb" "$(ls "$scratch"/b/brodenhaim_*.deb)" || fail "two builds of one commit differ"

# lintian: no error, no warning, and no tag of any other kind either.
lintian --pedantic --display-info --display-experimental "$deb" >"$scratch/lintian.txt" 2>&1 || true
grep -v 'running with root privileges' "$scratch/lintian.txt" >"$scratch/tags.txt" || true
if [ -s "$scratch/tags.txt" ]; then
    cat "$scratch/tags.txt" >&2
    fail "lintian has something to say"
fi

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
field() { dpkg-deb -f "$deb" "$1"; }
depends="$(field Depends)"
for lib in libc6 libsdl2 libpng16 libinih1 libstdc++6; do
    case "$depends" in *"$lib"*) ;; *) fail "Depends lacks $lib: $depends" ;; esac
done
[ "$(field Version)" = "$version" ] || fail "package version is not $version"
[ "$(field Section)" = games ] || fail "section is not games"
[ "$(field Homepage)" = "$home" ] || fail "Homepage is '$(field Homepage)'"
[ "$(field Maintainer)" = "$maintainer" ] || fail "Maintainer is '$(field Maintainer)'"
field Description | awk 'length > 80 { bad = 1 } END { exit bad }' || fail "description lines over 80 columns"
[ "$(field Description | wc -l)" -ge 10 ] || fail "the description is not the whole of the metainfo's"
dpkg-deb -I "$deb" | grep -q ' postinst\| postrm' && fail "maintainer scripts in the package"

program="$root/usr/games/brodenhaim"
module="$root/usr/lib/games/brodenhaim/libbrodenhaim-window.so"
[ -x "$program" ] || fail "no /usr/games/brodenhaim"
# One C++ runtime in the process: both link the shared one. Built with
# the distribution's hardening: bound at start.
for f in "$program" "$module"; do
    readelf -d "$f" | grep -q 'NEEDED.*libstdc++' || fail "$f does not link the shared C++ library"
    readelf -d "$f" | grep -q 'FLAGS.*NOW' || fail "$f is not bound now"
done

# The installed program runs from where it was installed.
out="$("$program" --version)" || fail "--version failed"
[ "$out" = "brodenhaim $version" ] || fail "--version says '$out'"
# Its window part starts from there too: with no display it says so (and
# not that a piece of it is missing), exit 2.
: >"$scratch/empty.conf"
set +e
err="$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$program" --config "$scratch/empty.conf" 2>&1)"
code=$?
set -e
[ "$code" = 2 ] || fail "without a display: exit $code ($err)"
case "$err" in *"no display to open a window on"*) ;; *) fail "without a display: $err" ;; esac
printf '0 key space\n5 key esc\n' >"$scratch/s.txt"
"$program" --headless --script "$scratch/s.txt" >/dev/null || fail "a headless game failed"

desktop="$root/usr/share/applications/net.brodenhaim.Raider.desktop"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
grep -qx 'Categories=Game;ArcadeGame;' "$desktop" || fail "desktop entry's categories"
metainfo="$root/usr/share/metainfo/net.brodenhaim.Raider.metainfo.xml"
appstreamcli validate --no-net "$metainfo" || fail "metainfo does not validate"
grep -q "<image>${home}docs/images/title.png</image>" "$metainfo" || fail "metainfo's screenshots"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo's release notes"

# Each icon is a PNG of the size its folder names.
for size in 16 22 24 32 48 64 128 256 512; do
    icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/brodenhaim.png"
    [ -f "$icon" ] || fail "no $size px icon"
    # IHDR: width and height as 32-bit big-endian numbers at bytes 16 and 20.
    w="$(od -An -tu1 -j16 -N4 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4}')"
    h="$(od -An -tu1 -j20 -N4 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4}')"
    [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$icon is not a PNG"
    [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "$icon is ${w}x$h"
done

man="$root/usr/share/man/man6/brodenhaim.6.gz"
zcat "$man" | grep -q '^\.TH BRODENHAIM "6"' || fail "no manual page"
zcat "$man" | grep -q 'exit\\-at\\-end' || fail "the manual page lacks the options"
zcat "$man" | grep -q '^\.SH "HOW TO PLAY"' || fail "the manual page does not say how to play"
zcat "$man" | grep -q 'brodenhaim/screenshots' || fail "the manual page does not say where screenshots go"
doc="$root/usr/share/doc/brodenhaim"
zcat "$doc/changelog.gz" | head -n 1 | grep -q "^brodenhaim ($version) " || fail "the changelog does not begin with $version"
head -n 1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright is not machine-readable"
[ -s "$doc/README.md" ] || fail "no README.md"

# Left out where they are not set: no Homepage, and no screenshots that
# would point nowhere.
bare="$scratch/bare"
cmake -S "$source_dir" -B "$bare" -DBRODENHAIM_DOS=OFF -DBRODENHAIM_SERVER=OFF -DBRODENHAIM_TESTS=OFF \
    -DBRODENHAIM_TOOLS=OFF -DBRODENHAIM_WINDOW=OFF >/dev/null
grep -q 'CPACK_DEBIAN_PACKAGE_HOMEPAGE' "$bare/CPackConfig.cmake" && fail "a Homepage with no home set"
grep -q '<url\|<screenshot' "$bare/data/net.brodenhaim.Raider.metainfo.xml" && fail "addresses with no home set"
appstreamcli validate --no-net "$bare/data/net.brodenhaim.Raider.metainfo.xml" >/dev/null ||
    fail "metainfo without a home does not validate"
echo "package: $(basename "$deb") checked: the same from two builds; lintian: nothing"
