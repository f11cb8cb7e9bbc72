// The Array constructor, Array.isArray and the methods of Array.prototype.
// The generic methods work on any receiver through "length" and indexed
// names; the element methods work on an Array's elements object directly.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runner/jsobject/js_builtins.h"
#include "runner/jsobject/js_convert.h"
#include "runner/jsobject/js_exception.h"
#include "runner/jsobject/js_function.h"
#include "runner/jsobject/js_object.h"
#include "runner/jsobject/js_sort.h"
#include "runner/object/variable_access.h"
#include "runner/script/arg_readers.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/object_base.h"
#include "runner/script/shared_string.h"
#include "runner/script/text_builder.h"

namespace {

std::string IndexName(uint32_t i)
{
    // The largest index, 4294967295, has 10 digits, so 16 bytes hold any name and its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%u", i);
    return text;
}

// Copy of an argument as a readable cell for the argument readers.
uint32_t LengthOf(ZBObjectBase* o)
{
    // A receiver without a length, or with an undefined one, counts as empty instead of failing.
    // Any other value goes through the argument reader, and v is released on both paths.
    RValue v = RValue_MakeKind(KIND_UNDEFINED);
    JS_GetProperty(o, &v, "length");
    if (RValue_Kind(v) == KIND_UNSET || RValue_Kind(v) == KIND_UNDEFINED) {
        RValue_Release(&v);
        return 0;
    }
    const uint32_t n = Code_GetArgUInt32(&v, 0);
    RValue_Release(&v);
    return n;
}

void SetLength(ZBObjectBase* o, uint32_t n)
{
    // A double holds every uint32_t exactly, so lengths above 2147483647 keep their value.
    RValue v = RValue_MakeReal(static_cast<double>(n));
    JS_PutProperty(o, &v, "length", false);
}

bool Present(ZBObjectBase* o, const std::string& name)
{
    RValue v;
    JS_FindProperty(o, &v, name.c_str());
    // A property that holds undefined is present; only an unset cell means a hole. The generic
    // methods rely on this difference to move holes along with the values.
    return RValue_Kind(v) != KIND_UNSET;
}

void Put(ZBObjectBase* o, const std::string& name, RValue* v)
{
    // The property write gets a plain copy of the cell, so the caller's own cell is unchanged and
    // stays the caller's to release.
    RValue stored = *v;
    JS_PutProperty(o, &stored, name.c_str(), false);
}

void Delete(ZBObjectBase* o, const std::string& name)
{
    RValue out = RValue_MakeKind(KIND_UNDEFINED);
    JS_DeleteHook(o, &out, name.c_str(), true);
    RValue_Release(&out);
}

ZBObjectBase* Receiver(CInstance* self)
{
    ZBObjectBase* o = JS_Receiver(self);
    // Control comes back here after the error is raised, so callers must test for null and return
    // before they touch the object.
    if (o == nullptr) JS_ThrowTypeError("NoMessage");
    return o;
}

ZBObjectBase* NewArray(RValue& result, int capacity)
{
    // The array is created in a local cell and moved into result once the old value is released.
    // The pointer returned is the same array that result now holds.
    RValue out = RValue_MakeKind(KIND_UNDEFINED);
    ZBObjectBase* a = JS_CreateArray(&out, capacity);
    RValue_Release(&result);
    result = out;
    return a;
}

// ---- constructor ----

void ArrayBody(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // One numeric argument is a length; anything else is a list of elements. Array(3) has length 3
    // and no elements, Array("3") has the single element "3", and Array(3, 4) has the elements 3
    // and 4.
    if (argc == 1) {
        const uint32_t k = RValue_Kind(args[0]);
        if (k == KIND_NUMBER || k == KIND_INT32 || k == KIND_INT64) {
            const double len = k == KIND_NUMBER ? args[0].val : k == KIND_INT32 ? args[0].v32 : static_cast<double>(args[0].v64);
            // Written as a negated test so that NaN fails too. -1, 2.5 and 4294967296 raise the
            // RangeError, while 0 and 4294967295 pass.
            if (!(len >= 0) || len > 4294967295.0 || len != std::floor(len)) {
                JS_ThrowRangeError("NoMessage");
                return;
            }
            // The storage grows as elements are written; the count is the length.
            ZBObjectBase* a = NewArray(result, static_cast<int>(std::min(len, 16.0)));
            RValue n = RValue_MakeReal(len);
            // The length setter takes result as its return cell, so the array is put back into it
            // from a afterwards.
            JS_ArrayLengthSet(result, reinterpret_cast<CInstance*>(a), nullptr, 1, &n);
            RValue_Release(&result);
            result = JS_ObjectValue(a);
            ZBObjectBase* elements = JS_ArrayElements(a);
            // The count is the length and can be larger than the storage, as for Array(100), which
            // asks for a capacity of 16. Both bounds are needed to stay within the places that
            // exist, and each one becomes a hole.
            for (uint32_t i = 0; i < elements->m_slotCount && i < elements->m_slotCapacity; ++i) {
                elements->m_slots[i] = RValue_MakeKind(KIND_UNSET);
            }
            return;
        }
    }
    ZBObjectBase* a = NewArray(result, argc);
    ZBObjectBase* elements = JS_ArrayElements(a);
    for (int i = 0; i < argc; ++i) JS_ArrayStoreElement(elements, static_cast<uint32_t>(i), &args[i], JS_ATTR_METHOD);
}

void ArrayConstruct(RValue& result, CScriptRef*, int argc, RValue* args) { ArrayBody(result, nullptr, nullptr, argc, args); }

void IsArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    JS_SetResultBool(result, JS_ValueHasClass(JS_Arg(argc, args, 0), "Array"));
}

