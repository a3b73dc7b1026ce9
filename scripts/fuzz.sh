#!/bin/sh
# Fuzzes the parsers and input paths for as long as asked, side by side:
#   scripts/fuzz.sh [SECONDS] [HARNESS...]
# SECONDS for each harness (default 600); harnesses script, control, options,
# window_input (default all). With FUZZ_FORK=N each harness runs in N
# processes. The corpus grows in build/fuzz/NAME/corpus from one run to the
# next; a finding is kept in build/fuzz/NAME/findings and fails the script.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh build clang window server
seconds=600
if [ $# -gt 0 ]; then
    seconds=$1
    shift
fi
harnesses=${*:-script control options window_input}
jobs="$(nproc)"
[ "$jobs" -gt 6 ] && jobs=6

CXX=clang++ cmake -S . -B build/clang-san -DCMAKE_BUILD_TYPE=Debug -DBRODENHAIM_SANITIZE=ON >/dev/null
targets=""
for h in $harnesses; do
    targets="$targets fuzz_$h"
done
cmake --build build/clang-san -j"$jobs" --target $targets >/dev/null

fork=""
[ -n "${FUZZ_FORK:-}" ] && fork="-fork=$FUZZ_FORK -ignore_crashes=0"
pids=""
for h in $harnesses; do
    # shellcheck disable=SC2086
    ASAN_OPTIONS=detect_leaks=1 tests/fuzz/run_fuzz.sh "build/clang-san/tests/fuzz_$h" "tests/fuzz/corpus/$h" \
        "build/fuzz/$h" "$seconds" $fork &
    pids="$pids $!"
done
status=0
for p in $pids; do
    wait "$p" || status=1
done
exit "$status"
