/*
 * Keeps prioritised entries in two parallel arrays, with a set of (priority, index) pairs beside
 * them that shortens the search for the lowest or highest. The set is keyed by the stored
 * priority, so an entry leaves it by Untrack before its slot changes and enters again by Track
 * afterwards. Best answers from the set when the answer is certain and scans the arrays otherwise.
 * Copy and Read replace the arrays as a whole and then rebuild the set with Retrack. m_count, not
 * the size of the arrays, tells how many slots are in use.
 */
#include "runner/data/ds_priority.h"

#include <climits>
#include <cmath>
#include <iterator>

#include "runner/data/ds_slots.h"
#include "runner/script/value_compare.h"

namespace {

// The id that opens the text form. Write puts out this one; Read accepts either and hands the
// older one to DS_LayoutFor, which chooses how the values are read.
constexpr int32_t kPriorityId = 502;
constexpr int32_t kPriorityOlderId = 501;

// Numbers compare by their difference; an infinity is left out, as the
// difference of two equal ones is not 0.
bool Sortable(const RValue& priority)
{
    const uint32_t kind = RValue_Kind(priority);
    // isfinite turns NaN away too: it has no place in the strict order the set needs.
    return (kind == KIND_NUMBER || kind == KIND_BOOL) && std::isfinite(priority.val);
}

}  // namespace

// The priority must already be stored at index. Priorities 5, "x", 2 give the pairs (2,2) and
// (5,0) and leave m_unsorted at 1.
void CDS_Priority::Track(int32_t index)
{
    const RValue& priority = m_priorities[static_cast<size_t>(index)];
    if (Sortable(priority)) m_sorted.emplace(priority.val, index);
    else ++m_unsorted;
}

// Must run while the old priority is still in its slot: the pair to erase is built from it, and a
// changed priority would leave a stale pair behind.
void CDS_Priority::Untrack(int32_t index)
{
    const RValue& priority = m_priorities[static_cast<size_t>(index)];
    if (Sortable(priority)) m_sorted.erase({priority.val, index});
    else --m_unsorted;
}

void CDS_Priority::Retrack()
{
    m_sorted.clear();
    m_unsorted = 0;
    for (int32_t i = 0; i < m_count; ++i) Track(i);
}

CDS_Priority::~CDS_Priority() { Clear(); }

void CDS_Priority::Add(const RValue* value, const RValue* priority)
{
    // Both arrays grow by 16 slots past the count: the first entry makes 16, the seventeenth 32.
    if (m_count >= ValueCapacity()) {
        const size_t capacity = static_cast<size_t>(m_count) + 16;
        DS_ResizeSlots(m_values, capacity);
        DS_ResizeSlots(m_priorities, capacity);
    }
    DS_Store(&m_values[static_cast<size_t>(m_count)], value);
    DS_Store(&m_priorities[static_cast<size_t>(m_count)], priority);
    Track(m_count);
    ++m_count;
}

// The first match within the precision wins, so of equal values stored twice the later one is not
// reached.
int32_t CDS_Priority::IndexOf(const RValue* value) const
{
    for (int32_t i = 0; i < m_count; ++i) {
        if (DS_CompareValues(&m_values[static_cast<size_t>(i)], value, DS_Epsilon) == 0) return i;
    }
    return -1;
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority)
{
    const int32_t i = IndexOf(value);
    if (i < 0) return;
    Untrack(i);
    DS_Store(&m_priorities[static_cast<size_t>(i)], priority);
    Track(i);
}

// Needs an index below m_count. Removing index 1 from A, B, C, D leaves A, D, C.
void CDS_Priority::RemoveAt(int32_t index)
{
    const size_t i = static_cast<size_t>(index);
    const size_t last = static_cast<size_t>(m_count - 1);
    Untrack(index);
    if (i != last) {
        // The last entry's pair names its old index, so it leaves the set before the move and
        // enters again under the new one.
        Untrack(m_count - 1);
        DS_Store(&m_values[i], &m_values[last]);
        DS_Store(&m_priorities[i], &m_priorities[last]);
        Track(index);
    }
    --m_count;
}

void CDS_Priority::DeleteValue(const RValue* value)
{
    const int32_t i = IndexOf(value);
    if (i >= 0) RemoveAt(i);
}

