#include "runner/object/collision_grid.h"

#include <algorithm>

#include "runner/object/instance.h"

namespace {

// A box over more cells than this goes on the loose list, which every query
// reads whole; cells are twice the median box, so only boxes several times
// larger than most end there.
constexpr int64_t kMostCellsPerBox = 16;
// The cell size comes from the boxes of at most this many entries, evenly spaced.
constexpr size_t kSampleSize = 128;
// The smallest cell side (8 pixels): boxes of a pixel or two (instances without a
// sprite) would otherwise make a larger query box read many buckets.
constexpr int64_t kSmallestCell = 8;
// The buckets are laid out again once this many entries (or an eighth of
// all, when more) left them through changes.
constexpr size_t kChangedBeforeLayOut = 32;
// Past this many boxes left and taken since the answers of QueryEach, the
// walk asks anew for every instance instead of testing them all.
constexpr size_t kMostMovedBoxes = 64;

RTreeRect BoxOf(const CInstance* instance)
{
    return RTreeRect{std::min(instance->m_bboxLeft, instance->m_bboxRight), std::min(instance->m_bboxTop, instance->m_bboxBottom),
                     std::max(instance->m_bboxLeft, instance->m_bboxRight), std::max(instance->m_bboxTop, instance->m_bboxBottom)};
}

// A destroyed instance keeps the box it had: it collides with nothing, and
// its box is not worked out again.
void BringBoxUpToDate(CInstance* instance)
{
    if (!instance->m_markedDestroyed && instance->m_bboxDirty) instance->Compute_BoundingBox(true);
}

// The home slot of an instance in a table of size slots (a power of two).
size_t SlotOf(const CInstance* instance, size_t size)
{
    const auto bits = reinterpret_cast<uintptr_t>(instance);
    return static_cast<size_t>((bits >> 4) * 0x9E3779B97F4A7C15ull >> 20) & (size - 1);
}

}  // namespace

void CollisionGrid::Clear()
{
    m_built = false;
    m_stale = false;
    m_laidOut = false;
    m_tracking = false;
    m_movedEpoch.clear();
    m_instances.clear();
    m_boxes.clear();
    m_inCells.clear();
    m_marks.clear();
    m_loose.clear();
    m_start.clear();
    m_items.clear();
    m_changedLoose = 0;
    m_noted.clear();
    m_changes = 0;
    m_index.clear();
}

void CollisionGrid::Build(const SLinkedList<CInstance>& list, uint64_t generation)
{
    Clear();
    m_generation = generation;
    m_instances.reserve(static_cast<size_t>(list.GetCount()));
    // The instances first, their boxes after: the instances of a large list
    // lie all over memory, and reading each box as soon as its instance is
    // named would wait for them one by one.
    for (auto* node = list.First(); node != nullptr; node = node->next) {
        __builtin_prefetch(&node->item->m_markedDestroyed);
        __builtin_prefetch(&node->item->m_bboxLeft);
        m_instances.push_back(node->item);
    }
    m_boxes.resize(m_instances.size());
    for (size_t i = 0; i < m_instances.size(); ++i) {
        BringBoxUpToDate(m_instances[i]);
        m_boxes[i] = BoxOf(m_instances[i]);
    }
    m_inCells.assign(m_instances.size(), 0);
    m_marks.assign(m_instances.size(), 0);
    m_mark = 0;
    // Built only now, so the boxes computed above are not noted as changes.
    m_built = true;
}

CollisionGrid::Span CollisionGrid::SpanOf(const RTreeRect& box) const
{
    // An arithmetic shift rounds towards negative infinity, so cells keep
    // their size across 0.
    const auto cell = [this](int32_t v) { return static_cast<int64_t>(v) >> m_cellShift; };
    return Span{cell(box.minX), cell(box.minY), cell(box.maxX), cell(box.maxY)};
}

size_t CollisionGrid::BucketOf(int64_t column, int64_t row) const
{
    // Cells side by side in a row take buckets side by side, so a query
    // reads a few runs of items rather than a few scattered buckets each.
    const uint64_t rowHash = (static_cast<uint64_t>(row) * 0x9E3779B97F4A7C15ull) >> 24;
    return static_cast<size_t>(rowHash + static_cast<uint64_t>(column)) & m_bucketMask;
}