// ---- generic methods ----

void Join(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ZBObjectBase* o = Receiver(self);
    if (o == nullptr) return;
    std::string sep = ",";
    if (argc > 0) {
        const int status = JS_TextOf(&args[0], &sep);
        // Only JS_FAILED raises an error here. Any other status that is not JS_OK ends the method
        // without a new error, and the same rule holds for the elements below.
        if (status != JS_OK) {
            if (status == JS_FAILED) JS_ThrowTypeError("Array.join : toString on seperator caused exception");
            return;
        }
    }
    const uint32_t len = LengthOf(o);
    std::string text;
    bool previousAbsent = false;
    for (uint32_t k = 0; k < len; ++k) {
        // No separator follows a hole, but undefined and null count as empty text between two
        // separators. With the default comma, 1, hole, 3 gives "1,3": the comma before the hole is
        // written and the one after it is not. 1, undefined, 3 gives "1,,3".
        if (k > 0 && !previousAbsent) text += sep;
        RValue v = RValue_MakeKind(KIND_UNSET);
        JS_GetProperty(o, &v, IndexName(k).c_str());
        const uint32_t kind = RValue_Kind(v);
        previousAbsent = kind == KIND_UNSET;
        if (kind != KIND_UNSET && kind != KIND_UNDEFINED && kind != KIND_NULL) {
            std::string piece;
            const int status = JS_TextOf(&v, &piece);
            RValue_Release(&v);
            if (status != JS_OK) {
                if (status == JS_FAILED) JS_ThrowTypeError("Array.join : toString on element caused exception");
                return;
            }
            text += piece;
        } else {
            RValue_Release(&v);
        }
    }
    JS_SetResultString(result, text.c_str());
}

void ToStringMethod(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    ZBObjectBase* o = Receiver(self);
    if (o == nullptr) return;
    RValue f = RValue_MakeKind(KIND_UNDEFINED);
    // The join found on the receiver is called, so a script that replaces join also changes this
    // text. Without a callable join the class name is used, or "Object" when there is none, giving
    // "[object Object]".
    JS_GetProperty(o, &f, "join");
    if (JS_IsCallable(&f)) {
        JS_CallFunction(o, &result, static_cast<CScriptRef*>(f.pObj), 0, nullptr);
    } else {
        std::string text = "[object ";
        text += o->m_className != nullptr ? o->m_className : "Object";
        text += "]";
        JS_SetResultString(result, text.c_str());
    }
    RValue_Release(&f);
}

void ToLocaleStringMethod(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    ZBObjectBase* o = Receiver(self);
    if (o == nullptr) return;
    const uint32_t len = LengthOf(o);
    CTextBuilder text;
    bool previousAbsent = false;
    for (uint32_t k = 0; k < len; ++k) {
        // The same separator rule as in Join: a hole suppresses the comma after it.
        if (k > 0 && !previousAbsent) text.Append(",");
        RValue v = RValue_MakeKind(KIND_UNSET);
        JS_GetProperty(o, &v, IndexName(k).c_str());
        const uint32_t kind = RValue_Kind(v);
        previousAbsent = kind == KIND_UNSET;
        if (kind == KIND_UNSET || kind == KIND_UNDEFINED || kind == KIND_NULL) {
            RValue_Release(&v);
            continue;
        }
        RValue element = RValue_MakeKind(KIND_UNDEFINED);
        // The element is turned into an object first so that toLocaleString can be looked up on
        // primitive values as well.
        const int status = F_JS_ToObject(&element, &v);
        RValue_Release(&v);
        if (status != JS_OK) {
            JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
            return;
        }
        RValue f = RValue_MakeKind(KIND_UNDEFINED);
        JS_GetProperty(element.pObj, &f, "toLocaleString");
        if (JS_IsCallable(&f)) {
            RValue r = RValue_MakeKind(KIND_UNDEFINED);
            const int call = JS_CallFunction(element.pObj, &r, static_cast<CScriptRef*>(f.pObj), 0, nullptr);
            // Leaving early has to release all three cells that are live at this point: the call's
            // result, the function and the element object.
            if (call == JS_PROPAGATE) {
                RValue_Release(&r);
                RValue_Release(&f);
                RValue_Release(&element);
                return;
            }
            ArgText piece = Code_GetArgString(&r, 0);
            if (piece.get() != nullptr) text.Append(piece.get());
            RValue_Release(&r);
        }
        // When toLocaleString is not callable the element adds no text, but its separator has
        // already been written.
        RValue_Release(&f);
        RValue_Release(&element);
    }
    JS_SetResultString(result, text.Text());
}

