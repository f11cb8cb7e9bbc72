/*
 * Implements a growable list of script values that owns what its slots hold. The first m_length
 * slots are live and the rest are spare capacity; Add, Insert and Set enlarge the slots through
 * Grow before they raise the length. Single stores copy the new value and release the old, while
 * shifts move slots bitwise and so must never leave one value owned twice. Write and Read turn the
 * list into text and back.
 */
#include "runner/data/ds_list.h"

#include <algorithm>
#include <utility>

#include "runner/core/random.h"
#include "runner/data/ds_slots.h"
#include "runner/data/ds_tables.h"
#include "runner/script/value_compare.h"

namespace {

// Write emits only kListId. Read accepts both ids, and kListOlderId makes it decode the values
// with the older layout.
constexpr int32_t kListId = 302;
constexpr int32_t kListOlderId = 301;

// The slot must already hold a valid value, spare slots included, because its old contents are
// released.
void Store(RValue* slot, const RValue* value)
{
    // A value copied onto itself must keep its reference while it is released.
    RValue copy = RValue_MakeKind(KIND_UNDEFINED);
    RValue_Copy(&copy, value);
    RValue_Release(slot);
    *slot = copy;
}

}  // namespace

CDS_List::~CDS_List() { Clear(); }

void CDS_List::Grow(int64_t capacity)
{
    DS_RequireSlots(capacity);
    // New slots are the real 0 (a zero-filled value).
    if (capacity > Capacity()) m_slots.resize(static_cast<size_t>(capacity), RValue_MakeReal(0.0));
}

RValue* CDS_List::GetValue(int32_t index)
{
    return index >= 0 && index < m_length ? &m_slots[static_cast<size_t>(index)] : nullptr;
}

void CDS_List::Add(const RValue* value)
{
    if (m_length >= Capacity()) {
        const int32_t capacity = Capacity();
        // Growth is 16 slots while the capacity is below 128 and an eighth from there on: 112
        // becomes 128, 128 becomes 144, 144 becomes 162.
        Grow(int64_t{m_length} + (capacity >= 128 ? capacity / 8 : 16));
    }
    Store(&m_slots[static_cast<size_t>(m_length)], value);
    ++m_length;
}

void CDS_List::Insert(int32_t index, const RValue* value)
{
    // An index equal to the length is allowed and appends; anything beyond it is ignored.
    if (index < 0 || index > m_length) return;
    if (m_length >= Capacity()) Grow(int64_t{m_length} + 16);
    RValue copy = RValue_MakeKind(KIND_UNDEFINED);
    RValue_Copy(&copy, value);
    // The slot at length is dead; its old contents are released before the move.
    RValue_Release(&m_slots[static_cast<size_t>(m_length)]);
    // Runs from the end down so that no slot is overwritten before it has moved. The slot at index
    // is then assigned without a release, since its old value now lives at index + 1.
    for (int32_t i = m_length; i > index; --i) m_slots[static_cast<size_t>(i)] = m_slots[static_cast<size_t>(i - 1)];
    m_slots[static_cast<size_t>(index)] = copy;
    ++m_length;
}

RValue* CDS_List::Set(int32_t index, const RValue* value, RValue* out)
{
    if (index < 0) return nullptr;
    // The list grows to index + 1 only once the slots for it are had.
    const int64_t length = std::max<int64_t>(m_length, int64_t{index} + 1);
    // Setting index 20 in a list of length 3 and capacity 16 makes the length 21 and the capacity
    // 37.
    if (length >= Capacity()) Grow(length + 16);
    m_length = static_cast<int32_t>(length);
    RValue* slot = &m_slots[static_cast<size_t>(index)];
    if (out != nullptr) {
        RValue_Release(out);
        // The old value has to be copied out before Store releases it.
        RValue_Copy(out, slot);
    }
    Store(slot, value);
    return out;
}

void CDS_List::Replace(int32_t index, const RValue* value)
{
    if (index >= 0 && index < m_length) Store(&m_slots[static_cast<size_t>(index)], value);
}

void CDS_List::Delete(int32_t index)
{
    if (index < 0 || index >= m_length) return;
    RValue_Release(&m_slots[static_cast<size_t>(index)]);
    for (int32_t i = index; i + 1 < m_length; ++i) m_slots[static_cast<size_t>(i)] = m_slots[static_cast<size_t>(i + 1)];
    // After the shift the last slot duplicates the one before it, so it is overwritten without a
    // release; otherwise both would own the same value.
    m_slots[static_cast<size_t>(m_length - 1)] = RValue_MakeReal(0.0);
    --m_length;
}

