/*
 * Holds the game's object records in one hash, filled from the container's OBJT chunk and extended
 * at run time, and finds them by index or by name. A null table pointer is a valid state: lookups
 * then find nothing, while loading and adding create the table first. Loading inserts its records
 * before it links parents, because a parent can come after its child in the chunk, and
 * Object_Prepare links once more after compiling. Deleting a record or freeing the table ends the
 * use of pointers that Object_Data returned for it.
 */
#include "runner/asset/object_table.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "runner/asset/asset_chunks.h"
#include "runner/core/console.h"
#include "runner/core/containers.h"
#include "runner/core/memory_manager.h"
#include "runner/object/object.h"

namespace {

CHash<CObject>* g_objects = nullptr;
// The next index to hand out, not the number of live records: entries with offset 0 count too, and
// a deletion does not lower it. After a chunk of 10 entries the first added object gets index 10.
int32_t g_count = 0;

template <typename Visit>
void ForEachObject(Visit visit)
{
    if (g_objects == nullptr) return;
    CHashIterator<CObject> it;
    for (CObject* object = g_objects->Begin(it); !it.Done(); object = it.Next()) {
        // A visitor that returns false ends the walk; Object_Find does so at its first match and
        // Object_Prepare at the first failure.
        if (object != nullptr && !visit(object)) return;
    }
}

int FormatVersion()
{
    const GameData& data = GameData_Get();
    return data.hasHeader ? data.header.bytecodeVersion : 0;
}

}  // namespace

void Object_Init()
{
    Object_Free();
    g_objects = new CHash<CObject>(512);
    g_count = 0;
}

LoadResult Object_Load(uint32_t chunk, uint32_t length)
{
    if (g_objects == nullptr) Object_Init();
    std::vector<uint32_t> offsets;
    if (LoadResult r = Asset_ReadEntryOffsets("OBJT", chunk, length, offsets); !r.ok) return r;
    g_count = static_cast<int32_t>(offsets.size());
    const MappedFile& container = GameData_Get().container;
    // An event of its own takes at least 12 bytes of the container (its
    // offset, sub-number and action count); objects or lists sharing entries
    // must not make more events than that.
    uint64_t eventBudget = container.size() / 12;
    for (size_t i = 0; i < offsets.size(); ++i) {
        // Offset 0 leaves this index without a record, so Object_Data finds nothing for it.
        if (offsets[i] == 0) continue;
        auto* object = new CObject(static_cast<int32_t>(i));
        std::string error;
        uint32_t nameOffset = 0;
        Asset_ReadU32(offsets[i], nameOffset);
        const char* name = GameData_TextAt(nameOffset);
        if (!object->LoadFromChunk(container.data(), container.size(), offsets[i], FormatVersion(), &eventBudget, &error)) {
            // The record is not in the table yet, so it has to be deleted here; those inserted
            // before it stay.
            delete object;
            return LoadResult::Failure("OBJT entry " + std::to_string(i) + " (object " + (name != nullptr ? name : "without a name") +
                                       "): " + error);
        }
        object->SetName(name);
        g_objects->Insert(static_cast<int32_t>(i), object);
    }
    Object_LinkParents();
    return LoadResult::Success();
}

void Object_LinkParents()
{
    ForEachObject([](CObject* object) {
        if (object->m_parentIndex >= 0 && object->m_parentIndex <= 99999) {
            // A parent index without a record leaves m_parent as it was.
            if (CObject* parent = Object_Data(object->m_parentIndex)) object->m_parent = parent;
        }
        return true;
    });
}

bool Object_Exists(int32_t index) { return Object_Data(index) != nullptr; }

CObject* Object_Data(int32_t index) { return g_objects != nullptr ? g_objects->Find(index) : nullptr; }

const char* Object_Name(int32_t index)
{
    const CObject* object = Object_Data(index);
    return object != nullptr && object->m_name != nullptr ? object->m_name : "<undefined>";
}

int32_t Object_Find(const char* name)
{
    int32_t found = -1;
    if (name == nullptr) return -1;
    ForEachObject([&](CObject* object) {
        if (object->m_name != nullptr && std::strcmp(object->m_name, name) == 0) {
            found = object->m_index;
            return false;
        }
        return true;
    });
    return found;
}

int32_t Object_Add()
{
    if (g_objects == nullptr) Object_Init();
    auto* object = new CObject(g_count);
    char name[64];
    std::snprintf(name, sizeof name, "__newobject%d", g_count);
    object->SetName(name);
    g_objects->Insert(g_count, object);
    return g_count++;
}

bool Object_Delete(int32_t index)
{
    if (g_objects != nullptr) g_objects->Delete(index, CONTAINER_DELETE_VALUE);
    return true;
}

bool Object_Prepare()
{
    DebugConsole->Output("Preparing %d objects:\n", g_count);
    bool ok = true;
    // Each compile runs with Current_Event_Object set to its object's index, so the caller's value
    // is kept for the end of a complete pass.
    const int32_t savedObject = Current_Event_Object;
    ForEachObject([&](CObject* object) {
        DebugConsole->Output("\tObjects %d: %s\n", object->m_index, Object_Name(object->m_index));
        Current_Event_Object = object->m_index;
        ok = object->Compile();
        return ok;
    });
    if (!ok) return false;
    Current_Event_Object = savedObject;
    Object_LinkParents();
    return true;
}

void Object_ClearAllInstanceLists()
{
    ForEachObject([](CObject* object) {
        object->ClearInstanceLists();
        return true;
    });
}

void Object_Free()
{
    if (g_objects != nullptr) {
        g_objects->Clear(CONTAINER_DELETE_VALUE);
        delete g_objects;
    }
    g_objects = nullptr;
    g_count = 0;
}

int32_t Object_Count() { return g_count; }
