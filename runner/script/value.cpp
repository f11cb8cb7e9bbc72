/*
 * Gives up, duplicates and names script values, with the kind deciding which payload bytes matter.
 * Freeing and copying are two halves of one count: copying a string or array adds a reference that
 * a later free gives back. Neither looks after the value being overwritten, so a writer releases
 * dest before copying into it.
 */
#include "runner/script/value.h"

#include "runner/script/object_base.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"

namespace {

// Indexed by kind code, so the order must follow RValueKind: code 7 gives "int32".
constexpr const char* kKindNames[] = {
    "number", "string", "array", "ptr", "vec3", "undefined", "object", "int32",
    "vec4", "vec44", "int64", "accessor", "null", "bool", "iterator",
};

}  // namespace

void RValue_Free(RValue* v)
{
    switch (RValue_Kind(*v)) {
    case KIND_STRING:
        v->pRefString = SharedString_Release(v->pRefString);
        break;
    case KIND_ARRAY:
        // A shared array keeps its pointer: only the last release clears it.
        v->pRefArray = SharedArray_Release(v->pRefArray, v);
        break;
    case KIND_PTR:
        // The pointer must have been stored as an OwnedPtrObject pointer, since the cast from void
        // adjusts nothing. It is not cleared here; RValue_Release does that.
        if ((v->flags & FLAG_OWNED_PTR) && v->ptr) delete static_cast<OwnedPtrObject*>(v->ptr);
        break;
    default:
        break;
    }
}

void RValue_Copy(RValue* dest, const RValue* src)
{
    dest->kind = src->kind;
    dest->flags = src->flags;
    switch (RValue_Kind(*src)) {
    case KIND_NUMBER:
    case KIND_INT64:
    case KIND_BOOL:
        dest->v64 = src->v64;
        break;
    case KIND_STRING:
        dest->pRefString = src->pRefString;
        if (dest->pRefString) ++dest->pRefString->m_refCount;
        break;
    case KIND_ARRAY:
        dest->pRefArray = src->pRefArray;
        if (dest->pRefArray) {
            ++dest->pRefArray->m_refCount;
            // An unowned array takes its next counted holder as owner, known by the address of
            // dest.
            if (!dest->pRefArray->m_owner) dest->pRefArray->m_owner = dest;
        }
        break;
    case KIND_PTR:
        dest->ptr = src->ptr;  // pointer-width payload
        break;
    case KIND_INT32:
        // Four bytes are written, so the upper half of dest keeps its old contents.
        dest->v32 = src->v32;
        break;
    case KIND_ITERATOR:
        dest->ptr = src->ptr;  // the for-in iterator's whole pointer
        break;
    case KIND_OBJECT:
        dest->pObj = src->pObj;
        if (dest->pObj) GC_WriteBarrier(GC_GetContext(), dest->pObj);
        break;
    default:
        // vec3, undefined, vec4, vec44, accessor, null, unset: no payload;
        // the destination keeps its old payload bytes.
        break;
    }
}

const char* RValue_KindName(const RValue* v)
{
    uint32_t kind = RValue_Kind(*v);
    if (kind == KIND_OBJECT && v->pObj && v->pObj->m_kind == OBJECT_KIND_SCRIPTREF) return "method";
    if (kind < sizeof kKindNames / sizeof kKindNames[0]) return kKindNames[kind];
    return "unknown";
}
