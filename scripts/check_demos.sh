#!/bin/sh
# Replays the demos of tests/demos with a build of brodenhaim and checks each
# run's digests against the pinned ones (NAME.digests beside NAME.script).
# Usage: scripts/check_demos.sh EXE [DEMO.script ...]
# The comparison is digest_compare's, taken from beside EXE unless
# DIGEST_COMPARE names it. Exit code 0 when every demo agrees, 1 when one
# does not, 2 for bad usage.
set -eu
if [ $# -lt 1 ]; then
    echo "usage: scripts/check_demos.sh EXE [DEMO.script ...]" >&2
    exit 2
fi
exe="$1"
shift
demos="$(dirname "$0")/../tests/demos"
compare="${DIGEST_COMPARE:-$(dirname "$exe")/digest_compare}"
if [ ! -x "$exe" ] || [ ! -x "$compare" ]; then
    echo "check_demos: $exe or $compare is not a program" >&2
    exit 2
fi
if [ $# -eq 0 ]; then
    set -- "$demos"/*.script
fi
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failed=0
for script in "$@"; do
    name="$(basename "$script" .script)"
    expected="${script%.script}.digests"
    if [ ! -f "$expected" ]; then
        echo "$name: no $expected (pin it with scripts/pin_demos.sh)"
        failed=1
        continue
    fi
    rc=0
    "$exe" --headless --script "$script" --digests "$tmp/$name.digests" >/dev/null 2>"$tmp/$name.err" || rc=$?
    if "$compare" "$expected" "$tmp/$name.digests" --exit "$rc" --name "$name"; then
        echo "ok $name"
    else
        failed=1
        sed 's/^/  stderr: /' "$tmp/$name.err" | tail -n 5
        echo "  (a digest every frame: $exe --headless --script $script --digests FILE --digest-every 1)"
    fi
done
exit "$failed"
