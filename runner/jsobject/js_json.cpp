/*
 * Moves data between script values and json-c trees, and puts the global "JSON" object on top of
 * that. Parse turns text into a tree, hands it to JS_ValueFromJSON and then drops the tree;
 * Stringify goes through JSON_FromValue and prints the result. JS_ValueFromJSON and
 * JS_ObjectFromJSON call each other, so stack depth follows the nesting of the input.
 * JS_ObjectToJSON is the outward path for callers that bring their own value converter.
 */
#include "runner/jsobject/js_json.h"

#include <json-c/json.h>

#include <cstdio>
#include <string>

#include "runner/data/json_builtins.h"
#include "runner/jsobject/js_builtins.h"
#include "runner/jsobject/js_convert.h"
#include "runner/jsobject/js_exception.h"
#include "runner/jsobject/js_object.h"
#include "runner/object/variable_access.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/object_base.h"
#include "runner/script/shared_string.h"

// A null object gives an empty json object, not a null pointer. The caller owns the returned
// reference.
json_object* JS_ObjectToJSON(ZBObjectBase* object, JSValueToJSON convert, void* context)
{
    json_object* json = json_object_new_object();
    if (object == nullptr) return json;
    JS_PropertyIterator iterator(object, FLAG_ENUMERABLE);
    RValue name;
    while (iterator.Next(&name)) {
        const char* key = RValue_GetString(&name);
        RValue value;
        // The value is a shallow look-up that the object still owns, so unlike the name it is not
        // released here. An accessor reaches convert as its get/set pair.
        JS_FindProperty(object, &value, key);
        json_object_object_add(json, key != nullptr ? key : "", convert(&value, context));
        RValue_Release(&name);
    }
    return json;
}

// The old *out is released before it is overwritten, so it must hold a valid value on entry. JSON
// null, which json-c represents as a null pointer, becomes undefined, and true becomes the number
// 1.
void JS_ValueFromJSON(json_object* value, RValue* out)
{
    switch (json_object_get_type(value)) {
    case json_type_null: RValue_Release(out); *out = RValue_MakeKind(KIND_UNDEFINED); break;
    case json_type_boolean: RValue_Release(out); *out = RValue_MakeReal(json_object_get_boolean(value) ? 1.0 : 0.0); break;
    case json_type_double:
    case json_type_int: RValue_Release(out); *out = RValue_MakeReal(json_object_get_double(value)); break;
    case json_type_string: RValue_SetString(out, json_object_get_string(value)); break;
    case json_type_object: JS_ObjectFromJSON(value, out); break;
    case json_type_array: {
        const size_t n = json_object_array_length(value);
        ZBObjectBase* array = JS_CreateArray(out, static_cast<int>(n));
        ZBObjectBase* elements = JS_ArrayElements(array);
        GCContextScope context(elements);
        for (size_t i = 0; i < n; ++i) {
            RValue element = RValue_MakeKind(KIND_UNDEFINED);
            JS_ValueFromJSON(json_object_array_get_idx(value, i), &element);
            JS_ArrayStoreElement(elements, static_cast<uint32_t>(i), &element, FLAG_CONFIGURABLE | FLAG_WRITABLE);
            // The store made its own full copy, so the local value has to be released.
            RValue_Release(&element);
        }
        break;
    }
    default: break;
    }
}

namespace {

void Parse(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::string text;
    const int status = JS_TextOf(JS_Arg(argc, args, 0), &text);
    if (status == JS_PROPAGATE) return;
    if (status != JS_OK) {
        JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
        return;
    }
    json_tokener* tokener = json_tokener_new();
    // The terminator goes in too: it ends a number or literal at the end.
    json_object* tree = json_tokener_parse_ex(tokener, text.c_str(), static_cast<int>(text.size()) + 1);
    // The error and the stop position live in the tokener, so both are read before it is freed.
    const bool failed = json_tokener_get_error(tokener) != json_tokener_success;
    const size_t stop = json_tokener_get_parse_end(tokener);
    json_tokener_free(tokener);
    // Text is left over: "{}x" stops at 2 of 3 characters. Input that breaks off, such as "[1,",
    // stops at its end and falls to the next check.
    if (stop < text.size()) {
        json_object_put(tree);
        char message[128];
        std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %d of input",
                      static_cast<int>(stop));
        JS_ThrowSyntaxError(message);
        return;
    }
    if (failed) {
        json_object_put(tree);
        JS_ThrowSyntaxError("JSON.parse - error parsing input data");
        return;
    }
    RValue out = RValue_MakeKind(KIND_UNDEFINED);
    JS_ValueFromJSON(tree, &out);
    json_object_put(tree);
    RValue_Release(&result);
    result = out;
}

void Stringify(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    json_object* tree = JSON_FromValue(JS_Arg(argc, args, 0));
    // The printed text belongs to the tree, so the tree is dropped after the result is set.
    JS_SetResultString(result, json_object_to_json_string(tree));
    json_object_put(tree);
}

}  // namespace

void JS_InitJSONObject()
{
    ZBObjectBase* json = JS_NewStandardObject();
    json->m_className = "JSON";
    JS_DefineMethod(json, "parse", Parse, 0);
    JS_DefineMethod(json, "stringify", Stringify, 0);
    if (g_pGlobal != nullptr) JS_DefineValue(g_pGlobal, "JSON", JS_ObjectValue(json), 0);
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
