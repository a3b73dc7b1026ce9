# The timer hook of the test driver: on every BIOS timer tick (INT 1Ch) it
# switches to a stack of its own in the driver's segment, calls
# driverTick() with DS = ES = SS = that segment, then goes on to the
# previous handler. Also the IRET that stands in for a mouse driver.
        .code16
        .section .text.driverTimerHandler, "ax"
        .globl  driverTimerHandler
driverTimerHandler:
        pushw   %ds
        pushw   %es
        pushal
        cld
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ss, savedSs
        movl    %esp, savedEsp
        movw    %ax, %ss
        movl    $timerStackTop, %esp
        calll   driverTick
        movw    savedSs, %ss
        movl    savedEsp, %esp
        popal
        popw    %es
        popw    %ds
        ljmp    *%cs:driverPreviousTimer

# A bare IRET: the mouse driver's vector points here under /I.
        .section .text.driverIret, "ax"
        .globl  driverIret
driverIret:
        iret

        .section .bss.timerStack, "aw", @nobits
        .balign 16
savedSs:        .skip 2
                .skip 2
savedEsp:       .skip 4
timerStack:     .skip 1024
timerStackTop:
