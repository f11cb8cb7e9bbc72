// The request list and its dispatch.

#include "runner/data/async_requests.h"

#include <cstring>
#include <string>

#include "runner/core/memory_manager.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_tables.h"
#include "runner/data/http_requests.h"

namespace {

HTTP_REQ_CONTEXT* g_Head = nullptr;
int32_t g_NextId = 0;
int32_t g_AsyncLoad = -1;
// Raised before each outer walk, so walks count from 1 and the 0 of a record made outside a walk
// matches none of them.
uint64_t g_DispatchNumber = 0;
bool g_Dispatching = false;

struct PostedEvent {
    int32_t map;
    int32_t subNumber;
    int32_t buffer;  // -1 for none
};

// The copy comes from the memory manager because the record's destructor releases m_url with
// MemoryManager_Free; null stays null.
char* CopyText(const char* text)
{
    if (text == nullptr) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemoryManager_Alloc(n, __FILE__, __LINE__, false));
    std::memcpy(copy, text, n);
    return copy;
}

// Destroys the map at index when one is there; a map the game destroyed
// itself is not an error.
void DestroyMapQuietly(int32_t index)
{
    if (index < 0) return;
    DS_AutoMutex lock;
    if (DS_GetMap(index) != nullptr) DS_MapDestroy(index);
}

int32_t PostedEventResult(HTTP_REQ_CONTEXT*, void* userData, int32_t* mapIndex)
{
    const PostedEvent* posted = static_cast<const PostedEvent*>(userData);
    *mapIndex = posted->map;
    return posted->subNumber;
}

// Releases what the two post functions took over. After a delivery Complete has already dealt with
// the map, but when Async_ClearRequests drops the record undelivered the map is destroyed here.
// Clearing m_userData turns a second call into a no-op.
void PostedEventCleanup(HTTP_REQ_CONTEXT* record)
{
    PostedEvent* posted = static_cast<PostedEvent*>(record->m_userData);
    if (posted == nullptr) return;
    DestroyMapQuietly(posted->map);
    if (posted->buffer >= 0) Buffer_Delete(posted->buffer);
    delete posted;
    record->m_userData = nullptr;
}

// Walks the links instead of the records, so removing the head needs no case of its own; a record
// that is not listed is left alone. The caller must hold the DS lock.
void Unlink(HTTP_REQ_CONTEXT* record)
{
    for (HTTP_REQ_CONTEXT** link = &g_Head; *link != nullptr; link = &(*link)->m_next) {
        if (*link == record) {
            *link = record->m_next;
            record->m_next = nullptr;
            return;
        }
    }
}

// Delivers a complete record's event and deletes map and record.
void Complete(HTTP_REQ_CONTEXT* record, void (*fireEvent)(int32_t))
{
    // Out of the list before the event runs: a dispatch nested in that event would otherwise find
    // the complete record and deliver it again. The record itself lives on until its cleanup
    // callback has run.
    Unlink(record);
    g_AsyncLoad = -1;
    if (record->m_resultCallback != nullptr) {
        const int32_t subNumber = record->m_resultCallback(record, record->m_userData, &g_AsyncLoad);
        if (subNumber >= 60 && fireEvent != nullptr) fireEvent(subNumber);
        DestroyMapQuietly(g_AsyncLoad);
    }
    g_AsyncLoad = -1;
    if (record->m_cleanupCallback != nullptr) record->m_cleanupCallback(record);
    delete record;
}

}  // namespace

int32_t HTTP_ProgressEvent(HTTP_REQ_CONTEXT* record, int32_t* mapIndex)
{
    // The count given to DS_CreateMap below must follow the length of this table.
    const DsMapTriple triples[] = {
        {"id", static_cast<double>(record->m_id), nullptr},
        {"status", 1, nullptr},
        {"url", 0, record->m_url != nullptr ? record->m_url : ""},
        {"contentLength", static_cast<double>(record->m_contentLength), nullptr},
        {"sizeDownloaded", static_cast<double>(record->m_received), nullptr},
    };
    *mapIndex = DS_CreateMap(5, triples);
    return ASYNC_EVENT_HTTP;
}

void Async_RemoveRequest(HTTP_REQ_CONTEXT* record)
{
    DS_AutoMutex lock;
    Unlink(record);
}

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url, int32_t capacity, AsyncResultCallback result,
                                   AsyncCleanupCallback cleanup, void* userData, bool append)
{
    // Held for the whole constructor, because the record is linked before its callbacks, id and
    // header map are set; a walk on another thread must not meet it half filled.
    DS_AutoMutex lock;
    if (capacity > 0) {
        m_data = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(capacity), __FILE__, __LINE__, false));
        std::memset(m_data, 0xFF, static_cast<size_t>(capacity));
        m_capacity = capacity;
    }
    if (append && g_Head != nullptr) {
        HTTP_REQ_CONTEXT* last = g_Head;
        while (last->m_next != nullptr) last = last->m_next;
        last->m_next = this;
    } else {
        m_next = g_Head;
        g_Head = this;
    }
    m_resultCallback = result;
    m_cleanupCallback = cleanup;
    m_userData = userData;
    m_url = CopyText(url);
    m_id = g_NextId++;
    // A walk holds the lock throughout, so a record made while the flag is set comes from one of
    // that walk's own callbacks or events.
    if (g_Dispatching) m_madeInDispatch = g_DispatchNumber;
    const int32_t index = DS_NewMapIndex();
    m_headers = new CDS_Map();
    DS_Maps().slots[static_cast<size_t>(index)] = m_headers;
    m_headerMap = index;
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT()
{
    MemoryManager_Free(m_data);
    MemoryManager_Free(m_url);
    // Only the map made here: after the game's maps were all destroyed the
    // index may name another one.
    DS_AutoMutex lock;
    if (m_headerMap >= 0 && DS_GetMap(m_headerMap) == m_headers) DS_MapDestroy(m_headerMap);
}

