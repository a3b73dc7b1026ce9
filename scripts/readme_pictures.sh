#!/bin/sh
# Draws the README's pictures in docs/images as the window shows them in a
# 960x720 area: the title, a scene in play, the splash of the drink
# animation and the game-over message. They come from the recorded game
# docs/images/readme_game.txt, replayed headless, and are scaled by
# window_shot with the window's own scaler.
# Usage: scripts/readme_pictures.sh [BUILD_DIR]   (default build/gcc)
set -eu
cd "$(dirname "$0")/.."
build="${1:-build/gcc}"
for tool in brodenhaim window_shot; do
    if [ ! -x "$build/$tool" ]; then
        echo "readme_pictures: $build/$tool is not built" >&2
        exit 1
    fi
done
frames="$(mktemp -d)"
trap 'rm -rf "$frames"' EXIT
"$build/brodenhaim" --headless --script docs/images/readme_game.txt --frames "$frames" >/dev/null
# Pictures of that game, numbered as the display showed them.
shot() {
    "$build/window_shot" "$frames/$1.png" "docs/images/$2.png"
    echo "docs/images/$2.png"
}
shot 000001 title
shot 001116 scene
shot 000598 drink
last="$(ls "$frames" | tail -n 1)"
shot "${last%.png}" gameover
