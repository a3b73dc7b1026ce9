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
#             restored, text mode 3 on again with an empty screen; the
#             picture on the screen in play as the break came has the
#             "score" label in the BIOS's shapes, glyph row r in entry
#             240 + r, and the DAC holds the text gradient
#   graphics  started with the 320x200 mode left on: the credits in light
#             grey on black, readable
#   no mouse  the mouse driver's vector at 0000:0000, then at a bare IRET:
#             the message on standard output, ERRORLEVEL 3, still in text
#             mode, nothing else run
#   no VGA    DOSBox as an EGA machine: the message, ERRORLEVEL 2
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
    echo "COPY SCREEN.BIN BRK2.SCR"
    echo "RUNWITH /V13 /T5,3920 /T40,011B BRODEN.EXE > GFX.OUT"
    errorlevel_lines GFX
    echo "COPY RESULT.TXT GFX.RES"
    echo "COPY SCREEN.BIN GFX.SCR"
    for m in Z I; do
        echo "RUNWITH /$m BRODEN.EXE > NOMOUSE$m.OUT"
        errorlevel_lines NOMOUSE$m
        echo "COPY RESULT.TXT NOMOUSE$m.RES"
    done
} | sed 's/$/\r/' >"$work/RUN.BAT"
# Fixed cycles: the keys and the break come at timer ticks, which then
# fall at the same point of the program however busy the machine is.
run_dosbox "$work" RUN.BAT 120 "fixed 20000"

# The same program on an EGA.
ega="$work/ega"
mkdir -p "$ega"
cp "$build/dos/BRODEN.EXE" "$build/dos/RUNWITH.EXE" "$ega/"
{
    echo "@ECHO OFF"
    echo "RUNWITH BRODEN.EXE > NOVGA.OUT"
    errorlevel_lines NOVGA
} | sed 's/$/\r/' >"$ega/RUN.BAT"
run_dosbox "$ega" RUN.BAT 60 max 386 ega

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

# Started in the 320x200 mode: no attribute to take over, so light grey on
# black, the nine lines as in play.
gfx_screen="$(python3 - "$work/GFX.SCR" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
rows = [bytes(d[r * 160:(r + 1) * 160:2]).decode('latin-1').rstrip() for r in range(25)]
attrs = sorted({d[r * 160 + 2 * c + 1] for r in range(9) for c in range(len(rows[r]))})
print(rows[0])
print(rows[8])
print('attributes', ' '.join('%02X' % a for a in attrs))
PY
)"
check graphics "ERRORLEVEL" 0 "$(errorlevel_of "$work" GFX)"
check graphics "result" "exit 0 type 0 vectors same mode 3" "$(result GFX)"
check graphics "credits" "BRODENHAIM RAIDER - SWiG TO WiN! v.0.666 BETA!
         KOI      - CODE/ANSi ARTiST
attributes 07" "$gfx_screen"

for m in Z I; do
    check "nomouse $m" "ERRORLEVEL" 3 "$(errorlevel_of "$work" NOMOUSE$m)"
    check "nomouse $m" "result" "exit 3 type 0 vectors same mode 3" "$(result NOMOUSE$m)"
    check "nomouse $m" "message" "This game needs a mouse driver: load it (MOUSE.COM or the like) and start BRODEN again." \
        "$(tr -d '\r' <"$work/NOMOUSE$m.OUT")"
done

check "no VGA" "ERRORLEVEL" 2 "$(errorlevel_of "$ega" NOVGA)"
check "no VGA" "message" "This game needs a VGA adapter." "$(tr -d '\r' <"$ega/NOVGA.OUT")"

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
    check "$b" "result" "exit 255 type 0 vectors same mode 3" "$(result $b)"
done
check break "text screen after it" "" "$(python3 -c "
import sys
d = open(sys.argv[1], 'rb').read()
print(bytes(d[:4000:2]).decode('latin-1').strip())" "$work/BRK2.SCR")"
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
