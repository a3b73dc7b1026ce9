#!/bin/sh
# One run of the soak: soak_run.sh EXE GEN WORK SEED. Prints
# "SEED FRAMES ok" or "SEED FRAMES FINDING what"; a finding's files stay in
# WORK/findings/SEED.
export LC_ALL=C
exe=$1
gen=$2
work=$3
seed=$4
dir="$work/runs/$seed"
mkdir -p "$dir"
set -- $("$gen" "$seed" "$dir/input" "$dir" 2>"$dir/gen-err") || {
    echo "$seed 0 FINDING the generator failed"
    exit 0
}
mode=$1
commands=$2
shift 2
codes=" $* "
opts="--headless --state $dir/state --max-frames 40000"
# Now and then every output, pictures too (for a short run).
case $seed in
*37) opts="--headless --state $dir/state --text $dir/text --frames $dir/frames --max-frames 300" ;;
esac
if [ "$mode" = control ]; then
    timeout 900 "$exe" $opts --control --seed "$seed" <"$dir/input" >"$dir/out" 2>"$dir/err"
else
    timeout 900 "$exe" $opts --script "$dir/input" </dev/null >"$dir/out" 2>"$dir/err"
fi
code=$?
frames=0
[ -f "$dir/state" ] && frames=$(wc -l <"$dir/state")
finding=""
if [ "$code" -eq 124 ]; then
    finding="hung (killed after 900 s)"
elif grep -q -E "Sanitizer|runtime error|terminate called" "$dir/err"; then
    finding="$(grep -m1 -E "Sanitizer|runtime error|terminate called" "$dir/err")"
elif [ "${codes#* $code }" = "$codes" ]; then
    finding="exit code $code, expected one of$codes"
elif [ -f "$dir/state" ] && ! awk -F'[:,]' '$2 != NR { exit 1 }' "$dir/state"; then
    finding="the state lines are not frames 1, 2, 3, ..."
elif [ "$mode" = control ] && [ "$(wc -l <"$dir/out")" -ne "$commands" ]; then
    finding="$commands commands got $(wc -l <"$dir/out") replies"
elif [ "$mode" = control ] && ! LC_ALL=C awk '!/^(ok|ok .*|error .*)$/ { exit 1 }' "$dir/out"; then
    finding="a reply that is neither ok nor error"
fi
if [ -n "$finding" ]; then
    mkdir -p "$work/findings"
    rm -rf "$work/findings/$seed"
    mv "$dir" "$work/findings/$seed"
    echo "$seed $frames FINDING $finding"
else
    rm -rf "$dir"
    echo "$seed $frames ok"
fi
