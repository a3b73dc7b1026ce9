# Calls of the BIOS, DOS and the mouse driver with every register given and
# returned through a Regs record (dos.h), and the program's Ctrl-Break
# handler. Functions take the record's address in EAX (-mregparm=3) and
# keep every register the compiler relies on.
        .code16
        .text

# struct Regs { ax, bx, cx, dx, si, di, bp, es, flags } as 16-bit words.
.macro SOFTWARE_INTERRUPT number
        .section .text.dosInt\number, "ax"
        .globl  dosInt\number
dosInt\number:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        pushl   %eax                    # the record
        movw    %ax, %bp
        movw    14(%bp), %es
        movw    2(%bp), %bx
        movw    4(%bp), %cx
        movw    6(%bp), %dx
        movw    8(%bp), %si
        movw    10(%bp), %di
        movw    0(%bp), %ax
        movw    12(%bp), %bp
        int     $\number
        pushfw
        pushw   %bp
        movw    %sp, %bp
        movw    4(%bp), %bp             # the record again
        movw    %ax, 0(%bp)
        movw    %bx, 2(%bp)
        movw    %cx, 4(%bp)
        movw    %dx, 6(%bp)
        movw    %si, 8(%bp)
        movw    %di, 10(%bp)
        movw    %es, 14(%bp)
        popw    %ax
        movw    %ax, 12(%bp)
        popw    %ax
        movw    %ax, 16(%bp)
        popl    %eax
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
.endm

SOFTWARE_INTERRUPT 0x10
SOFTWARE_INTERRUPT 0x16
SOFTWARE_INTERRUPT 0x21
SOFTWARE_INTERRUPT 0x33

# Ctrl-Break (INT 1Bh from the keyboard BIOS) and Ctrl-C (INT 23h from DOS):
# note the request and carry on; the program ends at its next key read.
        .section .text.dosBreakHandler, "ax"
        .globl  dosBreakHandler
dosBreakHandler:
        movb    $1, %cs:dosBreakRequested
        iret
