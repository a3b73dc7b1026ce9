#!/bin/sh
# Runs one fuzz harness: every seed of its corpus, then fuzzing for SECONDS
# from there. Fails on the first finding, whose input is kept in WORK.
#   run_fuzz.sh [--fresh] HARNESS SEEDS WORK SECONDS [more libFuzzer flags]
# WORK keeps the corpus the fuzzer grew, for the next run; --fresh starts
# from the seeds alone.
set -eu
fresh=""
if [ "$1" = --fresh ]; then
    fresh=1
    shift
fi
harness=$1
seeds=$2
work=$3
seconds=$4
shift 4
[ -n "$fresh" ] && rm -rf "$work"
mkdir -p "$work/corpus" "$work/findings"
log="$work/log.txt"
status=0
"$harness" -max_total_time="$seconds" -timeout=20 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$work/findings/" "$@" "$work/corpus" "$seeds" >"$log" 2>&1 || status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
echo "$(basename "$harness"): ${runs:-?} runs, ${speed:-?} per second, corpus $(ls "$work/corpus" | wc -l) inputs"
if [ "$status" -ne 0 ]; then
    grep -v '^#[0-9]' "$log" | tail -n 60
    echo "finding kept in $work/findings" >&2
fi
exit "$status"
