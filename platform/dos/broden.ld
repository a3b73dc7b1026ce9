/* A real-mode DOS executable written by the linker itself: the 32-byte MZ
 * header (no relocations), then the far data (pictures, each reached through
 * its own segment), then the near segment that holds code, constants, data,
 * .bss and the stack, at most 64 KB. CS, DS, ES and SS all point at the near
 * segment, so near addresses are offsets in it.
 *
 * Far data is linked at 1 MB upwards (its offset in the image plus
 * 0x100000): such an address can never be a near one, and the DOS layer
 * turns it into a segment and offset at run time. */
OUTPUT_FORMAT(binary)
ENTRY(_start)

STACK_BYTES = 8192;
HEADER_BYTES = 32;
FAR_BASE = 0x100000;

SECTIONS
{
    .header 0 : AT(0)
    {
        SHORT(0x5A4D)                                   /* "MZ" */
        SHORT(__file_bytes % 512)                       /* bytes in the last page */
        SHORT((__file_bytes + 511) / 512)               /* 512-byte pages */
        SHORT(0)                                        /* relocations */
        SHORT(HEADER_BYTES / 16)                        /* header paragraphs */
        SHORT(__extra_paragraphs)                       /* memory needed past the image */
        SHORT(__extra_paragraphs)                       /* and no more: DOS keeps the rest */
        SHORT(__near_paragraph)                         /* SS */
        SHORT(__stack_top)                              /* SP */
        SHORT(0)                                        /* checksum */
        SHORT(_start)                                   /* IP */
        SHORT(__near_paragraph)                         /* CS */
        SHORT(0x1C)                                     /* relocation table */
        SHORT(0)                                        /* overlay */
        LONG(0)
    }

    .far FAR_BASE : AT(HEADER_BYTES)
    {
        __far_start = .;
        *(.far.*)
        . = ALIGN(16);
        __far_end = .;
    }
    __near_load = HEADER_BYTES + SIZEOF(.far);
    __near_paragraph = SIZEOF(.far) / 16;

    .text 0 : AT(__near_load)
    {
        *(.text.start)
        *(.text .text.*)
    }
    .rodata ALIGN(4) : AT(__near_load + ADDR(.rodata))
    {
        *(.rodata .rodata.*)
    }
    .data ALIGN(4) : AT(__near_load + ADDR(.data))
    {
        *(.data .data.*)
        . = ALIGN(16);
        __data_end = .;
    }
    .bss __data_end (NOLOAD) : AT(__near_load + __data_end)
    {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    __stack_top = ALIGN(__bss_end + STACK_BYTES, 16);
    __file_bytes = __near_load + __data_end;
    __extra_paragraphs = (__stack_top - __data_end) / 16;

    /* Nothing may need running before main: no constructors. */
    .constructors (INFO) : { *(.init_array*) *(.ctors*) *(.fini_array*) *(.dtors*) }

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}

ASSERT(__stack_top <= 0x10000, "the near segment is larger than 64 KB")
ASSERT(SIZEOF(.constructors) == 0, "a global needs a constructor")
ASSERT(__data_end % 16 == 0, "the near data must end on a paragraph")
