// The ERRORLEVELs of BRODEN.EXE, one home for the C++ code and the
// start-up's assembly (plain macros, so that start.S can include them).
// The README and docs/dos.md list them for the player.
#pragma once

#define DOS_EXIT_DONE 0          // the game played and the credits written
#define DOS_EXIT_NO_386 1        // the processor is older than a 386
#define DOS_EXIT_NO_VGA 2        // no VGA adapter
#define DOS_EXIT_NO_MOUSE 3      // no mouse driver answers INT 33h
#define DOS_EXIT_NO_MEMORY 203   // too little DOS memory for the two surfaces
#define DOS_EXIT_BREAK 255       // Ctrl-Break (or, in BRODENT, the script ran out)
