#pragma once
// Results that reach the game asynchronously. Every one travels in a
// request record kept in one list: work in progress (a buffer save or load
// group, later HTTP requests and dialogs) or an event some other part posts
// complete. Once per step the asynchronous stage walks the list on the main
// thread: each record may make progress; a finished one builds its event map,
// the matching asynchronous "other" event runs with that map as async_load,
// and map and record are destroyed. Ids come from one counter shared by every
// kind of record, so they increase by one per record in making order.
//
// The list is shared with other threads: making a record and the whole walk
// hold DsMutex (recursive), so callbacks may make further records.

#include <cstdint>

class CDS_Map;
class HTTP_REQ_CONTEXT;

// Builds the event map (its index into *mapIndex) and answers the event's
// sub-number; below 60 fires nothing.
using AsyncResultCallback = int32_t (*)(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapIndex);
using AsyncCleanupCallback = void (*)(HTTP_REQ_CONTEXT* record);
using AsyncFrameCallback = void (*)(HTTP_REQ_CONTEXT* record);

// States of a record.
inline constexpr int32_t ASYNC_STATE_MADE = 1;
inline constexpr int32_t ASYNC_STATE_READING = 3;
inline constexpr int32_t ASYNC_STATE_SENDING = 5;       // an HTTP request sent (GET, POST)
inline constexpr int32_t ASYNC_STATE_SENDING_POST = 6;  // sent through http_request with "POST"
inline constexpr int32_t ASYNC_STATE_COMPLETE = 7;

// Event sub-numbers of the "other" asynchronous events.
inline constexpr int32_t ASYNC_EVENT_IMAGE_LOADED = 60;
inline constexpr int32_t ASYNC_EVENT_HTTP = 62;
inline constexpr int32_t ASYNC_EVENT_DIALOG = 63;
inline constexpr int32_t ASYNC_EVENT_SAVE_LOAD = 72;

class HTTP_REQ_CONTEXT {
public:
    // Made in state 1 with the next id and a new empty header map; queued
    // after the last record when append is set, else at the head. A positive
    // capacity gives a data block of that many 0xFF bytes.
    HTTP_REQ_CONTEXT(const char* url, int32_t capacity, AsyncResultCallback result, AsyncCleanupCallback cleanup,
                     void* userData, bool append);
    // Frees data and URL and destroys the header map.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    // Adds "Name: value" lines of a CR/LF separated header text to the header
    // map; the first of two equal names wins, lines without ": " are skipped.
    void ParseHeaders(const char* text);

    HTTP_REQ_CONTEXT* m_next = nullptr;
    bool m_active = true;
    int32_t m_state = ASYNC_STATE_MADE;
    AsyncResultCallback m_resultCallback = nullptr;
    AsyncCleanupCallback m_cleanupCallback = nullptr;
    AsyncFrameCallback m_frameCallback = nullptr;
    void* m_userData = nullptr;
    char* m_url = nullptr;  // memory-manager text or null
    int32_t m_id = 0;
    int32_t m_httpStatus = 200;
    int32_t m_headerMap = -1;
    CDS_Map* m_headers = nullptr;  // the map at m_headerMap while it lives
    uint8_t* m_data = nullptr;  // memory-manager block of m_capacity bytes
    int32_t m_capacity = 0;
    int32_t m_received = 0;
    int32_t m_contentLength = -1;
    // The dispatch this record was made in (0: outside one); that dispatch
    // passes it over, so an event that starts another request cannot keep
    // one stage going for ever.
    uint64_t m_madeInDispatch = 0;
};

// The id the next record will take.
int32_t Async_NextRequestId();
// Takes that id without making a record: a call whose result a later event
// names by it.
int32_t Async_TakeRequestId();
// A complete record that delivers the map as event subNumber, queued after
// the records already in the list; the map is destroyed after delivery.
HTTP_REQ_CONTEXT* Async_PostEvent(int32_t map, int32_t subNumber);
// The same; the buffer at bufferIndex is deleted after delivery.
void Async_PostEventWithBuffer(int32_t map, int32_t bufferIndex, int32_t subNumber);

// Takes a record out of the list without delivering it (a request whose
// worker could not start); the caller deletes it.
void Async_RemoveRequest(HTTP_REQ_CONTEXT* record);
// The progress map of a record reading its reply (into *mapIndex); answers
// the HTTP event's sub-number.
int32_t HTTP_ProgressEvent(HTTP_REQ_CONTEXT* record, int32_t* mapIndex);

// The walk of one asynchronous stage: the HTTP reaper runs first. fireEvent runs the "other" event of
// the sub-number on the game's instances while async_load holds the map.
void Async_DispatchRequests(void (*fireEvent)(int32_t subNumber));
// The map index the running asynchronous event reads as async_load; -1
// outside one.
int32_t& Async_Load();
// Deletes every record without delivering it (the end of a game); the ids
// go on counting.
void Async_ClearRequests();
// The records in the list (tests and the debug overlay).
int32_t Async_RequestCount();
