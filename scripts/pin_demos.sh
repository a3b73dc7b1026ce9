#!/bin/sh
# Pins the expected digests of the demos: replays each demo of tests/demos
# with a build of brodenhaim and writes what it saw as NAME.digests beside
# NAME.script. Run by hand, only after a change that is meant to change
# what a demo shows (new art, say), and look at what changed before
# committing; no test ever runs this.
# Usage: scripts/pin_demos.sh EXE [DEMO.script ...]
set -eu
if [ $# -lt 1 ] || [ ! -x "$1" ]; then
    echo "usage: scripts/pin_demos.sh EXE [DEMO.script ...]" >&2
    exit 2
fi
exe="$1"
shift
if [ $# -eq 0 ]; then
    set -- "$(dirname "$0")"/../tests/demos/*.script
fi
for script in "$@"; do
    digests="${script%.script}.digests"
    rc=0
    "$exe" --headless --script "$script" --digests "$digests.new" >/dev/null || rc=$?
    if ! tail -n 1 "$digests.new" | grep -q "^end frame [0-9]* exit $rc "; then
        echo "pin_demos: $script did not run to its end (exit $rc); $digests kept" >&2
        rm -f "$digests.new"
        exit 1
    fi
    mv "$digests.new" "$digests"
    echo "$(basename "$script" .script): $(tail -n 1 "$digests")"
done
