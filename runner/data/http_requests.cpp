// HTTP request records and their workers.

#include "runner/data/http_requests.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/http.h"
#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/data/ds_tables.h"

namespace {

class HttpRecord;

// Records whose worker has not been joined yet, at most HTTP_MAX_WORKERS. Neither list owns its
// records; the destructor takes a record out of both.
std::vector<HttpRecord*> g_Running;
std::deque<HttpRecord*> g_Waiting;  // oldest first
bool g_ErrorLogging = false;

// The record's counters are 32-bit while the transfer counts in 64, so a size past INT32_MAX is
// reported as INT32_MAX instead of wrapping negative.
int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A request together with its worker thread. The worker touches only the shared HttpTransfer and
// its own copy of the spec; the record's fields change on the thread that calls Poll, so they need
// no lock.
class HttpRecord : public HTTP_REQ_CONTEXT {
public:
    HttpRecord(const char* url, AsyncResultCallback result, AsyncCleanupCallback cleanup, void* userData)
        : HTTP_REQ_CONTEXT(url, 0, result, cleanup, userData, false)
    {
    }

    ~HttpRecord() override
    {
        g_Running.erase(std::remove(g_Running.begin(), g_Running.end(), this), g_Running.end());
        g_Waiting.erase(std::remove(g_Waiting.begin(), g_Waiting.end(), this), g_Waiting.end());
        // True only while a worker was started and not yet joined by Poll. Cancelling first keeps
        // the join from waiting for the full transfer, and destroying a joinable std::thread would
        // end the program.
        if (m_worker.joinable()) {
            m_transfer->Cancel();
            m_worker.join();
        }
    }

    // Starts the worker; false when no thread could be made.
    bool Start()
    {
        m_transfer = std::make_shared<HttpTransfer>();
        try {
            // The spec is copied into the thread, so later changes to m_spec have no effect on a
            // running request.
            m_worker = std::thread([transfer = m_transfer, spec = m_spec] { transfer->Perform(spec); });
        } catch (const std::system_error&) {
            m_transfer.reset();
            return false;
        }
        // The request is opened and sent at once.
        if (m_sentState != ASYNC_STATE_MADE) m_state = m_sentState;
        g_Running.push_back(this);
        return true;
    }

    // Copies the worker's progress; true when it has finished (joined then).
    bool Poll()
    {
        const HttpTransfer::Progress progress = m_transfer->Snapshot();
        // Applied once per record. A short reply may be finished before any poll has seen its
        // headers, so finished counts too; a transfer that never got a status leaves the record's
        // status and headers alone.
        if ((progress.headersKnown || progress.finished) && !m_headersApplied && progress.status > 0) {
            m_httpStatus = progress.status;
            ParseHeaders(progress.headerText.c_str());
            m_headersApplied = true;
        }
        m_contentLength = ClampToInt32(progress.contentLength);
        m_received = ClampToInt32(progress.received);
        if (!progress.finished) {
            if (progress.headersKnown) m_state = ASYNC_STATE_READING;
            return false;
        }
        // Joined before the body is taken, so the worker can no longer be writing to it.
        m_worker.join();
        std::vector<uint8_t> body = m_transfer->TakeBody();
        const std::string error = m_transfer->Error();
        if (!error.empty() && g_ErrorLogging) DebugConsole->Output("HttpError:%s\n", error.c_str());
        MemoryManager_Free(m_data);
        // One zero byte after the reply, so it may be read as text.
        m_data = static_cast<uint8_t*>(MemoryManager_Alloc(body.size() + 1, __FILE__, __LINE__, false));
        if (!body.empty()) std::memcpy(m_data, body.data(), body.size());
        m_data[body.size()] = 0;
        // The capacity counts the closing zero and the received size does not: a 5-byte reply
        // gives 6 and 5. An empty or failed reply still gets its one zero byte.
        m_capacity = ClampToInt32(static_cast<int64_t>(body.size()) + 1);
        m_received = ClampToInt32(static_cast<int64_t>(body.size()));
        m_state = ASYNC_STATE_COMPLETE;
        return true;
    }

