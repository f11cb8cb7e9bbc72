// The asynchronous save/load groups and their request record.

#include "runner/data/buffer_async.h"

#include <cstring>
#include <string>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/core/memory_manager.h"
#include "runner/data/async_requests.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_tables.h"
#include "runner/script/arg_readers.h"
#include "runner/script/runtime_error.h"
#include "runner/script/vm_error.h"

namespace {

// One file of a group, for either direction. A save fills data and size with a copy of the bytes;
// a load fills buffer and bufferIndex and counts as a user of that buffer. Whichever list or
// record holds the pointer must delete it exactly once. Copying is disabled because two copies
// would free the same block and give up the same use twice.
struct AsyncSaveLoadEntry {
    std::string fileName;
    // Loads: the buffer and its slot; the buffer stays in use until the
    // record goes, and is written only while the slot still holds it.
    Buffer_Standard* buffer = nullptr;
    int32_t bufferIndex = -1;
    // Saves: the bytes as they were at the call.
    uint8_t* data = nullptr;
    // For a save, the bytes in data. For a load, the count asked for, handed on to
    // Buffer_CopyMemoryToBuffer, where a negative number means the whole file.
    int32_t size = 0;
    int32_t offset = 0;

    AsyncSaveLoadEntry() = default;
    AsyncSaveLoadEntry(const AsyncSaveLoadEntry&) = delete;
    AsyncSaveLoadEntry& operator=(const AsyncSaveLoadEntry&) = delete;
    ~AsyncSaveLoadEntry()
    {
        MemoryManager_Free(data);
        // The slot is looked up again before the pointer is followed: once the buffer has been
        // deleted, the slot is empty or holds another one, and RemoveUser would write to freed
        // memory.
        if (buffer != nullptr && Buffer_Get(bufferIndex) == buffer) buffer->RemoveUser();
    }
};

using EntryList = std::vector<AsyncSaveLoadEntry*>;  // newest first

// The request record of one group. It takes over the entries and deletes them in its destructor,
// so the buffers of a load stay in use until the record is destroyed, not just until the files
// have been read.
class ASYNC_SAVE_LOAD_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
public:
    ASYNC_SAVE_LOAD_REQ_CONTEXT(EntryList entries, const std::string& group, bool save);
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override
    {
        for (AsyncSaveLoadEntry* entry : m_entries) delete entry;
    }

    EntryList m_entries;
    std::string m_groupName;
    bool m_save;
    // Starts as success and is only ever lowered to 0, so one failed file marks the whole group
    // and a later good one cannot hide it.
    int32_t m_status = 1;
    int32_t m_error = 0;
};

struct GroupOptions {
    std::string subtitle;
    std::string slotTitle;
    bool showDialog = false;
    int32_t padIndex = 0;
    int32_t slotSize = 0;
    int32_t outOfSpaceMessage = 0;
};

bool g_GroupOpen = false;
std::string g_GroupName;
// At most one of the two pending lists has entries, because each call refuses to add to its list
// while the other is not empty. Outside a group an entry stays here only until StartIfUngrouped
// takes it.
EntryList g_PendingSaves;
EntryList g_PendingLoads;
GroupOptions g_Options;

// For a list that still owns its entries. After the entries have moved to another list, a plain
// clear() is the right call.
void ClearList(EntryList& list)
{
    for (AsyncSaveLoadEntry* entry : list) delete entry;
    list.clear();
}


// Turns the finished record into its event: the new map's index goes out through mapIndex and the
// event number is the return value. The id is the one the script got when the group started, so it
// can match the two.
int32_t AsyncSaveLoad_Result(HTTP_REQ_CONTEXT* record, void*, int32_t* mapIndex)
{
    auto* context = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
    const DsMapTriple triples[] = {
        {"id", static_cast<double>(context->m_id), nullptr},
        {"status", static_cast<double>(context->m_status), nullptr},
        {"error", static_cast<double>(context->m_error), nullptr},
    };
    *mapIndex = DS_CreateMap(3, triples);
    return ASYNC_EVENT_SAVE_LOAD;
}

// The whole file; null when it is in neither place.
void* ReadFrom(const std::string& path, bool saveArea, size_t* length)
{
    return saveArea ? LoadSave_ReadSaveFile(path.c_str(), length) : LoadSave_ReadBundleFile(path.c_str(), length);
}

