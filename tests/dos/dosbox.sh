# Shared by the DOS tests: runs a batch file in DOSBox with no window and no
# sound, drive C: the given folder.
#   run_dosbox DIR BATCH SECONDS [CYCLES] [CPU] [MACHINE]
# CYCLES is DOSBox's cycles setting (max unless given), CPU its cputype
# (386: an instruction a 386 lacks stops the program), MACHINE its machine
# (svga_s3, its default, unless given). DOSBox's own exit
# status says nothing of the programs it ran: the batch files write what the
# tests check into files.
run_dosbox() {
    dir="$1" batch="$2" seconds="$3" cycles="${4:-max}" cpu="${5:-386}" machine="${6:-svga_s3}"
    cat >"$dir/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=$machine
memsize=16
[cpu]
core=normal
cputype=$cpu
cycles=$cycles
[mixer]
nosound=true
[speaker]
pcspeaker=false
[midi]
mpu401=none
[autoexec]
CONF
    # DOSBox ignores SIGTERM: only SIGKILL stops it.
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$dir" timeout -s KILL "$seconds" \
        dosbox -conf "$dir/dosbox.conf" -c "mount c $dir" -c "c:" -c "call $batch" -c exit \
        >"$dir/dosbox.out" 2>&1 || {
        echo "DOSBox did not finish $batch within $seconds s" >&2
        return 1
    }
}

# A batch line that writes the ERRORLEVEL of the program before it into
# NAME.ERR as a number (0 to 3, 203, 255, or "other").
errorlevel_lines() {
    name="$1"
    cat <<BAT
IF ERRORLEVEL 255 GOTO ${name}_255
IF ERRORLEVEL 204 GOTO ${name}_other
IF ERRORLEVEL 203 GOTO ${name}_203
IF ERRORLEVEL 4 GOTO ${name}_other
IF ERRORLEVEL 3 GOTO ${name}_3
IF ERRORLEVEL 2 GOTO ${name}_2
IF ERRORLEVEL 1 GOTO ${name}_1
ECHO 0 > ${name}.ERR
GOTO ${name}_done
:${name}_1
ECHO 1 > ${name}.ERR
GOTO ${name}_done
:${name}_2
ECHO 2 > ${name}.ERR
GOTO ${name}_done
:${name}_3
ECHO 3 > ${name}.ERR
GOTO ${name}_done
:${name}_203
ECHO 203 > ${name}.ERR
GOTO ${name}_done
:${name}_255
ECHO 255 > ${name}.ERR
GOTO ${name}_done
:${name}_other
ECHO other > ${name}.ERR
:${name}_done
BAT
}

# The number in NAME.ERR.
errorlevel_of() {
    tr -d ' \r\n' <"$1/$2.ERR" 2>/dev/null || echo none
}
