#!/bin/sh
# The release program BRODEN.EXE in DOSBox (cputype 386), driven by keys put
# into the BIOS keyboard buffer and by RUNWITH (tests/dos/runwith.cpp):
#   play      title, a key, frames, Esc: exit 0 as ERRORLEVEL, the nine
#             credit lines in rows 1..9 of the text screen in the attribute
#             found under the cursor (blink bit cleared), row 10 empty, the
#             cursor below them, the break vectors as they were
#   direct    the same keys typed before it starts, run from the batch file
#             itself: exit 0 as ERRORLEVEL
#   memory    too little DOS memory for the first or the second surface:
#             exactly the 203 report on standard output, exit 203, still in
#             text mode
#   break     Ctrl-Break at the title and in play: exit 255, the vectors
#             restored; the picture left on the screen in play has the
#             "score" label in the BIOS's shapes, glyph row r in entry
#             240 + r, and the DAC holds the text gradient
# Usage: tests/dos/release.sh BUILD_DIR
set -eu
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/dosbox.sh"
work="$(mktemp -d)"
trap '[ -n "${KEEP_DOS_WORK:-}" ] || rm -rf "$work"' EXIT
cp "$build/dos/BRODEN.EXE" "$build/dos/RUNWITH.EXE" "$work/"

# Key words: scan code and character. Space 3920h, Esc 011Bh, F1 3B00h.
{
    echo "@ECHO OFF"
    echo "RUNWITH /K3920 /K011B"
    echo "BRODEN"
    errorlevel_lines DIRECT
    echo "RUNWITH /A9E /T5,3B00 /T40,011B BRODEN.EXE > PLAY.OUT"
    errorlevel_lines PLAY
    echo "COPY RESULT.TXT PLAY.RES"
    echo "COPY SCREEN.BIN PLAY.SCR"
    echo "RUNWITH /M150 BRODEN.EXE > MEM1.OUT"
    errorlevel_lines MEM1
    echo "COPY RESULT.TXT MEM1.RES"
    echo "RUNWITH /M200 BRODEN.EXE > MEM2.OUT"
    errorlevel_lines MEM2
    echo "COPY RESULT.TXT MEM2.RES"
    echo "RUNWITH /B10 BRODEN.EXE > BRK1.OUT"
    errorlevel_lines BRK1
    echo "COPY RESULT.TXT BRK1.RES"
    echo "RUNWITH /T5,3920 /B30 BRODEN.EXE > BRK2.OUT"
    errorlevel_lines BRK2
    echo "COPY RESULT.TXT BRK2.RES"
    echo "COPY PICTURE.BIN BRK2.PIC"
} | sed 's/$/\r/' >"$work/RUN.BAT"
# Fixed cycles: the keys and the break come at timer ticks, which then
# fall at the same point of the program however busy the machine is.
run_dosbox "$work" RUN.BAT 120 "fixed 20000"

failed=0
check() { # NAME WHAT EXPECTED ACTUAL
    if [ "$3" = "$4" ]; then
        echo "ok $1: $2"
    else
        echo "FAIL $1: $2: expected '$3', got '$4'"
        failed=1
    fi
}
result() { tr -d '\r\n' <"$work/$1.RES" 2>/dev/null || echo none; }

check direct "ERRORLEVEL" 0 "$(errorlevel_of "$work" DIRECT)"

check play "ERRORLEVEL" 0 "$(errorlevel_of "$work" PLAY)"
check play "result" "exit 0 type 0 vectors same mode 3" "$(result PLAY)"
check play "standard output" "" "$(cat "$work/PLAY.OUT")"
screen="$(python3 - "$work/PLAY.SCR" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
rows = [bytes(d[r * 160:(r + 1) * 160:2]).decode('latin-1').rstrip() for r in range(25)]
attrs = sorted({d[r * 160 + 2 * c + 1] for r in range(9) for c in range(len(rows[r]))})
for r in range(11):
    print(repr(rows[r]))
print('attributes', ' '.join('%02X' % a for a in attrs))
print('cursor row %d column %d' % (d[4001], d[4000]))
PY
)"
expected_screen="'BRODENHAIM RAIDER - SWiG TO WiN! v.0.666 BETA!'
\"TRUMO '96 32K GAME CONTRIBUTION - THE VELVET RAKERS\"
'VRK iS:  TORVAL   - MUSiC/TOOLS'
'         GRiMWOOD - CODE/MUSiC'
'         BOLANT   - GFX/DESiGN'
'         SKOLDiX  - GFX'
'         ZEB      - GFX/3D OBJECTS'
'         WENDARO  - MUSiC/GFX'
'         KOI      - CODE/ANSi ARTiST'
''
''
attributes 1E
cursor row 10 column 0"
check play "text screen" "$expected_screen" "$screen"

report='^Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\.$'
for m in MEM1 MEM2; do
    check "$m" "ERRORLEVEL" 203 "$(errorlevel_of "$work" $m)"
    check "$m" "result" "exit 203 type 0 vectors same mode 3" "$(result $m)"
    check "$m" "lines on standard output" 1 "$(tr -d '\r' <"$work/$m.OUT" | wc -l)"
    check "$m" "the report" yes "$(tr -d '\r' <"$work/$m.OUT" | grep -Eq "$report" && echo yes || echo no)"
    check "$m" "the line ends" yes "$(od -An -c "$work/$m.OUT" | tr -d ' \n' | grep -q '\\r\\n$' && echo yes || echo no)"
done

for b in BRK1 BRK2; do
    check "$b" "ERRORLEVEL" 255 "$(errorlevel_of "$work" $b)"
    check "$b" "result" yes "$(result $b | grep -Eq '^exit 255 type 0 vectors same mode ' && echo yes || echo no)"
done
picture="$(python3 - "$work/BRK2.PIC" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
pixels, dac = d[:64000], d[64000:]
# "score" at (276, 75): five glyphs, rows 75..82.
text = [(x, y) for y in range(75, 83) for x in range(276, 316) if 240 <= pixels[320 * y + x] <= 247]
rows_right = all(pixels[320 * y + x] == 240 + (y - 75) for x, y in text)
gradient = [tuple(dac[3 * e:3 * e + 3]) for e in list(range(240, 248)) + [239]]
print('label', 'drawn' if len(text) > 40 and rows_right else 'missing', gradient)
PY
)"
check break "the screen in play" "label drawn [(63, 0, 0), (63, 10, 0), (63, 20, 0), (63, 30, 0), (63, 40, 0), (63, 50, 0), (63, 60, 0), (63, 63, 63), (10, 10, 34)]" "$picture"
exit "$failed"
