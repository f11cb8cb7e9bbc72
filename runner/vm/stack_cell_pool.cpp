#include "runner/vm/stack_cell_pool.h"

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "runner/vm/vm_frame.h"

namespace {

constexpr size_t kCellSize = VM_STACK_CELL_SIZE;
constexpr size_t kCellsPerPage = 31;
// One cell's worth more than the cells, so they can start on a cell-size
// boundary inside the block.
constexpr size_t kPageBytes = (kCellsPerPage + 1) * kCellSize + 8;

struct Page {
    std::unique_ptr<uint8_t[]> block;
    uint8_t* first = nullptr;  // the first cell
};

struct Pool {
    std::vector<Page> pages;
    std::vector<uint8_t*> free;
};

Pool& ThePool()
{
    // Never destroyed: a run may still give its cell back during exit.
    static Pool* pool = new Pool;
    return *pool;
}

void AddPage(Pool& pool)
{
    Page page;
    page.block = std::make_unique<uint8_t[]>(kPageBytes);
    std::memset(page.block.get(), 0x78, kPageBytes);
    const auto start = reinterpret_cast<uintptr_t>(page.block.get());
    page.first = page.block.get() + ((kCellSize - start % kCellSize) % kCellSize);
    // Taken from the back: the first cell goes out first.
    for (size_t i = kCellsPerPage; i-- > 0;) pool.free.push_back(page.first + i * kCellSize);
    pool.pages.push_back(std::move(page));
}

bool InPool(const Pool& pool, const uint8_t* cell)
{
    for (const Page& page : pool.pages) {
        if (cell >= page.first && cell < page.first + kCellsPerPage * kCellSize) {
            return (static_cast<size_t>(cell - page.first) % kCellSize) == 0;
        }
    }
    return false;
}

}  // namespace

uint8_t* StackCellPool_Take()
{
    Pool& pool = ThePool();
    if (pool.free.empty()) AddPage(pool);
    uint8_t* cell = pool.free.back();
    pool.free.pop_back();
    return cell;
}

bool StackCellPool_Give(uint8_t* cell)
{
    Pool& pool = ThePool();
    if (cell == nullptr || !InPool(pool, cell)) return false;
    pool.free.push_back(cell);
    return true;
}

bool StackCellPool_CheckFreeList()
{
    const Pool& pool = ThePool();
    std::set<const uint8_t*> seen;
    for (const uint8_t* cell : pool.free) {
        if (!InPool(pool, cell) || !seen.insert(cell).second) return false;
    }
    return true;
}