// Tries the name inside the group's folder first and the bare name second. At each step the save
// area is read if the file exists there, otherwise the bundle. For "a.bin" in group "default" that
// means default/a.bin, then a.bin.
void ProcessLoad(ASYNC_SAVE_LOAD_REQ_CONTEXT* context, AsyncSaveLoadEntry* entry)
{
    std::string path = context->m_groupName + "/" + entry->fileName;
    size_t length = 0;
    void* bytes = ReadFrom(path, LoadSave_SaveFileExists(path.c_str()), &length);
    if (bytes == nullptr) {
        path = entry->fileName;
        bytes = ReadFrom(path, LoadSave_SaveFileExists(path.c_str()), &length);
    }
    Buffer_Standard* buffer = Buffer_Get(entry->bufferIndex) == entry->buffer ? entry->buffer : nullptr;
    // The copy takes a 32-bit length, so a larger file fails here instead of being cut by the
    // cast. An empty file skips the copy and still counts as done.
    if (bytes == nullptr || buffer == nullptr || length > INT32_MAX) {
        context->m_status = 0;
    } else if (length > 0 && Buffer_CopyMemoryToBuffer(buffer, static_cast<const uint8_t*>(bytes),
                                                       static_cast<int32_t>(length), 0, entry->size, entry->offset,
                                                       true, false, false) < 0) {
        context->m_status = 0;
    }
    MemoryManager_Free(bytes);
}

// Does the whole group in one call. The state test at the top keeps a second call from writing or
// loading the files again.
void AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* record)
{
    auto* context = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
    if (context->m_state == ASYNC_STATE_COMPLETE) return;
    if (context->m_save) {
        const std::string folder = LoadSave_SaveFileName(context->m_groupName.c_str());
        // A failed file does not stop the loop; the remaining ones are still written and only the
        // status tells of the failure.
        for (AsyncSaveLoadEntry* entry : context->m_entries) {
            const std::string path = folder + "/" + entry->fileName;
            if (folder.empty() || !LoadSave_WriteFile(path.c_str(), entry->data, static_cast<size_t>(entry->size)))
                context->m_status = 0;
        }
    } else {
        for (AsyncSaveLoadEntry* entry : context->m_entries) ProcessLoad(context, entry);
    }
    context->m_state = ASYNC_STATE_COMPLETE;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(EntryList entries, const std::string& group, bool save)
    : HTTP_REQ_CONTEXT(nullptr, 0, AsyncSaveLoad_Result, nullptr, nullptr, false),
      m_entries(std::move(entries)),
      m_groupName(group),
      m_save(save)
{
    m_frameCallback = AsyncSaveLoad_Process;
}

// Takes ownership of the entries: they end up in the new record, or are deleted here when the
// group is refused. Returns the record's id, or -1 on refusal.
int32_t AsyncSaveLoad_Start(bool save, EntryList entries, const std::string& group)
{
    g_PendingSaves.clear();
    g_PendingLoads.clear();
    if (!save) {
        size_t examined = 0;
        bool found = false;
        for (AsyncSaveLoadEntry* entry : entries) {
            ++examined;
            DebugConsole->Output("LOAD: checking file %s\n", entry->fileName.c_str());
            if (LoadSave_BundleFileExists(entry->fileName.c_str())) {
                found = true;
                break;
            }
        }
        DebugConsole->Output("LOAD: numFiles %d, numBundleFiles %d\n", static_cast<int>(examined), found ? 1 : 0);
        // The scan stops at the first bundle file, so with two entries where the newest is not in
        // the bundle and the older one is, examined is 2 and the group is refused.
        if (found && examined != 1) {
            ClearList(entries);
            VM_RuntimeError("Do not mix buffer loads from bundle and savedata in one group.");
            return -1;
        }
    }
    DS_AutoMutex lock;
    auto* record = new ASYNC_SAVE_LOAD_REQ_CONTEXT(std::move(entries), group, save);
    return record->m_id;
}

// Takes the pending list of the kind given and starts it outside a group.
int32_t StartIfUngrouped(bool save)
{
    // Inside a group the entry just waits, and the script gets -1; the id comes from
    // F_BufferAsyncGroupEnd.
    if (g_GroupOpen) return -1;
    EntryList& list = save ? g_PendingSaves : g_PendingLoads;
    EntryList entries = std::move(list);
    list.clear();
    return AsyncSaveLoad_Start(save, std::move(entries), "default");
}

// Copies the text into a string of its own, so it outlives the ArgText holder. A null text becomes
// an empty string.
std::string ArgString(RValue* args, int i)
{
    ArgText text = Code_GetArgString(args, i);
    return text.get() != nullptr ? text.get() : "";
}

}  // namespace