namespace {

// Whether a span covers more than limit cells (without overflowing on the
// widest boxes).
bool Wider(int64_t columns, int64_t rows, int64_t limit) { return columns > limit || rows > limit || columns * rows > limit; }

}  // namespace

void CollisionGrid::LayOut()
{
    m_laidOut = true;
    m_loose.clear();
    m_changedLoose = 0;
    m_items.clear();
    m_start.assign(2, 0);
    m_bucketMask = 0;
    if (m_instances.empty()) return;

    // Cells twice the median side of a sampled box (the larger of width
    // and height), so that a box of the usual size covers at most four.
    const size_t step = std::max<size_t>(1, m_instances.size() / kSampleSize);
    m_sample.clear();
    for (size_t i = 0; i < m_instances.size(); i += step) {
        const RTreeRect& b = m_boxes[i];
        m_sample.push_back(std::max(static_cast<int64_t>(b.maxX) - b.minX, static_cast<int64_t>(b.maxY) - b.minY) + 1);
    }
    const auto middle = m_sample.begin() + static_cast<std::ptrdiff_t>(m_sample.size() / 2);
    std::nth_element(m_sample.begin(), middle, m_sample.end());
    m_cellShift = 3;
    while ((int64_t{1} << m_cellShift) < std::max(2 * *middle, kSmallestCell) && m_cellShift < 40) ++m_cellShift;

    // Counting sort into the buckets: counts, starts, then the entries in
    // their order, so every bucket lists its items in list order.
    size_t itemCount = 0;
    for (uint32_t i = 0; i < m_instances.size(); ++i) {
        const Span s = SpanOf(m_boxes[i]);
        const int64_t columns = s.c1 - s.c0 + 1, rows = s.r1 - s.r0 + 1;
        m_inCells[i] = Wider(columns, rows, kMostCellsPerBox) ? 0 : 1;
        if (m_inCells[i] == 0) m_loose.push_back(i);
        else itemCount += static_cast<size_t>(columns * rows);
    }
    size_t buckets = 16;
    while (buckets < itemCount) buckets *= 2;
    m_bucketMask = buckets - 1;
    m_start.assign(buckets + 1, 0);
    for (uint32_t i = 0; i < m_instances.size(); ++i) {
        if (m_inCells[i] == 0) continue;
        const Span s = SpanOf(m_boxes[i]);
        for (int64_t r = s.r0; r <= s.r1; ++r) {
            for (int64_t c = s.c0; c <= s.c1; ++c) ++m_start[BucketOf(c, r) + 1];
        }
    }
    for (size_t b = 1; b < m_start.size(); ++b) m_start[b] += m_start[b - 1];
    m_items.resize(itemCount);
    m_found.resize(m_instances.size() + 1);
    m_fill.assign(m_start.begin(), m_start.end() - 1);
    for (uint32_t i = 0; i < m_instances.size(); ++i) {
        if (m_inCells[i] == 0) continue;
        const RTreeRect& box = m_boxes[i];
        const Span s = SpanOf(box);
        for (int64_t r = s.r0; r <= s.r1; ++r) {
            for (int64_t c = s.c0; c <= s.c1; ++c) m_items[m_fill[BucketOf(c, r)]++] = Item{i, box};
        }
    }
}

void CollisionGrid::NoteChange(CInstance* instance)
{
    if (!m_built || m_stale) return;
    ++m_changes;
    // Refresh brings the entry of the instance it computes up to date itself.
    if (m_refreshing) return;
    if (!m_inUse && m_noted.size() > m_instances.size() + 64) {
        // More changes than entries between two stages: building anew costs
        // less than keeping them all.
        m_stale = true;
        m_noted.clear();
        return;
    }
    m_noted.push_back(instance);
}

