// The HTTP built-ins and the event maps of finished requests.

#include "runner/data/http_builtins.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/http.h"
#include "runner/core/files.h"
#include "runner/core/memory_manager.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_tables.h"
#include "runner/data/http_requests.h"
#include "runner/script/arg_readers.h"
#include "runner/script/math_builtins.h"
#include "runner/script/shared_string.h"

namespace {

// What FileResult needs once the reply is in. F_HttpGetFile allocates it; FileCleanup deletes it,
// or F_HttpGetFile itself when the request did not start.
struct FileTarget {
    std::string name;  // as the game gave it
    std::string path;  // in the save area
};

const char* UrlOf(const HTTP_REQ_CONTEXT* record) { return record->m_url != nullptr ? record->m_url : ""; }

// Builds the event map for replies handed over as text. The status entry tells whether bytes
// arrived, not what the server answered: a 404 with a 20-byte page gives status 0 and http_status
// 404.
int32_t TextResult(HTTP_REQ_CONTEXT* record, void*, int32_t* mapIndex)
{
    // The reply up to its first zero byte; the record keeps a zero after it.
    const char* text = record->m_data != nullptr ? reinterpret_cast<const char*>(record->m_data) : "";
    const DsMapTriple triples[] = {
        {"id", static_cast<double>(record->m_id), nullptr},
        {"url", 0, UrlOf(record)},
        {"result", 0, text},
        {"http_status", static_cast<double>(record->m_httpStatus), nullptr},
        {"response_headers", static_cast<double>(record->m_headerMap), nullptr},
        {"status", record->m_received > 0 ? 0.0 : -1.0, nullptr},
    };
    *mapIndex = DS_CreateMap(6, triples);
    return ASYNC_EVENT_HTTP;
}

int32_t BufferResult(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapIndex)
{
    // userData carries the buffer's index itself, not a pointer to memory, so this request needs
    // no cleanup callback and the buffer is looked up afresh here.
    const int32_t bufferIndex = static_cast<int32_t>(reinterpret_cast<intptr_t>(userData));
    double cursor = 0;
    // The game may have deleted the buffer while the request ran.
    if (Buffer_Standard* buffer = Buffer_Get(bufferIndex)) {
        if (record->m_received > 0) {
            // The reply goes in at the cursor as it stands now, which the game may have moved
            // since the request began. A negative end means the copy failed, and the cursor then
            // stays put.
            const int32_t end = Buffer_CopyMemoryToBuffer(buffer, record->m_data, record->m_received, 0,
                                                          record->m_received, buffer->Cursor(), true, false, false);
            if (end >= 0) buffer->Seek(0, end);
        }
        // This becomes the map's "result": the position after the reply, or 0 when the buffer is
        // gone.
        cursor = buffer->Cursor();
    }
    const DsMapTriple triples[] = {
        {"id", static_cast<double>(record->m_id), nullptr},
        {"url", 0, UrlOf(record)},
        {"result", cursor, nullptr},
        {"http_status", static_cast<double>(record->m_httpStatus), nullptr},
        {"response_headers", static_cast<double>(record->m_headerMap), nullptr},
        {"contentLength", static_cast<double>(record->m_received), nullptr},
        {"sizeDownloaded", static_cast<double>(record->m_received), nullptr},
        {"status", record->m_received > 0 ? 0.0 : -1.0, nullptr},
    };
    *mapIndex = DS_CreateMap(8, triples);
    return ASYNC_EVENT_HTTP;
}

// Saves the reply under the game's own name for the file, but reports the save area path as
// "result". Status follows the write here, not the number of bytes received.
int32_t FileResult(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapIndex)
{
    const auto* target = static_cast<const FileTarget*>(userData);
    const bool written = LoadSave_WriteFile(target->name.c_str(), record->m_data, static_cast<size_t>(record->m_received));
    const DsMapTriple triples[] = {
        {"id", static_cast<double>(record->m_id), nullptr},
        {"url", 0, UrlOf(record)},
        {"result", 0, target->path.c_str()},
        {"http_status", static_cast<double>(record->m_httpStatus), nullptr},
        {"response_headers", static_cast<double>(record->m_headerMap), nullptr},
        {"status", written ? 0.0 : -1.0, nullptr},
    };
    *mapIndex = DS_CreateMap(6, triples);
    return ASYNC_EVENT_HTTP;
}

void FileCleanup(HTTP_REQ_CONTEXT* record)
{
    delete static_cast<FileTarget*>(record->m_userData);
    // Cleared so that the record keeps no pointer to the deleted target.
    record->m_userData = nullptr;
}

// The URL argument when its scheme is http or https (exactly, case included).
bool AllowedUrl(RValue* args, int i, std::string* url)
{
    // One switch serves all requests, image loads included; it is read when a request finishes,
    // not stored with it.
    HTTP_ErrorLogging() = true;
    ArgText text = Code_GetArgString(args, i);
    if (text.get() == nullptr) return false;
    *url = text.get();
    return PlatformHttp_SchemeAllowed(*url);
}

// Replaces whatever result holds, releasing it first. The built-ins call it with -1 at the start,
// so each early return answers -1, and again with the id once a request has started.
void SetId(RValue& result, double id)
{
    RValue_Release(&result);
    RValue_SetReal(&result, id);
}

// A string value's text is only borrowed and gets copied, while RValue_ToText hands over an
// allocation that must be freed here.
std::string TextOf(const RValue* value)
{
    if (RValue_Kind(*value) == KIND_STRING) {
        const char* text = RValue_GetString(value);
        return text != nullptr ? text : "";
    }
    char* text = RValue_ToText(value);
    std::string copy = text != nullptr ? text : "";
    MemoryManager_Free(text);
    return copy;
}

}  // namespace

