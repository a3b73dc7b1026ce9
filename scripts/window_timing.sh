#!/bin/sh
# Measures the window build while it plays: CPU use of the game's process
# and the interval between the frames it shows. Runs the game under a
# virtual X server (Xvfb) with xdotool for the keys.
# Usage: scripts/window_timing.sh BRODENHAIM [SECONDS] [extra options...]
set -eu
exe="$1"
seconds="${2:-10}"
"$(dirname "$0")/deps.sh" desktop
shift
[ $# -gt 0 ] && shift
work="$(mktemp -d)"
trap 'kill "$game" "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
while [ ! -s "$work/display" ]; do sleep 0.05; done
DISPLAY=":$(cat "$work/display")"
export DISPLAY

# No preferences of the desktop's user, no pause when the focus wanders, and
# no credits screen waiting for a key at the end.
: >"$work/empty.conf"
"$exe" --scale 3 --seed 1 --config "$work/empty.conf" --no-pause --exit-at-end \
    --frame-log "$work/frames.jsonl" "$@" >/dev/null 2>&1 &
game=$!
window=""
while [ -z "$window" ]; do sleep 0.1; window="$(xdotool search --name 'Brodenhaim Raider' 2>/dev/null | head -1)"; done
xdotool windowfocus "$window"
sleep 0.5
xdotool key space
sleep 2
ticks() { awk '{print $14 + $15}' "/proc/$game/stat"; }
before="$(ticks)"
sleep "$seconds"
after="$(ticks)"
hz="$(getconf CLK_TCK)"
xdotool key Escape
wait "$game" || true

echo "command: $exe --scale 3 --seed 1 --no-pause --exit-at-end $* (Xvfb 1280x1024x24, $seconds s of play)"
awk -v t="$((after - before))" -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "CPU: %.1f %% of one core\n", 100 * t / hz / s }'
# Intervals between frames that showed one picture each (drink frames show
# more and last longer by design), the first second left out.
sed -n 's/.*"shownNs":\([0-9-]*\),"pictures":\([0-9]*\)}.*/\1 \2/p' "$work/frames.jsonl" |
    awk 'NR > 70 { if ($2 == 1 && prevPictures == 1) { d = ($1 - prev) / 1e6;
                       dev = d - 14.268123; if (dev < 0) dev = -dev; printf "%.6f %.6f\n", dev, d }
                   prev = $1; prevPictures = $2 }' |
    sort -n |
    awk '{ n++; sum += $2; dev[n] = $1; if ($2 > 1.5 * 14.268123) lost += int($2 / 14.268123 + 0.5) - 1 }
         END { if (n == 0) { print "no frames"; exit 1 }
               i = int(n * 0.99); if (i < 1) i = 1;
               printf "frames: %d intervals, mean %.4f ms, p99 deviation %.4f ms, largest %.4f ms, %d frames lost\n",
                      n, sum / n, dev[i], dev[n], lost }'