void Pop(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    ZBObjectBase* o = Receiver(self);
    if (o == nullptr) return;
    const uint32_t len = LengthOf(o);
    // The result is made undefined before the length test, so popping an empty receiver returns
    // undefined and leaves its length alone.
    RValue_Release(&result);
    result = RValue_MakeKind(KIND_UNDEFINED);
    if (len == 0) return;
    const std::string name = IndexName(len - 1);
    // The value must be read before the delete, which would take it away. With length 3 this reads
    // "2", deletes "2" and writes length 2.
    JS_GetProperty(o, &result, name.c_str());
    Delete(o, name);
    SetLength(o, len - 1);
}

void Push(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ZBObjectBase* o = Receiver(self);
    if (o == nullptr) return;
    // One value pushed onto a real Array goes straight to the place after the last, with no index
    // names or length lookup. The new length is read from the elements object after the store.
    if (JS_HasClass(o, "Array") && argc == 1) {
        ZBObjectBase* elements = JS_ArrayElements(o);
        if (elements != nullptr) {
            JS_ArrayStoreElement(elements, elements->m_slotCount, &args[0], JS_ATTR_METHOD);
            JS_SetResultNumber(result, elements->m_slotCount);
            return;
        }
    }
    // Other receivers, and calls with no argument or several, go through named properties. Pushing
    // two values onto an object of length 2 writes "2" and "3", returns 4 and sets length 4. With
    // no argument the length is still written back.
    uint32_t n = LengthOf(o);
    for (int i = 0; i < argc; ++i) {
        Put(o, IndexName(n), &args[i]);
        ++n;
    }
    JS_SetResultNumber(result, n);
    SetLength(o, n);
}

void Reverse(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    ZBObjectBase* o = Receiver(self);
    if (o == nullptr) return;
    const uint32_t len = LengthOf(o);
    // Each pass swaps one pair from the two ends, and the middle place of an odd length is left
    // alone: length 5 swaps 0 with 4 and 1 with 3, and 2 stays.
    for (uint32_t lower = 0; lower < len / 2; ++lower) {
        const uint32_t upper = len - lower - 1;
        const std::string ln = IndexName(lower);
        const std::string un = IndexName(upper);
        RValue lv = RValue_MakeKind(KIND_UNSET);
        RValue uv = RValue_MakeKind(KIND_UNSET);
        // Both values are taken into local cells before either place is written; otherwise the
        // first Put would overwrite the value that the second one needs.
        JS_GetProperty(o, &lv, ln.c_str());
        JS_GetProperty(o, &uv, un.c_str());
        const bool lowerPresent = Present(o, ln);
        const bool upperPresent = Present(o, un);
        // Holes change sides too. If only one of the two places is present, its value moves across
        // and its old place is deleted; if neither is, nothing happens.
        if (lowerPresent) {
            Put(o, un, &lv);
            if (!upperPresent) {
                Delete(o, ln);
            } else {
                Put(o, ln, &uv);
            }
        } else if (upperPresent) {
            Put(o, ln, &uv);
            Delete(o, un);
        }
        RValue_Release(&lv);
        RValue_Release(&uv);
    }
    JS_SetResultObject(result, o);
}

void Shift(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    ZBObjectBase* o = Receiver(self);
    if (o == nullptr) return;
    const uint32_t len = LengthOf(o);
    RValue_Release(&result);
    result = RValue_MakeKind(KIND_UNDEFINED);
    if (len == 0) {
        // Unlike in Pop, the length is written for an empty receiver as well, so an object that
        // had no length gains one of 0.
        SetLength(o, 0);
        return;
    }
    JS_GetProperty(o, &result, "0");
    // Going upwards reads each place before the next pass overwrites it. A missing source deletes
    // its target, so a hole moves down by one like a value.
    for (uint32_t k = 1; k < len; ++k) {
        const std::string from = IndexName(k);
        if (!Present(o, from)) {
            Delete(o, IndexName(k - 1));
        } else {
            RValue v = RValue_MakeKind(KIND_UNSET);
            JS_GetProperty(o, &v, from.c_str());
            Put(o, IndexName(k - 1), &v);
            RValue_Release(&v);
        }
    }
    // After the loop the last place still holds what was also moved down to len - 2, so it is
    // removed before the length shrinks.
    Delete(o, IndexName(len - 1));
    SetLength(o, len - 1);
}

