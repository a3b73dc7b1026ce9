#!/bin/sh
# Figures of the kept games beside their aims: bytes kept per minute of
# play over the demo corpus, the time to keep a game at its end, the time of
# --scores with 10 000 kept games, and the games --scores --check replays a
# second on one processor and on all of them.
# Usage: scripts/hof_bench.sh [BUILD_DIR]   (default build/bench)
# A benchmark, not a test: nothing fails on a figure.
set -eu
cd "$(dirname "$0")/.."
build="${1:-build/bench}"
scripts/deps.sh build window server bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j6 --target brodenhaim hof_bench >/dev/null
exe="$(realpath "$build/brodenhaim")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); store on $(df --output=fstype "$work" | tail -1)"

# The finished games of the corpus (a game cut short is kept but not ranked).
demos=""
for d in tests/demos/*.script; do
    if grep -q '^end frame [0-9]* exit 0 ' "${d%.script}.digests"; then
        demos="$demos $d"
    fi
done

echo "== keeping (aims: 2048 bytes a minute or less; under 10 ms a game)"
mkdir -p "$work/data/brodenhaim"
# shellcheck disable=SC2086
"$build/hof_bench" "$exe" "$work/data/brodenhaim/games.sqlite" 10000 $demos

echo "== --scores with 10 000 kept games (aim: under 50 ms)"
XDG_DATA_HOME="$work/data" hyperfine -N --warmup 3 --style basic "$exe --scores" 2>/dev/null |
    grep -E "Time \(mean"

echo "== --scores --check (games replayed a second, one processor and all $(nproc))"
mkdir -p "$work/check/brodenhaim"
"$build/hof_bench" "$exe" "$work/check/brodenhaim/games.sqlite" 200 $demos >/dev/null
# One processor (its affinity, which the check counts) and then all of them.
for run in serial parallel; do
    start=$(date +%s.%N)
    if [ "$run" = serial ]; then
        XDG_DATA_HOME="$work/check" taskset -c "$(taskset -pc $$ | sed 's/.*: *//; s/[,-].*//')" "$exe" --scores --check >"$work/$run.txt"
    else
        XDG_DATA_HOME="$work/check" "$exe" --scores --check >"$work/$run.txt"
    fi
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" -v r="$run" -v l="$(tail -1 "$work/$run.txt")" \
        'BEGIN { printf "%s: 200 games in %.2f s: %.0f games a second (%s)\n", r, e - s, 200 / (e - s), l }'
done
cmp -s "$work/serial.txt" "$work/parallel.txt" && echo "the two reports are the same" || echo "THE TWO REPORTS DIFFER"
