#pragma once
// http_get, http_post_string, http_get_file and http_request: each starts a
// request (http_requests.h) and answers its id, or -1 when nothing started.
// Their results arrive as the HTTP asynchronous event. The rows sit in the
// file family's table between the ini and JSON built-ins.

#include <cstdint>
#include <string>

#include "runner/script/value.h"

class CInstance;

void F_HttpGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HttpPostString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HttpGetFile(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HttpRequest(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The header lines of a ds_map, "key: value" + CR LF each, in the map's
// order; *contentLength takes a "Content-Length" entry's value (-1 when
// none). False, and no text, when the map does not exist or a key or value
// holds CR or LF (a header must not smuggle in another).
bool HTTP_HeadersToText(int32_t map, std::string* text, int32_t* contentLength);
