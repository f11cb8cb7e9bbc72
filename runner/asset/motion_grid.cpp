// Motion grids: rectangles of cells over the room, each free (0) or
// forbidden (-1), and a breadth-first search for a shortest cell path.
// During a search a visited cell holds its distance from the start plus one
// (the start holds 1); every search ends by setting those back to 0, so
// outside a search a cell is only ever 0 or -1. Diagonal steps never cut a
// corner: both cells beside the step must be passable.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "runner/asset/motion_planning.h"
#include "runner/asset/path.h"
#include "runner/graphics/draw_primitives.h"
#include "runner/script/runtime_error.h"
#include "runner/object/instance.h"

namespace {

constexpr int32_t CELL_FREE = 0;
constexpr int32_t CELL_FORBIDDEN = -1;
constexpr float PATH_SPEED = 100.0f;

class CGrid {
public:
    CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight)
        : m_left(left), m_top(top), m_cellWidth(cellWidth), m_cellHeight(cellHeight)
    {
        const int64_t h = hcells > 0 ? hcells : 0;
        const int64_t v = vcells > 0 ? vcells : 0;
        // Cell numbers are 32-bit: a grid beyond that has no cells at all.
        if (h * v <= std::numeric_limits<int32_t>::max()) {
            m_hcells = static_cast<int32_t>(h);
            m_vcells = static_cast<int32_t>(v);
        }
        m_cells.assign(static_cast<size_t>(m_hcells) * static_cast<size_t>(m_vcells), CELL_FREE);
    }
    virtual ~CGrid() = default;

    bool Inside(int64_t i, int64_t j) const { return i >= 0 && i < m_hcells && j >= 0 && j < m_vcells; }
    int32_t Number(int32_t i, int32_t j) const { return i * m_vcells + j; }
    int32_t& At(int32_t i, int32_t j) { return m_cells[static_cast<size_t>(Number(i, j))]; }
    // The cell's value, or -1 (impassable) outside the grid.
    int32_t Value(int64_t i, int64_t j) const
    {
        return Inside(i, j) ? m_cells[static_cast<size_t>(i * m_vcells + j)] : CELL_FORBIDDEN;
    }
    // Room coordinates map to cells only with positive cell sizes.
    bool HasArea() const { return m_cellWidth > 0 && m_cellHeight > 0; }

    int32_t m_left;
    int32_t m_top;
    int32_t m_cellWidth;
    int32_t m_cellHeight;
    int32_t m_hcells = 0;
    int32_t m_vcells = 0;
    std::vector<int32_t> m_cells;  // column i, row j at i * m_vcells + j
};

std::vector<std::unique_ptr<CGrid>> g_grids;

CGrid* Grid(int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < g_grids.size() ? g_grids[static_cast<size_t>(index)].get()
                                                                      : nullptr;
}

// The search queue: a ring of cell numbers whose capacity is a power of two,
// doubled (in order) when full.
class SearchQueue {
public:
    void Reset()
    {
        if (m_ring.empty()) m_ring.resize(4096);
        m_head = 0;
        m_count = 0;
    }
    bool Empty() const { return m_count == 0; }
    void Push(int32_t cell)
    {
        if (m_count == m_ring.size()) {
            std::vector<int32_t> larger(m_ring.size() * 2);
            for (size_t k = 0; k < m_count; ++k) larger[k] = m_ring[(m_head + k) & (m_ring.size() - 1)];
            m_ring = std::move(larger);
            m_head = 0;
        }
        m_ring[(m_head + m_count) & (m_ring.size() - 1)] = cell;
        ++m_count;
    }
    int32_t Pop()
    {
        const int32_t cell = m_ring[m_head];
        m_head = (m_head + 1) & (m_ring.size() - 1);
        --m_count;
        return cell;
    }

private:
    std::vector<int32_t> m_ring;
    size_t m_head = 0;
    size_t m_count = 0;
};

SearchQueue g_queue;

