#include "platform/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

namespace {

constexpr size_t kDefaultMaxBody = 64u * 1024u * 1024u;
std::atomic<size_t> g_MaxBody{kDefaultMaxBody};
std::once_flag g_GlobalInit;

bool IsTokenChar(unsigned char c)
{
    if (std::isalnum(c)) return true;
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

bool StartsWithNoCase(const char* text, size_t length, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (length < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

bool IsRedirect(int32_t status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// Callbacks reach the private state through this friend.
struct HttpTransferAccess {
    HttpTransfer* transfer;
    bool blockHasLocation = false;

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
            const char* space = static_cast<const char*>(std::memchr(data, ' ', n));
            int32_t status = 0;
            if (space != nullptr) {
                for (const char* p = space + 1; p < data + n && p < space + 4 && std::isdigit(static_cast<unsigned char>(*p)); ++p) {
                    status = status * 10 + (*p - '0');
                }
            }
            t.m_progress.status = status;
        } else if (n <= 2 && (n == 0 || data[0] == '\r' || data[0] == '\n')) {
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
                        if (length < static_cast<int64_t>(g_MaxBody.load()) + 1) length = length * 10 + (c - '0');
                    } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                        digits = false;
                        break;
                    }
                }
                if (digits) t.m_progress.contentLength = std::min<int64_t>(length, static_cast<int64_t>(g_MaxBody.load()));
            }
        }
        t.m_progress.headerText.append(data, n);
        return n;
    }

    static size_t Write(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<HttpTransferAccess*>(user);
        HttpTransfer& t = *self->transfer;
        const size_t n = size * count;
        std::lock_guard<std::mutex> lock(t.m_lock);
        if (t.m_cancelled) return 0;
        const size_t cap = g_MaxBody.load();
        if (t.m_body.size() + n > cap) {
            t.m_overflow = true;
            return 0;
        }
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
    if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
    const size_t colon = line.find(':');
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

size_t PlatformHttp_MaxBodyBytes() { return g_MaxBody.load(); }

size_t PlatformHttp_SetMaxBodyBytes(size_t bytes) { return g_MaxBody.exchange(bytes); }

HttpTransfer::Progress HttpTransfer::Snapshot() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_progress;
}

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

void HttpTransfer::Cancel()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_cancelled = true;
    if (m_multi != nullptr) curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

bool HttpTransfer::Cancelled() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_cancelled;
}

void HttpTransfer::Perform(const HttpRequestSpec& spec)
{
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
    if (!PlatformHttp_SchemeAllowed(spec.url)) return finish("refused URL scheme");
    if (!PlatformHttp_MethodAllowed(spec.method)) return finish("refused method");
    for (const std::string& line : spec.headers) {
        if (!PlatformHttp_HeaderLineAllowed(line)) return finish("refused header line");
    }
    std::call_once(g_GlobalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (easy == nullptr || multi == nullptr) {
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (multi != nullptr) curl_multi_cleanup(multi);
        return finish("cannot start a transfer");
    }
    HttpTransferAccess access{this};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    for (const std::string& line : spec.headers) {
        // The body's own length is sent; a stated one could disagree with it.
        if (StartsWithNoCase(line.data(), line.size(), "content-length:")) continue;
        headers = curl_slist_append(headers, line.c_str());
    }
    // No "Expect: 100-continue" round trip before a body.
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(easy, CURLOPT_URL, spec.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Corvane HTTP");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
    // A peer that stops sending is given up after a minute.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(g_MaxBody.load()));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpTransferAccess::Header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &access);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransferAccess::Write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &access);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (spec.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (spec.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (spec.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, spec.method.c_str());
    }
    if (!spec.body.empty() || spec.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, spec.body.empty() ? "" : reinterpret_cast<const char*>(spec.body.data()));
    }
    curl_multi_add_handle(multi, easy);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_multi = multi;
    }

    int running = 1;
    CURLcode result = CURLE_OK;
    bool gotResult = false;
    while (!Cancelled()) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) break;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                gotResult = true;
            }
        }
        if (running == 0) break;
        curl_multi_poll(multi, nullptr, 0, 200, nullptr);
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_multi = nullptr;
    }
    long responseCode = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &responseCode);
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);

    std::string error;
    bool overflow = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        overflow = m_overflow;
        if (responseCode > 0) m_progress.status = static_cast<int32_t>(responseCode);
    }
    if (Cancelled()) {
        error = "request cancelled";
    } else if (overflow || result == CURLE_FILESIZE_EXCEEDED) {
        error = "reply body larger than " + std::to_string(g_MaxBody.load()) + " bytes";
    } else if (!gotResult) {
        error = "transfer failed";
    } else if (result != CURLE_OK) {
        error = errorBuffer[0] != 0 ? std::string(errorBuffer) : std::string(curl_easy_strerror(result));
    }
    finish(error);
}