// Position arguments: negative from the end, clamped to 0 ... len.
uint32_t RelativeIndex(int64_t relative, uint32_t len)
{
    // The sum is made in 64 bits so that it can go below zero before it is clamped. For len 5, -2
    // gives 3, -9 gives 0 and 8 gives 5.
    if (relative < 0) return static_cast<uint32_t>(std::max<int64_t>(int64_t{len} + relative, 0));
    return static_cast<uint32_t>(std::min<int64_t>(relative, len));
}

// Copies element from of o, when present, onto a under index n (attributes 7).
void CopyInto(ZBObjectBase* o, uint32_t from, ZBObjectBase* a, uint32_t n)
{
    const std::string name = IndexName(from);
    // A hole is not copied, so index n of the target stays without a property rather than getting
    // undefined.
    if (!Present(o, name)) return;
    RValue v = RValue_MakeKind(KIND_UNSET);
    JS_GetProperty(o, &v, name.c_str());
    v.flags |= JS_ATTR_ALL;
    JS_DefineOwnProperty(a, IndexName(n).c_str(), &v, false);
    RValue_Release(&v);
}

void Slice(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ZBObjectBase* o = Receiver(self);
    if (o == nullptr) return;
    ZBObjectBase* a = NewArray(result, 0);
    const uint32_t len = LengthOf(o);
    // Start defaults to 0 and end to the length. For length 5, slice(-3, -1) gives k = 2 and final
    // = 4, so elements 2 and 3 land at 0 and 1. If the start is not below the end the new array
    // stays empty. n advances over holes too, so gaps keep their relative position.
    uint32_t k = RelativeIndex(argc >= 1 ? Code_GetArgInt32(args, 0) : 0, len);
    const uint32_t final = argc < 2 ? len : RelativeIndex(Code_GetArgInt32(args, 1), len);
    for (uint32_t n = 0; k < final; ++k, ++n) CopyInto(o, k, a, n);
}

void Splice(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ZBObjectBase* o = Receiver(self);
    if (o == nullptr) return;
    // The removed elements are collected in a local cell and reach result only at the end, after
    // the receiver has been rearranged.
    RValue out = RValue_MakeKind(KIND_UNDEFINED);
    ZBObjectBase* a = JS_CreateArray(&out, 0);
    GCContextScope context(a);
    const uint32_t len = LengthOf(o);
    const uint32_t start = RelativeIndex(argc >= 1 ? Code_GetArgInt32(args, 0) : 0, len);
    const int64_t wanted = argc >= 2 ? Code_GetArgInt32(args, 1) : 0;
    // RelativeIndex never returns more than len, so len - start cannot wrap. A negative count
    // becomes 0, one that is too large stops at the end of the array, and a call with only a start
    // removes nothing.
    const uint32_t deleteCount = static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(wanted, 0), len - start));
    for (uint32_t k = 0; k < deleteCount; ++k) CopyInto(o, start + k, a, k);
    const uint32_t itemCount = argc > 2 ? static_cast<uint32_t>(argc - 2) : 0;
    // Moves one place including its absence: a missing source deletes the target, so no stale
    // value is left there.
    const auto move = [&](uint32_t from, uint32_t to) {
        const std::string fromName = IndexName(from);
        if (Present(o, fromName)) {
            RValue v = RValue_MakeKind(KIND_UNSET);
            JS_GetProperty(o, &v, fromName.c_str());
            Put(o, IndexName(to), &v);
            RValue_Release(&v);
        } else {
            Delete(o, IndexName(to));
        }
    };
    if (itemCount < deleteCount) {
        // The tail closes up, and going upwards keeps a source from being overwritten before it is
        // read. With length 5, start 1, two removed and one inserted, 3 goes to 2 and 4 to 3; the
        // next loop deletes 4, and the length becomes 4.
        for (uint32_t k = start; k < len - deleteCount; ++k) move(k + deleteCount, k + itemCount);
        for (uint32_t k = len; k > len - deleteCount + itemCount; --k) Delete(o, IndexName(k - 1));
    } else if (itemCount > deleteCount) {
        // The tail opens up, so it must move from its end downwards. With length 5, start 1, one
        // removed and three inserted, 4 goes to 6, 3 to 5 and 2 to 4, which frees places 1 to 3
        // for the items; the length becomes 7.
        for (uint32_t k = len - deleteCount; k > start; --k) move(k + deleteCount - 1, k + itemCount - 1);
    }
    // When as many items come in as go out, neither loop above runs and the items simply replace
    // the removed places.
    for (uint32_t i = 0; i < itemCount; ++i) Put(o, IndexName(start + i), &args[2 + i]);
    SetLength(o, len - deleteCount + itemCount);
    RValue_Release(&result);
    result = out;
}

