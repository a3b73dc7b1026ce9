#!/bin/sh
# Draws the README's pictures in docs/images as the window shows them in a
# 960x720 area. They come from the recorded game docs/images/readme_game.txt,
# replayed headless, and are chosen by what the game shows, from its state
# at the end of each frame:
#   title     the title picture, shown before the first frame
#   scene     the first frame with a shot in flight, the roller on the floor
#             and a bonus item falling low (below y 120)
#   drink     the first drink picture of the first catch made while a bonus
#             item falls
#   gameover  the last picture of the game: the game-over message
# and scaled by window_shot with the window's own scaler. A script that no
# longer has such a moment stops with an error naming it.
# Usage: scripts/readme_pictures.sh [BUILD_DIR]   (default build/gcc, built
# here if it lacks the programs)
set -eu
cd "$(dirname "$0")/.."
build="${1:-build/gcc}"
scripts/deps.sh build window server python3
if [ ! -x "$build/brodenhaim" ] || [ ! -x "$build/window_shot" ]; then
    [ -f "$build/CMakeCache.txt" ] || CXX="${CXX:-g++}" cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j"$(nproc)" --target brodenhaim window_shot >/dev/null
fi
game=docs/images/readme_game.txt
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/all"
"$build/brodenhaim" --headless --script "$game" --frames "$work/all" --state "$work/states.jsonl" >/dev/null

# The frames whose pictures are wanted: "NAME FRAME INDEX", INDEX counting
# the pictures of that frame from 1, or "last" for its final one.
python3 - "$work/states.jsonl" >"$work/wanted" <<'PY'
import json, sys

states = [json.loads(line) for line in open(sys.argv[1])]
def bonus_falling(s, below=0):
    return any(s[kind + "Active"] and s[kind + "Y"] >= below for kind in ("heart", "sign", "magic"))
def first(name, found):
    for before, s in zip([None] + states, states):
        if found(before, s):
            return s["frame"]
    sys.exit(f"readme_pictures: the game has no frame for the {name} picture")

scene = first("scene", lambda _, s: (s["leftShotActive"] or s["rightShotActive"]) and s["rollerActive"]
              and bonus_falling(s, below=120))
# A catch runs the drink animation before the frame's own picture.
drink = first("drink", lambda before, s: before is not None and s["catchCount"] != before["catchCount"]
              and s["drinkFrame"] == 3 and bonus_falling(s))
print("scene", scene, "last")
print("drink", drink, 1)
PY

# The number of pictures the display has shown by the end of frame N.
shown_by() {
    rm -rf "$work/part"
    mkdir "$work/part"
    "$build/brodenhaim" --headless --script "$game" --max-frames "$1" --frames "$work/part" >/dev/null || true
    ls "$work/part" | wc -l
}
shot() { # NAME PICTURE-NUMBER
    "$build/window_shot" "$work/all/$(printf %06d "$2").png" "docs/images/$1.png"
    echo "docs/images/$1.png: picture $2"
}

shot title "$(shown_by 0)"
while read -r name frame index; do
    if [ "$index" = last ]; then
        shot "$name" "$(shown_by "$frame")"
    else
        shot "$name" $(($(shown_by $((frame - 1))) + index))
    fi
done <"$work/wanted"
shot gameover "$(ls "$work/all" | wc -l)"