int64_t CollisionGrid::Find(const CInstance* instance)
{
    if (m_index.empty()) {
        size_t size = 16;
        while (size < 2 * m_instances.size()) size *= 2;
        m_index.assign(size, 0);
        for (uint32_t i = 0; i < m_instances.size(); ++i) {
            size_t slot = SlotOf(m_instances[i], size);
            while (m_index[slot] != 0) slot = (slot + 1) & (size - 1);
            m_index[slot] = i + 1;
        }
    }
    for (size_t slot = SlotOf(instance, m_index.size());; slot = (slot + 1) & (m_index.size() - 1)) {
        const uint32_t at = m_index[slot];
        if (at == 0) return -1;
        if (m_instances[at - 1] == instance) return at - 1;
    }
}

void CollisionGrid::Refresh()
{
    if (m_noted.empty()) return;
    m_refreshing = true;
    for (CInstance* instance : m_noted) {
        const int64_t found = Find(instance);
        if (found < 0) continue;
        const auto i = static_cast<uint32_t>(found);
        BringBoxUpToDate(instance);
        const RTreeRect box = BoxOf(instance);
        if (m_tracking && !(box == m_boxes[i])) {
            m_movedEpoch[i] = m_epoch;
            if (m_movedBoxes.size() < kMostMovedBoxes) {
                m_movedBoxes.push_back(m_boxes[i]);
                m_movedBoxes.push_back(box);
            } else {
                m_tooManyMoved = true;
            }
        }
        m_boxes[i] = box;
        if (m_laidOut && m_inCells[i] != 0) {
            m_inCells[i] = 0;
            m_loose.push_back(i);
            ++m_changedLoose;
        }
    }
    m_noted.clear();
    m_refreshing = false;
}

void CollisionGrid::Prepare()
{
    Refresh();
    if (m_instances.empty()) return;
    if (!m_laidOut || m_changedLoose > std::max(kChangedBeforeLayOut, m_instances.size() / 8)) LayOut();
}

void CollisionGrid::Query(const RTreeRect& box, int64_t after, std::vector<uint32_t>* out)
{
    Prepare();
    out->clear();
    if (!m_instances.empty()) Gather(box, after, out);
}

void CollisionGrid::BeginAnswers()
{
    m_tracking = true;
    m_tooManyMoved = false;
    m_movedBoxes.clear();
    if (++m_epoch == 0) {
        std::fill(m_movedEpoch.begin(), m_movedEpoch.end(), 0);
        m_epoch = 1;
    }
    m_movedEpoch.resize(m_instances.size(), 0);
}

bool CollisionGrid::Disturbs(const RTreeRect& box) const
{
    if (!m_tracking || m_tooManyMoved) return true;
    for (const RTreeRect& moved : m_movedBoxes) {
        if (RTreeRect_Overlap(moved, box)) return true;
    }
    return false;
}

void CollisionGrid::QueryEach(CollisionGrid& from, std::vector<Range>* ranges, std::vector<uint32_t>* out)
{
    from.Refresh();
    Prepare();
    from.BeginAnswers();
    BeginAnswers();
    out->clear();
    const size_t count = from.Size();
    ranges->assign(count, Range{});
    if (m_instances.empty() || count == 0) return;
    // The boxes in the order of the buckets of the cells they start in (a
    // counting sort), so that neighbours ask one after another and the
    // buckets are read as a run instead of at random.
    const size_t buckets = m_bucketMask + 1;
    m_orderStart.assign(buckets + 1, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const RTreeRect& box = from.Box(i);
        ++m_orderStart[BucketOf(static_cast<int64_t>(box.minX) >> m_cellShift, static_cast<int64_t>(box.minY) >> m_cellShift) + 1];
    }
    for (size_t b = 1; b <= buckets; ++b) m_orderStart[b] += m_orderStart[b - 1];
    m_order.resize(count);
    m_orderBoxes.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const RTreeRect& box = from.Box(i);
        const size_t b = BucketOf(static_cast<int64_t>(box.minX) >> m_cellShift, static_cast<int64_t>(box.minY) >> m_cellShift);
        m_orderBoxes[m_orderStart[b]] = box;
        m_order[m_orderStart[b]++] = i;
    }
    for (size_t k = 0; k < count; ++k) {
        const size_t begin = out->size();
        Gather(m_orderBoxes[k], -1, out);
        (*ranges)[m_order[k]] = Range{static_cast<uint32_t>(begin), static_cast<uint32_t>(out->size() - begin)};
    }
}

