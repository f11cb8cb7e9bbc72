/*
 * Keeps a two-dimensional grid of script values in one block, row after row, with cell (x, y) at x
 * + y * width, and reads, changes, searches, sorts and serialises it. Region and disk methods
 * share two walkers, ForRect and ForDisk, which clip to the grid and hand each cell to a visitor
 * that can stop the walk. Writes made through those walkers, single cells and grid-to-grid copies
 * end in CDS_Grid_ApplyOp, while queries gather their answer in the visitor and replace the
 * caller's result afterwards. Changes of size go through SetSize, which drops the old cells, so
 * callers that still need them must take them out first.
 */
#include "runner/data/ds_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "runner/core/console.h"
#include "runner/script/function_table.h"
#include "runner/core/random.h"
#include "runner/data/ds_slots.h"
#include "runner/script/arg_readers.h"
#include "runner/script/shared_string.h"
#include "runner/script/value_compare.h"

namespace {

constexpr int32_t kGridId = 602;
constexpr int32_t kGridOlderId = 601;
// The cells of a width x height grid (a negative side counts as 0), or the
// out-of-memory end when they are more than one block can hold.
int64_t CellsFor(int32_t width, int32_t height)
{
    // The product is taken in 64 bits because two valid sides can pass the 32-bit range: 70000 x
    // 70000 is 4,900,000,000 cells. Sides of -3 and 5 give 0 cells.
    const int64_t cells = int64_t{std::max(width, 0)} * int64_t{std::max(height, 0)};
    DS_RequireSlots(cells);
    return cells;
}

bool IsString(const RValue& v) { return v.kind == KIND_STRING; }

// A cell or value as a number, as the argument reader takes one (its type
// error ends the game for kinds without a number).
double AsReal(const RValue* v)
{
    // The reader takes a non-const argument array, so it gets a bitwise copy as its argument 0.
    // The copy owns nothing and must not be released.
    RValue scratch = *v;
    return Code_GetArgReal(&scratch, 0);
}

// The clipped candidate range [lo, hi] of a disk along one axis.
std::pair<int32_t, int32_t> DiskRange(double centre, double r, int32_t size)
{
    // Clipping is done on doubles, so a huge radius is cut to the grid before the casts and both
    // ends fit an int32_t. For centre 2.5, radius 1.2 and size 10 the range is floor(1.3) = 1 to
    // ceil(3.7) = 4; ForDisk then drops 1 and 4 by their distance.
    const double lo = std::max(0.0, std::floor(centre - r));
    const double hi = std::min(double(size) - 1.0, std::ceil(centre + r));
    // An empty range comes back as {0, -1}, which the caller recognises by its first end being
    // above its second.
    if (!(lo <= hi)) return {0, -1};
    return {static_cast<int32_t>(lo), static_cast<int32_t>(hi)};
}

enum SearchResult { kExists, kX, kY };

}  // namespace

// Combines one value into one cell. Adding "c" to "ab" gives "abc", but adding when just one side
// is a string replaces the cell with the value, so 2 plus "c" gives "c". Multiplying with a string
// on either side leaves the cell alone, as does an unknown code.
void CDS_Grid_ApplyOp(int code, RValue* cell, const RValue* value)
{
    switch (code) {
    case DS_GRID_SET: DS_Store(cell, value); return;
    case DS_GRID_ADD:
        if (IsString(*cell) && IsString(*value)) {
            // The joined text is kept whole.
            const char* a = RValue_GetString(cell);
            const char* b = RValue_GetString(value);
            // The text is joined in a separate string first, because a points at the cell's own
            // text, which must stay valid until it has been read.
            std::string joined = std::string(a != nullptr ? a : "") + (b != nullptr ? b : "");
            RValue_SetString(cell, joined.c_str());
        } else if (IsString(*cell) || IsString(*value)) {
            DS_Store(cell, value);
        } else {
            // Both operands are read before the cell is released, since value may be the very same
            // cell when a grid is combined with itself.
            const double sum = AsReal(cell) + AsReal(value);
            RValue_Release(cell);
            *cell = RValue_MakeReal(sum);
        }
        return;
    case DS_GRID_MULTIPLY:
        if (IsString(*cell) || IsString(*value)) return;
        {
            const double product = AsReal(cell) * AsReal(value);
            RValue_Release(cell);
            *cell = RValue_MakeReal(product);
        }
        return;
    default: return;
    }
}

void CDS_Grid::SetCell(int32_t x, int32_t y, const RValue* value) { DS_Store(Cell(x, y), value); }

