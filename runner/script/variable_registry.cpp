// Variable-name registry.
//
// The global and instance lists are slot-indexed arrays of optional names; a
// list's count is the highest slot used + 1 and empty slots are skipped by
// searches. The instance list has a logical capacity (the count given to
// Code_Variable_Init, grown by appends): a definition past it goes into the
// map only, which is how "arguments" gets its far-away slot without a
// ten-million-entry list. The map's entries are also kept in insertion order so
// that the reverse search (slot to name) is deterministic: newest entry first.
// Slots stay below kMaxSlots so that a malformed container cannot make a list
// allocate without bound.
#include "runner/script/variable_registry.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runner/asset/script_table.h"
#include "runner/core/byte_reader.h"
#include "runner/core/game_data.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/variable_access.h"
#include "runner/script/garbage_collector.h"
#include "runner/vm/vm_frame.h"

namespace {

// Slots run from 0 to 1048575. The same bound limits the global list, the instance list and the
// old name list; only map entries may lie beyond it.
constexpr int kMaxSlots = 1 << 20;
constexpr const char* kUnknown = "<unknown variable>";

// The stored locals of one code entry. A local's slot is its position in names, so the order must
// stay as it was read.
struct LocalsRecord {
    std::string codeName;
    std::vector<std::string> names;
};

// All state of the registry. The instance map holds the current slot of a name, while the order
// list gains an entry at each insertion and may keep outdated pairs, so a pair found there has to
// be checked against the map.
struct Registry {
    std::vector<std::optional<std::string>> globals;
    std::vector<std::optional<std::string>> instances;
    int instanceCapacity = 8;
    std::unordered_map<std::string, int> instanceMap;
    std::vector<std::pair<std::string, int>> instanceOrder;  // map entries, oldest first
    std::vector<std::string> oldNames;
    std::unordered_map<std::string, int> oldNameSlots;  // each old name to its slot
    std::vector<LocalsRecord> locals;

