// The game's container, built into the executable by the assembler from the
// generated file itself (ZB_GAME_CONTAINER names it), with labels at both ends.
asm(".section .rodata\n"
    ".balign 16\n"
    ".globl g_EmbeddedContainer\n"
    ".hidden g_EmbeddedContainer\n"
    "g_EmbeddedContainer:\n"
    ".incbin \"" ZB_GAME_CONTAINER "\"\n"
    ".globl g_EmbeddedContainerEnd\n"
    ".hidden g_EmbeddedContainerEnd\n"
    "g_EmbeddedContainerEnd:\n"
    ".previous\n");
