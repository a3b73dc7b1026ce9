#!/bin/sh
# Frame times of the DOS build in DOSBox: the test program replays a script
# with real retrace waits and pauses and times every frame with the PIT,
# once at cycles=fixed 6000 with cputype 386 (about a 386DX) and once at
# cycles=max. Prints, for the frames without a throw or a drink picture,
# the average and the worst time of a frame's work (everything but its
# retrace wait) against the 14268 us of one refresh, and how many of them
# took more than one refresh. (At cycles=max DOSBox finds its speed in the
# first frames, so those can be late.)
# Usage: scripts/dos_bench.sh [BUILD_DIR [SCRIPT]]   (defaults build/gcc and
# the demo long_game). Takes a few minutes: at 6000 cycles the game runs in
# real time.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/gcc}"
script="${2:-$root/tests/demos/long_game.script}"
"$root/scripts/deps.sh" dos
. "$root/tests/dos/dosbox.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$build/dos/BRODENT.EXE" "$work/"
"$build/dostool" replay "$script" "$work/BENCH.RPL" --timing
"$build/brodenhaim" --headless --script "$script" --state "$work/states.jsonl" >/dev/null 2>&1 || true
printf 'BRODENT BENCH.RPL BENCH.LOG > BENCH.OUT\r\n' >"$work/RUN.BAT"
echo "script $(basename "$script"), $(wc -l <"$work/states.jsonl") frames"
for setting in "fixed 6000" max; do
    rm -f "$work/BENCH.LOG"
    run_dosbox "$work" RUN.BAT 1800 "$setting" 386
    "$build/dostool" times "$work/BENCH.LOG" >"$work/times.txt"
    python3 - "$work/states.jsonl" "$work/times.txt" "$setting" <<'PY'
import json, sys
states = [json.loads(l) for l in open(sys.argv[1])]
times = {int(f): (int(p), int(w)) for f, p, w in (l.split() for l in open(sys.argv[2]))}
refresh = 14268
plain, prev = [], None
for s in states:
    f = s['frame']
    drink = prev is not None and (s['catchCount'] != prev['catchCount'] or s['level'] != prev['level'])
    throw = s['mouseButtons'] in (1, 2)
    if f in times and not drink and not throw:
        period, waited = times[f]
        plain.append((period - waited, period, f))
    prev = s
if not plain:
    sys.exit('no frames timed')
work = [w for w, _, _ in plain]
worst = max(plain)
late = [f for _, p, f in plain if p > refresh * 3 // 2]
p99 = sorted(work)[len(work) * 99 // 100]
print('cycles=%-10s %d plain frames: work average %d us, 99%% within %d us, worst %d us (frame %d), %.0f%% of a refresh; %d took more than one refresh%s'
      % (sys.argv[3], len(plain), sum(work) // len(work), p99, worst[0], worst[2], 100.0 * worst[0] / refresh,
         len(late), ' (frames %s)' % ' '.join(map(str, late[:8])) if late else ''))
PY
done