int32_t CDS_List::FindIndex(const RValue* value) const
{
    for (int32_t i = 0; i < m_length; ++i) {
        // Equality is within DS_Epsilon, and the lowest matching index wins.
        if (DS_CompareValues(&m_slots[static_cast<size_t>(i)], value, DS_Epsilon) == 0) return i;
    }
    return -1;
}

void CDS_List::Sort(bool ascending)
{
    // Insertion sort: stable ascending; descending exchanges equal values
    // too, so they end in the reverse of their former order.
    for (int32_t i = 1; i < m_length; ++i) {
        for (int32_t j = i; j >= 1; --j) {
            RValue& before = m_slots[static_cast<size_t>(j - 1)];
            RValue& after = m_slots[static_cast<size_t>(j)];
            // Ascending goes on only while the earlier value is greater; descending stops as soon
            // as it is.
            if ((DS_CompareValues(&before, &after, DS_Epsilon) > 0) != ascending) break;
            std::swap(before, after);
        }
    }
}

void CDS_List::Shuffle()
{
    // Eight random exchanges per element, so 5 elements get 40. The count is 64-bit to keep a long
    // list from overflowing, and an empty list never reaches Random_Int.
    for (int64_t n = int64_t(m_length) * 8; n > 0; --n) {
        const int32_t a = Random_Int(m_length);
        const int32_t b = Random_Int(m_length);
        std::swap(m_slots[static_cast<size_t>(a)], m_slots[static_cast<size_t>(b)]);
    }
}

void CDS_List::Clear()
{
    DS_AutoMutex lock;
    m_clearing = true;
    for (int32_t i = 0; i < m_length; ++i) {
        RValue& slot = m_slots[static_cast<size_t>(i)];
        // Must see the slot before the mask below drops the upper kind bits.
        DS_ReleaseOwned(slot);
        slot.kind &= 0xffffu;
        RValue_Release(&slot);
    }
    m_length = 0;
    // Runs once the length is 0 but while m_clearing is still set.
    DS_DestroyQueued();
    m_clearing = false;
}

void CDS_List::Copy(const CDS_List* source)
{
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source == this) return;
    m_length = source->m_length;
    // Guarantees a slot here for every source slot, as the loop copies the spare ones too.
    if (source->Capacity() > Capacity()) Grow(source->Capacity());
    for (size_t i = 0; i < source->m_slots.size(); ++i) Store(&m_slots[i], &source->m_slots[i]);
    // The capacity follows the source's; slots beyond it are dropped.
    for (size_t i = source->m_slots.size(); i < m_slots.size(); ++i) RValue_Release(&m_slots[i]);
    m_slots.resize(source->m_slots.size());
}

char* CDS_List::Write() const
{
    CStream stream;
    stream.WriteInteger(kListId);
    stream.WriteInteger(m_length);
    for (int32_t i = 0; i < m_length; ++i) DS_WriteValue(&stream, &m_slots[static_cast<size_t>(i)]);
    return DS_StreamText(stream);
}

bool CDS_List::Read(const char* text, bool legacy)
{
    DsTextReader reader(text);
    const int32_t id = reader.ReadInteger();
    if (id != kListId && id != kListOlderId) return false;
    // The legacy flag overrides whatever the id says.
    const int layout = legacy ? DS_LAYOUT_LEGACY : id == kListOlderId ? DS_LAYOUT_OLDER : DS_LAYOUT_CURRENT;
    const int32_t count = reader.ReadInteger();
    // Checked before the vector is sized from count.
    if (!reader.Promise(count)) return false;
    // Read whole before anything changes: a malformed text leaves the list as it was.
    std::vector<RValue> values(static_cast<size_t>(count), RValue_MakeKind(KIND_UNDEFINED));
    bool read = true;
    for (RValue& v : values) read = read && reader.ReadValue(&v, layout);
    if (!read) {
        for (RValue& v : values) RValue_Release(&v);
        return false;
    }
    Clear();
    // Clear handles only the live slots and keeps the capacity, so the spare ones are released
    // here before the vector is replaced.
    for (RValue& v : m_slots) RValue_Release(&v);
    m_slots = std::move(values);
    m_length = count;
    return true;
}
