// The path table: one slot per index, each an owned CPath and an owned copy
// of its name; a slot without a record is empty. Slots are only ever
// appended, so an index names the same path until it is deleted, and a
// deleted index stays empty.

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "runner/asset/path.h"
#include "runner/core/byte_reader.h"
#include "runner/core/memory_manager.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_string.h"

namespace {

struct Slot {
    std::unique_ptr<CPath> record;
    char* name = nullptr;  // VM_StrDup copy, or null

    Slot() = default;
    Slot(std::unique_ptr<CPath> path, const char* text) : record(std::move(path)), name(VM_StrDup(text)) {}
    // The source's name is nulled so that its destructor does not free the text now owned here.
    Slot(Slot&& other) noexcept : record(std::move(other.record)), name(other.name) { other.name = nullptr; }
    Slot& operator=(Slot&& other) noexcept
    {
        // Without this test a self-move would release the slot's own path and name.
        if (this != &other) {
            Empty();
            record = std::move(other.record);
            name = other.name;
            other.name = nullptr;
        }
        return *this;
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() { Empty(); }

    void Empty()
    {
        record.reset();
        if (name != nullptr) MemoryManager_Free(name);
        name = nullptr;
    }
};

std::vector<Slot> g_paths;

// A container text: a u32 byte length just before it and a 0 byte after it.
const char* TextAt(const ByteReader& reader, uint32_t offset)
{
    uint32_t length = 0;
    if (offset < 4 || !reader.U32(offset - 4, length)) return nullptr;
    // Sums are 64-bit so that a huge length cannot wrap to a small one. With offset 100 and length
    // 5, the text fills 100 to 104 and byte 105 must be 0.
    if (!reader.Has(offset, uint64_t{length} + 1) || reader.Data()[uint64_t{offset} + length] != 0) return nullptr;
    return reinterpret_cast<const char*>(reader.Data() + offset);
}

bool Fail(std::string* error, std::string message)
{
    if (error != nullptr) *error = "PATH: " + std::move(message);
    return false;
}

}  // namespace

void Path_Init() { Path_Free(); }

// Entries must lie inside the chunk; the new table replaces the old one only
// when every entry has been read.
bool Path_Load(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error)
{
    // Added in 64 bits, since a 32-bit sum could wrap and pass the test.
    if (uint64_t{dataOffset} + length > container.size()) return Fail(error, "the chunk runs past the container");
    const std::span<const uint8_t> upToChunkEnd = container.first(uint64_t{dataOffset} + length);
    const ByteReader reader(upToChunkEnd);
    uint32_t count = 0;
    if (length < 4 || !reader.U32(dataOffset, count)) return Fail(error, "the chunk is too short for its entry count");
    // A length of 12 leaves 8 bytes after the count, room for 2 entries. Testing this first also
    // bounds the allocation below.
    if (count > (length - 4) / 4) {
        return Fail(error, "the chunk claims " + std::to_string(count) + " entries, more than its length holds");
    }
    std::vector<Slot> loaded(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = 0;
        reader.U32(uint64_t{dataOffset} + 4 + 4 * uint64_t{i}, entry);
        // A zero offset leaves its slot empty, so later entries keep their indices.
        if (entry == 0) continue;
        // Only the lower bound needs a test here; the span given to the path already stops at the
        // chunk's end.
        if (entry < dataOffset) return Fail(error, "entry " + std::to_string(i) + " lies outside the chunk");
        auto path = std::make_unique<CPath>();
        std::string why;
        if (!path->LoadFromChunk(upToChunkEnd, entry, &why)) {
            return Fail(error, "entry " + std::to_string(i) + ": " + why);
        }
        uint32_t nameOffset = 0;
        reader.U32(entry, nameOffset);
        // Names are looked up in the whole container, as their text may lie outside this chunk.
        const char* name = TextAt(ByteReader(container), nameOffset);
        if (name == nullptr) return Fail(error, "entry " + std::to_string(i) + " has no valid name text");
        loaded[i] = Slot(std::move(path), name);
    }
    // The old slots release their paths here, so CPath pointers taken before a successful load are
    // dead afterwards.
    g_paths = std::move(loaded);
    return true;
}

int32_t Path_Count() { return static_cast<int32_t>(g_paths.size()); }

bool Path_Exists(int32_t index) { return Path_Data(index) != nullptr; }

// The pointer survives growth of the table, which moves slots but not the records they own;
// deleting the path ends it.
CPath* Path_Data(int32_t index)
{
    return index >= 0 && index < Path_Count() ? g_paths[static_cast<size_t>(index)].record.get() : nullptr;
}

const char* Path_Name(int32_t index)
{
    if (!Path_Exists(index) || g_paths[static_cast<size_t>(index)].name == nullptr) return "<undefined>";
    return g_paths[static_cast<size_t>(index)].name;
}

int32_t Path_Find(const char* name)
{
    if (name == nullptr) return -1;
    // Names need not be unique; the lowest index wins.
    for (int32_t i = 0; i < Path_Count(); ++i) {
        const Slot& slot = g_paths[static_cast<size_t>(i)];
        if (slot.record != nullptr && slot.name != nullptr && std::strcmp(slot.name, name) == 0) return i;
    }
    return -1;
}

int32_t Path_Add()
{
    const int32_t index = Path_Count();
    char name[128];
    // With 3 slots, deleted ones included, the new path is "__newpath3" at index 3.
    std::snprintf(name, sizeof name, "__newpath%d", index);
    g_paths.emplace_back(std::make_unique<CPath>(), name);
    return index;
}

int32_t Path_Duplicate(int32_t index)
{
    if (!Path_Exists(index)) return -1;
    const int32_t added = Path_Add();
    // Both paths are looked up after the slot is added. Only the contents are assigned; the copy
    // keeps its generated name.
    Path_Data(added)->Assign(Path_Data(index));
    return added;
}

bool Path_Assign(int32_t target, int32_t source)
{
    if (!Path_Exists(source) || target < 0 || target >= Path_Count()) return false;
    if (target == source) {
        Runtime_Error("ERROR: Can not assign a path to itself!", false);
        return false;
    }
    Slot& slot = g_paths[static_cast<size_t>(target)];
    // A deleted target gets a fresh path but no name, so Path_Name gives "<undefined>" and
    // Path_Find passes over it.
    if (slot.record == nullptr) slot.record = std::make_unique<CPath>();
    slot.record->Assign(Path_Data(source));
    return true;
}

bool Path_Delete(int32_t index)
{
    if (!Path_Exists(index)) return false;
    // The slot is emptied, not erased, because erasing would shift the indices of later paths.
    g_paths[static_cast<size_t>(index)].Empty();
    return true;
}

void Path_ResetTable() { Path_Free(); }

// Slot destructors free the paths and names. Numbering starts over, so the next Path_Add answers
// 0.
void Path_Free() { g_paths.clear(); }
