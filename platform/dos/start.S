# Start-up of a DOS program built with g++ -m16: the loader has set CS and
# SS to the near segment and DS and ES to the program segment prefix. First,
# in instructions an 8086 knows, the processor check: an 8086 keeps bits 12
# to 15 of FLAGS set, a 286 in real mode keeps them clear; only a 386 or
# later lets them change. An older processor gets a line on standard output
# and the program ends there. Then all four segment registers become the
# near segment, the stack pointer gets a zero top half, the near .bss is
# cleared and main runs; its result is the exit code.
#include "platform/dos/exit_codes.h"

        .code16
        .section .text.start, "ax"
        .globl  _start
_start:
        pushf
        popw    %ax
        movw    %ax, %cx                # FLAGS as the loader left them
        andw    $0x0FFF, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      no386                   # bits 12..15 stay set: an 8086
        movw    %cx, %ax
        orw     $0xF000, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        pushw   %cx
        popf
        testw   $0xF000, %ax
        jz      no386                   # bits 12..15 stay clear: a 286

        movw    %ds, %bx                # the PSP, for the program's own use
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        cli
        movw    %ax, %ss
        movl    $__stack_top, %esp
        sti
        cld
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    %bx, dosProgramPrefix   # kept once .bss is clear
        calll   main
        movb    $0x4C, %ah
        int     $0x21

no386:
        pushw   %cx
        popf
        pushw   %cs
        popw    %ds
        movw    $no386Message, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $(0x4C00 | DOS_EXIT_NO_386), %ax
        int     $0x21

no386Message:
        .ascii  "This game needs a 386 or later processor.\r\n$"
