#!/bin/sh
# Builds the game and starts it in a window. Extra arguments go to the game.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh build window
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBRODENHAIM_TESTS=OFF -DBRODENHAIM_SERVER=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target brodenhaim
exec build/release/brodenhaim "$@"
