/*
 * Implements a stack and a queue over growable arrays of owned script values, each with a hex text
 * form. Push and Enqueue copy their argument into a slot, adding 16 slots when the array is full.
 * Pop and Dequeue hand back a pointer into the array and move an index, so a removed value stays
 * owned by its slot until that slot is overwritten or the container is cleared. Read parses the
 * whole text into a separate vector first, so a refused text leaves the container as it was.
 */
#include "runner/data/ds_stack_queue.h"

#include "runner/data/ds_slots.h"

namespace {

// The first integer of a text is one of these ids. Write uses the current one; on reading, the
// older one selects the older record layout unless the legacy flag overrides it.
constexpr int32_t kStackId = 102;
constexpr int32_t kStackOlderId = 101;
constexpr int32_t kQueueId = 202;
constexpr int32_t kQueueOlderId = 201;

}  // namespace

// ---- stack --------------------------------------------------------------------

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Push(const RValue* value)
{
    if (m_count >= Capacity()) DS_ResizeSlots(m_slots, static_cast<size_t>(m_count) + 16);
    // The slot may still own a popped value. DS_Store releases it here, which is what ends the
    // life of a pointer returned by Pop.
    DS_Store(&m_slots[static_cast<size_t>(m_count)], value);
    ++m_count;
}

RValue* CDS_Stack::Pop()
{
    if (m_count == 0) return nullptr;
    --m_count;
    return &m_slots[static_cast<size_t>(m_count)];
}

RValue* CDS_Stack::Top() { return m_count == 0 ? nullptr : &m_slots[static_cast<size_t>(m_count - 1)]; }

void CDS_Stack::Clear()
{
    // Every slot is released, not just the first m_count, because popped values above the count
    // are still owned.
    DS_ReleaseAll(m_slots);
    m_slots = {};
    m_count = 0;
}

void CDS_Stack::Copy(const CDS_Stack* source)
{
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source == this) return;
    m_count = source->m_count;
    DS_CopySlots(m_slots, source->m_slots);
}

char* CDS_Stack::Write() const
{
    CStream stream;
    stream.WriteInteger(kStackId);
    stream.WriteInteger(m_count);
    // Popped slots are left out, so a stack that has been read back has a capacity equal to its
    // count.
    for (int32_t i = 0; i < m_count; ++i) DS_WriteValue(&stream, &m_slots[static_cast<size_t>(i)]);
    return DS_StreamText(stream);
}

bool CDS_Stack::Read(const char* text, bool legacy)
{
    DsTextReader reader(text);
    const int32_t id = reader.ReadInteger();
    if (id != kStackId && id != kStackOlderId) return false;
    const int32_t count = reader.ReadInteger();
    std::vector<RValue> values;
    // Promise has to come first: it refuses a negative count, or one the text is too short to
    // back, before DS_ReadValues sizes a vector by it.
    if (!reader.Promise(count) || !DS_ReadValues(reader, count, DS_LayoutFor(id, kStackOlderId, legacy), &values)) {
        return false;
    }
    Clear();
    m_slots = std::move(values);
    m_count = count;
    return true;
}

// ---- queue --------------------------------------------------------------------

CDS_Queue::~CDS_Queue() { Clear(); }

void CDS_Queue::Enqueue(const RValue* value)
{
    if (m_tail >= Capacity()) DS_ResizeSlots(m_slots, static_cast<size_t>(m_tail) + 16);
    DS_Store(&m_slots[static_cast<size_t>(m_tail)], value);
    ++m_tail;
}

RValue* CDS_Queue::Dequeue()
{
    if (m_head == m_tail) return nullptr;
    RValue* result = &m_slots[static_cast<size_t>(m_head)];
    ++m_head;
    // With 20 values enqueued, the 17th dequeue makes the head 17, which is past 16 and past 20 /
    // 2. The 3 live values in slots 17 to 19 go to slots 0 to 2, the tail becomes 3, and the
    // result still points at slot 16.
    if (m_head > 16 && m_head > m_tail / 2) {
        // The moved values end below tail - head, which this test keeps at
        // or below the old head: the removed slot is never written.
        const int32_t live = m_tail - m_head;
        // The values are copied, so the old slots keep theirs as dead slots until Enqueue reaches
        // and overwrites them.
        for (int32_t i = 0; i < live; ++i) DS_Store(&m_slots[static_cast<size_t>(i)], &m_slots[static_cast<size_t>(m_head + i)]);
        m_tail = live;
        m_head = 0;
    }
    return result;
}

RValue* CDS_Queue::Head() { return Empty() ? nullptr : &m_slots[static_cast<size_t>(m_head)]; }
RValue* CDS_Queue::Tail() { return Empty() ? nullptr : &m_slots[static_cast<size_t>(m_tail - 1)]; }

void CDS_Queue::Clear()
{
    DS_ReleaseAll(m_slots);
    m_slots.clear();
    m_head = m_tail = 0;
}

void CDS_Queue::Copy(const CDS_Queue* source)
{
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source == this) return;
    m_tail = source->m_tail;
    m_head = source->m_head;
    // The source's head and tail fit as they are, because the slots are copied position by
    // position, dead ones included.
    DS_CopySlots(m_slots, source->m_slots);
}

char* CDS_Queue::Write() const
{
    CStream stream;
    stream.WriteInteger(kQueueId);
    // Read takes the fields in this same order: tail, head, slot count, then one record per slot.
    stream.WriteInteger(m_tail);
    stream.WriteInteger(m_head);
    stream.WriteInteger(Capacity());
    for (const RValue& v : m_slots) DS_WriteValue(&stream, &v);
    return DS_StreamText(stream);
}

bool CDS_Queue::Read(const char* text, bool legacy)
{
    DsTextReader reader(text);
    const int32_t id = reader.ReadInteger();
    if (id != kQueueId && id != kQueueOlderId) return false;
    const int32_t tail = reader.ReadInteger();
    const int32_t head = reader.ReadInteger();
    const int32_t slots = reader.ReadInteger();
    // Head and tail must lie in the slots read, in order: every later
    // operation indexes the array by them.
    if (head < 0 || head > tail || tail > slots) return false;
    std::vector<RValue> values;
    if (!reader.Promise(slots) || !DS_ReadValues(reader, slots, DS_LayoutFor(id, kQueueOlderId, legacy), &values)) {
        return false;
    }
    Clear();
    m_slots = std::move(values);
    m_tail = tail;
    m_head = head;
    return true;
}
