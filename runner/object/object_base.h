#pragma once
// Base of every script-visible object (instances, the global object, plain
// objects of the object runtime, method values). Only what the value model
// reads is here yet: the variable storage, the collector registration and the
// named properties come with the object model.

#include <cstdint>

// Object kinds: what an object is, read by the value model for kind names.
inline constexpr int32_t OBJECT_KIND_PLAIN = 0;
inline constexpr int32_t OBJECT_KIND_INSTANCE = 1;
inline constexpr int32_t OBJECT_KIND_ACCESSOR = 2;
inline constexpr int32_t OBJECT_KIND_SCRIPTREF = 3;

class ZBObjectBase {
public:
    virtual ~ZBObjectBase() = default;

    int32_t m_kind = OBJECT_KIND_PLAIN;
};