// A room coordinate's offset from the grid's edge, truncated towards zero
// and saturated (NaN counts as the edge).
int64_t Truncate(double offset)
{
    if (std::isnan(offset)) return 0;
    if (offset <= -9.0e15) return -9000000000000000LL;
    if (offset >= 9.0e15) return 9000000000000000LL;
    return static_cast<int64_t>(offset);
}

// The columns (or rows) covered from a to b: (coordinate - origin) / size
// truncating towards zero, clamped to the grid; empty when first > last.
struct CellRange {
    int64_t first;
    int64_t last;
};
CellRange Covered(double a, double b, int32_t origin, int32_t size, int32_t count)
{
    const double low = std::fmin(a, b);
    const double high = std::fmax(a, b);
    int64_t first = Truncate(low - origin) / size;
    int64_t last = Truncate(high - origin) / size;
    if (first < 0) first = 0;
    if (last > count - 1) last = count - 1;
    return {first, last};
}

void SetRectangle(int32_t grid, float x1, float y1, float x2, float y2, int32_t value)
{
    CGrid* g = Grid(grid);
    if (g == nullptr || !g->HasArea()) return;
    const CellRange columns = Covered(x1, x2, g->m_left, g->m_cellWidth, g->m_hcells);
    const CellRange rows = Covered(y1, y2, g->m_top, g->m_cellHeight, g->m_vcells);
    for (int64_t i = columns.first; i <= columns.last; ++i) {
        for (int64_t j = rows.first; j <= rows.last; ++j) g->At(static_cast<int32_t>(i), static_cast<int32_t>(j)) = value;
    }
}

// The cell of a room position inside the grid's area, else false.
bool CellOf(const CGrid& g, float x, float y, int32_t* i, int32_t* j)
{
    const double dx = static_cast<double>(x) - g.m_left;
    const double dy = static_cast<double>(y) - g.m_top;
    if (!(dx >= 0.0 && dx < static_cast<double>(g.m_cellWidth) * g.m_hcells)) return false;
    if (!(dy >= 0.0 && dy < static_cast<double>(g.m_cellHeight) * g.m_vcells)) return false;
    *i = std::min(static_cast<int32_t>(dx / g.m_cellWidth), g.m_hcells - 1);
    *j = std::min(static_cast<int32_t>(dy / g.m_cellHeight), g.m_vcells - 1);
    return true;
}

struct Step {
    int32_t di;
    int32_t dj;
};
constexpr Step LEFT{-1, 0};
constexpr Step RIGHT{1, 0};
constexpr Step UP{0, -1};
constexpr Step DOWN{0, 1};

// Marks a free neighbour with the next distance and queues it.
void Visit(CGrid& g, int32_t i, int32_t j, int32_t value)
{
    if (g.Value(i, j) != CELL_FREE) return;
    g.At(i, j) = value;
    g_queue.Push(g.Number(i, j));
}

// The flood from the start; true when the goal cell was taken from the queue.
bool Flood(CGrid& g, int32_t goal, bool diagonal)
{
    while (!g_queue.Empty()) {
        const int32_t cell = g_queue.Pop();
        if (cell == goal) return true;
        const int32_t i = cell / g.m_vcells;
        const int32_t j = cell % g.m_vcells;
        const int32_t next = g.m_cells[static_cast<size_t>(cell)] + 1;
        // Neighbours as they were before this expansion wrote any of them.
        const bool leftFree = g.Value(i - 1, j) == CELL_FREE;
        const bool rightFree = g.Value(i + 1, j) == CELL_FREE;
        const bool upFree = g.Value(i, j - 1) == CELL_FREE;
        const bool downFree = g.Value(i, j + 1) == CELL_FREE;
        Visit(g, i - 1, j, next);
        Visit(g, i + 1, j, next);
        Visit(g, i, j - 1, next);
        Visit(g, i, j + 1, next);
        if (!diagonal) continue;
        if (downFree && leftFree) Visit(g, i - 1, j + 1, next);
        if (upFree && leftFree) Visit(g, i - 1, j - 1, next);
        if (downFree && rightFree) Visit(g, i + 1, j + 1, next);
        if (upFree && rightFree) Visit(g, i + 1, j - 1, next);
    }
    return false;
}

