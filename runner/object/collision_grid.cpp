#include "runner/object/collision_grid.h"

#include <algorithm>
#include <cmath>

#include "runner/object/instance.h"

namespace {

// A box that would cover more cells than this goes on the loose list, which
// every query reads whole; cells are at least as large as the mean box, so
// only boxes several times larger than most end there.
constexpr int64_t kMostCellsPerBox = 16;
constexpr int64_t kCellsPerEntry = 4;
// The cells are laid out again once this many entries (or an eighth of all,
// when more) left them through changes.
constexpr size_t kChangedBeforeLayOut = 32;

RTreeRect BoxOf(const CInstance* instance)
{
    return RTreeRect{std::min(instance->m_bboxLeft, instance->m_bboxRight), std::min(instance->m_bboxTop, instance->m_bboxBottom),
                     std::max(instance->m_bboxLeft, instance->m_bboxRight), std::max(instance->m_bboxTop, instance->m_bboxBottom)};
}

// The home slot of an instance in a table of size slots (a power of two).
size_t SlotOf(const CInstance* instance, size_t size)
{
    const auto bits = reinterpret_cast<uintptr_t>(instance);
    return static_cast<size_t>((bits >> 4) * 0x9E3779B97F4A7C15ull >> 20) & (size - 1);
}

// A destroyed instance keeps the box it had: it collides with nothing, and
// its box is not worked out again.
void BringBoxUpToDate(CInstance* instance)
{
    if (!instance->m_markedDestroyed && instance->m_bboxDirty) instance->Compute_BoundingBox(true);
}

}  // namespace

void CollisionGrid::Clear()
{
    m_entries.clear();
    m_inCells.clear();
    m_marks.clear();
    m_loose.clear();
    m_start.clear();
    m_items.clear();
    m_columns = m_rows = 0;
    m_changedLoose = 0;
    m_noted.clear();
    m_changes = 0;
    m_index.clear();
}

void CollisionGrid::Build(const SLinkedList<CInstance>& list)
{
    Clear();
    m_entries.reserve(static_cast<size_t>(list.GetCount()));
    for (auto* node = list.First(); node != nullptr; node = node->next) {
        CInstance* instance = node->item;
        BringBoxUpToDate(instance);
        Entry entry;
        entry.instance = instance;
        entry.box = BoxOf(instance);
        m_entries.push_back(entry);
    }
    m_inCells.assign(m_entries.size(), 0);
    m_marks.assign(m_entries.size(), 0);
    m_mark = 0;
    LayOut();
}

int64_t CollisionGrid::Column(int64_t x) const
{
    return std::clamp<int64_t>((x - m_originX) / m_cellWidth, 0, m_columns - 1);
}

int64_t CollisionGrid::Row(int64_t y) const { return std::clamp<int64_t>((y - m_originY) / m_cellHeight, 0, m_rows - 1); }

void CollisionGrid::LayOut()
{
    m_loose.clear();
    m_changedLoose = 0;
    m_columns = m_rows = 0;
    m_start.assign(1, 0);
    m_items.clear();
    if (m_entries.empty()) return;

    // The extent of the boxes and their mean size decide the cells: about
    // four cells per entry, shaped like the extent (crowded spots then
    // spread over several cells), never smaller than the mean box so that
    // most boxes cover at most four cells.
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    int64_t sumWidth = 0, sumHeight = 0;
    for (const Entry& entry : m_entries) {
        const RTreeRect& b = entry.box;
        minX = std::min<int64_t>(minX, b.minX);
        minY = std::min<int64_t>(minY, b.minY);
        maxX = std::max<int64_t>(maxX, b.maxX);
        maxY = std::max<int64_t>(maxY, b.maxY);
        sumWidth += static_cast<int64_t>(b.maxX) - b.minX + 1;
        sumHeight += static_cast<int64_t>(b.maxY) - b.minY + 1;
    }
    const auto n = static_cast<int64_t>(m_entries.size());
    const int64_t cells = kCellsPerEntry * n;
    const int64_t width = maxX - minX + 1, height = maxY - minY + 1;
    const double across = std::clamp(std::sqrt(static_cast<double>(cells) * static_cast<double>(width) / static_cast<double>(height)),
                                     1.0, static_cast<double>(cells));
    const double down = std::clamp(static_cast<double>(cells) / across, 1.0, static_cast<double>(cells));
    m_cellWidth = std::max<int64_t>({static_cast<int64_t>(std::ceil(static_cast<double>(width) / across)), sumWidth / n, 1});
    m_cellHeight = std::max<int64_t>({static_cast<int64_t>(std::ceil(static_cast<double>(height) / down)), sumHeight / n, 1});
    m_originX = minX;
    m_originY = minY;
    m_columns = (width + m_cellWidth - 1) / m_cellWidth;
    m_rows = (height + m_cellHeight - 1) / m_cellHeight;

    // Counting sort into the cells: counts, starts, then the entries in
    // their order, so every cell lists its entries in list order.
    m_start.assign(static_cast<size_t>(m_columns * m_rows + 1), 0);
    for (uint32_t i = 0; i < m_entries.size(); ++i) {
        const RTreeRect& box = m_entries[i].box;
        const int64_t c0 = Column(box.minX), c1 = Column(box.maxX);
        const int64_t r0 = Row(box.minY), r1 = Row(box.maxY);
        m_inCells[i] = (c1 - c0 + 1) * (r1 - r0 + 1) <= kMostCellsPerBox ? 1 : 0;
        if (m_inCells[i] == 0) {
            m_loose.push_back(i);
            continue;
        }
        for (int64_t r = r0; r <= r1; ++r) {
            for (int64_t c = c0; c <= c1; ++c) ++m_start[static_cast<size_t>(r * m_columns + c + 1)];
        }
    }
    for (size_t c = 1; c < m_start.size(); ++c) m_start[c] += m_start[c - 1];
    m_items.resize(m_start.back());
    m_fill.assign(m_start.begin(), m_start.end() - 1);
    for (uint32_t i = 0; i < m_entries.size(); ++i) {
        if (m_inCells[i] == 0) continue;
        const RTreeRect& box = m_entries[i].box;
        const int64_t c0 = Column(box.minX), c1 = Column(box.maxX);
        const int64_t r0 = Row(box.minY), r1 = Row(box.maxY);
        for (int64_t r = r0; r <= r1; ++r) {
            for (int64_t c = c0; c <= c1; ++c) m_items[m_fill[static_cast<size_t>(r * m_columns + c)]++] = Item{i, box};
        }
    }
}

