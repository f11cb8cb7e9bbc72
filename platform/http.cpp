/*
 * Runs one HTTP request from start to end on the calling thread, through a libcurl that is opened
 * at run time on first use. Perform checks the URL, method and header lines, loads the library,
 * sets up an easy handle inside a multi handle and drives it in a loop until the transfer ends or
 * is cancelled. While it runs, the header and body callbacks write progress and data into the
 * HttpTransfer under its lock, where other threads read them. The body cap and time limits are
 * process-wide settings. Perform resets nothing from an earlier run, so each request needs a fresh
 * HttpTransfer.
 */
#include "platform/http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <utility>

namespace {

// 64 MiB, or 67108864 bytes.
constexpr size_t kDefaultMaxBody = 64u * 1024u * 1024u;
// Atomic because workers read it while another thread may change it. The body callback loads it
// for every chunk, so a new cap also applies to transfers already running.
std::atomic<size_t> g_MaxBody{kDefaultMaxBody};
// The three limits belong together, so they are copied and replaced under a lock and a reader
// never sees a mix of old and new ones.
std::mutex g_TimeLimitsLock;
HttpTimeLimits g_TimeLimits;
std::once_flag g_GlobalInit;

// libcurl is opened on the first request rather than linked: it and the
// TLS, Kerberos and LDAP libraries it needs were most of the time the
// dynamic loader spent starting every run, and most games never ask for the
// network. The handle is never closed.
struct Curl {
// The one list of libcurl functions in use. It expands once into the pointers below and once into
// their lookups in LoadCurl, so a function added here gets both, and the load fails if the library
// lacks it.
#define ZB_CURL_FUNCTIONS(X)                                                                                          \
    X(global_init) X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_getinfo) X(easy_strerror) X(multi_init)       \
        X(multi_cleanup) X(multi_add_handle) X(multi_remove_handle) X(multi_perform) X(multi_info_read)            \
            X(multi_poll) X(multi_wakeup) X(slist_append) X(slist_free_all)
// decltype only takes the type from the curl header and makes no reference that would need
// linking. easy_setopt is called through a variadic pointer, so number options must be passed as
// long (1L) and the _LARGE ones as curl_off_t.
#define ZB_CURL_ENTRY(name) decltype(&curl_##name) name = nullptr;
    ZB_CURL_FUNCTIONS(ZB_CURL_ENTRY)
#undef ZB_CURL_ENTRY
    bool loaded = false;
    std::string error;
};
Curl g_Curl;

