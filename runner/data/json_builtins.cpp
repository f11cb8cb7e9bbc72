// JSON through json-c: script values become json-c objects, written with
// json-c's spaced form and doubles as "%lf"; parsed objects become new maps
// and lists.

#include "runner/data/json_builtins.h"

#include <json-c/json.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_tables.h"
#include "runner/jsobject/js_json.h"
#include "runner/script/arg_readers.h"
#include "runner/script/math_builtins.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"

namespace {

// Deleter for the root of a json-c tree. Adding a child to an object or array hands its reference
// to the parent, so putting the root frees the whole tree.
struct JsonPut {
    void operator()(json_object* object) const { json_object_put(object); }
};

// The structures on the path being written, to cut cycles.
struct WriteState {
    // Holds only the path from the root to the current structure, not everything visited: a list
    // that appears twice side by side is written twice, and only one inside itself is cut.
    std::vector<const void*> open;
    // False means the structure must be written as null and Leave must not be called; each
    // successful Enter needs one Leave. With 256 structures open, the next one is refused.
    bool Enter(const void* structure)
    {
        if (open.size() >= JSON_MAX_DEPTH) return false;
        for (const void* p : open)
            if (p == structure) return false;
        open.push_back(structure);
        return true;
    }
    void Leave() { open.pop_back(); }
};

// Declared early because the structure writers below and FromValue call each other.
json_object* FromValue(const RValue* v, WriteState& state);

// json-c keeps its own copy of the text and prints it instead of its default number format, so 3
// is written as 3.000000. The longest finite double needs 309 digits, a sign, a point and six
// decimals, which fits the buffer.
json_object* NewDouble(double d)
{
    char text[512];
    std::snprintf(text, sizeof text, "%lf", d);
    return json_object_new_double_s(d, text);
}

// The member name of a map key.
std::string KeyText(const RValue* key)
{
    if (RValue_Kind(*key) == KIND_STRING) {
        const char* text = RValue_GetString(key);
        return text != nullptr ? text : "";
    }
    // Compares the whole kind, so a number marked as a map or list index takes the general path
    // below.
    if (key->kind == KIND_NUMBER) {
        // Fractions are dropped toward zero: 3.7 becomes "3" and -2.5 becomes "-2".
        const double t = std::trunc(key->val);
        char text[64];
        // The bound lies just under 2^63 (about 9.223e18), because converting a double outside the
        // range of long long is undefined. Larger and non-finite values are printed as doubles.
        if (std::isfinite(t) && std::fabs(t) < 9.2e18) std::snprintf(text, sizeof text, "%lld", static_cast<long long>(t));
        else std::snprintf(text, sizeof text, "%.0f", t);
        return text;
    }
    char* printed = RValue_ToText(key);
    std::string text = printed != nullptr ? printed : "";
    MemoryManager_Free(printed);
    return text;
}

// A null from FromValue is stored as a JSON null member. json-c replaces a member of the same
// name, so when the keys 1 and "1" are both present, the one visited later stays.
json_object* FromMap(CDS_Map* map, WriteState& state)
{
    if (!state.Enter(map)) return nullptr;
    json_object* object = json_object_new_object();
    for (CDS_MapEntry* entry = map->FindFirst(); entry != nullptr; entry = map->FindNext(&entry->m_key))
        json_object_object_add(object, KeyText(&entry->m_key).c_str(), FromValue(&entry->m_value, state));
    state.Leave();
    return object;
}

json_object* FromList(CDS_List* list, WriteState& state)
{
    // Tested before the array is created, so a refused list leaves nothing to free.
    if (!state.Enter(list)) return nullptr;
    json_object* array = json_object_new_array();
    for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(array, FromValue(list->GetValue(i), state));
    state.Leave();
    return array;
}

// Rows are joined into one flat array: rows of {1, 2} and {3} give three elements in that order. A
// null array is written as an empty one, not as null.
json_object* FromArray(SharedArray* shared, WriteState& state)
{
    if (shared == nullptr) return json_object_new_array();
    if (!state.Enter(shared)) return nullptr;
    json_object* array = json_object_new_array();
    for (int32_t r = 0; r < shared->m_rowCount; ++r) {
        const SharedArrayRow& row = shared->m_rows[r];
        for (int32_t c = 0; c < row.m_length; ++c) json_object_array_add(array, FromValue(&row.m_items[c], state));
    }
    state.Leave();
    return array;
}

json_object* FromValue(const RValue* v, WriteState& state)
{
    if (v == nullptr) return nullptr;
    // The marks are tested before the kind, since a marked value is otherwise a plain number and
    // would be written as its index.
    if ((v->kind & KIND_FLAG_MAP) != 0) {
        const int32_t index = static_cast<int32_t>(v->val);
        CDS_Map* map = DS_Maps().Get(index);
        // An index that no longer names a map becomes null; lists below do the same.
        return map != nullptr ? FromMap(map, state) : nullptr;
    }
    if ((v->kind & KIND_FLAG_LIST) != 0) {
        CDS_List* list = DS_Lists().Get(static_cast<int32_t>(v->val));
        return list != nullptr ? FromList(list, state) : nullptr;
    }
    switch (RValue_Kind(*v)) {
    case KIND_NUMBER: return NewDouble(v->val);
    case KIND_STRING: {
        const char* text = RValue_GetString(v);
        return json_object_new_string(text != nullptr ? text : "");
    }
    case KIND_ARRAY: return FromArray(v->pRefArray, state);
    case KIND_INT32: return json_object_new_int(v->v32);
    case KIND_INT64: return json_object_new_int(static_cast<int32_t>(static_cast<uint32_t>(v->v64)));
    case KIND_BOOL: return json_object_new_boolean(v->val != 0);
    case KIND_OBJECT: {
        // A script object on the path already (a cycle) is written as null.
        if (v->pObj == nullptr || !state.Enter(v->pObj)) return nullptr;
        // The lambda captures nothing so that it can be passed as a plain callback; the state
        // travels through the context pointer. Depth and cycles are thus tracked across script
        // objects, maps and lists together.
        json_object* object = JS_ObjectToJSON(
            v->pObj, [](const RValue* member, void* context) { return FromValue(member, *static_cast<WriteState*>(context)); },
            &state);
        state.Leave();
        return object;
    }
    // An address is never shown to the game: written as null, as undefined is.
    default: return nullptr;
    }
}

}  // namespace

