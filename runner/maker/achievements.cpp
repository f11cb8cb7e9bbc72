// The achievement queue and the achievement and cloud built-ins. No
// achievement service exists on this desktop, so the queue is never made
// available: posts are checked and dropped, and the queue holds only what a
// cache file brought, written back unchanged at shutdown. The cache file
// holds the queue's records head first, each {kind u32, name and a 0 byte,
// value 32 bits}, little-endian, with no header; a record cut short by the
// end of the file is dropped.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/core/memory_manager.h"
#include "runner/core/threads.h"
#include "runner/data/async_requests.h"
#include "runner/maker/maker.h"
#include "runner/maker/maker_routines.h"
#include "runner/script/arg_readers.h"
#include "runner/script/runtime_error.h"

namespace {

// Keeps pending achievement posts in one global doubly linked list that owns its entries.
// Achievement_Enqueue and Achievement_Remove both save the cache after changing the list, and
// Achievement_LoadCache feeds stored records through Achievement_Enqueue, so loaded and new
// entries take the same path. Achievement_ProcessQueue is a state machine advanced once per call;
// it does nothing until Achievement_SetAvailable has been given true. The script built-ins below
// set results and read arguments but do not add entries.
struct AchievementEntry {
    AchievementEntry* next = nullptr;
    AchievementEntry* previous = nullptr;
    uint32_t kind = 0;
    uint32_t value = 0;  // an integer for kind 1, a float's bits for kinds 2 and 3
    std::string name;
};

enum ProcessorState { kIdle, kPosting, kPosted, kFailed, kWaiting };

// head and tail are both null when the list is empty, and count must match the number of linked
// entries, so links are changed only through Achievement_Unlink and Achievement_Append.
struct AchievementQueue {
    AchievementEntry* head = nullptr;
    AchievementEntry* tail = nullptr;
    int32_t count = 0;
    bool available = false;
    ProcessorState state = kIdle;
    // Points at an entry that is still linked in the list and owned by it; it has to be cleared
    // once that entry is deleted.
    AchievementEntry* posting = nullptr;
    int32_t countdown = 0;
};
AchievementQueue g_Queue;

constexpr int32_t kQueueLimit = 2048;
constexpr int32_t kRetrySteps = 600;

// A local static, so the mutex is built on the first call and not during static initialisation.
Mutex& CacheLock()
{
    static Mutex lock("comsachievementcache");
    return lock;
}

// The player's name in front of the cache file's name.
const char* OS_GetPlayerId() { return "player"; }
std::string CacheFileName() { return std::string(OS_GetPlayerId()) + "achievementcache.dat"; }

// Takes an entry out without deleting it. A missing neighbour means the entry was at that end, so
// head or tail moves instead; for a sole entry both become null. The entry must be in the list, or
// count goes wrong.
void Achievement_Unlink(AchievementEntry* entry)
{
    if (entry->previous != nullptr) entry->previous->next = entry->next;
    else g_Queue.head = entry->next;
    if (entry->next != nullptr) entry->next->previous = entry->previous;
    else g_Queue.tail = entry->previous;
    entry->next = entry->previous = nullptr;
    --g_Queue.count;
}

void Achievement_Append(AchievementEntry* entry)
{
    entry->previous = g_Queue.tail;
    entry->next = nullptr;
    if (g_Queue.tail != nullptr) g_Queue.tail->next = entry;
    else g_Queue.head = entry;
    g_Queue.tail = entry;
    ++g_Queue.count;
}

// Deletes the entry after unlinking it, so the caller's pointer is dead afterwards.
void Achievement_Remove(AchievementEntry* entry)
{
    Achievement_Unlink(entry);
    delete entry;
    Achievement_SaveCache();
}

// Lowest byte first whatever the machine's own order: 0x12345678 is appended as 78 56 34 12.
void PutU32(std::vector<uint8_t>& image, uint32_t v)
{
    for (int i = 0; i < 4; ++i) image.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The top byte is widened to unsigned before its shift, since a byte of 0x80 or more shifted by 24
// would not fit a signed int. Bytes 01 02 00 00 give 0x0201, or 513.
uint32_t GetU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The three post built-ins: two arguments, a text and a number.
bool PostArgumentsValid(int argc, RValue* args)
{
    if (argc != 2) {
        Runtime_Error("Illegal argument count", false);
        return false;
    }
    if (RValue_Kind(args[0]) != KIND_STRING || RValue_Kind(args[1]) != KIND_NUMBER) {
        Runtime_Error("Illegal argument type", false);
        return false;
    }
    return true;
}

void Post(RValue& result, int argc, RValue* args)
{
    // Set before the checks, so a refused call also answers 0.
    Maker_SetReal(result, 0);
    // Nothing takes posts on this desktop, so a valid one goes nowhere.
    if (!PostArgumentsValid(argc, args) || !g_Queue.available) return;
}

bool CloudArgumentsValid(int argc, RValue* args)
{
    if (argc != 2) {
        Runtime_Error("Illegal argument count", false);
        return false;
    }
    if (RValue_Kind(args[0]) != KIND_STRING && RValue_Kind(args[1]) != KIND_STRING) {
        Runtime_Error("Illegal argument type", false);
        return false;
    }
    return true;
}

}  // namespace

// value must point to at least four readable bytes, which are stored bit for bit; that is how one
// field carries both integers and floats. A null name is stored as an empty text.
void Achievement_Enqueue(uint32_t kind, const char* name, const void* value)
{
    if (g_Queue.count > kQueueLimit) return;
    auto* entry = new AchievementEntry;
    entry->kind = kind;
    entry->name = name != nullptr ? name : "";
    std::memcpy(&entry->value, value, sizeof entry->value);
    Achievement_Append(entry);
    Achievement_SaveCache();
}

void Achievement_SaveCache()
{
    std::vector<uint8_t> image;
    for (const AchievementEntry* e = g_Queue.head; e != nullptr; e = e->next) {
        PutU32(image, e->kind);
        // The name goes out without a length, so the 0 byte after it is what tells the loader
        // where it ends.
        image.insert(image.end(), e->name.begin(), e->name.end());
        image.push_back(0);
        PutU32(image, e->value);
    }
    if (image.empty()) return;
    if (!LoadSave_WriteFile(CacheFileName().c_str(), image.data(), image.size())) {
        DebugConsole->Output("Could not write the achievement cache %s\n", CacheFileName().c_str());
    }
}

bool Achievement_LoadCache()
{
    // Loading appends, so a queue that already has entries is left alone and records are not added
    // twice.
    if (g_Queue.count != 0) return false;
    size_t size = 0;
    void* block = LoadSave_ReadSaveFile(CacheFileName().c_str(), &size);
    if (block == nullptr) return false;
    const auto* bytes = static_cast<const uint8_t*>(block);
    size_t at = 0;
    while (at + 4 <= size) {
        const uint32_t kind = GetU32(bytes + at);
        // The loop condition keeps size - at - 4 from wrapping below zero. With exactly four bytes
        // left the search length is 0 and finds nothing, which ends the loop.
        const auto* name = static_cast<const uint8_t*>(std::memchr(bytes + at + 4, 0, size - at - 4));
        if (name == nullptr) break;
        // For a record at 0 named "ab", the name fills bytes 4 and 5, the 0 byte is at 6, the
        // value starts at 7 and the next record at 11.
        const size_t valueAt = static_cast<size_t>(name - bytes) + 1;
        if (valueAt + 4 > size) break;
        const uint32_t value = GetU32(bytes + valueAt);
        // Each call rewrites the cache file, which does not disturb this loop because the whole
        // file is already in memory.
        Achievement_Enqueue(kind, reinterpret_cast<const char*>(bytes + at + 4), &value);
        at = valueAt + 4;
    }
    MemoryManager_Free(block);
    return false;
}

// Empties memory only and leaves the cache file as it is. The reset also turns availability off
// and returns the state to kIdle.
void Achievement_Clear()
{
    while (g_Queue.head != nullptr) {
        AchievementEntry* entry = g_Queue.head;
        Achievement_Unlink(entry);
        delete entry;
    }
    g_Queue = AchievementQueue{};
}

int Achievement_Count() { return g_Queue.count; }
void Achievement_SetAvailable(bool available) { g_Queue.available = available; }

void Achievement_ProcessQueue()
{
    if (!g_Queue.available || g_Queue.head == nullptr) return;
    // Each case below leaves by break, not return, so that the unlock after the switch is reached.
    CacheLock().Lock();
    switch (g_Queue.state) {
    case kIdle:
        if (AchievementEntry* entry = g_Queue.head) {
            g_Queue.posting = entry;
            g_Queue.state = kPosting;
            // No platform takes the post; an unknown kind is dropped.
            if (entry->kind < 1 || entry->kind > 3) {
                Achievement_Remove(entry);
                // The entry was just deleted, so the pointer set a few lines up must not survive.
                g_Queue.posting = nullptr;
                g_Queue.countdown = kRetrySteps;
                g_Queue.state = kWaiting;
            }
        }
        break;
    case kPosting: break;
    case kPosted:
        if (g_Queue.posting != nullptr) Achievement_Remove(g_Queue.posting);
        g_Queue.posting = nullptr;
        g_Queue.state = kIdle;
        break;
    case kFailed:
        g_Queue.countdown = kRetrySteps;
        g_Queue.state = kWaiting;
        if (g_Queue.posting != nullptr) {
            // Moves the failed entry to the tail, so the others get their turn before it is tried
            // again; count ends unchanged.
            Achievement_Unlink(g_Queue.posting);
            Achievement_Append(g_Queue.posting);
            Achievement_SaveCache();
        }
        g_Queue.posting = nullptr;
        break;
    case kWaiting:
        // From 600, six hundred calls count down to 0, the next returns to kIdle, and the one
        // after that takes the head.
        if (g_Queue.countdown <= 0) g_Queue.state = kIdle;
        else --g_Queue.countdown;
        break;
    }
    CacheLock().Unlock();
}

void F_AchievementAvailable(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Maker_SetReal(result, g_Queue.available ? 1 : 0);
}
void F_AchievementPost(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Post(result, argc, args); }
void F_AchievementIncrement(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Post(result, argc, args); }
void F_AchievementPostScore(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Post(result, argc, args); }

void F_AchievementEvent(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Maker_SetReal(result, 0);
    DebugConsole->Output("Calling F_Zorbit_AchievementEvent\n");
    (void)Code_GetArgString(args, 0);
}

void F_AchievementMapLeaderboard(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    (void)Code_GetArgString(args, 0);
    (void)Code_GetArgString(args, 1);
    if (argc >= 3) (void)Code_GetArgInt32(args, 2);
}

void F_CloudFileSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Maker_SetReal(result, 0);
    if (!CloudArgumentsValid(argc, args)) return;
    const ArgText name = Code_GetArgString(args, 0);
    const char* file = name.get() != nullptr ? name.get() : "";
    std::string path;
    // The save area is searched before the bundle, so a saved file hides a bundled one of the same
    // name.
    if (LoadSave_SaveFileExists(file)) path = LoadSave_SaveFileName(file);
    else if (LoadSave_BundleFileExists(file)) path = LoadSave_BundleFileName(file);
    else {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", file);
        return;
    }
    size_t size = 0;
    void* contents = LoadSave_ReadWholeFile(path.c_str(), &size);
    // The contents are read only to prove that the file can be opened; they are freed again below.
    if (contents == nullptr) {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    // The platform's cloud save takes nothing here: no ev_cloud event follows.
    Maker_SetReal(result, Async_NextRequestId());
    MemoryManager_Free(contents);
}

void F_CloudStringSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Maker_SetReal(result, 0);
    if (!CloudArgumentsValid(argc, args)) return;
    Maker_SetReal(result, Async_NextRequestId());
}

void F_CloudSynchronise(RValue& result, CInstance*, CInstance*, int, RValue*) { Maker_SetReal(result, Async_NextRequestId()); }
