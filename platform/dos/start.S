# Start-up of a DOS program built with g++ -m16: the loader has set CS and
# SS to the near segment and DS and ES to the program segment prefix. All
# four segment registers become the near segment, the stack pointer gets a
# zero top half, the near .bss is cleared and main runs; its result is the
# exit code.
        .code16
        .section .text.start, "ax"
        .globl  _start
_start:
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
