#pragma once
// Slot helpers shared by the containers: every slot owns its value, a store
// copies before it releases (so a value stored onto itself survives), and a
// new slot is the real 0.
//
// A container's slots are one block of the memory manager, so they are at
// most DS_MaxSlots; every size is checked against that in 64 bits before it
// is computed in 32, and a size beyond it is an allocation the runner cannot
// make: the out-of-memory end, before anything changes.

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/data/ds_stream.h"
#include "runner/script/value.h"

inline constexpr int64_t DS_MaxSlots = static_cast<int64_t>(MemoryManager_MaxSize / sizeof(RValue));

// Ends the game with the out-of-memory report when count slots cannot be had.
inline void DS_RequireSlots(int64_t count)
{
    if (count <= DS_MaxSlots) return;
    constexpr int64_t kMaxBytes = std::numeric_limits<int64_t>::max();
    const int64_t slot = static_cast<int64_t>(sizeof(RValue));
    MemoryManager_OutOfMemory(static_cast<size_t>(count > kMaxBytes / slot ? kMaxBytes : count * slot));
}

inline RValue DS_CopyOf(const RValue* v)
{
    RValue copy = RValue_MakeKind(KIND_UNDEFINED);
    RValue_Copy(&copy, v);
    return copy;
}

inline void DS_Store(RValue* slot, const RValue* value)
{
    RValue copy = DS_CopyOf(value);
    RValue_Release(slot);
    *slot = copy;
}

inline void DS_ReleaseAll(std::vector<RValue>& slots)
{
    for (RValue& v : slots) RValue_Release(&v);
}

// Resizes to n slots: new ones are the real 0, dropped ones are released.
inline void DS_ResizeSlots(std::vector<RValue>& slots, size_t n)
{
    DS_RequireSlots(static_cast<int64_t>(n));
    for (size_t i = n; i < slots.size(); ++i) RValue_Release(&slots[i]);
    slots.resize(n, RValue_MakeReal(0.0));
}

// Makes dest's slots a copy of source's, capacity included.
inline void DS_CopySlots(std::vector<RValue>& dest, const std::vector<RValue>& source)
{
    DS_ResizeSlots(dest, source.size());
    for (size_t i = 0; i < source.size(); ++i) DS_Store(&dest[i], &source[i]);
}

// Reads count promised records into a fresh vector; false (and nothing
// kept) when one is malformed.
inline bool DS_ReadValues(DsTextReader& reader, int32_t count, int layout, std::vector<RValue>* out)
{
    std::vector<RValue> values(static_cast<size_t>(count), RValue_MakeKind(KIND_UNDEFINED));
    for (RValue& v : values) {
        if (!reader.ReadValue(&v, layout)) {
            DS_ReleaseAll(values);
            return false;
        }
    }
    *out = std::move(values);
    return true;
}

// The layout a reader uses for a container text.
inline int DS_LayoutFor(int32_t id, int32_t olderId, bool legacy)
{
    return legacy ? DS_LAYOUT_LEGACY : id == olderId ? DS_LAYOUT_OLDER : DS_LAYOUT_CURRENT;
}
