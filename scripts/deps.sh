#!/bin/sh
# Installs the Debian packages that are missing, named by group (below) or
# as packages: every script of the project calls this with what it needs.
# Usage: scripts/deps.sh GROUP|PACKAGE...
#        scripts/deps.sh --list [GROUP...]   prints the packages (of every
#                                            group by default), installs nothing
# An unknown word is taken as a package name, so apt-get names what it lacks.
set -euf

# The one package list of the project, by what the packages are for.
group() {
    case "$1" in
    # The default build: the game, the hosts and tools, and its tests
    # (GoogleTest, which a default configure looks for). A default configure
    # also builds the window (window) and the scores server (server).
    # The kept games need SQLite, zlib and libcrypto's SHA-256; the board
    # client (--submit, --daily) cpp-httplib.
    build) echo g++ cmake make pkg-config libpng-dev nlohmann-json3-dev libcli11-dev libinih-dev \
        libsqlite3-dev zlib1g-dev libssl-dev libcpp-httplib-dev libgtest-dev googletest ;;
    # clang++ for the sanitizer build and the fuzzers' runtime.
    clang) echo clang libclang-rt-14-dev ;;
    # The window host and its tests' X client code.
    window) echo libsdl2-dev libx11-dev libxfixes-dev ;;
    # A virtual desktop to drive the window: X server, input, window manager.
    desktop) echo xvfb xdotool x11-utils openbox imagemagick ;;
    # The page: Emscripten, and a Python to serve it.
    web) echo emscripten python3 ;;
    # The page's tests: a browser (Node.js comes from the group node).
    browser) echo chromium ;;
    node) echo nodejs npm ;;
    # The DOS programs (g++ -m16 and GNU ld) and DOSBox to run them.
    dos) echo g++ binutils libc6-dev-i386 dosbox python3 ;;
    # The Debian packages and their checks (curl asks the installed server),
    # and the archives of the releases.
    package) echo dpkg-dev help2man desktop-file-utils appstream lintian zip curl ;;
    # Benchmarks: command timing, HTTP load, machine load.
    bench) echo hyperfine wrk stress-ng ;;
    # The scores server and its verifier.
    server) echo libsqlite3-dev zlib1g-dev libzstd-dev libseccomp-dev libcpp-httplib-dev libssl-dev libicu-dev libpq-dev ;;
    # A PostgreSQL cluster started by the tests, and its client libraries.
    postgres) echo postgresql-15 libpq-dev ;;
    *) return 1 ;;
    esac
}

groups="build clang window desktop web browser node dos package bench server postgres"
list=0
if [ "${1:-}" = --list ]; then
    list=1
    shift
    if [ $# -eq 0 ]; then
        for g in $groups; do
            echo "$g: $(group "$g")"
        done
        exit 0
    fi
fi
packages=""
for word in "$@"; do
    packages="$packages $(group "$word" || echo "$word")"
done
if [ "$list" -eq 1 ]; then
    echo $packages | tr ' ' '\n' | sort -u
    exit 0
fi

missing=""
for p in $(echo $packages | tr ' ' '\n' | sort -u); do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
# Another install may hold the package locks for a while: wait for it.
lock="-o DPkg::Lock::Timeout=600"
$SUDO apt-get $lock update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get $lock install -y -q $missing