bool HTTP_HeadersToText(int32_t map, std::string* text, int32_t* contentLength)
{
    // Held for the whole walk, because FindNext steps from the key of the current entry and the
    // map must not change in between.
    DS_AutoMutex lock;
    text->clear();
    *contentLength = -1;
    const CDS_Map* headers = DS_GetMap(map);
    if (headers == nullptr) return false;
    for (const CDS_MapEntry* entry = headers->FindFirst(); entry != nullptr; entry = headers->FindNext(&entry->m_key)) {
        const std::string key = TextOf(&entry->m_key);
        const std::string value = TextOf(&entry->m_value);
        if (key.find_first_of("\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) {
            // Drops the lines already built as well, so a caller never gets half the headers.
            text->clear();
            return false;
        }
        // The key must match in case: "content-length" is still sent as a header but leaves
        // *contentLength at -1. A value without leading digits reads as 0.
        if (key == "Content-Length") *contentLength = std::atoi(value.c_str());
        *text += key + ": " + value + "\r\n";
    }
    return true;
}

void F_HttpGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetId(result, -1);
    std::string url;
    if (!AllowedUrl(args, 0, &url)) return;
    // Taken before the start, since HTTP_Get returns only a bool and has deleted the record when
    // it fails. The game matches this id against "id" in the event map.
    const int32_t id = Async_NextRequestId();
    if (HTTP_Get(url.c_str(), TextResult, nullptr, nullptr)) SetId(result, id);
}

void F_HttpPostString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetId(result, -1);
    std::string url;
    if (!AllowedUrl(args, 0, &url)) return;
    ArgText body = Code_GetArgString(args, 1);
    const int32_t id = Async_NextRequestId();
    if (HTTP_Post(url.c_str(), body.get() != nullptr ? body.get() : "", TextResult, nullptr, nullptr)) SetId(result, id);
}

void F_HttpGetFile(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetId(result, -1);
    std::string url;
    if (!AllowedUrl(args, 0, &url)) return;
    ArgText name = Code_GetArgString(args, 1);
    if (name.get() == nullptr) return;
    // A name the save area refuses (outside it) starts nothing.
    const std::string path = LoadSave_SaveFileName(name.get());
    if (path.empty()) return;
    // Folders are made up front, so the later write finds them in place.
    File_CreateDirectoryFor(path.c_str());
    auto* target = new FileTarget{name.get(), path};
    const int32_t id = Async_NextRequestId();
    // From here a started request owns target and frees it through FileCleanup; a failed start
    // leaves it to this function.
    if (HTTP_Get(url.c_str(), FileResult, FileCleanup, target)) {
        SetId(result, id);
    } else {
        delete target;
    }
}

void F_HttpRequest(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetId(result, -1);
    std::string url;
    const bool allowed = AllowedUrl(args, 0, &url);
    ArgText method = Code_GetArgString(args, 1);
    std::string headerText;
    int32_t contentLength = -1;
    // No header map, or one that would inject lines: nothing is sent.
    if (!HTTP_HeadersToText(Code_GetArgInt32(args, 2), &headerText, &contentLength)) return;
    if (!allowed || method.get() == nullptr || !PlatformHttp_MethodAllowed(method.get())) return;

    const int32_t id = Async_NextRequestId();
    bool started = false;
    // A string is sent up to its first zero, whatever Content-Length says; the stated length
    // matters only for a buffer.
    if (RValue_Kind(args[3]) == KIND_STRING) {
        const char* body = RValue_GetString(&args[3]);
        started = HTTP_Request(url.c_str(), method.get(), headerText.c_str(), TextResult, nullptr, nullptr,
                               reinterpret_cast<const uint8_t*>(body != nullptr ? body : ""), -1);
    } else {
        const int32_t bufferIndex = Code_GetArgInt32(args, 3);
        Buffer_Standard* buffer = Buffer_Get(bufferIndex);
        if (buffer == nullptr) return;
        // The cursor chooses the buffer's role. Past 0, the buffer holds the body to send and the
        // reply comes back as text; at 0, nothing is sent from it and the reply is written into
        // it.
        if (buffer->Cursor() != 0) {
            // The stated length, bounded by the buffer; without one, up to the first zero byte.
            int32_t length = contentLength;
            if (length < 0) {
                const void* zero = std::memchr(buffer->Data(), 0, static_cast<size_t>(buffer->Size()));
                length = zero != nullptr ? static_cast<int32_t>(static_cast<const uint8_t*>(zero) - buffer->Data())
                                         : buffer->Size();
            }
            // Keeps the read inside the buffer: a Content-Length of 100 with a 64-byte buffer
            // sends 64 bytes.
            if (length > buffer->Size()) length = buffer->Size();
            // HTTP_Request copies the bytes before it returns, so the game may change or delete
            // the buffer afterwards.
            started = HTTP_Request(url.c_str(), method.get(), headerText.c_str(), TextResult, nullptr, nullptr,
                                   buffer->Data(), length);
        } else {
            started = HTTP_Request(url.c_str(), method.get(), headerText.c_str(), BufferResult, nullptr,
                                   reinterpret_cast<void*>(static_cast<intptr_t>(bufferIndex)), nullptr, 0);
        }
    }
    if (started) SetId(result, id);
}