void F_BufferSaveAsync(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, -1);
    if (!g_PendingLoads.empty()) return VM_RuntimeError("mixing async save and loads in the same group");
    Buffer_Standard* buffer = Buffer_Get(Code_GetArgInt32(args, 0));
    if (buffer == nullptr) return Runtime_Error("Illegal Buffer Index", false);
    auto* entry = new AsyncSaveLoadEntry();
    entry->fileName = ArgString(args, 1);
    entry->offset = Code_GetArgInt32(args, 2);
    // Only the part of the range inside the buffer is taken.
    entry->data = buffer->CopyOut(entry->offset, Code_GetArgInt32(args, 3), &entry->size);
    // Added at the front, which keeps the list newest first; the group is later processed in that
    // order.
    g_PendingSaves.insert(g_PendingSaves.begin(), entry);
    RValue_SetReal(&result, StartIfUngrouped(true));
}

void F_BufferLoadAsync(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, -1);
    if (!g_PendingSaves.empty()) return VM_RuntimeError("mixing async save and loads in the same group");
    const int32_t index = Code_GetArgInt32(args, 0);
    Buffer_Standard* buffer = Buffer_Get(index);
    if (buffer == nullptr) return Runtime_Error("Illegal Buffer Index", false);
    auto* entry = new AsyncSaveLoadEntry();
    entry->fileName = ArgString(args, 1);
    entry->offset = Code_GetArgInt32(args, 2);
    entry->size = Code_GetArgInt32(args, 3);
    entry->buffer = buffer;
    entry->bufferIndex = index;
    // Paired with RemoveUser in the entry's destructor, so each entry that has its buffer set must
    // have counted itself exactly once.
    buffer->AddUser();
    g_PendingLoads.insert(g_PendingLoads.begin(), entry);
    RValue_SetReal(&result, StartIfUngrouped(false));
}

void F_BufferAsyncGroupBegin(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (g_GroupOpen) return VM_RuntimeError("only one buffer group at a time");
    const std::string name = ArgString(args, 0);
    // The name becomes a folder in the file paths, so separators are refused. Both tests come
    // before any state changes, and a refused name leaves no group open.
    if (name.find_first_of(" \t\r\n\\/") != std::string::npos)
        return VM_RuntimeError("Group name should not contain whitespace or slash characters.");
    g_GroupOpen = true;
    g_GroupName = name;
}

void F_BufferAsyncGroupEnd(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, -1);
    if (!g_GroupOpen) return VM_RuntimeError("no matching buffer_group_begin");
    // Copied before the global is cleared. The group is closed before the start, so a refused or
    // empty group still lets the script begin a new one.
    const std::string group = g_GroupName;
    g_GroupOpen = false;
    g_GroupName.clear();
    if (!g_PendingLoads.empty()) {
        EntryList entries = std::move(g_PendingLoads);
        RValue_SetReal(&result, AsyncSaveLoad_Start(false, std::move(entries), group));
    } else if (!g_PendingSaves.empty()) {
        EntryList entries = std::move(g_PendingSaves);
        RValue_SetReal(&result, AsyncSaveLoad_Start(true, std::move(entries), group));
    } else {
        VM_RuntimeError("no content in group to save");
    }
}

// Stores one option by name. Only subtitle, slottitle and showdialog answer 1; the other names
// leave the result at 0, and a first argument that is not a string is ignored.
void F_BufferAsyncGroupOption(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, 0);
    if (RValue_Kind(args[0]) != KIND_STRING) return;
    const std::string option = ArgString(args, 0);
    if (option == "subtitle") {
        g_Options.subtitle = ArgString(args, 1);
        RValue_SetReal(&result, 1);
    } else if (option == "slottitle") {
        g_Options.slotTitle = ArgString(args, 1);
        RValue_SetReal(&result, 1);
    } else if (option == "showdialog") {
        g_Options.showDialog = Code_GetArgBool(args, 1);
        RValue_SetReal(&result, 1);
    } else if (option == "temprloc") {
        // A game-given folder never widens where files may be written: the
        // option is taken and changes nothing.
    } else if (option == "savepadindex") {
        g_Options.padIndex = Code_GetArgInt32(args, 1);
    } else if (option == "saveslotsize") {
        g_Options.slotSize = Code_GetArgInt32(args, 1);
    } else if (option == "vita_outofspace_msg") {
        g_Options.outOfSpaceMessage = Code_GetArgInt32(args, 1);
    } else {
        DebugConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option.c_str());
    }
}

// Deletes the entries that never reached a record, which also gives up their use of the buffers.
// Entries already handed to a record are not touched here.
void AsyncSaveLoad_Reset()
{
    ClearList(g_PendingSaves);
    ClearList(g_PendingLoads);
    g_GroupOpen = false;
    g_GroupName.clear();
    g_Options = GroupOptions();
}