    HttpRequestSpec m_spec;
    int32_t m_sentState = ASYNC_STATE_SENDING;
    // The state shown while the record sits in g_Waiting; each starting function sets the one for
    // its kind.
    int32_t m_waitingState = HTTP_STATE_WAITING_GET;

private:
    std::shared_ptr<HttpTransfer> m_transfer;
    std::thread m_worker;
    bool m_headersApplied = false;
};

// Starts the record's worker, or queues it when 8 run. A record whose
// thread cannot be made is dropped without a result.
bool Launch(HttpRecord* record)
{
    if (static_cast<int32_t>(g_Running.size()) >= HTTP_MAX_WORKERS) {
        record->m_state = record->m_waitingState;
        g_Waiting.push_back(record);
        // Being queued counts as started, so the caller gets true and the record keeps its
        // userData.
        return true;
    }
    if (record->Start()) return true;
    DebugConsole->Output("Create Http Thread: cannot start a thread\n");
    // Taken off the request list before the delete, so the list is not left with a dangling
    // pointer.
    Async_RemoveRequest(record);
    delete record;
    return false;
}

// Fills free worker places in the order the requests were made. The size test here means Launch
// never puts the record back in the queue.
void StartWaiting()
{
    while (!g_Waiting.empty() && static_cast<int32_t>(g_Running.size()) < HTTP_MAX_WORKERS) {
        HttpRecord* record = g_Waiting.front();
        g_Waiting.pop_front();
        // Clears the waiting state, which Start would leave in place for methods without a sending
        // state.
        record->m_state = ASYNC_STATE_MADE;
        Launch(record);
    }
}

std::vector<uint8_t> TextBytes(const char* text)
{
    if (text == nullptr) return {};
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(text),
                                reinterpret_cast<const uint8_t*>(text) + std::strlen(text));
}

}  // namespace

bool HTTP_Get(const char* url, AsyncResultCallback result, AsyncCleanupCallback cleanup, void* userData)
{
    auto* record = new HttpRecord(url, result, cleanup, userData);
    record->m_spec.url = url != nullptr ? url : "";
    record->m_waitingState = HTTP_STATE_WAITING_GET;
    return Launch(record);
}

bool HTTP_Post(const char* url, const char* postText, AsyncResultCallback result, AsyncCleanupCallback cleanup,
               void* userData)
{
    auto* record = new HttpRecord(url, result, cleanup, userData);
    record->m_spec.url = url != nullptr ? url : "";
    record->m_spec.method = "POST";
    record->m_spec.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    record->m_spec.body = TextBytes(postText);
    record->m_waitingState = HTTP_STATE_WAITING_POST;
    return Launch(record);
}

// Copies everything it is given into the spec, so the caller's header text and body need to live
// only for this call. A negative bodyLength means the body ends at its first zero.
bool HTTP_Request(const char* url, const char* method, const char* headerText, AsyncResultCallback result,
                  AsyncCleanupCallback cleanup, void* userData, const uint8_t* body, int32_t bodyLength)
{
    auto* record = new HttpRecord(url, result, cleanup, userData);
    record->m_spec.url = url != nullptr ? url : "";
    record->m_spec.method = method != nullptr ? method : "GET";
    const std::string all = headerText != nullptr ? headerText : "";
    size_t start = 0;
    while (start < all.size()) {
        // Splits at CR LF and skips empty lines. "A: 1\r\nB: 2\r\n" gives the pieces 0 to 4 and 6
        // to 10, and start then reaches 12, the end. A last line without CR LF runs to the end of
        // the text.
        const size_t end = std::min(all.find("\r\n", start), all.size());
        if (end > start) record->m_spec.headers.push_back(all.substr(start, end - start));
        start = end + 2;
    }
    if (body != nullptr) {
        if (bodyLength < 0) {
            record->m_spec.body = TextBytes(reinterpret_cast<const char*>(body));
        } else {
            record->m_spec.body.assign(body, body + bodyLength);
        }
    }
    record->m_sentState = record->m_spec.method == "POST" ? ASYNC_STATE_SENDING_POST
                          : record->m_spec.method == "GET" ? ASYNC_STATE_SENDING
                                                           : ASYNC_STATE_MADE;
    record->m_waitingState = HTTP_STATE_WAITING_REQUEST;
    return Launch(record);
}

// Must be called regularly: finished workers are noticed and queued requests started only here.
void HTTP_Tick()
{
    // Loops over a copy, since finished records are erased from g_Running on the way.
    const std::vector<HttpRecord*> running = g_Running;
    for (HttpRecord* record : running) {
        // A finished record must leave the list at once; polling it again would join a thread that
        // is already joined.
        if (record->Poll()) g_Running.erase(std::remove(g_Running.begin(), g_Running.end(), record), g_Running.end());
    }
    // Comes after the polling, so places freed in this tick are filled in the same tick.
    StartWaiting();
}

int32_t HTTP_RunningCount() { return static_cast<int32_t>(g_Running.size()); }

bool& HTTP_ErrorLogging() { return g_ErrorLogging; }