    // Reserving only sets memory aside: the lists still have size 0, and a list's size is what
    // decides the next free slot.
    Registry()
    {
        globals.reserve(8);
        instances.reserve(8);
        instanceMap.reserve(128);
    }
};

// Built on the first call, so code that runs during static initialisation can already use the
// registry.
Registry& R()
{
    static Registry registry;
    return registry;
}

int BuiltInFind(const char* name) { return Variable_BuiltIn_Find(name); }

// Without a loaded header the version reads 0: the old layout.
bool OldLayout() { return GameData_BytecodeVersion() < 15; }

bool ScriptObjectRuntime() { return g_GCEnabled; }

bool IsGlobalObject(const ZBObjectBase* object) { return object != nullptr && object == g_pGlobal; }

// The code entry the innermost run is in; null when no code runs.
const char* RunningCodeName() { return g_pCurrentFrame != nullptr ? g_pCurrentFrame->m_name : nullptr; }

// Turns a slot into the id handed to callers. A negative slot, such as a failed search, gives -1,
// and so does one whose sum would overflow an int, so search results can be passed in unchecked.
int ToId(int slot)
{
    return slot >= 0 && slot <= INT_MAX - VARIABLE_ID_BASE ? slot + VARIABLE_ID_BASE : -1;
}

// Grows the list just far enough for the slot and leaves the gap empty: with 3 entries, storing at
// 6 makes the size 7 with 3 to 5 unset. The slot is not checked here, so callers must have ruled
// out negative ones and those from kMaxSlots up.
void StoreAt(std::vector<std::optional<std::string>>& list, int slot, const char* name)
{
    if (static_cast<size_t>(slot) >= list.size()) list.resize(static_cast<size_t>(slot) + 1);
    list[static_cast<size_t>(slot)] = std::string(name);
}

// A name already in the map moves to the new slot, because try_emplace alone would keep the old
// one. The order entry is appended either way, which makes the latest definition the first one met
// by the reverse search.
void MapInsert(const char* name, int slot)
{
    Registry& r = R();
    auto [it, added] = r.instanceMap.try_emplace(name, slot);
    if (!added) it->second = slot;
    r.instanceOrder.emplace_back(name, slot);
}

// Appends a name to the instance list and the map at the given slot.
int AddInstanceName(const char* name, int slot)
{
    Registry& r = R();
    StoreAt(r.instances, slot, name);
    // The capacity follows the list, so that a later definition at or below this slot goes into
    // the list too and not into the map alone.
    r.instanceCapacity = std::max(r.instanceCapacity, slot + 1);
    MapInsert(name, slot);
    return slot;
}

// Gives null for a negative slot, one past the end or an empty one. The pointer leads into the
// list itself and is invalid once the list grows or is cleared.
const std::string* NameAt(const std::vector<std::optional<std::string>>& list, int slot)
{
    if (slot < 0 || static_cast<size_t>(slot) >= list.size() || !list[static_cast<size_t>(slot)]) return nullptr;
    return &*list[static_cast<size_t>(slot)];
}

// If two records carry the same code name, the first one loaded wins.
const LocalsRecord* LocalsOf(const char* codeName)
{
    if (codeName == nullptr) return nullptr;
    for (const LocalsRecord& record : R().locals) {
        if (record.codeName == codeName) return &record;
    }
    return nullptr;
}

int LocalSlot(const char* codeName, const char* name)
{
    const LocalsRecord* record = LocalsOf(codeName);
    if (record == nullptr) return -1;
    for (size_t j = 0; j < record->names.size(); ++j) {
        if (record->names[j] == name) return static_cast<int>(j);
    }
    return -1;
}

bool IsInstanceKind(int kind)
{
    return kind == -1 || kind == -9 || kind == -11 || kind > VARIABLE_ID_BASE;
}

// Little-endian reader over the locals section; every read is checked.
class SectionReader {
public:
    // The cursor moves only after a successful read, so it never passes the end and Remaining
    // cannot wrap below zero. A null section fails on the first read.
    SectionReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool U32(uint32_t& value)
    {
        if (m_data == nullptr || !ByteReader(m_data, m_size).U32(m_at, value)) return false;
        m_at += 4;
        return true;
    }
    size_t Remaining() const { return m_size - m_at; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Returns false so that a caller can report and leave in one statement; with a null error pointer
// the message is dropped.
bool Fail(std::string* error, std::string message)
{
    if (error != nullptr) *error = std::move(message);
    return false;
}

}  // namespace

// Empties the global and instance tables and sets their expected sizes, with negative counts taken
// as 0. Old names and locals are kept; only Code_Variable_Free drops those. The instance count
// also becomes the limit below which Code_Variable_Define writes to the list.
void Code_Variable_Init(int globalCount, int instanceCount, int /*localCount*/)
{
    Registry& r = R();
    globalCount = std::clamp(globalCount, 0, kMaxSlots);
    instanceCount = std::clamp(instanceCount, 0, kMaxSlots);
    r.globals.clear();
    r.globals.shrink_to_fit();
    r.globals.reserve(static_cast<size_t>(globalCount));
    r.instances.clear();
    r.instances.shrink_to_fit();
    r.instances.reserve(static_cast<size_t>(instanceCount));
    r.instanceCapacity = instanceCount;
    r.instanceMap = std::unordered_map<std::string, int>();
    r.instanceMap.reserve(128);
    r.instanceOrder.clear();
}

// Assigning a fresh registry also drops old names and locals and puts the instance capacity back
// to 8. Ids handed out before no longer resolve to their names.
void Code_Variable_Free()
{
    R() = Registry();
}

// Registers a name under a global or instance slot and returns its id, or -1 when the slot is
// refused. The returned id may differ from the index asked for, so callers must use the result.
int Code_Variable_Define(const char* name, int kind, int index)
{
    if (name == nullptr) return -1;
    Registry& r = R();
    switch (kind) {
    case VARIABLE_KIND_ANY: {
        // This kind only searches: index is ignored and nothing is registered. Globals go first,
        // so a name in both tables gives its global slot, and a built-in is returned without the
        // base added.
        int slot = Code_Variable_FindGlobal(name);
        if (slot < 0) slot = Code_Variable_FindInstance(name);
        if (slot >= 0) return ToId(slot);
        return BuiltInFind(name);
    }
    case VARIABLE_KIND_GLOBAL:
        if (index < 0 || index >= kMaxSlots) return -1;
        if (ScriptObjectRuntime()) {
            // The global object is a script object here: its own properties
            // take their cells by the name slots every object shares, so a
            // global takes its name's slot there too. A new name keeps its
            // index only past the instance count and every instance name
            // (where the compiled link's globals lie), else goes there.
            const int known = Code_Variable_FindInstance(name);
            if (known >= 0) {
                index = known;
            } else {
                // With 5 names listed and a capacity of 8, a new global asking for index 2 gets
                // slot 8 and raises the capacity to 9; one asking for 20 keeps 20.
                index = std::max({index, static_cast<int>(r.instances.size()), r.instanceCapacity});
                if (index >= kMaxSlots) return -1;
                AddInstanceName(name, index);
            }
            // A name kept in the map only ("arguments") is too far out for the list.
            if (index >= kMaxSlots) return ToId(index);
        }
        StoreAt(r.globals, index, name);
        return ToId(index);
    case VARIABLE_KIND_INSTANCE:
        // Only negative or overflowing indexes are refused here. One from kMaxSlots up is allowed,
        // since it reaches the map and not the list.
        if (ToId(index) < 0) return -1;
        if (ScriptObjectRuntime()) {
            // A global defined before holds the name's slot for every object.
            const int shared = Code_Variable_FindInstance(name);
            // An unknown name gives slot -1, for which NameAt returns null. The names are compared
            // because the global list may hold another name at that slot. On a match the map stays
            // untouched; inserting would move the name away from the slot its global uses.
            const std::string* global = NameAt(r.globals, shared);
            if (global != nullptr && *global == name) return ToId(shared);
        }
        if (index < r.instanceCapacity) StoreAt(r.instances, index, name);
        MapInsert(name, index);
        return ToId(index);
    default:
        // Other kinds register nothing; the index is merely turned into an id.
        return ToId(index);
    }
}

// Gives each distinct name one lasting slot in order of arrival: the third new name gets slot 2
// and gets it again on every later call. A full list refuses new names but still finds known ones.
int Code_Variable_AddName(const char* name)
{
    if (name == nullptr) return -1;
    Registry& r = R();
    if (const auto found = r.oldNameSlots.find(name); found != r.oldNameSlots.end()) return ToId(found->second);
    if (r.oldNames.size() >= static_cast<size_t>(kMaxSlots)) return -1;
    r.oldNames.emplace_back(name);
    const int slot = static_cast<int>(r.oldNames.size() - 1);
    r.oldNameSlots.emplace(r.oldNames.back(), slot);
    return ToId(slot);
}

// Not a pure query: a name that is no built-in is added to the old names if it was not there.
int Code_Variable_IdOf(const char* name)
{
    if (name == nullptr) return -1;
    int builtIn = BuiltInFind(name);
    return builtIn >= 0 ? builtIn : Code_Variable_AddName(name);
}

// Returns the bare slot, not an id. If a name sits in several slots, the lowest one wins.
int Code_Variable_FindGlobal(const char* name)
{
    if (name == nullptr) return -1;
    const auto& globals = R().globals;
    for (size_t i = 0; i < globals.size(); ++i) {
        if (globals[i] && *globals[i] == name) return static_cast<int>(i);
    }
    return -1;
}

std::vector<int> Code_Variable_GlobalSlots()
{
    const auto& globals = R().globals;
    std::vector<int> slots;
    for (size_t i = 0; i < globals.size(); ++i) {
        if (globals[i]) slots.push_back(static_cast<int>(i));
    }
    return slots;
}

// Searches the map and not the list, so names defined past the capacity are found as well. The
// result is a bare slot.
int Code_Variable_FindInstance(const char* name)
{
    if (name == nullptr) return -1;
    const auto& map = R().instanceMap;
    auto it = map.find(name);
    return it != map.end() ? it->second : -1;
}

// With script objects in use the global object is searched like any other, because its properties
// share the instance name slots.
int Code_Variable_Lookup(const ZBObjectBase* object, const char* name)
{
    if (IsGlobalObject(object) && !ScriptObjectRuntime()) return Code_Variable_FindGlobal(name);
    return Code_Variable_FindInstance(name);
}

// Returns a slot, not an id as Code_Variable_Define does. A new name goes right after the last
// entry of its list, so with 5 entries it gets slot 5; gaps further down are not refilled.
int Code_Variable_LookupOrAdd(const ZBObjectBase* object, const char* name)
{
    if (name == nullptr) return -1;
    int slot = Code_Variable_Lookup(object, name);
    if (slot >= 0) return slot;
    Registry& r = R();
    if (IsGlobalObject(object) && !ScriptObjectRuntime()) {
        if (r.globals.size() >= static_cast<size_t>(kMaxSlots)) return -1;
        slot = static_cast<int>(r.globals.size());
        StoreAt(r.globals, slot, name);
        return slot;
    }
    if (r.instances.size() >= static_cast<size_t>(kMaxSlots)) return -1;
    return AddInstanceName(name, static_cast<int>(r.instances.size()));
}

// Built-ins win over every scope and come back without the base added. Scope 1 searches instance
// names, 0 globals, 2 the locals of the running code, and 3 all of them in that order. A miss
// gives a negative result, as does scope 2 while no code runs.
int Code_Variable_Find(const char* name, int scope)
{
    if (name == nullptr) return -1;
    int result = BuiltInFind(name);
    if (result >= 0) return result;
    if (scope == 1 || scope == 3) {
        result = Code_Variable_FindInstance(name);
        if (result >= 0) return ToId(result);
    }
    if (scope == 0 || scope == 3) {
        result = Code_Variable_FindGlobal(name);
        if (result >= 0) return ToId(result);
    }
    if (scope == 2 || scope == 3) {
        if (const char* code = RunningCodeName()) {
            result = LocalSlot(code, name);
            if (result >= 0) return ToId(result);
        }
    }
    return result;
}

std::string Code_Variable_GetName(const char* codeName, int kind, int id)
{
    if (id < VARIABLE_ID_BASE) {
        const char* name = Variable_BuiltIn_GetName(id);
        return name != nullptr ? name : "<unknown built-in variable>";
    }
    return Code_Variable_GetNameByScope(codeName, kind, id);
}

// Unlike the lookups by id, an unknown slot gives an empty string, so callers can tell it from a
// name.
std::string Code_Variable_InstanceSlotName(int slot)
{
    Registry& r = R();
    if (const std::string* name = NameAt(r.instances, slot)) return *name;
    // The map reaches slots that the list does not hold. If a name was defined at 5 and then at 9,
    // both pairs are in the order list, but a search for 5 skips the first because the map now
    // says 9.
    for (auto it = r.instanceOrder.rbegin(); it != r.instanceOrder.rend(); ++it) {
        auto current = r.instanceMap.find(it->first);
        if (it->second == slot && current != r.instanceMap.end() && current->second == slot) return it->first;
    }
    return std::string();
}

std::string Code_Variable_GetNameByScope(const char* codeName, int kind, int id)
{
    Registry& r = R();
    // Computed wide: an id near INT_MIN must not overflow.
    int64_t wide = static_cast<int64_t>(id) - VARIABLE_ID_BASE;
    if (wide < 0 || wide > INT_MAX) return kUnknown;
    int slot = static_cast<int>(wide);
    // In the old layout all names share one list, so kind and codeName play no part.
    if (OldLayout()) {
        return static_cast<size_t>(slot) < r.oldNames.size() ? r.oldNames[static_cast<size_t>(slot)] : kUnknown;
    }
    if (kind == VARIABLE_KIND_GLOBAL) {
        const std::string* name = NameAt(r.globals, slot);
        return name != nullptr ? *name : kUnknown;
    }
    if (kind == VARIABLE_KIND_LOCAL || kind == -12) {
        const LocalsRecord* record = LocalsOf(codeName);
        // A code name without a record of its own may be that of a script, whose locals are then
        // looked up under the prefixed name. The record found belongs to the registry, so it
        // outlives the temporary string.
        if (record == nullptr && codeName != nullptr && ScriptObjectRuntime()) {
            const int32_t script = Script_Find(codeName);
            const char* name = script >= 0 ? Script_Name(script) : nullptr;
            if (name != nullptr) record = LocalsOf((std::string("cvl_Script_") + name).c_str());
        }
        if (record != nullptr && static_cast<size_t>(slot) < record->names.size()) {
            return record->names[static_cast<size_t>(slot)];
        }
        return kUnknown;
    }
    if (IsInstanceKind(kind)) {
        if (const std::string* name = NameAt(r.instances, slot)) return *name;
        for (auto it = r.instanceOrder.rbegin(); it != r.instanceOrder.rend(); ++it) {
            // Only an entry the map still holds with this slot counts.
            auto current = r.instanceMap.find(it->first);
            if (it->second == slot && current != r.instanceMap.end() && current->second == slot) return it->first;
        }
        return kUnknown;
    }
    return kUnknown;
}

// The visitor gets references into the registry and must not reload the locals or free the
// registry while the loop runs.
void Code_Variable_ForEachLocalTable(
    const std::function<void(const std::string& codeName, const std::vector<std::string>& names)>& visit)
{
    for (const LocalsRecord& record : R().locals) visit(record.codeName, record.names);
}

// Reads a record count, then per record a local count and a code name offset, followed by an index
// and a name offset for each local, all 32-bit. Records are gathered aside, so a failure leaves
// the previous tables as they were. A count of 0 is valid and empties them.
bool Code_Variable_LoadLocals(const uint8_t* section, size_t size,
                              const std::function<const char*(uint32_t offset)>& textAt, std::string* error)
{
    SectionReader reader(section, size);
    uint32_t count = 0;
    if (!reader.U32(count)) return Fail(error, "locals section too short for its record count");
    // Each record takes at least 8 bytes, which bounds a believable count.
    if (count > reader.Remaining() / 8) {
        return Fail(error, "locals section claims " + std::to_string(count) + " records in " +
                               std::to_string(reader.Remaining()) + " bytes");
    }
    // An empty callback counts as a bad offset; calling it would throw.
    auto text = [&](uint32_t offset) -> const char* { return textAt ? textAt(offset) : nullptr; };
    std::vector<LocalsRecord> records;
    records.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t localCount = 0;
        uint32_t codeOffset = 0;
        if (!reader.U32(localCount) || !reader.U32(codeOffset)) {
            return Fail(error, "locals record " + std::to_string(i) + " is cut short");
        }
        // Each local takes 8 bytes, so 16 bytes left allow 2. This check also guarantees that the
        // two reads per local in the loop below succeed, which is why their results are not
        // tested.
        if (localCount > reader.Remaining() / 8) {
            return Fail(error, "locals record " + std::to_string(i) + " claims " + std::to_string(localCount) +
                                   " locals past the end of the section");
        }
        const char* codeName = text(codeOffset);
        if (codeName == nullptr) {
            return Fail(error, "locals record " + std::to_string(i) + " has a bad code name offset " +
                                   std::to_string(codeOffset));
        }
        // Names are copied before textAt is called again, so the callback may reuse its text
        // buffer.
        LocalsRecord record{codeName, {}};
        record.names.reserve(localCount);
        for (uint32_t j = 0; j < localCount; ++j) {
            uint32_t unusedIndex = 0;
            uint32_t nameOffset = 0;
            // The stored index is read only to move the cursor on; the local's slot is its place
            // in the record.
            reader.U32(unusedIndex);
            reader.U32(nameOffset);
            const char* name = text(nameOffset);
            if (name == nullptr) {
                return Fail(error, "local " + std::to_string(j) + " of '" + record.codeName +
                                       "' has a bad name offset " + std::to_string(nameOffset));
            }
            record.names.emplace_back(name);
        }
        records.push_back(std::move(record));
    }
    // Replaces the whole table in one step, so records from an earlier load do not remain beside
    // the new ones.
    R().locals = std::move(records);
    return true;
}
