#!/bin/sh
# Measures how fast a build runs and prints the figures that the README
# keeps beside their targets: the headless frame over the demo corpus
# against the floor of two 64000-byte copies (in-process, one run), the
# whole program's start-up, the cost a frame of --state and of --frames,
# and the window's CPU share and frame timing at 3x under Xvfb.
# Usage: scripts/bench.sh [BUILD_DIR] [WINDOW_SECONDS]
#   BUILD_DIR defaults to build/bench (an optimised build made here);
#   WINDOW_SECONDS (default 20) is how long the window is timed, 0 for none.
# A benchmark, not a test: nothing fails on a figure.
set -eu
cd "$(dirname "$0")/.."
build="${1:-build/bench}"
seconds="${2:-20}"
scripts/deps.sh build window server desktop bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j6 --target brodenhaim bench >/dev/null
exe="$build/brodenhaim"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Other work on the machine slows every figure here, the window's above all.
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== headless, in-process: $build/bench tests/demos/*.script"
"$build/bench" tests/demos/*.script

# hyperfine's mean of a command, in milliseconds.
mean_ms() {
    csv="$work/hf.csv"
    hyperfine -N -i --style none "$@" --export-csv "$csv" >/dev/null 2>&1
    awk -F, 'NR == 2 { printf "%.3f", $2 * 1000 }' "$csv"
}

echo "== start-up: brodenhaim --headless --max-frames 0 (start-up to the first frame, then the end)"
printf '0 key space\n' >"$work/title.script"
startup="$(mean_ms -w 20 -r 300 "$exe --headless --max-frames 0 --script $work/title.script")"
empty="$(mean_ms -w 20 -r 300 "/bin/true")"
echo "start-up: $startup ms (mean of 300; /bin/true here: $empty ms)"

# The cost of an output a frame: the same first frames of the long game
# with and without it.
demo=tests/demos/long_game.script
per_frame() { # FRAMES RUNS OPTION...
    frames="$1"
    runs="$2"
    shift 2
    plain="$(mean_ms -w 2 -r "$runs" "$exe --headless --script $demo --max-frames $frames")"
    with="$(mean_ms -w 1 -r "$runs" --prepare "rm -rf $work/out" "$exe --headless --script $demo --max-frames $frames $*")"
    awk -v a="$plain" -v b="$with" -v n="$frames" 'BEGIN { printf "%.3f", (b - a) * 1000 / n }'
}
echo "== outputs: $demo, the first frames with and without each"
echo "--state: $(per_frame 4000 20 --state "$work/out") us a frame (4000 frames)"
echo "--frames: $(per_frame 400 5 --frames "$work/out") us a frame (400 frames)"

if [ "$seconds" -gt 0 ]; then
    echo "== window at 3x under Xvfb: scripts/window_timing.sh $exe $seconds"
    cmake --build "$build" -j6 --target brodenhaim_window_module >/dev/null
    scripts/window_timing.sh "$exe" "$seconds"
fi