// One step back towards the start: a neighbour one closer, orthogonal ones
// first. A diagonal step needs both cells beside it passable, as the flood
// did: without that check the trace could take a diagonal whose distance
// came from elsewhere and cut a forbidden corner.
bool StepBack(const CGrid& g, int32_t* i, int32_t* j, bool diagonal)
{
    const int32_t wanted = g.Value(*i, *j) - 1;
    for (const Step s : {LEFT, RIGHT, UP, DOWN}) {
        if (g.Value(*i + s.di, *j + s.dj) == wanted) {
            *i += s.di;
            *j += s.dj;
            return true;
        }
    }
    if (!diagonal) return false;
    constexpr Step DIAGONALS[] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};  // down-left, down-right, up-left, up-right
    for (const Step s : DIAGONALS) {
        if (g.Value(*i + s.di, *j + s.dj) != wanted) continue;
        if (g.Value(*i + s.di, *j) == CELL_FORBIDDEN || g.Value(*i, *j + s.dj) == CELL_FORBIDDEN) continue;
        *i += s.di;
        *j += s.dj;
        return true;
    }
    return false;
}

bool TraceBack(const CGrid& g, CPath* path, int32_t si, int32_t sj, int32_t gi, int32_t gj, float xstart,
               float ystart, float xgoal, float ygoal, bool diagonal)
{
    std::vector<PathPoint> points{{xgoal, ygoal, PATH_SPEED}};
    int32_t i = gi;
    int32_t j = gj;
    while (i != si || j != sj) {
        if (!StepBack(g, &i, &j, diagonal)) return false;
        if (i == si && j == sj) break;
        const int64_t cx = int64_t{g.m_left} + int64_t{i} * g.m_cellWidth + g.m_cellWidth / 2;
        const int64_t cy = int64_t{g.m_top} + int64_t{j} * g.m_cellHeight + g.m_cellHeight / 2;
        points.push_back({static_cast<float>(cx), static_cast<float>(cy), PATH_SPEED});
    }
    points.push_back({xstart, ystart, PATH_SPEED});
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    for (const PathPoint& p : points) path->AddPoint(p.x, p.y, p.speed);
    path->Reverse();
    return true;
}

}  // namespace

int32_t Motion_Grid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                           int32_t cellHeight)
{
    auto grid = std::make_unique<CGrid>(left, top, hcells, vcells, cellWidth, cellHeight);
    for (size_t k = 0; k < g_grids.size(); ++k) {
        if (g_grids[k] == nullptr) {
            g_grids[k] = std::move(grid);
            return static_cast<int32_t>(k);
        }
    }
    g_grids.push_back(std::move(grid));
    return static_cast<int32_t>(g_grids.size() - 1);
}

void Motion_Grid_Destroy(int32_t grid)
{
    if (Grid(grid) != nullptr) g_grids[static_cast<size_t>(grid)].reset();
}

void Motion_Grid_ClearAll(int32_t grid)
{
    if (CGrid* g = Grid(grid)) std::fill(g->m_cells.begin(), g->m_cells.end(), CELL_FREE);
}

void Motion_Grid_ClearCell(int32_t grid, int32_t h, int32_t v)
{
    CGrid* g = Grid(grid);
    if (g != nullptr && g->Inside(h, v)) g->At(h, v) = CELL_FREE;
}

void Motion_Grid_AddCell(int32_t grid, int32_t h, int32_t v)
{
    CGrid* g = Grid(grid);
    if (g != nullptr && g->Inside(h, v)) g->At(h, v) = CELL_FORBIDDEN;
}

int32_t Motion_Grid_GetCell(int32_t grid, int32_t h, int32_t v)
{
    const CGrid* g = Grid(grid);
    return g != nullptr ? g->Value(h, v) : CELL_FORBIDDEN;
}

void Motion_Grid_ClearRectangle(int32_t grid, float x1, float y1, float x2, float y2)
{
    SetRectangle(grid, x1, y1, x2, y2, CELL_FREE);
}

