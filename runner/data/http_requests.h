#pragma once
// HTTP requests as asynchronous records: each runs on a worker thread of its
// own (platform/http.h), at most 8 at once, the rest waiting oldest first.
// Once per step, before the asynchronous stage walks the records, HTTP_Tick
// copies each running request's progress into its record on the main thread
// (the workers touch nothing of the game's), marks finished ones complete
// and starts waiting ones. A record deleted while its request runs (the
// game ended) cancels the transfer and joins its worker, so no thread
// outlives its record.

#include <cstdint>

#include "runner/data/async_requests.h"

// States of a request waiting for a free worker.
inline constexpr int32_t HTTP_STATE_WAITING_POST = 8;
inline constexpr int32_t HTTP_STATE_WAITING_GET = 9;
inline constexpr int32_t HTTP_STATE_WAITING_REQUEST = 10;
inline constexpr int32_t HTTP_MAX_WORKERS = 8;

// Each answers false when nothing was started (the record is not kept).
bool HTTP_Get(const char* url, AsyncResultCallback result, AsyncCleanupCallback cleanup, void* userData);
bool HTTP_Post(const char* url, const char* postText, AsyncResultCallback result, AsyncCleanupCallback cleanup,
               void* userData);
// headerText: "Name: value" lines separated by CR LF. A body length below 0
// means the body's text length.
bool HTTP_Request(const char* url, const char* method, const char* headerText, AsyncResultCallback result,
                  AsyncCleanupCallback cleanup, void* userData, const uint8_t* body, int32_t bodyLength);

// The reaper of one step (main thread).
void HTTP_Tick();
// Workers running now (tests).
int32_t HTTP_RunningCount();

// Set by the http_* built-ins: finished requests that carry an error are
// then logged on the debug console.
bool& HTTP_ErrorLogging();
