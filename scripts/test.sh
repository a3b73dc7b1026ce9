#!/bin/sh
# Builds everything and runs every test: with g++, then with clang++ under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh g++ clang libclang-rt-14-dev cmake make pkg-config libsdl2-dev libpng-dev nlohmann-json3-dev libcli11-dev libinih-dev zlib1g-dev libssl-dev libsqlite3-dev \
    libgtest-dev googletest xvfb xdotool x11-utils imagemagick emscripten chromium \
    libx11-dev openbox desktop-file-utils appstream help2man dpkg-dev \
    dosbox libc6-dev-i386 binutils python3
jobs="$(nproc)"

echo "== g++ (the optimised build that scripts/play.sh makes)"
CXX=g++ cmake -S . -B build/gcc -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/gcc -j"$jobs"
(cd build/gcc && ctest --output-on-failure -j"$jobs")

echo "== clang++ with AddressSanitizer and UndefinedBehaviorSanitizer"
CXX=clang++ cmake -S . -B build/clang-san -DCMAKE_BUILD_TYPE=Debug -DBRODENHAIM_SANITIZE=ON >/dev/null
cmake --build build/clang-san -j"$jobs"
(cd build/clang-san && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j"$jobs")