void HTTP_REQ_CONTEXT::ParseHeaders(const char* text)
{
    if (text == nullptr) return;
    DS_AutoMutex lock;
    CDS_Map* map = DS_GetMap(m_headerMap);
    // The game can destroy the header map and its index can be given to another map, so the
    // pointer is compared before anything is added.
    if (map == nullptr || map != m_headers) return;
    const std::string all = text;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find_first_of("\r\n", start);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(start, end - start);
        // Steps over one separator character. In a CR LF pair the LF then forms an empty line of
        // its own, which the test below skips.
        start = end + 1;
        // The first ": " splits the line, so "A: b: c" gives the key "A" and the value "b: c".
        const size_t colon = line.find(": ");
        if (line.empty() || colon == std::string::npos) continue;
        RValue key = RValue_MakeKind(KIND_UNDEFINED);
        RValue value = RValue_MakeKind(KIND_UNDEFINED);
        RValue_CreateString(&key, line.substr(0, colon).c_str());
        RValue_CreateString(&value, line.substr(colon + 2).c_str());
        map->Add(&key, &value);
        RValue_Release(&key);
        RValue_Release(&value);
    }
}

int32_t Async_NextRequestId()
{
    DS_AutoMutex lock;
    // Nothing is reserved: another record made after the lock is released takes this id.
    return g_NextId;
}

int32_t Async_TakeRequestId()
{
    DS_AutoMutex lock;
    return g_NextId++;
}

HTTP_REQ_CONTEXT* Async_PostEvent(int32_t map, int32_t subNumber)
{
    auto* posted = new PostedEvent{map, subNumber, -1};
    auto* record = new HTTP_REQ_CONTEXT(nullptr, 0, PostedEventResult, PostedEventCleanup, posted, true);
    record->m_state = ASYNC_STATE_COMPLETE;
    // The list owns the record and the dispatch that delivers it deletes it, so the caller must
    // not keep this pointer beyond that.
    return record;
}

void Async_PostEventWithBuffer(int32_t map, int32_t bufferIndex, int32_t subNumber)
{
    // The cleanup callback deletes the buffer, which runs after the event, so the event can still
    // read it.
    auto* posted = new PostedEvent{map, subNumber, bufferIndex};
    auto* record = new HTTP_REQ_CONTEXT(nullptr, 0, PostedEventResult, PostedEventCleanup, posted, true);
    record->m_state = ASYNC_STATE_COMPLETE;
}

void Async_DispatchRequests(void (*fireEvent)(int32_t subNumber))
{
    // An event may dispatch again. Such a nested walk keeps the current number and leaves the flag
    // set, so records made during the outer walk stay passed over in both.
    const bool outer = !g_Dispatching;
    // Finished workers complete their records and waiting requests start.
    if (outer) HTTP_Tick();
    DS_AutoMutex lock;
    if (outer) ++g_DispatchNumber;
    g_Dispatching = true;
    HTTP_REQ_CONTEXT* record = g_Head;
    while (record != nullptr) {
        HTTP_REQ_CONTEXT* next = record->m_next;
        if (record->m_active && record->m_madeInDispatch != g_DispatchNumber) {
            // Runs before the state is looked at, so a callback that finishes its record here gets
            // it delivered in this same walk.
            if (record->m_frameCallback != nullptr) record->m_frameCallback(record);
            if (record->m_state == ASYNC_STATE_READING && record->m_resultCallback != nullptr) {
                g_AsyncLoad = -1;
                const int32_t subNumber = HTTP_ProgressEvent(record, &g_AsyncLoad);
                if (fireEvent != nullptr) fireEvent(subNumber);
                DestroyMapQuietly(g_AsyncLoad);
                g_AsyncLoad = -1;
            } else if (record->m_state == ASYNC_STATE_COMPLETE) {
                Complete(record, fireEvent);
                // Events may have changed the list: start again from the head.
                record = g_Head;
                // The restarts come to an end: each one follows the removal of a record, and
                // records made meanwhile are passed over by their dispatch number.
                continue;
            }
        }
        record = next;
    }
    if (outer) g_Dispatching = false;
}

int32_t& Async_Load() { return g_AsyncLoad; }

void Async_ClearRequests()
{
    DS_AutoMutex lock;
    while (g_Head != nullptr) {
        HTTP_REQ_CONTEXT* record = g_Head;
        // Unlinked before its cleanup runs, so the list holds no record that is being torn down.
        g_Head = record->m_next;
        if (record->m_cleanupCallback != nullptr) record->m_cleanupCallback(record);
        delete record;
    }
    g_AsyncLoad = -1;
}

int32_t Async_RequestCount()
{
    DS_AutoMutex lock;
    int32_t n = 0;
    for (HTTP_REQ_CONTEXT* record = g_Head; record != nullptr; record = record->m_next) ++n;
    return n;
}