// Starts with an empty path. The caller owns the returned reference and releases it with
// json_object_put.
json_object* JSON_FromValue(const RValue* v)
{
    WriteState state;
    return FromValue(v, state);
}

namespace {

// Scalars: null is undefined, a boolean the real 1 or 0.
RValue ToValue(json_object* value)
{
    switch (json_object_get_type(value)) {
    case json_type_boolean: return RValue_MakeReal(json_object_get_boolean(value) ? 1 : 0);
    case json_type_double:
    // Integers are read as doubles too, so whole numbers beyond 2^53 may be rounded.
    case json_type_int: return RValue_MakeReal(json_object_get_double(value));
    case json_type_string: {
        RValue v = RValue_MakeKind(KIND_UNDEFINED);
        RValue_CreateString(&v, json_object_get_string(value));
        return v;
    }
    default: return RValue_MakeKind(KIND_UNDEFINED);
    }
}

int32_t NewMapFromObject(json_object* object);
int32_t NewListFromArray(json_object* array);

// A nested structure as a marked index, a scalar as its value.
RValue NestedValue(json_object* value)
{
    switch (json_object_get_type(value)) {
    // These marks are the ones FromValue looks for, so a decoded structure encodes again as nested
    // JSON and not as a number.
    case json_type_object: return RValue_MakeReal(NewMapFromObject(value), KIND_NUMBER | KIND_FLAG_MAP);
    case json_type_array: return RValue_MakeReal(NewListFromArray(value), KIND_NUMBER | KIND_FLAG_LIST);
    default: return ToValue(value);
    }
}

void AddMembers(CDS_Map* map, json_object* object)
{
    json_object_object_foreach(object, name, value)
    {
        // A null member adds no key: {"a": null} leaves the map without "a". Arrays treat null
        // differently, see NewListFromArray.
        if (value == nullptr) continue;
        RValue key = RValue_MakeKind(KIND_UNDEFINED);
        RValue_CreateString(&key, name);
        RValue v = NestedValue(value);
        map->Add(&key, &v);
        RValue_Release(&key);
        RValue_Release(&v);
    }
}

int32_t NewMapFromObject(json_object* object)
{
    // Taken again for each nested map, and by JSON_TextToMap before it calls here, so the lock has
    // to allow re-entry on the same thread.
    DS_AutoMutex lock;
    auto* map = new CDS_Map();
    const int32_t index = DS_Maps().Add(map);
    AddMembers(map, object);
    return index;
}

// Takes no lock itself: it is reached only through AddMembers, whose callers hold it.
int32_t NewListFromArray(json_object* array)
{
    auto* list = new CDS_List();
    const int32_t index = DS_Lists().Add(list);
    const size_t n = json_object_array_length(array);
    for (size_t i = 0; i < n; ++i) {
        json_object* element = json_object_array_get_idx(array, i);
        // A null element becomes 0 so that later elements keep their positions: [1, null, 3] gives
        // 1, 0, 3.
        RValue v = element != nullptr ? NestedValue(element) : RValue_MakeReal(0);
        list->Add(&v);
        RValue_Release(&v);
    }
    return index;
}

std::unique_ptr<json_object, JsonPut> Parse(const std::string& text)
{
    json_tokener* tokener = json_tokener_new();
    // The length counts the terminating zero, which tells the tokener that the input has ended.
    // Without it a bare number such as 12 would count as unfinished, since more digits could
    // follow.
    json_object* object = json_tokener_parse_ex(tokener, text.c_str(), static_cast<int>(text.size()) + 1);
    // Read before the tokener is freed, as the error is kept inside it.
    const bool ok = json_tokener_get_error(tokener) == json_tokener_success;
    json_tokener_free(tokener);
    if (!ok) {
        json_object_put(object);
        object = nullptr;
    }
    return std::unique_ptr<json_object, JsonPut>(object);
}

std::string Trimmed(const char* text)
{
    std::string s = text;
    size_t start = 0;
    while (start < s.size() && std::isspace(static_cast<unsigned char>(s[start]))) ++start;
    size_t end = s.size();
    while (end > start && std::isspace(static_cast<unsigned char>(s[end - 1]))) --end;
    return s.substr(start, end - start);
}

}  // namespace