void Motion_Grid_AddRectangle(int32_t grid, float x1, float y1, float x2, float y2)
{
    SetRectangle(grid, x1, y1, x2, y2, CELL_FORBIDDEN);
}

void Motion_Grid_AddInstances(int32_t grid, CInstance* instance, bool precise)
{
    CGrid* g = Grid(grid);
    if (g == nullptr || instance == nullptr || !g->HasArea()) return;
    if (instance->m_bboxDirty) instance->Compute_BoundingBox(true);
    const CellRange columns = Covered(instance->m_bboxLeft, instance->m_bboxRight, g->m_left, g->m_cellWidth, g->m_hcells);
    const CellRange rows = Covered(instance->m_bboxTop, instance->m_bboxBottom, g->m_top, g->m_cellHeight, g->m_vcells);
    for (int64_t i = columns.first; i <= columns.last; ++i) {
        for (int64_t j = rows.first; j <= rows.last; ++j) {
            int32_t& cell = g->At(static_cast<int32_t>(i), static_cast<int32_t>(j));
            if (!precise) {
                cell = CELL_FORBIDDEN;
                continue;
            }
            if (cell == CELL_FORBIDDEN) continue;
            const int64_t x1 = g->m_left + i * g->m_cellWidth;
            const int64_t y1 = g->m_top + j * g->m_cellHeight;
            if (instance->CollisionRectangle(static_cast<float>(x1), static_cast<float>(y1),
                                             static_cast<float>(x1 + g->m_cellWidth - 1),
                                             static_cast<float>(y1 + g->m_cellHeight - 1), true)) {
                cell = CELL_FORBIDDEN;
            }
        }
    }
}

bool Motion_Grid_Path(int32_t grid, CPath* path, float xstart, float ystart, float xgoal, float ygoal,
                      bool diagonal)
{
    CGrid* g = Grid(grid);
    if (g == nullptr || path == nullptr) return false;
    g_queue.Reset();
    if (!g->HasArea()) return false;
    int32_t si = 0;
    int32_t sj = 0;
    int32_t gi = 0;
    int32_t gj = 0;
    if (!CellOf(*g, xstart, ystart, &si, &sj) || !CellOf(*g, xgoal, ygoal, &gi, &gj)) return false;
    if (g->At(si, sj) == CELL_FORBIDDEN || g->At(gi, gj) == CELL_FORBIDDEN) return false;
    g->At(si, sj) = 1;
    g_queue.Push(g->Number(si, sj));
    const bool found = Flood(*g, g->Number(gi, gj), diagonal) &&
                       TraceBack(*g, path, si, sj, gi, gj, xstart, ystart, xgoal, ygoal, diagonal);
    for (int32_t& cell : g->m_cells) {
        if (cell > 0) cell = CELL_FREE;
    }
    return found;
}

void Motion_Grid_Draw(int32_t grid)
{
    const CGrid* g = Grid(grid);
    if (g == nullptr) return;
    constexpr uint32_t kForbidden = 255;   // red
    constexpr uint32_t kFree = 32768;      // dark green
    for (int32_t i = 0; i < g->m_hcells; ++i) {
        for (int32_t j = 0; j < g->m_vcells; ++j) {
            const uint32_t colour = g->Value(i, j) == CELL_FORBIDDEN ? kForbidden : kFree;
            const float x1 = static_cast<float>(g->m_left + static_cast<int64_t>(i) * g->m_cellWidth);
            const float y1 = static_cast<float>(g->m_top + static_cast<int64_t>(j) * g->m_cellHeight);
            GR_Draw_RectangleColour(x1, y1, x1 + static_cast<float>(g->m_cellWidth), y1 + static_cast<float>(g->m_cellHeight),
                                    colour, colour, colour, colour, false);
        }
    }
}

bool Motion_Grid_GetSize(int32_t grid, int32_t* hcells, int32_t* vcells)
{
    const CGrid* g = Grid(grid);
    if (g == nullptr) return false;
    *hcells = g->m_hcells;
    *vcells = g->m_vcells;
    return true;
}

void Motion_Grid_Free() { g_grids.clear(); }
