#pragma once
// The stack cells of code runs. Every run takes one cell of
// VM_STACK_CELL_SIZE bytes and gives it back when it ends; the cells come
// from pages of 31 that are filled with 0x78 once when made and then reused,
// so a run neither allocates nor clears its cell. The pool is the memory
// manager's size-class pool kept apart for them. Main thread only.

#include <cstdint>

// A free cell, from a new page when none is free.
uint8_t* StackCellPool_Take();

// Puts the cell back on the free list; false (and nothing done) when it lies
// in no page of the pool, for the caller to free it elsewhere.
bool StackCellPool_Give(uint8_t* cell);
