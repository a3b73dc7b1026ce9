#!/bin/sh
# Builds and starts the leaderboard server with its boards on SQLite:
# http://127.0.0.1:8080/ (the page too, when scripts/web.sh has built it).
# Usage: scripts/server.sh [--port N] [--listen ADDR] [more brodenhaim-server options]
# The database is build/server/board.sqlite; it is kept between runs.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh build server
CXX="${CXX:-g++}" cmake -S . -B build/gcc -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/gcc -j"$(nproc)" --target brodenhaim-server brodenhaim-verify
mkdir -p build/server
set -- --db build/server/board.sqlite "$@"
if [ -d build/web/site ]; then
    set -- --site build/web/site "$@"
fi
if [ "$(id -u)" -eq 0 ]; then
    # Never as root: the server runs as nobody, who owns its database.
    chown -R nobody build/server
    set -- --user nobody "$@"
fi
exec build/gcc/brodenhaim-server "$@"
