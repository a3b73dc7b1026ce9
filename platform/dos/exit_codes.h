// The ERRORLEVELs that only the DOS program has, for what a PC may lack;
// plain macros, so that the start-up's assembly can include them. The
// others (0, 203, 255) are pc.h's kExit codes. The README and docs/dos.md
// list them all for the player.
#pragma once

#define DOS_EXIT_NO_386 1   // the processor is older than a 386
#define DOS_EXIT_NO_VGA 2   // no VGA adapter
#define DOS_EXIT_NO_MOUSE 3 // no mouse driver answers INT 33h