void Concat(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ZBObjectBase* receiver = Receiver(self);
    if (receiver == nullptr) return;
    ZBObjectBase* a = NewArray(result, 0);
    ZBObjectBase* out = JS_ArrayElements(a);
    uint32_t n = 0;
    // Index -1 stands for the receiver, so it goes through the same steps as the arguments and
    // comes first in the result.
    for (int i = -1; i < argc; ++i) {
        const RValue item = i < 0 ? JS_ObjectValue(receiver) : args[i];
        if (JS_ValueHasClass(&item, "Array")) {
            ZBObjectBase* elements = JS_ArrayElements(item.pObj);
            if (elements == nullptr) continue;
            // An array's count can exceed its allocated places, so the walk has to stop at the
            // smaller of the two.
            for (uint32_t k = 0; k < elements->m_slotCapacity && k < elements->m_slotCount; ++k) {
                // n does not advance for a hole, so the elements after it close up in the result.
                if (RValue_Kind(elements->m_slots[k]) == KIND_UNSET) continue;
                const RValue element = elements->m_slots[k];
                JS_ArrayStoreElement(out, n++, &element, JS_ATTR_METHOD);
            }
            continue;
        }
        RValue text = RValue_MakeKind(KIND_UNSET);
        if (JS_ToString(&text, &item) != JS_OK) {
            RValue_Release(&text);
            // The error is raised only when no exception is under way already, so one thrown by
            // the item's own conversion is not replaced.
            if (!JS_IsUnwinding()) JS_ThrowTypeError("Array.concat : toString on element caused exception");
            return;
        }
        JS_ArrayStoreElement(out, n++, &text, JS_ATTR_METHOD);
        RValue_Release(&text);
    }
}

// ---- element methods ----

// The elements object of an Array receiver; TypeError for anything else.
ZBObjectBase* ElementsOf(CInstance* self)
{
    ZBObjectBase* o = JS_Receiver(self);
    ZBObjectBase* elements = JS_HasClass(o, "Array") ? JS_ArrayElements(o) : nullptr;
    // Null is also returned when an Array has no elements object. As with Receiver, callers have
    // to return at once.
    if (elements == nullptr) JS_ThrowTypeError("NoMessage");
    return elements;
}

void Unshift(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ZBObjectBase* e = ElementsOf(self);
    if (e == nullptr) return;
    const uint32_t n = e->m_slotCount;
    const auto a = static_cast<uint32_t>(argc);
    JS_SetResultNumber(result, static_cast<double>(n) + a);
    // Besides saving work, this protects the store below: with an empty array, n + a - 1 would
    // wrap to the largest index.
    if (a == 0) return;
    GCContextScope context(e);
    // Exactly n + a places; the elements move up as a block.
    JS_ArrayStoreElement(e, n + a - 1, JS_Arg(0, nullptr, 0), JS_ATTR_METHOD);
    // The store above has made room up to the last new place, and m_slots is read only after it
    // because growing may move the storage. The ranges can overlap, hence memmove. With n = 3 and
    // a = 2, place 4 is stored first, then places 0 to 2 move to 2 to 4, over the filler value.
    std::memmove(static_cast<void*>(e->m_slots + a), e->m_slots, sizeof(RValue) * n);
    for (uint32_t i = 0; i < a; ++i) {
        // What this place held now belongs to the place it was moved to, so it is overwritten
        // without a release; releasing it would drop a value still in use.
        e->m_slots[i] = RValue_MakeKind(KIND_UNSET);
        RValue copy;
        RValue_Copy(&copy, &args[i]);
        e->m_slots[i] = copy;
        // Only the attribute bits are replaced; the other flag bits of the copied value are kept.
        e->m_slots[i].flags = (copy.flags & ~JS_ATTR_MASK) | JS_ATTR_METHOD;
    }
    e->m_slotCount = n + a;
}

void IndexOf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ZBObjectBase* e = ElementsOf(self);
    if (e == nullptr) return;
    // Not found is the starting answer, so the exits below need not set it.
    JS_SetResultNumber(result, -1);
    const uint32_t count = e->m_slotCount;
    if (count == 0) return;
    const RValue* search = JS_Arg(argc, args, 0);
    const int32_t start = argc >= 2 ? Code_GetArgInt32(args, 1) : 0;
    for (uint32_t k = static_cast<uint32_t>(start); k < count; ++k) {
        // Strict comparison converts nothing, so a search for 1 does not match "1".
        if (JS_StrictEquals(&e->m_slots[k], search)) {
            JS_SetResultNumber(result, k);
            return;
        }
    }
}

