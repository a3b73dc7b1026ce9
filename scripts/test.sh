#!/bin/sh
# Builds everything and runs every test: with g++, then with clang++ under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh build clang window server postgres desktop web browser dos package
jobs="${JOBS:-$(nproc)}"  # JOBS=N: fewer at a time on a shared machine

echo "== g++ (the optimised build that scripts/play.sh makes)"
CXX=g++ cmake -S . -B build/gcc -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/gcc -j"$jobs"
(cd build/gcc && ctest --output-on-failure -j"$jobs")

echo "== clang++ with AddressSanitizer and UndefinedBehaviorSanitizer"
CXX=clang++ cmake -S . -B build/clang-san -DCMAKE_BUILD_TYPE=Debug -DBRODENHAIM_SANITIZE=ON >/dev/null
cmake --build build/clang-san -j"$jobs"
(cd build/clang-san && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j"$jobs")
