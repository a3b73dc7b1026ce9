#!/bin/sh
# The Debian packages as a distribution builds them (scripts/package.sh),
# the game's and the leaderboard server's, twice from the same commit in two
# folders: each must come out the same bytes twice; lintian --pedantic must
# find nothing in either; and unpacked into a scratch root the game's must
# hold what a desktop needs and run from there, and the server's must start
# from its installed files as its service would and keep a game the
# installed game sends it.
# Usage: check.sh SOURCE_DIR VERSION
set -eu
source_dir="$1"
version="$2"
scratch="$(mktemp -d)"
server_pid=""
trap '[ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null; rm -rf "$scratch"' EXIT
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
sdeb="$(ls "$scratch"/a/brodenhaim-server_*.deb)"
cmp "$sdeb" "$(ls "$scratch"/b/brodenhaim-server_*.deb)" || fail "two builds of the server's package differ"

# lintian: no error, no warning, and no tag of any other kind either.
lintian --pedantic --display-info --display-experimental "$deb" "$sdeb" >"$scratch/lintian.txt" 2>&1 || true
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

# --- the leaderboard server's package
sroot="$scratch/server-root"
dpkg-deb -x "$sdeb" "$sroot"
sfield() { dpkg-deb -f "$sdeb" "$1"; }
[ "$(sfield Version)" = "$version" ] || fail "the server's package version is not $version"
[ "$(sfield Section)" = net ] || fail "the server's section is not net"
depends="$(sfield Depends)"
for lib in libc6 libpq5 libsqlite3-0 libseccomp2 libicu adduser; do
    case "$depends" in *"$lib"*) ;; *) fail "the server's Depends lacks $lib: $depends" ;; esac
done
server="$sroot/usr/bin/brodenhaim-server"
verifier="$sroot/usr/libexec/brodenhaim-server/brodenhaim-verify"
for f in "$server" "$verifier"; do
    [ -x "$f" ] || fail "no $f"
    readelf -d "$f" | grep -q 'FLAGS.*NOW' || fail "$f is not bound now"
done
[ "$("$server" --version)" = "brodenhaim-server $version" ] || fail "the server's --version"
zcat "$sroot/usr/share/man/man1/brodenhaim-server.1.gz" | grep -q '^\.TH BRODENHAIM-SERVER "1"' ||
    fail "no manual page for the server"
zcat "$sroot/usr/share/man/man1/brodenhaim-server.1.gz" | grep -q 'prune\\-every\\-s' ||
    fail "the server's manual page lacks the options"
[ -s "$sroot/usr/share/doc/brodenhaim-server/copyright" ] || fail "the server's package has no copyright"

# Its maintainer scripts, run with every command that would change this
# machine standing in for itself (each says what it was asked): the user
# and the state folder are made, the service enabled, and then forgotten.
control="$scratch/server-control"
dpkg-deb -e "$sdeb" "$control"
grep -qx /etc/init.d/brodenhaim-server "$control/conffiles" || fail "the init script is not a conffile"
stubs="$scratch/stubs"
mkdir "$stubs"
for c in adduser mkdir chown chmod deb-systemd-helper deb-systemd-invoke update-rc.d invoke-rc.d systemctl; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$c" "$scratch/calls" >"$stubs/$c"
    chmod +x "$stubs/$c"
done
printf '#!/bin/sh\nexit 2\n' >"$stubs/getent"
chmod +x "$stubs/getent"
for step in "postinst configure" "prerm remove" "postrm remove" "postrm purge"; do
    # shellcheck disable=SC2086 # the script and its argument
    PATH="$stubs:$PATH" sh -e "$control/"$step || fail "$step failed"
done
for call in "adduser --system --group --quiet --home /var/lib/brodenhaim-server --no-create-home brodenhaim-server" \
    "chown brodenhaim-server:brodenhaim-server /var/lib/brodenhaim-server" \
    "deb-systemd-helper enable brodenhaim-server.service" "deb-systemd-helper mask brodenhaim-server.service" \
    "deb-systemd-helper purge brodenhaim-server.service"; do
    grep -qxF "$call" "$scratch/calls" || { cat "$scratch/calls" >&2; fail "the maintainer scripts never ran: $call"; }
done

# The service's own command line, from the unit (the init script's is the
# same), started from the installed files as the service's unprivileged
# user would start it: on any free port, its state folder a scratch one.
unit="$sroot/usr/lib/systemd/system/brodenhaim-server.service"
grep -qx 'User=brodenhaim-server' "$unit" && grep -qx 'StateDirectory=brodenhaim-server' "$unit" ||
    fail "the unit's user or state folder"
command_line="$(sed -n 's/^ExecStart=//p' "$unit")"
grep -qxF "DAEMON_ARGS=\"${command_line#* }\"" "$sroot/etc/init.d/brodenhaim-server" ||
    fail "the init script's options are not the unit's"
state="$scratch/state"
mkdir "$state"
# shellcheck disable=SC2086 # the unit's words
set -- $command_line
[ "$1" = /usr/bin/brodenhaim-server ] || fail "the unit runs $1"
shift
args=""
while [ $# -gt 0 ]; do
    case "$1" in
    --port) args="$args --port 0"; shift ;;
    --db)
        case "$2" in /var/lib/brodenhaim-server/*) ;; *) fail "the database is not in the state folder: $2" ;; esac
        args="$args --db $state/${2##*/}"; shift ;;
    *) args="$args $1" ;;
    esac
    shift
done
as=""
if [ "$(id -u)" -eq 0 ]; then
    chmod 755 "$scratch"
    chown nobody "$state"
    as="setpriv --reuid=nobody --regid=nogroup --clear-groups"
fi
# shellcheck disable=SC2086 # the options and the user
$as "$server" $args >"$scratch/server.out" 2>"$scratch/server.log" &
server_pid=$!
port=""
for _ in $(seq 1200); do
    port="$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$scratch/server.out")"
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
done
[ -n "$port" ] || { cat "$scratch/server.log" >&2; fail "the installed server did not start"; }
url="http://127.0.0.1:$port"
curl -fsS "$url/api/v1/boards/open" | grep -q '"games":\[\]' || fail "GET /api/v1/boards/open"
# The installed game keeps a game and sends it; the installed verifier
# replays it.
XDG_DATA_HOME="$scratch/xdg" XDG_CONFIG_HOME="$scratch/xdg" "$program" --import "$source_dir/tests/demos/esc_early.script" >/dev/null ||
    fail "the game could not keep a game"
out="$(XDG_DATA_HOME="$scratch/xdg" XDG_CONFIG_HOME="$scratch/xdg" "$program" --submit 1 --server "$url")" ||
    { cat "$scratch/server.log" >&2; fail "the installed server did not take a game: $out"; }
case "$out" in *"on the open board: rank 1"*) ;; *) fail "--submit says '$out'" ;; esac
curl -fsS "$url/api/v1/boards/open" | grep -q '"score"' || fail "the game is not on the open board"
# Stopped as its service manager stops it.
kill "$server_pid"
code=0
wait "$server_pid" || code=$?
server_pid=""
[ "$code" = 0 ] || fail "the server stopped with $code on SIGTERM"
[ -s "$state/board.sqlite" ] || fail "no database in the state folder"
echo "package: $(basename "$deb") and $(basename "$sdeb") checked: the same from two builds; lintian: nothing"
