#!/bin/sh
# Frame times of the DOS build in DOSBox: the test program replays scripts
# with real retrace waits and pauses and times every frame with the PIT, at
# cycles=fixed 3000 (what DOSBox's default cycles=auto gives a real-mode
# program), 4000 and 6000, cputype 386. Prints for each setting, for the
# frames without a throw or a drink picture ("plain") and for the frames
# that throw (a button held: their work includes the 5 ms pause) apart, the
# average and the worst time of a frame's work (everything but its retrace
# wait) against the 14268 us of one refresh, and how many frames missed
# their retrace (took more than one refresh). The plain frames come from
# the first script, the throw frames from the second. A last run at
# cycles=max (DOSBox as fast as it can) shows that the pauses keep their
# length however fast the processor: no throw frame's work is shorter than
# its 5 ms pause.
#   floor: every plain frame fits at 3000, every throw frame at 6000, the
#   shortest throw frame at max 5000 us or more
# Usage: scripts/dos_bench.sh [BUILD_DIR [PLAIN_SCRIPT [THROW_SCRIPT]]]
# (defaults build/gcc, the demos long_game and throw_heavy). Takes a few
# minutes: the game runs in real time, the three settings side by side.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/gcc}"
plain_script="${2:-$root/tests/demos/long_game.script}"
throw_script="${3:-$root/tests/demos/throw_heavy.script}"
"$root/scripts/deps.sh" dos
. "$root/tests/dos/dosbox.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

settings="3000 4000 6000 max"
for cycles in $settings; do
    dir="$work/c$cycles"
    mkdir -p "$dir"
    cp "$build/dos/BRODENT.EXE" "$dir/"
    "$build/dostool" replay "$plain_script" "$dir/PLAIN.RPL" --timing
    "$build/dostool" replay "$throw_script" "$dir/THROW.RPL" --timing
    printf 'BRODENT PLAIN.RPL PLAIN.LOG > PLAIN.OUT\r\nBRODENT THROW.RPL THROW.LOG > THROW.OUT\r\n' >"$dir/RUN.BAT"
done
"$build/brodenhaim" --headless --script "$plain_script" --state "$work/plain.jsonl" >/dev/null 2>&1 || true
"$build/brodenhaim" --headless --script "$throw_script" --state "$work/throw.jsonl" >/dev/null 2>&1 || true
pids=""
for cycles in $settings; do
    setting="fixed $cycles"
    [ "$cycles" = max ] && setting=max
    run_dosbox "$work/c$cycles" RUN.BAT 1800 "$setting" 386 &
    pids="$pids $!"
done
for pid in $pids; do
    wait "$pid"
done

echo "plain frames from $(basename "$plain_script"), throw frames from $(basename "$throw_script"); one refresh is 14268 us"
for cycles in $settings; do
    dir="$work/c$cycles"
    "$build/dostool" times "$dir/PLAIN.LOG" >"$dir/plain.txt"
    "$build/dostool" times "$dir/THROW.LOG" >"$dir/throw.txt"
    python3 - "$cycles" "$work/plain.jsonl" "$dir/plain.txt" "$work/throw.jsonl" "$dir/throw.txt" <<'PY'
import json, sys
refresh = 14268

def frames(states_path, times_path, want_throw):
    states = [json.loads(l) for l in open(states_path)]
    times = {int(f): (int(p), int(w)) for f, p, w in (l.split() for l in open(times_path))}
    out, prev = [], None
    for s in states:
        f = s['frame']
        drink = prev is not None and (s['catchCount'] != prev['catchCount'] or s['level'] != prev['level'])
        throw = s['mouseButtons'] in (1, 2)
        if f in times and not drink and throw == want_throw:
            period, waited = times[f]
            out.append((period - waited, period, f))
        prev = s
    return out

def line(kind, timed):
    if not timed:
        return '  %-6s no frames timed' % kind
    work = [w for w, _, _ in timed]
    worst = max(timed)
    missed = [f for _, p, f in timed if p > refresh * 3 // 2]
    return ('  %-6s %5d frames: work average %5d us, shortest %5d us, worst %5d us (frame %d, %3.0f%% of a refresh); missed %d%s'
            % (kind, len(timed), sum(work) // len(work), min(work), worst[0], worst[2], 100.0 * worst[0] / refresh,
               len(missed), ' (first: %s)' % ' '.join(map(str, missed[:6])) if missed else ''))

cycles = sys.argv[1]
floor = {'3000': 'every plain frame fits', '6000': 'every throw frame fits',
         'max': 'no throw frame shorter than its 5000 us pause'}.get(cycles, '')
print('cycles=%s%s' % (cycles if cycles == 'max' else 'fixed ' + cycles, '   (floor: %s)' % floor if floor else ''))
print(line('plain', frames(sys.argv[2], sys.argv[3], False)))
print(line('throw', frames(sys.argv[4], sys.argv[5], True)))
PY
done