int32_t CDS_Priority::Best(int sign) const
{
    if (m_count == 0) return -1;
    if (m_unsorted == 0 && !m_sorted.empty()) {
        // The first entry of the extreme priority, and the nearest other
        // priority: when that one is beyond the precision, so is every
        // other, and the scan would settle on the first of the extreme.
        const double extreme = sign < 0 ? m_sorted.begin()->first : m_sorted.rbegin()->first;
        // INT32_MIN and INT32_MAX lie around every index, so the bounds land on the first pair of
        // a priority and just past its last. With (3,1), (3,4), (7,0) and sign -1, first is (3,1),
        // nearest is (7,0), and the answer is index 1.
        const auto first = m_sorted.lower_bound({extreme, INT32_MIN});
        const auto nearest = sign < 0 ? m_sorted.upper_bound({extreme, INT32_MAX})
                                      : (first == m_sorted.begin() ? m_sorted.end() : std::prev(first));
        // nearest is the end when all priorities are exactly equal.
        if (nearest == m_sorted.end() ||
            DS_CompareValues(&m_priorities[static_cast<size_t>(nearest->second)],
                             &m_priorities[static_cast<size_t>(first->second)], DS_Epsilon) != 0) {
            return first->second;
        }
    }
    int32_t best = 0;
    for (int32_t i = 1; i < m_count; ++i) {
        const int c = DS_CompareValues(&m_priorities[static_cast<size_t>(i)], &m_priorities[static_cast<size_t>(best)], DS_Epsilon);
        // A tie leaves best alone, which keeps the entry standing first.
        if (c == sign) best = i;
    }
    return best;
}

void CDS_Priority::DeleteBest(RValue* out, int sign)
{
    RValue_Release(out);
    *out = RValue_MakeReal(0.0);
    const int32_t best = Best(sign);
    if (best < 0) return;
    RValue_Release(out);
    // Copied before RemoveAt, which may store the last entry over this slot.
    RValue_Copy(out, &m_values[static_cast<size_t>(best)]);
    RemoveAt(best);
}

// The pointer leads into the array, so it holds only until the collection changes. Writing a
// priority through it would bypass the sorted set; ChangePriority keeps both in step.
RValue* CDS_Priority::FindPriority(const RValue* value)
{
    const int32_t i = IndexOf(value);
    return i >= 0 ? &m_priorities[static_cast<size_t>(i)] : nullptr;
}

RValue* CDS_Priority::FindMin()
{
    const int32_t i = Best(-1);
    return i >= 0 ? &m_values[static_cast<size_t>(i)] : nullptr;
}

RValue* CDS_Priority::FindMax()
{
    const int32_t i = Best(1);
    return i >= 0 ? &m_values[static_cast<size_t>(i)] : nullptr;
}

void CDS_Priority::Clear()
{
    DS_ReleaseAll(m_values);
    DS_ReleaseAll(m_priorities);
    m_values = {};
    m_priorities = {};
    m_count = 0;
    m_sorted.clear();
    m_unsorted = 0;
}

void CDS_Priority::Copy(const CDS_Priority* source)
{
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source == this) return;
    m_count = source->m_count;
    DS_CopySlots(m_values, source->m_values);
    DS_CopySlots(m_priorities, source->m_priorities);
    Retrack();
}

char* CDS_Priority::Write() const
{
    CStream stream;
    stream.WriteInteger(kPriorityId);
    stream.WriteInteger(m_count);
    for (int32_t i = 0; i < m_count; ++i) DS_WriteValue(&stream, &m_priorities[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < m_count; ++i) DS_WriteValue(&stream, &m_values[static_cast<size_t>(i)]);
    return DS_StreamText(stream);
}

bool CDS_Priority::Read(const char* text, bool legacy)
{
    DsTextReader reader(text);
    const int32_t id = reader.ReadInteger();
    if (id != kPriorityId && id != kPriorityOlderId) return false;
    const int32_t count = reader.ReadInteger();
    const int layout = DS_LayoutFor(id, kPriorityOlderId, legacy);
    std::vector<RValue> priorities;
    std::vector<RValue> values;
    // Each entry takes two values, and the product is made in 64 bits so that a large count can't
    // overflow.
    if (count < 0 || !reader.Promise(int64_t(count) * 2) || !DS_ReadValues(reader, count, layout, &priorities)) return false;
    if (!DS_ReadValues(reader, count, layout, &values)) {
        DS_ReleaseAll(priorities);
        return false;
    }
    // Reached only once both arrays are read, so a refused text leaves the old entries as they
    // were. The count must be set before Retrack, which loops up to it.
    Clear();
    m_priorities = std::move(priorities);
    m_values = std::move(values);
    m_count = count;
    Retrack();
    return true;
}
