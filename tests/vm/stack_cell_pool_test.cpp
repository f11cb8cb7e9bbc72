// The stack cells of code runs: aligned cells from filled pages, reused,
// and a cell from elsewhere refused.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "runner/vm/stack_cell_pool.h"
#include "runner/vm/vm_frame.h"

namespace {

TEST(StackCellPool, CellsAreAlignedDistinctFilledOnceAndReused)
{
    // More than one page's worth.
    std::vector<uint8_t*> cells;
    for (int i = 0; i < 40; ++i) cells.push_back(StackCellPool_Take());
    std::set<uint8_t*> distinct(cells.begin(), cells.end());
    EXPECT_EQ(distinct.size(), cells.size());
    for (uint8_t* cell : cells) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(cell) % VM_STACK_CELL_SIZE, 0u);
        for (int b = 0; b < VM_STACK_CELL_SIZE; b += 4099) cell[b] = 1;
    }
    for (uint8_t* cell : cells) EXPECT_TRUE(StackCellPool_Give(cell));

    // Given back, the last one comes out first, as it was left past the free
    // list's link: no clearing.
    uint8_t* again = StackCellPool_Take();
    EXPECT_EQ(again, cells.back());
    EXPECT_EQ(again[4099], 1);
    EXPECT_TRUE(StackCellPool_Give(again));

    // A cell from elsewhere is not the pool's.
    std::vector<uint8_t> elsewhere(VM_STACK_CELL_SIZE);
    EXPECT_FALSE(StackCellPool_Give(elsewhere.data()));
    EXPECT_FALSE(StackCellPool_Give(nullptr));
}

}  // namespace
