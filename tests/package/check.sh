#!/bin/sh
# Builds the Debian package of a build folder, unpacks it into a scratch
# root and checks what a desktop needs from it.
# Usage: check.sh BUILD_DIR VERSION
set -eu
build="$1"
version="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb="$(ls "$scratch"/out/brodenhaim_*.deb)"
root="$scratch/root"
dpkg-deb -x "$deb" "$root"

# The dependencies are the libraries the binary links.
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libsdl2 libpng16 libinih1 libstdc++6; do
    case "$depends" in *"$lib"*) ;; *) fail "Depends lacks $lib: $depends" ;; esac
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section is not games"

# The installed program runs from where it was installed.
out="$("$root/usr/bin/brodenhaim" --version)" || fail "--version failed"
[ "$out" = "brodenhaim $version" ] || fail "--version says '$out'"

# Its window part starts from there too: with no display it says so (and
# not that a piece of it is missing), exit 2.
: >"$scratch/empty.conf"
set +e
err="$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$root/usr/bin/brodenhaim" --config "$scratch/empty.conf" 2>&1)"
code=$?
set -e
[ "$code" = 2 ] || fail "without a display: exit $code ($err)"
case "$err" in *"no display to open a window on"*) ;; *) fail "without a display: $err" ;; esac
# Headless, it plays a game from where it was installed.
printf '0 key space\n5 key esc\n' >"$scratch/s.txt"
"$root/usr/bin/brodenhaim" --headless --script "$scratch/s.txt" >/dev/null || fail "a headless game failed"

desktop="$root/usr/share/applications/net.brodenhaim.Raider.desktop"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
grep -qx 'Categories=Game;ArcadeGame;' "$desktop" || fail "desktop entry's categories"
appstreamcli validate --no-net "$root/usr/share/metainfo/net.brodenhaim.Raider.metainfo.xml" ||
    fail "metainfo does not validate"

# Each icon is a PNG of the size its folder names.
for size in 32 64 128 256; do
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
for doc in README.md LICENSE copyright; do
    [ -s "$root/usr/share/doc/brodenhaim/$doc" ] || fail "no $doc"
done
echo "package: $(basename "$deb") checked"