// Opens the library and starts it, once; false (with the reason in
// g_Curl.error) when it cannot be had.
bool LoadCurl()
{
    // Every later caller gets the outcome of the first attempt, and a failed load is not tried
    // again. call_once also makes loaded and error visible to all threads that pass it, so they
    // are read afterwards without a lock.
    std::call_once(g_GlobalInit, [] {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* reason = dlerror();
            g_Curl.error = std::string("cannot load libcurl: ") + (reason != nullptr ? reason : "not found");
            return;
        }
        bool complete = true;
#define ZB_CURL_LOAD(name)                                                                                            \
    g_Curl.name = reinterpret_cast<decltype(g_Curl.name)>(dlsym(library, "curl_" #name));                             \
    complete = complete && g_Curl.name != nullptr;
        ZB_CURL_FUNCTIONS(ZB_CURL_LOAD)
#undef ZB_CURL_LOAD
        if (!complete) {
            g_Curl.error = "libcurl lacks a function this runner needs";
            return;
        }
        // Runs inside the call_once so that no two workers can start libcurl at the same time.
        g_Curl.global_init(CURL_GLOBAL_DEFAULT);
        g_Curl.loaded = true;
    });
    return g_Curl.loaded;
}

bool IsTokenChar(unsigned char c)
{
    if (std::isalnum(c)) return true;
    // strchr also matches the terminating NUL of its string, so a zero byte has to be excluded
    // separately.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

// Only the text is lowered, so the prefix must be given in lower case. The text needs no
// terminating NUL, which matters because libcurl hands over header data without one.
bool StartsWithNoCase(const char* text, size_t length, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (length < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// The statuses whose Location is followed. Others in the 3xx range, such as 304, count as final
// replies.
bool IsRedirect(int32_t status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// Callbacks reach the private state through this friend.
struct HttpTransferAccess {
    HttpTransfer* transfer;
    bool blockHasLocation = false;

    // libcurl calls this once for each complete header line, including the status line and the
    // blank line that ends a block. It runs inside multi_perform on the worker's thread and takes
    // the transfer's lock itself.
    static size_t Header(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<HttpTransferAccess*>(user);
        HttpTransfer& t = *self->transfer;
        const size_t n = size * count;
        std::lock_guard<std::mutex> lock(t.m_lock);
        if (StartsWithNoCase(data, n, "http/")) {
            // A new reply (after a redirect or an interim 1xx): start its block afresh.
            t.m_progress.headerText.clear();
            t.m_progress.contentLength = -1;
            self->blockHasLocation = false;
            // Reads at most three digits after the first space, staying inside the n bytes given:
            // "HTTP/1.1 404 Not Found" goes 4, 40, 404. Without a space the status stays 0.
            const char* space = static_cast<const char*>(std::memchr(data, ' ', n));
            int32_t status = 0;
            if (space != nullptr) {
                for (const char* p = space + 1; p < data + n && p < space + 4 && std::isdigit(static_cast<unsigned char>(*p)); ++p) {
                    status = status * 10 + (*p - '0');
                }
            }
            t.m_progress.status = status;
        } else if (n <= 2 && (n == 0 || data[0] == '\r' || data[0] == '\n')) {
            // The blank line ends a block, but the headers are final only if no other reply
            // follows. A 100 is interim and a 302 with a Location leads on to the next request,
            // while a 302 without one is the final reply.
            const int32_t status = t.m_progress.status;
            if (status >= 200 && !(IsRedirect(status) && self->blockHasLocation)) t.m_progress.headersKnown = true;
        } else {
            if (StartsWithNoCase(data, n, "location:")) self->blockHasLocation = true;
            if (StartsWithNoCase(data, n, "content-length:")) {
                int64_t length = 0;
                bool digits = false;
                for (size_t i = std::strlen("content-length:"); i < n; ++i) {
                    const unsigned char c = static_cast<unsigned char>(data[i]);
                    if (std::isdigit(c)) {
                        digits = true;
                        // Digits stop counting once the value passes the cap, so a very long
                        // number cannot overflow. With the default cap, a row of twenty nines
                        // stops growing at 99999999 and is then clamped to 67108864.
                        if (length < static_cast<int64_t>(g_MaxBody.load()) + 1) length = length * 10 + (c - '0');
                    } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                        // Any other character makes the whole value unusable, and contentLength
                        // keeps its -1.
                        digits = false;
                        break;
                    }
                }
                if (digits) t.m_progress.contentLength = std::min<int64_t>(length, static_cast<int64_t>(g_MaxBody.load()));
            }
        }
        t.m_progress.headerText.append(data, n);
        // Any count other than the one received would make libcurl abort the transfer.
        return n;
    }

    // Appends one chunk of the body. Returning 0 for a chunk with data makes libcurl stop with a
    // write error; the flags left here let Perform report the real cause.
    static size_t Write(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<HttpTransferAccess*>(user);
        HttpTransfer& t = *self->transfer;
        const size_t n = size * count;
        std::lock_guard<std::mutex> lock(t.m_lock);
        if (t.m_cancelled) return 0;
        const size_t cap = g_MaxBody.load();
        // With a cap of 100 and 90 bytes held, a chunk of 10 is taken and one of 11 ends the
        // transfer. This also catches replies that state no length.
        if (t.m_body.size() + n > cap) {
            t.m_overflow = true;
            return 0;
        }
        // Reserves once, before the first chunk. The stated length was clamped to the cap in
        // Header, so a false one cannot ask for more memory than that.
        if (t.m_body.empty() && t.m_progress.contentLength > 0) {
            t.m_body.reserve(static_cast<size_t>(t.m_progress.contentLength));
        }
        t.m_body.insert(t.m_body.end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + n);
        t.m_progress.headersKnown = true;
        t.m_progress.received = static_cast<int64_t>(t.m_body.size());
        return n;
    }
};

bool PlatformHttp_SchemeAllowed(const std::string& url)
{
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

bool PlatformHttp_HeaderLineAllowed(const std::string& line)
{
    // The length 3 is needed: built from the literal alone, the string would end at the NUL and
    // not search for it.
    if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
    const size_t colon = line.find(':');
    // An empty name or a missing colon is refused, but an empty value passes. libcurl takes a line
    // such as "Accept:" as an order to leave that header out.
    if (colon == 0 || colon == std::string::npos) return false;
    for (size_t i = 0; i < colon; ++i) {
        if (!IsTokenChar(static_cast<unsigned char>(line[i]))) return false;
    }
    return true;
}

bool PlatformHttp_MethodAllowed(const std::string& method)
{
    if (method.empty() || method.size() > 32) return false;
    for (const char c : method) {
        if (!IsTokenChar(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Chosen from the first URL and kept for the whole chain, so a request begun over http may go to
// https and back.
const char* PlatformHttp_RedirectProtocols(const std::string& url)
{
    return url.rfind("https://", 0) == 0 ? "https" : "http,https";
}

HttpTimeLimits PlatformHttp_TimeLimits()
{
    std::lock_guard<std::mutex> lock(g_TimeLimitsLock);
    return g_TimeLimits;
}

HttpTimeLimits PlatformHttp_SetTimeLimits(const HttpTimeLimits& limits)
{
    std::lock_guard<std::mutex> lock(g_TimeLimitsLock);
    return std::exchange(g_TimeLimits, limits);
}

size_t PlatformHttp_MaxBodyBytes() { return g_MaxBody.load(); }

size_t PlatformHttp_SetMaxBodyBytes(size_t bytes) { return g_MaxBody.exchange(bytes); }

HttpTransfer::Progress HttpTransfer::Snapshot() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_progress;
}

// Meant for after the end: taken earlier, it would remove the chunks so far, and the cap in Write
// would count from zero again. A second call gives an empty vector.
std::vector<uint8_t> HttpTransfer::TakeBody()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return std::move(m_body);
}

std::string HttpTransfer::Error() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_error;
}

// The flag stays set, so a cancel before Perform reaches its loop also works: the loop is then
// never entered. The wake-up ends a waiting multi_poll early.
void HttpTransfer::Cancel()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_cancelled = true;
    if (m_multi != nullptr) g_Curl.multi_wakeup(static_cast<CURLM*>(m_multi));
}

bool HttpTransfer::Cancelled() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_cancelled;
}

void HttpTransfer::Perform(const HttpRequestSpec& spec)
{
    // The single way out of Perform. Error, body and finished change under one lock, so a reader
    // who sees finished also sees the matching error. A failed transfer loses its partial body but
    // keeps its status and header text.
    auto finish = [this](const std::string& error) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_error = error;
        if (!error.empty()) {
            m_body.clear();
            m_body.shrink_to_fit();
            m_progress.received = 0;
        }
        m_progress.finished = true;
    };
    // The checks come before LoadCurl, so a refused request does not even open the library.
    if (!PlatformHttp_SchemeAllowed(spec.url)) return finish("refused URL scheme");
    if (!PlatformHttp_MethodAllowed(spec.method)) return finish("refused method");
    for (const std::string& line : spec.headers) {
        if (!PlatformHttp_HeaderLineAllowed(line)) return finish("refused header line");
    }
    if (!LoadCurl()) return finish(g_Curl.error);

    CURL* easy = g_Curl.easy_init();
    CURLM* multi = g_Curl.multi_init();
    if (easy == nullptr || multi == nullptr) {
        if (easy != nullptr) g_Curl.easy_cleanup(easy);
        if (multi != nullptr) g_Curl.multi_cleanup(multi);
        return finish("cannot start a transfer");
    }
    // Both callbacks get a pointer to this local, and libcurl writes messages into errorBuffer, so
    // both must outlive the easy handle.
    HttpTransferAccess access{this};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    bool typeGiven = false;
    for (const std::string& line : spec.headers) {
        // The body's own length is sent; a stated one could disagree with it.
        if (StartsWithNoCase(line.data(), line.size(), "content-length:")) continue;
        typeGiven = typeGiven || StartsWithNoCase(line.data(), line.size(), "content-type:");
        headers = g_Curl.slist_append(headers, line.c_str());
    }
    // No "Expect: 100-continue" round trip before a body.
    headers = g_Curl.slist_append(headers, "Expect:");
    // A body goes with the headers the request names and no others: the
    // transfer would add a form type of its own.
    if (!typeGiven) headers = g_Curl.slist_append(headers, "Content-Type:");

    g_Curl.easy_setopt(easy, CURLOPT_URL, spec.url.c_str());
    g_Curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    g_Curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, PlatformHttp_RedirectProtocols(spec.url));
    g_Curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    g_Curl.easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    g_Curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    g_Curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for its timeouts, which is not safe in a process with
    // several threads.
    g_Curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    g_Curl.easy_setopt(easy, CURLOPT_USERAGENT, "Corvane HTTP");
    g_Curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
    // Copied once, so a later change of the limits does not affect this transfer.
    const HttpTimeLimits limits = PlatformHttp_TimeLimits();
    g_Curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.deadlineMs));
    g_Curl.easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.lowSpeedBytesPerSecond));
    g_Curl.easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.lowSpeedWindowSeconds));
    // Fails early when the stated length is over the cap; Write covers the replies that do not
    // state one.
    g_Curl.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(g_MaxBody.load()));
    g_Curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    g_Curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpTransferAccess::Header);
    g_Curl.easy_setopt(easy, CURLOPT_HEADERDATA, &access);
    g_Curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransferAccess::Write);
    g_Curl.easy_setopt(easy, CURLOPT_WRITEDATA, &access);
    g_Curl.easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (spec.method == "GET") {
        g_Curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (spec.method == "HEAD") {
        // Without this libcurl would wait for a body that a reply to HEAD does not have.
        g_Curl.easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (spec.method != "POST") g_Curl.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, spec.method.c_str());
    }
    if (!spec.body.empty() || spec.method == "POST") {
        // The size is given because the body may contain NUL bytes. libcurl does not copy the
        // data, so spec must stay alive until the transfer ends. An empty POST passes "" since a
        // null pointer would make libcurl read the body from its read callback.
        g_Curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body.size()));
        g_Curl.easy_setopt(easy, CURLOPT_POSTFIELDS, spec.body.empty() ? "" : reinterpret_cast<const char*>(spec.body.data()));
    }
    g_Curl.multi_add_handle(multi, easy);
    {
        // From here on Cancel can wake the loop.
        std::lock_guard<std::mutex> lock(m_lock);
        m_multi = multi;
    }

    int running = 1;
    CURLcode result = CURLE_OK;
    bool gotResult = false;
    // m_lock must not be held across multi_perform: the callbacks lock it themselves, and the
    // mutex is not recursive.
    while (!Cancelled()) {
        if (g_Curl.multi_perform(multi, &running) != CURLM_OK) break;
        int queued = 0;
        // Drained before the test of running, since the result of a finished transfer arrives only
        // as a message.
        while (CURLMsg* message = g_Curl.multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                gotResult = true;
            }
        }
        if (running == 0) break;
        // Waits for network activity, a wake-up or at most 200 ms.
        g_Curl.multi_poll(multi, nullptr, 0, 200, nullptr);
    }
    {
        // Cleared before the handle is destroyed. Cancel uses the handle under the same lock, so
        // it cannot wake one that is already gone.
        std::lock_guard<std::mutex> lock(m_lock);
        m_multi = nullptr;
    }
    long responseCode = 0;
    // Must be read before the easy handle is cleaned up. It stays 0 when no reply came, and the
    // status from Header is then kept.
    g_Curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &responseCode);
    g_Curl.multi_remove_handle(multi, easy);
    g_Curl.multi_cleanup(multi);
    g_Curl.easy_cleanup(easy);
    // libcurl uses the header list without copying it, so it is freed after the easy handle.
    g_Curl.slist_free_all(headers);

    std::string error;
    bool overflow = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        overflow = m_overflow;
        if (responseCode > 0) m_progress.status = static_cast<int32_t>(responseCode);
    }
    // The order matters: cancelling and overflow both surface as a write error from libcurl, so
    // they are tested before the general result. A cancel that arrives just after a complete reply
    // still counts, and the body is dropped.
    if (Cancelled()) {
        error = "request cancelled";
    } else if (overflow || result == CURLE_FILESIZE_EXCEEDED) {
        error = "reply body larger than " + std::to_string(g_MaxBody.load()) + " bytes";
    } else if (!gotResult) {
        // No completion message came, because multi_perform itself failed.
        error = "transfer failed";
    } else if (result != CURLE_OK) {
        error = errorBuffer[0] != 0 ? std::string(errorBuffer) : std::string(g_Curl.easy_strerror(result));
    }
    finish(error);
}
