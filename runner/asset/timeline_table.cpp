/*
 * Keeps the game's timelines in a list of slots, where a timeline's index is its position. Loading
 * rebuilds the list from the container, and timelines can be added and deleted afterwards.
 * TimeLine_Prepare then compiles whatever the slots hold. Slots may be empty, so lookups go
 * through TimeLine_Data, which gives null for an empty slot as well as for an index out of range.
 */
#include "runner/asset/timeline_table.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "runner/asset/asset_chunks.h"
#include "runner/core/memory_manager.h"
#include "runner/object/object.h"
#include "runner/object/timeline.h"
#include "runner/script/shared_string.h"

namespace {

// A plain holder without a destructor: copying one copies only the pointers. A slot must go
// through Empty before it is dropped or overwritten, unless its contents have moved to another
// slot.
struct Slot {
    CTimeLine* record = nullptr;
    const char* name = nullptr;
    bool ownsName = false;  // loaded names lie in the container
};
// The table lives as long as the process, like the records it owns: a run
// that ends from inside the game (a fatal error, a headless end) exits with
// them still listed here rather than orphaned by the table's destruction.
std::vector<Slot>& g_slots = *new std::vector<Slot>;

void Empty(Slot& slot)
{
    delete slot.record;
    if (slot.ownsName) MemoryManager_Free(const_cast<char*>(slot.name));
    // Resetting the slot makes a second Empty harmless, as it finds only null pointers.
    slot = Slot{};
}

}  // namespace

void TimeLine_Init() { TimeLine_Free(); }

LoadResult TimeLine_Load(uint32_t chunk, uint32_t length)
{
    std::vector<uint32_t> offsets;
    // Offsets are read before the old slots are emptied, so a bad chunk header leaves the current
    // timelines in place.
    if (LoadResult r = Asset_ReadEntryOffsets("TMLN", chunk, length, offsets); !r.ok) return r;
    for (Slot& slot : g_slots) Empty(slot);
    g_slots.assign(offsets.size(), Slot{});
    const MappedFile& container = GameData_Get().container;
    for (size_t i = 0; i < offsets.size(); ++i) {
        // A zero offset leaves its slot empty, and the timelines after it keep their indexes.
        if (offsets[i] == 0) continue;
        auto* timeLine = new CTimeLine();
        std::string error;
        if (!timeLine->LoadFromChunk(container.data(), container.size(), offsets[i], &error)) {
            delete timeLine;
            return LoadResult::Failure("TMLN entry " + std::to_string(i) + ": " + error);
        }
        uint32_t nameOffset = 0;
        Asset_ReadU32(offsets[i], nameOffset);
        g_slots[i].record = timeLine;
        // The name points into the container and ownsName stays false, so Empty will not try to
        // free it. The container must outlive the slot.
        g_slots[i].name = GameData_TextAt(nameOffset);
    }
    return LoadResult::Success();
}

// Counts empty slots too, so it is the limit for indexes, not the number of timelines.
int32_t TimeLine_Count() { return static_cast<int32_t>(g_slots.size()); }

bool TimeLine_Exists(int32_t index) { return TimeLine_Data(index) != nullptr; }

CTimeLine* TimeLine_Data(int32_t index)
{
    return index >= 0 && index < TimeLine_Count() ? g_slots[static_cast<size_t>(index)].record : nullptr;
}

// Never returns null: a missing timeline or name gives "<undefined>".
const char* TimeLine_Name(int32_t index)
{
    if (!TimeLine_Exists(index) || g_slots[static_cast<size_t>(index)].name == nullptr) return "<undefined>";
    return g_slots[static_cast<size_t>(index)].name;
}

int32_t TimeLine_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < TimeLine_Count(); ++i) {
        const Slot& slot = g_slots[static_cast<size_t>(i)];
        // The comparison is case-sensitive, and the lowest matching index wins.
        if (slot.record != nullptr && slot.name != nullptr && std::strcmp(slot.name, name) == 0) return i;
    }
    return -1;
}

int32_t TimeLine_Add()
{
    const int32_t index = TimeLine_Count();
    char name[128];
    std::snprintf(name, sizeof name, "__newtimeline%d", index);
    // Unlike a loaded name, this one is a copy made for the slot, hence the true for ownsName.
    // With 5 slots present, the new timeline is number 5, named "__newtimeline5".
    g_slots.push_back(Slot{new CTimeLine(), VM_StrDup(name), true});
    return index;
}

// Closes the gap by moving later timelines down one index, so indexes held elsewhere beyond the
// deleted one no longer match.
bool TimeLine_Delete(int32_t index)
{
    if (!TimeLine_Exists(index)) return false;
    Empty(g_slots[static_cast<size_t>(index)]);
    for (size_t i = static_cast<size_t>(index); i + 1 < g_slots.size(); ++i) g_slots[i] = g_slots[i + 1];
    // After the shift the last two slots hold the same pointers. Blanking the last leaves each
    // record with one owner; the list keeps its length, so A, B, C without A becomes B, C, empty.
    g_slots.back() = Slot{};
    return true;
}

bool TimeLine_Prepare()
{
    const int32_t savedObject = Current_Event_Object;
    for (int32_t i = 0; i < TimeLine_Count(); ++i) {
        CTimeLine* timeLine = TimeLine_Data(i);
        if (timeLine == nullptr) continue;
        // Current_Event_Object holds the timeline's index while that timeline compiles, and the
        // saved value returns after the last one.
        Current_Event_Object = i;
        if (!timeLine->Compile()) return false;
    }
    Current_Event_Object = savedObject;
    return true;
}

void TimeLine_Clear() { TimeLine_Free(); }

void TimeLine_Free()
{
    // Clearing the list alone would release neither records nor names, so each slot is emptied
    // first.
    for (Slot& slot : g_slots) Empty(slot);
    g_slots.clear();
}