// Drops every cell and starts again with zeros. The size is tested first, so a refused size is
// caught before anything is released. The sides are kept even when there are no cells: 5 x 0
// leaves a width of 5 and an empty block, which is why loops over the width alone need their own
// guard.
void CDS_Grid::SetSize(int32_t width, int32_t height)
{
    const int64_t cells = CellsFor(width, height);
    width = std::max(width, 0);
    height = std::max(height, 0);
    DS_ReleaseAll(m_cells);
    m_cells = {};
    if (cells > 0) m_cells.assign(static_cast<size_t>(cells), RValue_MakeReal(0.0));
    m_width = width;
    m_height = height;
}

// Keeps the cells that lie in both the old and the new size; new ones are 0. Going from 3 x 2 to 2
// x 4 keeps columns 0 and 1 of rows 0 and 1, and rows 2 and 3 are zeros.
void CDS_Grid::Resize(int32_t width, int32_t height)
{
    // Called for its test alone, before the cells are moved out of the grid.
    CellsFor(width, height);
    // With the cells moved out, SetSize finds nothing to release, and the old values live until
    // they have been stored in the new block.
    std::vector<RValue> old = std::move(m_cells);
    m_cells = {};
    const int32_t oldWidth = m_width;
    const int32_t oldHeight = m_height;
    SetSize(width, height);
    for (int32_t y = 0; y < std::min(oldHeight, m_height); ++y) {
        for (int32_t x = 0; x < std::min(oldWidth, m_width); ++x) {
            // The old block must be indexed with the old width: in a grid that was 3 wide, (1, 1)
            // sits at 1 + 1 * 3 = 4.
            SetCell(x, y, &old[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(oldWidth)]);
        }
    }
    DS_ReleaseAll(old);
}

void CDS_Grid::Copy(const CDS_Grid* source)
{
    // Copying a grid onto itself has to stop here, because SetSize would wipe the source before it
    // is read.
    if (source == this || source == nullptr) return;
    SetSize(source->m_width, source->m_height);
    for (size_t i = 0; i < m_cells.size(); ++i) DS_Store(&m_cells[i], &source->m_cells[i]);
}

void CDS_Grid::Clear(const RValue* value)
{
    for (RValue& cell : m_cells) DS_Store(&cell, value);
}

void CDS_Grid::CellOp(int32_t index, int code, int32_t x, int32_t y, const RValue* value)
{
    // A write outside the grid is reported and dropped; index serves only to name the grid in that
    // message.
    if (!Inside(x, y)) {
        OutputConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", index, x, y, m_width,
                              m_height);
        return;
    }
    CDS_Grid_ApplyOp(code, Cell(x, y), value);
}

// Accepts the corners in any order and clips them to the grid, both ends inclusive. In a grid 5
// wide, 7 and -2 become 0 to 4, while 8 and 9 become 8 to 4, an inverted range that ForRect treats
// as empty.
CDS_Grid::Rect CDS_Grid::Normalise(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    return {std::max(0, std::min(x1, x2)), std::max(0, std::min(y1, y2)), std::min(m_width - 1, std::max(x1, x2)),
            std::min(m_height - 1, std::max(y1, y2))};
}

// Visits column by column, y running fastest, until the visitor returns false. Searches depend on
// this order for which match comes first.
template <typename Visit>
void CDS_Grid::ForRect(const Rect& r, Visit visit)
{
    // A grid may be 0 high and 2^31 - 1 wide: an empty side ends the walk at once.
    if (r.x0 > r.x1 || r.y0 > r.y1) return;
    for (int32_t x = r.x0; x <= r.x1; ++x) {
        for (int32_t y = r.y0; y <= r.y1; ++y) {
            if (!visit(x, y, Cell(x, y))) return;
        }
    }
}

// Visits the cells whose distance from the centre is at most r, in the same column order as
// ForRect. Around (2, 2) with r = 1 that is five cells: (3, 2) has squared distance 1 and is in,
// (3, 3) has 2 and is out. A negative radius must be turned away first, as its square would look
// like a valid one.
template <typename Visit>
void CDS_Grid::ForDisk(double cx, double cy, double r, Visit visit)
{
    if (r < 0) return;
    const auto [x0, x1] = DiskRange(cx, r, m_width);
    const auto [y0, y1] = DiskRange(cy, r, m_height);
    if (x0 > x1 || y0 > y1) return;
    for (int32_t x = x0; x <= x1; ++x) {
        for (int32_t y = y0; y <= y1; ++y) {
            const double dx = x - cx;
            const double dy = y - cy;
            if (dy * dy + dx * dx > r * r) continue;
            if (!visit(x, y, Cell(x, y))) return;
        }
    }
}

