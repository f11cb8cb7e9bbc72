#pragma once
// One HTTP transfer over libcurl, run to its end on the calling thread (the
// runner's request workers). Only http and https are spoken, redirects
// included, and a request begun over https is never redirected to http; TLS
// peers and host names are verified. A transfer has a deadline in all and a
// lowest speed, so a peer that trickles its reply cannot hold a worker.
// Every header line must be "Name: value" without CR or LF and the method a
// plain token, so a request can never smuggle a second request or header
// into the stream. A reply body is capped (Content-Length is believed only up
// to the cap): a reply over it fails instead of filling memory.
//
// The transfer reports to its HttpTransfer under that object's lock, so the
// main thread may read progress while the worker runs; Cancel stops a running
// transfer within a moment from any thread.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// True for a URL whose scheme is exactly "http://" or "https://".
bool PlatformHttp_SchemeAllowed(const std::string& url);
// True when the text may be sent as one header line ("Name: value"): no CR,
// LF or NUL, a name of token characters.
bool PlatformHttp_HeaderLineAllowed(const std::string& line);
// True for a method made of token characters (GET, POST, PUT, ...).
bool PlatformHttp_MethodAllowed(const std::string& method);

// Largest reply body accepted, in bytes. The setter answers the previous
// value (tests lower it to exercise the cap).
size_t PlatformHttp_MaxBodyBytes();
size_t PlatformHttp_SetMaxBodyBytes(size_t bytes);

// The schemes a redirect from this URL may lead to, as libcurl's protocol
// list: "https" from an https URL, "http,https" from any other.
const char* PlatformHttp_RedirectProtocols(const std::string& url);

// How long a transfer may take. It fails when it lasts longer than the
// deadline in all (connecting, sending and receiving), or when its average
// speed stays below the lowest speed for a whole window. Read when a transfer
// starts; the setter answers the previous limits (tests shorten them).
struct HttpTimeLimits {
    // Generous for the largest body a reply may have on a slow line.
    int64_t deadlineMs = 15 * 60 * 1000;
    // The window is a minute so that a server may think that long before it
    // answers; a peer sending a few bytes a second is still cut after it.
    int64_t lowSpeedBytesPerSecond = 1024;
    int64_t lowSpeedWindowSeconds = 60;
};
HttpTimeLimits PlatformHttp_TimeLimits();
HttpTimeLimits PlatformHttp_SetTimeLimits(const HttpTimeLimits& limits);

struct HttpRequestSpec {
    std::string url;
    std::string method = "GET";
    std::vector<std::string> headers;  // "Name: value" lines
    std::vector<uint8_t> body;         // sent when not empty (or when the method is POST)
};

class HttpTransfer {
public:
    // What the worker has learnt so far, copied out under the lock.
    struct Progress {
        bool headersKnown = false;  // status line and headers of the final reply have arrived
        int32_t status = 0;
        std::string headerText;     // the final reply's raw header lines, CR LF separated
        int64_t contentLength = -1;  // stated length, clamped to the body cap; -1 for none
        int64_t received = 0;
        bool finished = false;
    };

    Progress Snapshot() const;
    // After finished: the whole body (empty after an error) and the error
    // text (empty on success). Moves the body out.
    std::vector<uint8_t> TakeBody();
    std::string Error() const;
    void Cancel();
    bool Cancelled() const;

    // Runs the request to its end; sets finished last.
    void Perform(const HttpRequestSpec& spec);

private:
    friend struct HttpTransferAccess;
    mutable std::mutex m_lock;
    Progress m_progress;
    std::vector<uint8_t> m_body;
    std::string m_error;
    bool m_cancelled = false;
    bool m_overflow = false;
    void* m_multi = nullptr;  // the running transfer's multi handle, for wake-ups
};
