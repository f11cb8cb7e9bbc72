#pragma once
// JSON text to and from ds maps and lists (json_encode, json_decode and the
// secure map files). Maps and lists nest through marked values; a structure
// met again inside itself, or nested deeper than JSON_MAX_DEPTH, is written as
// null, so any map can be encoded.

#include <cstdint>
#include <string>

#include "runner/script/value.h"

class CInstance;

inline constexpr int JSON_MAX_DEPTH = 256;

// The JSON text of the map at index; false (and text untouched) when the
// index names no map.
bool JSON_MapToText(int32_t index, std::string& text);
// Parses text; -1 when it does not parse or is not an object. With index < 0
// a new map is made from the object and its index returned; with index >= 0
// the members are added to that map (keys already there keep their values)
// and the result is -1.
int32_t JSON_TextToMap(const char* text, int32_t index);

void F_JsonEncode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JsonDecode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

struct json_object;
struct RValue;
// A new json value of a runner value (maps, lists, arrays and script objects
// nested; cycles written as null), or null for values with no JSON form.
json_object* JSON_FromValue(const RValue* v);
