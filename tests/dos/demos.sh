#!/bin/sh
# The test program BRODENT.EXE replays the demo corpus in DOSBox (cputype
# 386): each demo's state after every frame must equal the headless host's
# --state line for line, and its digests (state, picture and DAC every 500
# frames and at the last, the exit code and the text screen) the pinned ones.
# Usage: tests/dos/demos.sh BUILD_DIR [DEMO.script ...]
set -eu
build="$1"
shift
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/dosbox.sh"
if [ $# -eq 0 ]; then
    set -- "$here"/../demos/*.script
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$build/dos/BRODENT.EXE" "$build/dos/RUNWITH.EXE" "$work/"
: >"$work/RUN.BAT"
n=0
for script in "$@"; do
    n=$((n + 1))
    # 500: the digest interval, kDefaultDigestEvery in hosts/common/output/digest.h.
    "$build/dostool" replay "$script" "$work/DEMO$n.RPL" --pictures 500
    # Each run starts in text mode (a run cut short leaves the 320x200 mode on).
    printf 'RUNWITH /S\r\nBRODENT DEMO%d.RPL DEMO%d.LOG > DEMO%d.OUT\r\n' $n $n $n >>"$work/RUN.BAT"
done
run_dosbox "$work" RUN.BAT 600

failed=0
n=0
for script in "$@"; do
    n=$((n + 1))
    name="$(basename "$script" .script)"
    log="$work/DEMO$n.LOG"
    if [ ! -s "$log" ]; then
        echo "FAIL $name: no log; BRODENT said: $(cat "$work/DEMO$n.OUT" 2>/dev/null)"
        failed=1
        continue
    fi
    "$build/dostool" state "$log" "$work/$name.dos.jsonl"
    rc=0
    "$build/brodenhaim" --headless --script "$script" --state "$work/$name.host.jsonl" >/dev/null 2>&1 || rc=$?
    if ! cmp -s "$work/$name.dos.jsonl" "$work/$name.host.jsonl"; then
        echo "FAIL $name: the states differ from the headless host's, first at:"
        diff "$work/$name.host.jsonl" "$work/$name.dos.jsonl" | head -n 4
        failed=1
        continue
    fi
    "$build/dostool" digests "$log" "$work/$name.digests"
    code="$("$build/dostool" end "$log" | sed -n '1s/^exit \([0-9]*\).*/\1/p')"
    if [ "$code" != "$rc" ]; then
        echo "FAIL $name: BRODENT ended with $code, the headless host with $rc"
        failed=1
        continue
    fi
    expected="${script%.script}.digests"
    if "$build/digest_compare" "$expected" "$work/$name.digests" --exit "$code" --name "$name"; then
        echo "ok $name ($(wc -l <"$work/$name.dos.jsonl") frames)"
    else
        failed=1
    fi
done
exit "$failed"
