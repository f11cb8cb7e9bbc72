#pragma once
// CDS_Priority: an unordered collection of (value, priority) entries, found
// and removed by lowest or highest priority with a linear scan. Entries keep
// the order of adding, except that a removal moves the last entry into the
// gap; that order decides ties (the entry standing first wins) and the order
// of the text form. The two arrays grow together and own their values.
//
// Beside the arrays, the entries whose priority is a finite number are kept
// sorted by (priority, index), so that the scan's answer is looked up in
// O(log n) when it is certain: every priority is such a number and no other
// priority lies within the precision of the lowest (or highest) one, so the
// first entry of exactly that priority is what the scan would choose. Any
// other case scans, as before.

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "runner/data/ds_stream.h"
#include "runner/script/value.h"

class CDS_Priority {
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const RValue* value, const RValue* priority);
    void ChangePriority(const RValue* value, const RValue* priority);
    void DeleteValue(const RValue* value);
    // out (released first) gets the removed value, or the real 0 when empty.
    void DeleteMin(RValue* out) { DeleteBest(out, -1); }
    void DeleteMax(RValue* out) { DeleteBest(out, 1); }
    RValue* FindPriority(const RValue* value);
    RValue* FindMin();
    RValue* FindMax();
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    int32_t ValueCapacity() const { return static_cast<int32_t>(m_values.size()); }
    int32_t PriorityCapacity() const { return static_cast<int32_t>(m_priorities.size()); }
    // Every stored value and priority, for the collector's marking.
    const std::vector<RValue>& Values() const { return m_values; }
    const std::vector<RValue>& Priorities() const { return m_priorities; }
    void Clear();
    void Copy(const CDS_Priority* source);
    char* Write() const;
    bool Read(const char* text, bool legacy);

private:
    // sign -1 for the lowest priority, 1 for the highest; -1 when empty.
    int32_t Best(int sign) const;
    void DeleteBest(RValue* out, int sign);
    int32_t IndexOf(const RValue* value) const;
    void RemoveAt(int32_t index);
    // Entry index enters / leaves the sorted view (by its current priority).
    void Track(int32_t index);
    void Untrack(int32_t index);
    void Retrack();

    int32_t m_count = 0;
    std::set<std::pair<double, int32_t>> m_sorted;
    int32_t m_unsorted = 0;  // entries whose priority is not in m_sorted
    std::vector<RValue> m_values;
    std::vector<RValue> m_priorities;
};