void CDS_Grid::RegionOp(int code, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value)
{
    ForRect(Normalise(x1, y1, x2, y2), [&](int32_t, int32_t, RValue* cell) {
        CDS_Grid_ApplyOp(code, cell, value);
        return true;
    });
}

void CDS_Grid::DiskOp(int code, double cx, double cy, double r, const RValue* value)
{
    ForDisk(cx, cy, r, [&](int32_t, int32_t, RValue* cell) {
        CDS_Grid_ApplyOp(code, cell, value);
        return true;
    });
}

// Applies the operation from a rectangle of source to the same shape in this grid with its top
// left at (xpos, ypos). Whatever falls outside either grid is cut off, without a message.
void CDS_Grid::GridRegionOp(int code, CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t xpos,
                            int32_t ypos)
{
    if (source == nullptr) return;
    // The clipping works in 64 bits so that adding and subtracting extreme positions cannot
    // overflow.
    int64_t sx0 = std::max(0, std::min(x1, x2));
    int64_t sx1 = std::min(source->m_width - 1, std::max(x1, x2));
    int64_t sy0 = std::max(0, std::min(y1, y2));
    int64_t sy1 = std::min(source->m_height - 1, std::max(y1, y2));
    int64_t px = xpos;
    int64_t py = ypos;
    // A negative target position skips that many source columns: with xpos = -2 and sx0 = 0, the
    // copy starts from source column 2 at target column 0. This comes before the far-side clip,
    // which uses the adjusted start.
    if (px < 0) {
        sx0 -= px;
        px = 0;
    }
    if (py < 0) {
        sy0 -= py;
        py = 0;
    }
    // Shortens the source at the far side. For a target 5 wide, px = 3 and source columns 0 to 4,
    // the last would land on 7, so sx1 becomes 5 - 1 - 3 + 0 = 1 and columns 0 and 1 land on 3 and
    // 4.
    if (sx1 - sx0 + px > m_width - 1) sx1 = m_width - 1 - px + sx0;
    if (sy1 - sy0 + py > m_height - 1) sy1 = m_height - 1 - py + sy0;
    if (sx0 > sx1 || sy0 > sy1) return;
    // When the source is this grid, each source cell is read before the
    // walk overwrites it.
    const bool leftward = sx0 < px;
    const bool upward = sy0 < py;
    for (int64_t i = 0; i <= sx1 - sx0; ++i) {
        // When the target lies further right, the walk starts at the last column: moving columns 0
        // to 2 onto 1 to 3 does 2 to 3 first, then 1 to 2, then 0 to 1.
        const int64_t x = leftward ? sx1 - i : sx0 + i;
        for (int64_t j = 0; j <= sy1 - sy0; ++j) {
            const int64_t y = upward ? sy1 - j : sy0 + j;
            const int64_t dx = x - sx0 + px;
            const int64_t dy = y - sy0 + py;
            if (!source->Inside(x, y) || !Inside(dx, dy)) continue;
            CDS_Grid_ApplyOp(code, Cell(int32_t(dx), int32_t(dy)), source->Cell(int32_t(x), int32_t(y)));
        }
    }
}

void CDS_Grid::GetSum(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    double sum = 0.0;
    ForRect(Normalise(x1, y1, x2, y2), [&](int32_t, int32_t, RValue* cell) {
        // Every cell goes through the argument reader here, so a kind it cannot turn into a number
        // ends the game, unlike in the mean and disk forms, which skip cells that are not plain
        // numbers.
        sum += AsReal(cell);
        return true;
    });
    RValue_Release(out);
    *out = RValue_MakeReal(sum);
}

void CDS_Grid::GetMean(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    double sum = 0.0;
    int64_t n = 0;
    ForRect(Normalise(x1, y1, x2, y2), [&](int32_t, int32_t, RValue* cell) {
        // Skipped cells count neither in the sum nor in the divisor: 2, "a" and 4 give 6 / 2 = 3.
        // With no numbers at all the mean is 0.
        if (cell->kind == KIND_NUMBER) sum += cell->val, ++n;
        return true;
    });
    RValue_Release(out);
    *out = RValue_MakeReal(n > 0 ? sum / double(n) : 0.0);
}

void CDS_Grid::GetDiskSum(RValue* out, double cx, double cy, double r)
{
    double sum = 0.0;
    ForDisk(cx, cy, r, [&](int32_t, int32_t, RValue* cell) {
        if (cell->kind == KIND_NUMBER) sum += cell->val;
        return true;
    });
    RValue_Release(out);
    *out = RValue_MakeReal(sum);
}