void LastIndexOf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ZBObjectBase* e = ElementsOf(self);
    if (e == nullptr) return;
    JS_SetResultNumber(result, -1);
    const uint32_t count = e->m_slotCount;
    if (count == 0) return;
    const RValue* search = JS_Arg(argc, args, 0);
    // Signed, so that the downward loop can pass 0 and end; an unsigned index would wrap instead.
    int64_t k = count - 1;
    // A start past the end is pulled back to the last place: with 4 elements, 9 starts the search
    // at 3.
    if (argc >= 2) k = std::min<int64_t>(Code_GetArgInt32(args, 1), count - 1);
    for (; k >= 0; --k) {
        if (JS_StrictEquals(&e->m_slots[k], search)) {
            JS_SetResultNumber(result, static_cast<double>(k));
            return;
        }
    }
}

int CompareDefault(void*, RValue* x, RValue* y)
{
    // Undefined is ordered after every other value, without being converted to text.
    if (RValue_Kind(*x) == KIND_UNDEFINED) return 1;
    if (RValue_Kind(*y) == KIND_UNDEFINED) return -1;
    std::string a;
    std::string b;
    int status = JS_TextOf(x, &a);
    // A failed conversion is returned as a code in place of an ordering, which Sort recognises
    // once JS_SortRange hands it back.
    if (status != JS_OK) return JS_SortResultCode(status);
    status = JS_TextOf(y, &b);
    if (status != JS_OK) return JS_SortResultCode(status);
    // The order is that of the texts, byte by byte, even for numbers: 10, 9, 1 sorts to 1, 10, 9.
    const int c = std::strcmp(a.c_str(), b.c_str());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The context is the address of the comparator cell in Sort, handed through JS_SortRange.
int CompareCall(void* context, RValue* a, RValue* b) { return JS_SortCompareCall(static_cast<const RValue*>(context), a, b); }

void Sort(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ZBObjectBase* e = ElementsOf(self);
    if (e == nullptr) return;
    // The comparator is kept in a local cell because its address is the context for the whole
    // sort.
    RValue comparator = argc > 0 ? args[0] : RValue_MakeKind(KIND_UNDEFINED);
    JSSortCompare compare = CompareDefault;
    if (argc > 0) {
        // Any argument given must be callable, an explicit undefined included; the default order
        // applies only when there is no argument.
        if (!JS_IsCallable(&comparator)) {
            JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
            return;
        }
        compare = CompareCall;
    }
    if (e->m_slotCount > 0) {
        // The values are sorted in a list of their own and put back: a
        // comparator that grows or changes the array cannot move the places
        // under the sort. A hole sorts as undefined.
        const uint32_t count = e->m_slotCount;
        std::vector<RValue> values(count);
        for (uint32_t i = 0; i < count; ++i) {
            RValue_Copy(&values[i], &e->m_slots[i]);
            // The flags travel with the value, so that the store after the sort puts its
            // attributes back along with it.
            values[i].flags = e->m_slots[i].flags;
            if (RValue_Kind(values[i]) == KIND_UNSET) values[i] = RValue_MakeKind(KIND_UNDEFINED);
        }
        const int r = JS_SortRange(values.data(), 0, static_cast<int>(count) - 1, &comparator, compare, compare == CompareDefault);
        for (uint32_t i = 0; i < count; ++i) {
            // The elements object is looked up again for each store, since a comparator may have
            // changed the array. The values go back before the outcome of the sort is examined, so
            // a failed sort also returns and releases everything it took.
            JS_ArrayStoreElement(JS_ArrayElements(JS_Receiver(self)), i, &values[i], values[i].flags);
            RValue_Release(&values[i]);
        }
        // The exception is already raised, so nothing more is reported and result is left as it
        // was.
        if (r == JS_SORT_EXCEPTION) return;
        if (r == JS_SORT_NOT_CALLABLE) {
            JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
            return;
        }
    }
    JS_SetResultObject(result, JS_Receiver(self));
}

// The values index kWalkMessages, so a change of order or a new entry here needs the same change
// there.
enum class Walk { Every, Some, ForEach, Map, Filter };

struct WalkMessages {
    const char* notCallable;
    const char* failed;
};

constexpr WalkMessages kWalkMessages[] = {
    {"Could not call comparison function from Array.prototype.every", "Type error occurred in function called by Array.prototype.every"},
    {"Could not call comparison function from Array.prototype.some", "Type error occurred in function called by Array.prototype.some"},
    {"Could not call comparison function from Array.prototype.forEach",
     "Type error occurred in function called by Array.prototype.forEach"},
    {"Could not call comparison function from Array.prototype.map", "Type error occurred in function called by Array.prototype.map"},
    {"Could not call comparison function from Array.prototype.filter",
     "Type error occurred in function called by Array.prototype.filter"},
};

void Iterate(Walk walk, RValue& result, CInstance* self, int argc, RValue* args)
{
    const WalkMessages& messages = kWalkMessages[static_cast<int>(walk)];
    ZBObjectBase* array = JS_Receiver(self);
    ZBObjectBase* e = ElementsOf(self);
    if (e == nullptr) return;
    // The count is taken once, so elements that the callback appends are not visited.
    const uint32_t count = e->m_slotCount;
    if (argc < 1 || !JS_IsCallable(&args[0])) {
        JS_ThrowTypeError(messages.notCallable);
        return;
    }
    auto* callback = static_cast<CScriptRef*>(args[0].pObj);
    // The second argument becomes the callback's receiver only when it is an object; any other
    // value is ignored and the receiver is null.
    ZBObjectBase* receiver = argc >= 2 && JS_IsObjectValue(&args[1]) ? args[1].pObj : nullptr;
    ZBObjectBase* out = nullptr;
    RValue_Release(&result);
    switch (walk) {
    // The values set for Every and Some remain only if an exception from the callback ends the
    // walk; otherwise they are replaced during the loop or after it.
    case Walk::Every: result = RValue_MakeReal(0.0, KIND_BOOL); break;
    case Walk::Some: result = RValue_MakeReal(1.0, KIND_BOOL); break;
    case Walk::ForEach: result = RValue_MakeKind(KIND_UNDEFINED); break;
    case Walk::Map:
    case Walk::Filter: out = JS_CreateArray(&result, 0); break;
    }
    GCContextScope context(out);
    for (uint32_t k = 0; k < count; ++k) {
        // The callback may shrink the array: places past the count are absent.
        if (k >= e->m_slotCount || RValue_Kind(e->m_slots[k]) == KIND_UNSET) continue;
        RValue element;
        // The walk holds its own copy, released at the end of the pass, so the callback may
        // overwrite or remove this place while the value is still needed.
        RValue_Copy(&element, &e->m_slots[k]);
        // The argument cells borrow their values: only element is released afterwards, and through
        // its own cell.
        RValue callArgs[3] = {element, RValue_MakeReal(k), JS_ObjectValue(array)};
        RValue r = RValue_MakeKind(KIND_UNDEFINED);
        const int status = JS_CallFunction(receiver, &r, callback, 3, callArgs);
        if (status == JS_PROPAGATE) {
            RValue_Release(&r);
            RValue_Release(&element);
            return;
        }
        bool stop = false;
        switch (walk) {
        case Walk::Every:
            if (!JS_ToBoolean(&r)) {
                JS_SetResultBool(result, false);
                stop = true;
            }
            break;
        case Walk::Some:
            if (JS_ToBoolean(&r)) {
                JS_SetResultBool(result, true);
                stop = true;
            }
            break;
        case Walk::ForEach: break;
        // Map writes to the index of the source, so gaps before a later element are kept. Filter
        // appends at the current length of the result and closes them: if 5 and 7 pass out of 5,
        // 0, 7, they land at 0 and 1.
        case Walk::Map: JS_ArrayPutElement(out, &r, IndexName(k).c_str()); break;
        case Walk::Filter:
            if (JS_ToBoolean(&r)) JS_ArrayStoreElement(JS_ArrayElements(out), JS_ArrayLength(out), &element, JS_ATTR_METHOD);
            break;
        }
        RValue_Release(&r);
        RValue_Release(&element);
        if (stop) return;
    }
    // A deciding callback has already returned from inside the loop, so here none has decided. An
    // empty array therefore gives true for every and false for some.
    if (walk == Walk::Every) JS_SetResultBool(result, true);
    if (walk == Walk::Some) JS_SetResultBool(result, false);
    // Trailing holes cause no write, so the result can end up short: mapping 1, hole writes only
    // place 0, and the length 1 has to be raised to 2.
    if (walk == Walk::Map && JS_ArrayLength(out) < count) {
        // Absent places of the source stay absent at the end of the result.
        RValue n = RValue_MakeReal(count);
        // The length setter gets a spare return cell because result already holds the new array.
        RValue ignored = RValue_MakeKind(KIND_UNDEFINED);
        JS_ArrayLengthSet(ignored, reinterpret_cast<CInstance*>(out), nullptr, 1, &n);
        ZBObjectBase* oe = JS_ArrayElements(out);
        for (uint32_t k = 0; k < count && k < oe->m_slotCapacity; ++k) {
            if (k >= e->m_slotCount || RValue_Kind(e->m_slots[k]) == KIND_UNSET) {
                RValue_Release(&oe->m_slots[k]);
                oe->m_slots[k] = RValue_MakeKind(KIND_UNSET);
            }
        }
    }
}

void Every(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) { Iterate(Walk::Every, result, self, argc, args); }
void Some(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) { Iterate(Walk::Some, result, self, argc, args); }
void ForEach(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) { Iterate(Walk::ForEach, result, self, argc, args); }
void Map(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) { Iterate(Walk::Map, result, self, argc, args); }
void Filter(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) { Iterate(Walk::Filter, result, self, argc, args); }

void Reduce(bool right, RValue& result, CInstance* self, int argc, RValue* args)
{
    const char* notCallable = right ? "Could not call comparison function from Array.prototype.reduceRight"
                                     : "Could not call comparison function from Array.prototype.reduce";
    ZBObjectBase* array = JS_Receiver(self);
    ZBObjectBase* e = ElementsOf(self);
    if (e == nullptr) return;
    if (argc < 1 || !JS_IsCallable(&args[0])) {
        JS_ThrowTypeError(notCallable);
        return;
    }
    auto* callback = static_cast<CScriptRef*>(args[0].pObj);
    const int64_t count = e->m_slotCount;
    RValue accumulator = RValue_MakeKind(KIND_UNSET);
    // Signed, so that the walk to the left can pass 0, and so that an empty array gives -1 and no
    // passes.
    int64_t k = right ? count - 1 : 0;
    // With an initial value the walk covers every place. Without one, the first place in walking
    // order seeds the accumulator and is skipped: for three elements from the right, element 2 is
    // the seed and k starts at 1.
    if (argc >= 2) {
        RValue_Copy(&accumulator, &args[1]);
    } else if (count > 0) {
        RValue_Copy(&accumulator, &e->m_slots[right ? count - 1 : 0]);
        k += right ? -1 : 1;
    }
    for (; right ? k >= 0 : k < count; k += right ? -1 : 1) {
        // The callback may have shortened the array since count was taken, so the current count is
        // tested before the place is read.
        if (k >= e->m_slotCount || RValue_Kind(e->m_slots[k]) == KIND_UNSET) continue;
        RValue element;
        RValue_Copy(&element, &e->m_slots[k]);
        RValue callArgs[4] = {accumulator, element, RValue_MakeReal(static_cast<double>(k)), JS_ObjectValue(array)};
        RValue r = RValue_MakeKind(KIND_UNDEFINED);
        const int status = JS_CallFunction(nullptr, &r, callback, 4, callArgs);
        RValue_Release(&element);
        // The old accumulator is also the first call argument, so it can be released only after
        // the call. The callback's result then takes its place without a copy.
        RValue_Release(&accumulator);
        accumulator = r;
        // The test comes after the exchange, so on an exception the accumulator is already r and
        // the lines below still hand over a single owned value.
        if (status == JS_PROPAGATE) break;
    }
    RValue_Release(&result);
    result = accumulator;
}

void ReduceLeft(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) { Reduce(false, result, self, argc, args); }
void ReduceRight(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) { Reduce(true, result, self, argc, args); }

}  // namespace

