#!/bin/sh
# Figures of the leaderboard server beside their aims, from one run:
# verified games a second with the full pool over the demo corpus against a
# plain headless replay of the same scripts; the verifier's CPU a frame, the
# CPU of its start (beside a process that does nothing) and from the two a
# ten-minute game of 42 000 frames, start included, beside the aim of
# 10 ms; POST /api/v1/games at 32 clients (median, p99);
# board reads a second at 64 clients (wrk); then board reads and verified
# submissions a second at 64 clients on SQLite and on PostgreSQL with one
# server instance and with two (scripts/server_scale_bench.py).
# Usage: scripts/server_bench.sh [ROUNDS]   (default 20 rounds of the corpus)
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh build server postgres bench python3
CXX=g++ cmake -S . -B build/gcc -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/gcc -j"$(nproc)" --target brodenhaim brodenhaim-server brodenhaim-verify >/dev/null
rounds="${1:-20}"
work="$(mktemp -d)"
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
echo "machine load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"

build/gcc/brodenhaim-server --port 0 --db "$work/board.sqlite" --allow-root --no-rate-limit \
    >"$work/out" 2>"$work/log" &
server=$!
while ! grep -q listening "$work/out" 2>/dev/null; do
    kill -0 "$server" || { cat "$work/log"; exit 1; }
    sleep 0.1
done
port="$(sed -n 's/.*:\([0-9]*\)\/$/\1/p' "$work/out")"
python3 scripts/server_bench.py --port "$port" --rounds "$rounds" --exe build/gcc/brodenhaim \
    --verifier build/gcc/brodenhaim-verify --work "$work"
wrk -t8 -c64 -d5s "http://127.0.0.1:$port/api/v1/boards/ranked?limit=10" >"$work/wrk"
reads="$(sed -n 's/^Requests\/sec: *//p' "$work/wrk")"
printf '%-44s %12s   aim %s\n' "board reads/s at 64 clients" "$reads" "10000"
# The ranked board of this run is empty: the open one holds every game above.
wrk -t8 -c64 -d5s "http://127.0.0.1:$port/api/v1/boards/open?limit=10" >"$work/wrk"
reads="$(sed -n 's/^Requests\/sec: *//p' "$work/wrk")"
printf '%-44s %12s   aim %s\n' "open board (full) reads/s at 64 clients" "$reads" "10000"

# The board at scale: SQLite, PostgreSQL with one instance and with two.
python3 scripts/server_scale_bench.py --exe build/gcc/brodenhaim --server build/gcc/brodenhaim-server \
    --work "$work"
