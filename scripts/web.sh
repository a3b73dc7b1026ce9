#!/bin/sh
# Builds the game for the browser into build/web/site and serves that folder
# on 127.0.0.1 (any static web server will do).
# Usage: scripts/web.sh [--build-only] [--port N]
set -eu
cd "$(dirname "$0")/.."
serve=1
port=8000
while [ $# -gt 0 ]; do
    case "$1" in
    --build-only) serve=0 ;;
    --port) port="${2:?--port needs a number}"; shift ;;
    *) echo "usage: scripts/web.sh [--build-only] [--port N]" >&2; exit 2 ;;
    esac
    shift
done

scripts/deps.sh build web dos
jobs="$(nproc)"

# The converters that run during the build, and webart, which draws the
# page's icons and preview, must be native programs: they come from a plain
# build beside the browser's (whose headless brodenhaim the browser tests
# compare the page with). So does the DOS download the page links.
native=build/web-native
cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DBRODENHAIM_WINDOW=OFF -DBRODENHAIM_TESTS=OFF -DBRODENHAIM_SERVER=OFF >/dev/null
cmake --build "$native" -j"$jobs" --target brodenhaim webart dos_zip >/dev/null
tools="-DWEBART_EXECUTABLE=$PWD/$native/webart -DDOS_ZIP_FILE=$PWD/$native/brodenhaim-dos.zip"
for tool in assetc fontc; do
    if [ -x "$native/$tool" ]; then
        upper="$(echo "$tool" | tr a-z A-Z)"
        tools="$tools -D${upper}_EXECUTABLE=$PWD/$native/$tool"
    fi
done

# The page's script is minified by terser, from npm.
command -v npm >/dev/null || scripts/deps.sh node
minify=hosts/web/minify
if ! cmp -s "$minify/package-lock.json" "$minify/node_modules/.installed-lock" 2>/dev/null; then
    (cd "$minify" && npm ci --no-audit --no-fund >/dev/null)
    cp "$minify/package-lock.json" "$minify/node_modules/.installed-lock"
fi

# emcc's optimiser needs Debian's acorn, which a node installed elsewhere
# does not see.
NODE_PATH=/usr/share/nodejs
export NODE_PATH
# shellcheck disable=SC2086 # $tools is a list of options
emcmake cmake -S . -B build/web -DCMAKE_BUILD_TYPE=MinSizeRel $tools >/dev/null
cmake --build build/web -j"$jobs"

site=build/web/site
if [ "$serve" = 0 ]; then
    echo "built $site"
    exit 0
fi
echo "serving $site at http://127.0.0.1:$port/ (Ctrl-C ends)"
exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
