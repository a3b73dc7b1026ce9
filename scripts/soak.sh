#!/bin/sh
# Plays at least FRAMES frames (default 10 000 000) of generated good and
# hostile input through the headless program built with AddressSanitizer,
# UndefinedBehaviorSanitizer and leak checks, on every core:
#   scripts/soak.sh [FRAMES] [FIRST_SEED]     (SOAK_JOBS=N: N at a time)
# Runs are numbered by seed from FIRST_SEED (default 1), so a finding can be
# played again with the same seed. Prints the frames and runs played and
# every finding (a sanitizer report, an exit code the run may not end
# with, a hang, state lines out of order, a control line without exactly
# one reply); their files stay in build/soak/findings. Exits 1 on a finding.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh build clang window server
target=${1:-10000000}
seed=${2:-1}
jobs="${SOAK_JOBS:-$(nproc)}"
build=build/soak-san
# Optimised, with the sanitizers and without the fuzzers' coverage, which
# would only slow it.
CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRODENHAIM_SANITIZE=ON -DBRODENHAIM_FUZZ=OFF >/dev/null
cmake --build "$build" -j"$([ "$jobs" -gt 6 ] && echo 6 || echo "$jobs")" --target brodenhaim soak_gen >/dev/null
work=build/soak
rm -rf "$work/runs"
mkdir -p "$work/runs"
# The run script and the programs as they are now, whatever happens to the
# working tree meanwhile.
cp tests/soak/soak_run.sh "$build/brodenhaim" "$build/tests/soak_gen" "$work/"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1

frames=0
runs=0
findings=0
start=$(date +%s)
log="$work/log.txt"
: >"$log"
while [ "$frames" -lt "$target" ]; do
    batch=$((jobs * 4))
    seq "$seed" $((seed + batch - 1)) |
        xargs -P "$jobs" -n 1 "$work/soak_run.sh" "$work/brodenhaim" "$work/soak_gen" "$work" >"$work/batch.txt"
    cat "$work/batch.txt" >>"$log"
    while read -r s f result rest; do
        frames=$((frames + f))
        runs=$((runs + 1))
        if [ "$result" != ok ]; then
            findings=$((findings + 1))
            echo "finding: seed $s: $rest"
        fi
    done <"$work/batch.txt"
    seed=$((seed + batch))
    elapsed=$(($(date +%s) - start))
    echo "$frames frames in $runs runs, $findings findings, ${elapsed} s"
done
echo "soak: $frames frames, $runs runs (seeds up to $((seed - 1))), $findings findings, $(($(date +%s) - start)) s"
[ "$findings" -eq 0 ]