// Ignores its first parameter, the comparator, and applies the same order as a sort without an
// argument.
int JS_SortCompareDefault(const RValue*, RValue* x, RValue* y) { return CompareDefault(nullptr, x, y); }

void JS_InitArrayObject()
{
    ZBObjectBase* p = JS_NewStandardObject();
    // The prototype's class name differs from "Array", the class that Push, Concat and ElementsOf
    // ask for.
    p->m_className = "[[Array]]";
    JS_SetArrayPrototype(p);
    static const struct {
        const char* name;
        JSNativeCallback body;
        int length;
    } kMethods[] = {
        {"toString", ToStringMethod, 0}, {"toLocaleString", ToLocaleStringMethod, 0}, {"concat", Concat, 1},
        {"join", Join, 0}, {"pop", Pop, 0}, {"push", Push, 1}, {"reverse", Reverse, 0}, {"shift", Shift, 0},
        {"slice", Slice, 2}, {"sort", Sort, 1}, {"splice", Splice, 2}, {"unshift", Unshift, 1},
        {"indexOf", IndexOf, 1}, {"lastIndexOf", LastIndexOf, 1}, {"every", Every, 1}, {"some", Some, 1},
        {"forEach", ForEach, 1}, {"map", Map, 1}, {"filter", Filter, 1}, {"reduce", ReduceLeft, 1},
        {"reduceRight", ReduceRight, 1},
    };
    // The length given for each method does not limit its arguments: push is listed with 1 and
    // takes any number.
    for (const auto& m : kMethods) JS_DefineMethod(p, m.name, m.body, m.length);
    CScriptRef* c = JS_NewNativeFunction(ArrayBody, 0, false);
    // isArray belongs to the constructor, not to the prototype, so arrays do not inherit it.
    JS_DefineMethod(c, "isArray", IsArray, 0, 0);
    // ArrayConstruct forwards to ArrayBody, so a plain call and a construction treat their
    // arguments alike.
    JS_SetNativeConstruct(c, ArrayConstruct);
    JS_DefineValue(p, "constructor", JS_ObjectValue(c), 0);
    // Constructor and prototype refer to each other: the prototype through its "constructor"
    // property, the constructor through this internal slot.
    JS_SetInternalObject(c, JS_INTERNAL_SLOT0, p, 0);
    // Without a global object the constructor is still linked to the prototype but not published
    // under a name.
    if (g_pGlobal != nullptr) JS_DefineValue(g_pGlobal, "Array", JS_ObjectValue(c), 0);
}
