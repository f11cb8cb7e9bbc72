#include "runner/vm/stack_cell_pool.h"

#include "runner/core/memory_manager.h"
#include "runner/vm/vm_frame.h"

namespace {

// 31 cells a page, each on a cell-size boundary.
CBucket<VM_STACK_CELL_SIZE, 32 * VM_STACK_CELL_SIZE, false> g_stackCells;

}  // namespace

uint8_t* StackCellPool_Take() { return static_cast<uint8_t*>(g_stackCells.Alloc(false)); }

bool StackCellPool_Give(uint8_t* cell) { return cell != nullptr && g_stackCells.Free(cell); }
