#pragma once
// CDS_List: the growable array of values behind a ds_list index.
//
// Slots [0, length) hold the list; the vector's size is the capacity, and
// slots past the length keep what was last left there (the real 0 when never
// used, undefined after a Clear), which Set makes visible again when it
// extends the list over them. Every slot owns its value. A value marked as a
// map or list index owns that structure: Clear (and so the destructor)
// destroys it through the tables, under DsMutex.

#include <cstdint>
#include <vector>

#include "runner/data/ds_stream.h"
#include "runner/script/value.h"

class CDS_List {
public:
    CDS_List() = default;
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    int32_t Size() const { return m_length; }
    bool Empty() const { return m_length == 0; }
    int32_t Capacity() const { return static_cast<int32_t>(m_slots.size()); }
    // Every stored value, for the collector's marking.
    const std::vector<RValue>& Slots() const { return m_slots; }
    // The value at index, owned by the list; null outside [0, length).
    RValue* GetValue(int32_t index);

    void Add(const RValue* value);
    void Insert(int32_t index, const RValue* value);
    // Writes index, growing the list up to it; the old contents go to out
    // when given. Returns out, or null for a negative index.
    RValue* Set(int32_t index, const RValue* value, RValue* out = nullptr);
    void Replace(int32_t index, const RValue* value);
    void Delete(int32_t index);
    int32_t FindIndex(const RValue* value) const;
    void Sort(bool ascending);
    void Shuffle();
    void Clear();
    void Copy(const CDS_List* source);

    // A new hex text the caller frees with MemoryManager_Free.
    char* Write() const;
    bool Read(const char* text, bool legacy);

    // True while Clear runs: a nested mark naming this list is then skipped.
    bool Clearing() const { return m_clearing; }

private:
    // Ends the game (out of memory) when capacity slots cannot be had.
    void Grow(int64_t capacity);

    int32_t m_length = 0;
    std::vector<RValue> m_slots;
    bool m_clearing = false;
};