bool JSON_MapToText(int32_t index, std::string& text)
{
    // Held for the whole walk, because nested maps and lists are looked up by index on the way.
    DS_AutoMutex lock;
    CDS_Map* map = DS_Maps().Get(index);
    if (map == nullptr) return false;
    WriteState state;
    std::unique_ptr<json_object, JsonPut> object(FromMap(map, state));
    // The returned characters belong to the json object, so they are copied into text before it is
    // released.
    text = json_object_to_json_string_ext(object.get(), JSON_C_TO_STRING_SPACED);
    return true;
}

int32_t JSON_TextToMap(const char* text, int32_t index)
{
    if (text == nullptr) return -1;
    // Parsing needs no table, so it is done before the lock is taken.
    std::unique_ptr<json_object, JsonPut> object = Parse(text);
    if (object == nullptr || json_object_get_type(object.get()) != json_type_object) return -1;
    DS_AutoMutex lock;
    if (index < 0) return NewMapFromObject(object.get());
    if (CDS_Map* map = DS_Maps().Get(index)) AddMembers(map, object.get());
    return -1;
}

void F_JsonEncode(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    std::string text;
    // The answer is not needed: for an index that names no map the text stays empty, and so does
    // the result.
    JSON_MapToText(Code_GetArgInt32(args, 0), text);
    RValue_Release(&result);
    RValue_CreateString(&result, text.c_str());
}

void F_JsonDecode(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_Release(&result);
    // Set first, so a parse that fails below returns -1.
    result = RValue_MakeReal(-1);
    std::string text;
    const char* given = RValue_Kind(args[0]) == KIND_STRING ? RValue_GetString(&args[0]) : nullptr;
    if (given != nullptr && given[0] != '\0') {
        text = given;
    } else {
        char number[512];
        // A number is given as text with two decimals: 5 becomes { "default" : "5.00" }. An empty
        // string is treated as 0.
        std::snprintf(number, sizeof number, "{ \"default\" : \"%.2f\" }",
                      RValue_Kind(args[0]) == KIND_STRING ? 0.0 : Code_GetArgReal(args, 0));
        text = number;
    }
    text = Trimmed(text.c_str());
    const bool object = !text.empty() && text.front() == '{' && text.back() == '}';
    const bool array = !text.empty() && text.front() == '[' && text.back() == ']';
    // Only the outer brackets are looked at. [1,2] becomes { "default" : [1,2] } and hello becomes
    // { "default" : "hello" }, so the result is a map in either case.
    if (!object) text = array ? "{ \"default\" : " + text + " }" : "{ \"default\" : \"" + text + "\" }";
    std::unique_ptr<json_object, JsonPut> parsed = Parse(text);
    // Text that has braces but does not parse is tried once more as a plain string: {a} ends up as
    // the "default" member.
    if (parsed == nullptr) parsed = Parse("{ \"default\" : \"" + text + "\" }");
    if (parsed == nullptr || json_object_get_type(parsed.get()) != json_type_object) return;
    result = RValue_MakeReal(NewMapFromObject(parsed.get()));
}
