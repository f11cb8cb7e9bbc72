#include "runner/jsobject/js_json.h"

#include <json-c/json.h>

#include "runner/jsobject/js_object.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/object_base.h"
#include "runner/script/shared_string.h"

json_object* JS_ObjectToJSON(ZBObjectBase* object, JSValueToJSON convert, void* context)
{
    json_object* json = json_object_new_object();
    if (object == nullptr) return json;
    JS_PropertyIterator iterator(object, FLAG_ENUMERABLE);
    RValue name;
    while (iterator.Next(&name)) {
        const char* key = RValue_GetString(&name);
        RValue value;
        JS_FindProperty(object, &value, key);
        json_object_object_add(json, key != nullptr ? key : "", convert(&value, context));
        RValue_Release(&name);
    }
    return json;
}

void JS_ValueFromJSON(json_object* value, RValue* out)
{
    RValue_Release(out);
    switch (json_object_get_type(value)) {
    case json_type_null: *out = RValue_MakeKind(KIND_NULL); break;
    case json_type_boolean: *out = RValue_MakeReal(json_object_get_boolean(value) ? 1.0 : 0.0, KIND_BOOL); break;
    case json_type_double: *out = RValue_MakeReal(json_object_get_double(value)); break;
    case json_type_int: *out = RValue_MakeReal(static_cast<double>(json_object_get_int64(value))); break;
    case json_type_string: RValue_CreateString(out, json_object_get_string(value)); break;
    case json_type_object: JS_ObjectFromJSON(value, out); break;
    case json_type_array: {
        const size_t n = json_object_array_length(value);
        ZBObjectBase* array = JS_CreateArray(out, static_cast<int>(n < 8 ? 8 : n));
        for (size_t i = 0; i < n; ++i) {
            RValue element = RValue_MakeKind(KIND_UNDEFINED);
            JS_ValueFromJSON(json_object_array_get_idx(value, i), &element);
            element.flags = JS_ATTR_ALL;
            JS_ArraySetElement(array, static_cast<uint32_t>(i), &element);
            RValue_Release(&element);
        }
        break;
    }
    default: *out = RValue_MakeKind(KIND_UNDEFINED); break;
    }
}

void JS_ObjectFromJSON(json_object* object, RValue* out)
{
    ZBObjectBase* result = JS_NewStandardObject(out);
    GCContextScope context(result);
    json_object_object_foreach(object, key, member)
    {
        RValue value = RValue_MakeKind(KIND_UNDEFINED);
        JS_ValueFromJSON(member, &value);
        result->SetValueProperty(key, &value, JS_ATTR_ALL);
        RValue_Release(&value);
    }
}