// Inlined: a query of a sparse room costs little more than the call.
[[gnu::always_inline]] inline void CollisionGrid::Gather(const RTreeRect& box, int64_t after, std::vector<uint32_t>* out)
{
    const size_t begin = out->size();
    const Span s = SpanOf(box);
    const int64_t columns = s.c1 - s.c0 + 1, rows = s.r1 - s.r0 + 1;
    if (Wider(columns, rows, static_cast<int64_t>(m_bucketMask + 1))) {
        // A box over more cells than there are buckets reads every item once;
        // an entry over several cells is taken at its first.
        if (++m_mark == 0) {
            std::fill(m_marks.begin(), m_marks.end(), 0);
            m_mark = 1;
        }
        for (const Item& item : m_items) {
            const uint32_t i = item.entry;
            if (static_cast<int64_t>(i) <= after || !RTreeRect_Overlap(item.box, box) || m_inCells[i] == 0 || m_marks[i] == m_mark) {
                continue;
            }
            m_marks[i] = m_mark;
            out->push_back(i);
        }
    } else {
        const uint8_t* inCells = m_inCells.data();
        const int shift = m_cellShift;
        // Held apart from the box, which the writes below might otherwise
        // be taken to change.
        const int32_t minX = box.minX, minY = box.minY, maxX = box.maxX, maxY = box.maxY;
        // Every item read is written to m_found and kept by moving on or
        // not: whether a box meets another is a coin toss the processor
        // cannot learn, and a branch on it would be mispredicted half the
        // time. An entry is kept once at most, so the writes stay within one
        // place more than there are entries, the room LayOut leaves.
        uint32_t* const found = m_found.data();
        uint32_t* to = found;
        for (int64_t r = s.r0; r <= s.r1; ++r) {
            for (int64_t c = s.c0; c <= s.c1; ++c) {
                const size_t bucket = BucketOf(c, r);
                const Item* end = m_items.data() + m_start[bucket + 1];
                const Item* at = m_items.data() + m_start[bucket];
                if (after >= 0 && at != end) {
                    at = std::upper_bound(at, end, static_cast<uint32_t>(after),
                                          [](uint32_t value, const Item& item) { return value < item.entry; });
                }
                // A pair of boxes is taken in one cell only, the one holding
                // the top left corner of their overlap. The bucket may hold
                // other cells' items too (tested on their boxes like the rest),
                // and an entry whose cells share the bucket has its items
                // side by side there, so all but the first are passed over.
                uint32_t previous = UINT32_MAX;
                for (; at != end; ++at) {
                    const Item& item = *at;
                    const bool meets = (item.box.minX <= maxX) & (minX <= item.box.maxX) & (item.box.minY <= maxY) & (minY <= item.box.maxY);
                    const bool here = ((static_cast<int64_t>(std::max(item.box.minX, minX)) >> shift) == c) &
                                      ((static_cast<int64_t>(std::max(item.box.minY, minY)) >> shift) == r);
                    const bool first = item.entry != previous;
                    previous = item.entry;
                    *to = item.entry;
                    to += meets & here & first & (inCells[item.entry] != 0);
                }
            }
        }
        if (to != found) out->insert(out->end(), found, to);
    }
    for (const uint32_t i : m_loose) {
        if (static_cast<int64_t>(i) > after && RTreeRect_Overlap(m_boxes[i], box)) out->push_back(i);
    }
    // A few candidates, mostly: an insertion sort is quickest then.
    uint32_t* first = out->data() + begin;
    uint32_t* last = out->data() + out->size();
    if (last - first > 16) {
        std::sort(first, last);
        return;
    }
    for (uint32_t* at = first + 1; at < last; ++at) {
        const uint32_t value = *at;
        uint32_t* hole = at;
        for (; hole != first && *(hole - 1) > value; --hole) *hole = *(hole - 1);
        *hole = value;
    }
}
