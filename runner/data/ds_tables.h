#pragma once
// The six index tables that turn a script's ds index into a container, the
// DsMutex lock, and the runner-side services built on them.
//
// A table is {slots, count}: every index below count is live (non-null) or
// free (null); the count never decreases. A new index is the lowest free slot
// below count, else count itself, the slot array growing by 16 at a time.
// Slots are freed through Take, which keeps the free ones in order.
// Slots own their containers. The map table is shared with other threads and
// is touched only under DsMutex (a recursive lock); the others belong to the
// main thread.
//
// Nested structures: a list or map value marked with KIND_FLAG_MAP or
// KIND_FLAG_LIST owns the structure whose index it holds. Destroying owned
// structures goes through DS_ReleaseOwned, which takes the structure out of
// its table and queues it; the outermost clear then deletes the queue's
// structures one by one (their own clears queue further ones). So a chain of
// any length is destroyed without deep recursion, and a cycle (a structure
// owning itself, directly or through others) ends because a structure is
// taken out of its table before it is destroyed, and a structure being
// cleared in place is never queued.

#include <cstdint>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "runner/core/threads.h"
#include "runner/script/value.h"

class CDS_List;
class CDS_Map;
class CDS_Stack;
class CDS_Queue;
class CDS_Priority;
class CDS_Grid;

// Kind numbers of ds_exists.
inline constexpr int32_t ds_type_map = 1;
inline constexpr int32_t ds_type_list = 2;
inline constexpr int32_t ds_type_stack = 3;
inline constexpr int32_t ds_type_queue = 4;
inline constexpr int32_t ds_type_grid = 5;
inline constexpr int32_t ds_type_priority = 6;

inline constexpr int32_t DS_TABLE_GROWTH = 16;

template <typename T>
struct DsTable {
    std::vector<T*> slots;  // size() is the capacity
    int32_t count = 0;

    // The slots below count that Take emptied, lowest on top, so that the
    // lowest free slot is found without walking the table. Every slot emptied
    // goes through Take.
    std::priority_queue<int32_t, std::vector<int32_t>, std::greater<int32_t>> freed;

    int32_t Capacity() const { return static_cast<int32_t>(slots.size()); }
    // The live container at index, else null.
    T* Get(int32_t index) const { return index >= 0 && index < count ? slots[static_cast<size_t>(index)] : nullptr; }
    // Reserves an index: the lowest free slot, else a new one.
    int32_t Reserve()
    {
        while (!freed.empty()) {
            const int32_t i = freed.top();
            freed.pop();
            if (i < count && slots[static_cast<size_t>(i)] == nullptr) return i;
        }
        if (count >= Capacity()) slots.resize(static_cast<size_t>(count) + DS_TABLE_GROWTH, nullptr);
        return count++;
    }
    // Frees the slot at index (below count), handing back what it held.
    T* Take(int32_t index)
    {
        if (index < 0 || index >= count || slots[static_cast<size_t>(index)] == nullptr) return nullptr;
        freed.push(index);
        return std::exchange(slots[static_cast<size_t>(index)], nullptr);
    }
    int32_t Add(T* container)
    {
        const int32_t index = Reserve();
        slots[static_cast<size_t>(index)] = container;
        return index;
    }
};

DsTable<CDS_Map>& DS_Maps();
DsTable<CDS_List>& DS_Lists();
DsTable<CDS_Stack>& DS_Stacks();
DsTable<CDS_Queue>& DS_Queues();
DsTable<CDS_Priority>& DS_Priorities();
DsTable<CDS_Grid>& DS_Grids();

// The recursive lock of the map table and of every map's contents.
Mutex& DS_Mutex();
class DS_AutoMutex {
public:
    DS_AutoMutex() { DS_Mutex().Lock(); }
    ~DS_AutoMutex() { DS_Mutex().Unlock(); }
    DS_AutoMutex(const DS_AutoMutex&) = delete;
    DS_AutoMutex& operator=(const DS_AutoMutex&) = delete;
};

// A value that owns a nested map or list: a number whose low 16 kind bits
// are 0 with a mark bit set.
inline bool DS_IsMarked(const RValue& v) { return (v.kind & 0xffffu) == 0 && (v.kind & (KIND_FLAG_MAP | KIND_FLAG_LIST)) != 0; }
// Takes the structure a marked value owns out of its table and queues it
// for destruction (nothing for an unmarked value, a free index, or a
// structure being cleared). Callers hold DsMutex.
void DS_ReleaseOwned(const RValue& value);
// Deletes the queued structures, unless an outer call is already doing so.
void DS_DestroyQueued();

// Index reservation of maps (under DsMutex) and lists.
int32_t DS_NewMapIndex();
int32_t DS_NewListIndex();
int32_t DS_StackCreate();
int32_t DS_GridCreate(int32_t width, int32_t height);

// The slot arrays, for whoever walks a whole table.
CDS_Stack** DS_GetStacks(int32_t* count);
CDS_Queue** DS_GetQueues(int32_t* count);
CDS_Priority** DS_GetPriorities(int32_t* count);
CDS_Grid** DS_GetGrids(int32_t* count);

// The map at index (read under DsMutex), null when none.
CDS_Map* DS_GetMap(int32_t index);
// Builds a map of count triples {text key, real, text or null} (a text value
// when given, else the real) and stores it under a new index.
struct DsMapTriple {
    const char* key;
    double real;
    const char* text;
};
int32_t DS_CreateMap(int32_t count, const DsMapTriple* triples);
// Adds (key, real) to a live map; false for a null key or no map.
bool DS_MapAddReal(int32_t index, const char* key, double real);

// The runner-side forms that go through the built-ins (their tests, lock and
// messages included).
int32_t DS_MapCreate();
// ds_map_create(buckets).
int32_t DS_MapCreate(int32_t buckets);
void DS_MapClear(int32_t index);
void DS_MapAddInt(int32_t index, const char* key, int32_t value);
void DS_MapAddDouble(int32_t index, const char* key, double value);
void DS_MapAddInt64(int32_t index, const char* key, int64_t value);
void DS_MapAddString(int32_t index, const char* key, const char* value);
void DS_MapAddList(int32_t index, const char* key, int32_t list);
void DS_MapDestroy(int32_t index);
int32_t DS_ListCreate();
void DS_ListClear(int32_t index);
void DS_ListAddInt64(int32_t index, int64_t value);
void DS_ListAddMap(int32_t index, int32_t map);
// Under DsMutex, with a live map guaranteed by the caller.
bool DS_MapAddRealLocked(int32_t index, const char* key, double real);
bool DS_MapAddStringLocked(int32_t index, const char* key, const char* value);
void DS_QueueDequeue(int32_t index, RValue* out);
int32_t DS_QueueSize(int32_t index);

// Destroys every container of every kind; the counts stay, so indices are
// handed out again from 0. Run when a game ends.
void DS_DestroyAll();