void CollisionGrid::NoteChange(CInstance* instance)
{
    m_noted.push_back(instance);
    ++m_changes;
}

int64_t CollisionGrid::Find(const CInstance* instance)
{
    if (m_index.empty()) {
        size_t size = 16;
        while (size < 2 * m_entries.size()) size *= 2;
        m_index.assign(size, 0);
        for (uint32_t i = 0; i < m_entries.size(); ++i) {
            size_t slot = SlotOf(m_entries[i].instance, size);
            while (m_index[slot] != 0) slot = (slot + 1) & (size - 1);
            m_index[slot] = i + 1;
        }
    }
    for (size_t slot = SlotOf(instance, m_index.size());; slot = (slot + 1) & (m_index.size() - 1)) {
        const uint32_t at = m_index[slot];
        if (at == 0) return -1;
        if (m_entries[at - 1].instance == instance) return at - 1;
    }
}

void CollisionGrid::Refresh()
{
    if (m_noted.empty()) return;
    for (CInstance* instance : m_noted) {
        const int64_t found = Find(instance);
        if (found < 0) continue;
        const auto i = static_cast<uint32_t>(found);
        BringBoxUpToDate(instance);
        m_entries[i].box = BoxOf(instance);
        if (m_inCells[i] != 0) {
            m_inCells[i] = 0;
            m_loose.push_back(i);
            ++m_changedLoose;
        }
    }
    m_noted.clear();
    if (m_changedLoose > std::max(kChangedBeforeLayOut, m_entries.size() / 8)) LayOut();
}

void CollisionGrid::Query(const RTreeRect& box, int64_t after, std::vector<uint32_t>* out)
{
    Refresh();
    out->clear();
    if (m_entries.empty()) return;
    if (++m_mark == 0) {
        std::fill(m_marks.begin(), m_marks.end(), 0);
        m_mark = 1;
    }
    const int64_t c0 = Column(box.minX), c1 = Column(box.maxX);
    const int64_t r0 = Row(box.minY), r1 = Row(box.maxY);
    for (int64_t r = r0; r <= r1; ++r) {
        for (int64_t c = c0; c <= c1; ++c) {
            const auto cell = static_cast<size_t>(r * m_columns + c);
            const Item* end = m_items.data() + m_start[cell + 1];
            const Item* at = m_items.data() + m_start[cell];
            if (after >= 0) {
                at = std::upper_bound(at, end, static_cast<uint32_t>(after),
                                      [](uint32_t value, const Item& item) { return value < item.entry; });
            }
            for (; at != end; ++at) {
                const uint32_t i = at->entry;
                if (!RTreeRect_Overlap(at->box, box) || m_inCells[i] == 0 || m_marks[i] == m_mark) continue;
                m_marks[i] = m_mark;
                out->push_back(i);
            }
        }
    }
    for (const uint32_t i : m_loose) {
        if (static_cast<int64_t>(i) > after && RTreeRect_Overlap(m_entries[i].box, box)) out->push_back(i);
    }
    std::sort(out->begin(), out->end());
}
