#pragma once
// The manifests' JSON member look-up: null when the object or the key is missing.

#include <json-c/json.h>

inline json_object* JsonMember(json_object* object, const char* key)
{
    json_object* value = nullptr;
    if (object == nullptr || !json_object_object_get_ex(object, key, &value)) return nullptr;
    return value;
}