void CDS_Grid::GetDiskMean(RValue* out, double cx, double cy, double r)
{
    double sum = 0.0;
    int64_t n = 0;
    ForDisk(cx, cy, r, [&](int32_t, int32_t, RValue* cell) {
        if (cell->kind == KIND_NUMBER) sum += cell->val, ++n;
        return true;
    });
    RValue_Release(out);
    *out = RValue_MakeReal(n > 0 ? sum / double(n) : 0.0);
}

// Finds the largest (sign 1) or smallest (sign -1) cell of whichever walk it is given. For the
// maximum a cell wins when comparing best with it gives -1, for the minimum when it gives 1, so
// among equals the first visited stays.
template <typename Walk>
void CDS_Grid::Extreme(RValue* out, int sign, const char* warning, Walk walk)
{
    const RValue* best = nullptr;
    bool mixed = false;
    const bool checking = !Function_ReleaseMode();
    walk([&](int32_t, int32_t, RValue* cell) {
        if (best == nullptr) {
            best = cell;
            return true;
        }
        if (checking && IsString(*best) != IsString(*cell)) mixed = true;
        if (DS_CompareValues(best, cell, DS_Epsilon) == -sign) best = cell;
        return true;
    });
    // An empty walk leaves out as the caller set it, whereas the sums and means write 0.
    if (best == nullptr) return;
    if (mixed) OutputConsole->Output("Warning:: %s called on grid with mix of strings and numerical values\n", warning);
    DS_Store(out, best);
}

void CDS_Grid::GetMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const Rect r = Normalise(x1, y1, x2, y2);
    Extreme(out, 1, "ds_grid_get_max", [&](auto visit) { ForRect(r, visit); });
}

void CDS_Grid::GetMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const Rect r = Normalise(x1, y1, x2, y2);
    Extreme(out, -1, "ds_grid_get_min", [&](auto visit) { ForRect(r, visit); });
}

void CDS_Grid::GetDiskMax(RValue* out, double cx, double cy, double r)
{
    Extreme(out, 1, "ds_grid_get_max", [&](auto visit) { ForDisk(cx, cy, r, visit); });
}

void CDS_Grid::GetDiskMin(RValue* out, double cx, double cy, double r)
{
    Extreme(out, -1, "ds_grid_get_disk_min", [&](auto visit) { ForDisk(cx, cy, r, visit); });
}

// Looks for the first cell equal to value within DS_Epsilon and answers with 1 or 0, its x or its
// y, as what selects. Without a match x and y are both -1. Since the walk order is fixed, the X
// and Y queries on an unchanged grid describe the same cell.
template <typename Walk>
void CDS_Grid::Search(RValue* out, int what, const RValue* value, Walk walk)
{
    int32_t foundX = -1;
    int32_t foundY = -1;
    walk([&](int32_t x, int32_t y, RValue* cell) {
        if (DS_CompareValues(cell, value, DS_Epsilon) != 0) return true;
        foundX = x;
        foundY = y;
        return false;
    });
    RValue_Release(out);
    const double answer = what == kExists ? (foundX >= 0 ? 1.0 : 0.0) : what == kX ? foundX : foundY;
    *out = RValue_MakeReal(answer);
}

void CDS_Grid::ValueExists(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value)
{
    const Rect r = Normalise(x1, y1, x2, y2);
    Search(out, kExists, value, [&](auto visit) { ForRect(r, visit); });
}

void CDS_Grid::ValueX(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value)
{
    const Rect r = Normalise(x1, y1, x2, y2);
    Search(out, kX, value, [&](auto visit) { ForRect(r, visit); });
}

void CDS_Grid::ValueY(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value)
{
    const Rect r = Normalise(x1, y1, x2, y2);
    Search(out, kY, value, [&](auto visit) { ForRect(r, visit); });
}

void CDS_Grid::ValueDiskExists(RValue* out, double cx, double cy, double r, const RValue* value)
{
    Search(out, kExists, value, [&](auto visit) { ForDisk(cx, cy, r, visit); });
}

void CDS_Grid::ValueDiskX(RValue* out, double cx, double cy, double r, const RValue* value)
{
    Search(out, kX, value, [&](auto visit) { ForDisk(cx, cy, r, visit); });
}

void CDS_Grid::ValueDiskY(RValue* out, double cx, double cy, double r, const RValue* value)
{
    Search(out, kY, value, [&](auto visit) { ForDisk(cx, cy, r, visit); });
}

