#pragma once
// CDS_Stack (last in, first out) and CDS_Queue (first in, first out): one
// growable array of owned values each, never shrunk while the container
// lives. The vector's size is the capacity.
//
// The queue holds slots [head, tail). Dequeued values stay in their slots,
// and the dead slots before the head and after the tail are part of the text
// form; a dequeue that leaves the head past 16 and past half the tail moves
// the live values down to slot 0. Neither container owns nested structures:
// marked numbers are plain numbers here.

#include <cstdint>
#include <vector>

#include "runner/data/ds_stream.h"
#include "runner/script/value.h"

class CDS_Stack {
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const RValue* value);
    // The removed value, left in its slot until the next push or clear; null
    // when empty.
    RValue* Pop();
    RValue* Top();
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    int32_t Capacity() const { return static_cast<int32_t>(m_slots.size()); }
    // Every stored value, for the collector's marking.
    const std::vector<RValue>& Slots() const { return m_slots; }
    void Clear();
    void Copy(const CDS_Stack* source);
    char* Write() const;
    bool Read(const char* text, bool legacy);

private:
    int32_t m_count = 0;
    std::vector<RValue> m_slots;
};

class CDS_Queue {
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const RValue* value);
    // The removed value, still in its slot; null when empty.
    RValue* Dequeue();
    RValue* Head();
    RValue* Tail();
    int32_t Size() const { return m_tail - m_head; }
    bool Empty() const { return m_tail == m_head; }
    int32_t HeadIndex() const { return m_head; }
    int32_t TailIndex() const { return m_tail; }
    int32_t Capacity() const { return static_cast<int32_t>(m_slots.size()); }
    // Every stored value, for the collector's marking.
    const std::vector<RValue>& Slots() const { return m_slots; }
    void Clear();
    void Copy(const CDS_Queue* source);
    char* Write() const;
    bool Read(const char* text, bool legacy);

private:
    int32_t m_tail = 0;
    int32_t m_head = 0;
    std::vector<RValue> m_slots;
};