// Reorders whole rows by the values in one column: direction 1 is ascending, -1 descending, and 0
// keeps the order. Only row numbers are sorted; the cells move once at the end. A column outside
// the grid does nothing.
void CDS_Grid::Sort(int32_t column, int direction)
{
    if (column < 0 || column >= m_width || m_height < 2) return;
    std::vector<int32_t> rows(static_cast<size_t>(m_height));
    for (int32_t y = 0; y < m_height; ++y) rows[static_cast<size_t>(y)] = y;
    // A merge sort: the comparison of mixed kinds is no strict weak order
    // (two strings against undefined both give 1), which the library sorts
    // may not be given.
    auto before = [&](int32_t a, int32_t b) {
        return DS_CompareValues(Cell(column, a), Cell(column, b), DS_Epsilon) * direction < 0;
    };
    std::vector<int32_t> scratch(rows.size());
    for (size_t width = 1; width < rows.size(); width *= 2) {
        for (size_t lo = 0; lo < rows.size(); lo += 2 * width) {
            // Both ends are capped at the row count, so a left run without a partner has mid equal
            // to hi and is simply copied. On a tie the left row is taken, which keeps equal rows
            // in their former order.
            const size_t mid = std::min(lo + width, rows.size());
            const size_t hi = std::min(lo + 2 * width, rows.size());
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) scratch[k++] = before(rows[j], rows[i]) ? rows[j++] : rows[i++];
            while (i < mid) scratch[k++] = rows[i++];
            while (j < hi) scratch[k++] = rows[j++];
        }
        rows.swap(scratch);
    }
    // Rows move whole, bitwise: no value gains or loses a reference.
    std::vector<RValue> sorted(m_cells.size());
    const size_t w = static_cast<size_t>(m_width);
    // rows[y] names the old row that belongs at y: a column of 5, 2, 9 sorted ascending gives rows
    // 1, 0, 2.
    for (size_t y = 0; y < rows.size(); ++y) {
        std::memcpy(&sorted[y * w], &m_cells[static_cast<size_t>(rows[y]) * w], w * sizeof(RValue));
    }
    m_cells.swap(sorted);
}

void CDS_Grid::Shuffle()
{
    // Eight random swaps per cell, so a 4 x 3 grid makes 96 tries. If either side is 0 there are
    // none, and no random number is asked for in an empty range.
    const int64_t n = int64_t(m_width) * int64_t(m_height) * 8;
    for (int64_t i = 0; i < n; ++i) {
        const int32_t x1 = Random_Int(m_width);
        const int32_t x2 = Random_Int(m_width);
        const int32_t y1 = Random_Int(m_height);
        const int32_t y2 = Random_Int(m_height);
        if (x1 != x2 || y1 != y2) std::swap(*Cell(x1, y1), *Cell(x2, y2));
    }
}

char* CDS_Grid::Write() const
{
    CStream stream;
    stream.WriteInteger(kGridId);
    stream.WriteInteger(m_width);
    stream.WriteInteger(m_height);
    const size_t w = static_cast<size_t>(m_width);
    // Cells are written column by column, although they are stored by row. The test for an empty
    // block avoids a long idle loop over a wide grid of height 0.
    for (size_t x = 0; x < w && !m_cells.empty(); ++x) {
        for (size_t y = 0; y < static_cast<size_t>(m_height); ++y) DS_WriteValue(&stream, &m_cells[x + y * w]);
    }
    return DS_StreamText(stream);
}

// Loads text in the layout of Write. The grid is not touched until the header and all values have
// been read, so a false result leaves its old content in place.
bool CDS_Grid::Read(const char* text, bool legacy)
{
    DsTextReader reader(text);
    const int32_t id = reader.ReadInteger();
    if (id != kGridId && id != kGridOlderId) return false;
    const int32_t width = reader.ReadInteger();
    const int32_t height = reader.ReadInteger();
    const int64_t cells = int64_t(width) * int64_t(height);
    if (width < 0 || height < 0 || cells > DS_MaxSlots || !reader.Promise(cells)) return false;
    std::vector<RValue> columnMajor;
    if (!DS_ReadValues(reader, static_cast<int32_t>(cells), DS_LayoutFor(id, kGridOlderId, legacy), &columnMajor)) {
        return false;
    }
    SetSize(width, height);
    for (int32_t x = 0; x < width && cells > 0; ++x) {
        // Turns the column order back into rows: in a 2 x 3 grid, (1, 0) is value 1 * 3 + 0 = 3 of
        // the text but cell 1 of the block. Plain assignment hands the values over, so columnMajor
        // must not be released afterwards; the cells overwritten are fresh zeros.
        for (int32_t y = 0; y < height; ++y) *Cell(x, y) = columnMajor[static_cast<size_t>(x) * static_cast<size_t>(height) + static_cast<size_t>(y)];
    }
    return true;
}
