/*
 * Carries script exceptions through the virtual machine and builds the error objects of the
 * standard classes. The try hook records where a frame's handlers are; a throw stores its value
 * and searches the frames from the innermost outwards for a record with a handler left. The search
 * moves program counters to the end of the code so that runs stop, and JS_ResumeHandler then
 * restarts the chosen frame with the value on its stack. Unwinding ends at that resume, while
 * pending lasts until the catch finishes, which tells a finally block whether to throw on. Without
 * a handler a runtime error is raised.
 */
#include "runner/jsobject/js_exception.h"

#include <cstring>
#include <string>
#include <vector>

#include "runner/jsobject/js_builtins.h"
#include "runner/jsobject/js_convert.h"
#include "runner/object/variable_access.h"
#include "runner/jsobject/js_function.h"
#include "runner/jsobject/js_object.h"
#include "runner/script/arg_readers.h"
#include "runner/script/object_base.h"
#include "runner/script/shared_string.h"
#include "runner/script/vm_error.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_frame.h"
#include "runner/vm/vm_objects.h"

namespace {

// One entered try block. Frame and call depth together identify the call it belongs to, since one
// frame can hold several nested script calls.
struct TryRecord {
    VMFrame* frame;
    int32_t depth;
    // For this and the finally position, -1 means there is no such block or it has already been
    // used.
    int32_t catchPosition;
    int32_t finallyPosition;
    int32_t stackOffset;  // distance of the try's stack position below the cell top
    // Where the try began: with records dropped by the resume do not restore them.
    ZBObjectBase* self;
    ZBObjectBase* other;
};

// The state shared by throwing, searching and resuming. It owns its copy of the thrown value.
struct ExceptionState {
    RValue value = RValue_MakeKind(KIND_UNDEFINED);
    bool pending = false;
    bool unwinding = false;
    VMFrame* handler = nullptr;
    // The resume fields are copied out of the chosen record, because the record may be erased or
    // moved within the vector before the frame resumes.
    int32_t resumeOffset = 0;
    int32_t resumePosition = 0;
    ZBObjectBase* resumeSelf = nullptr;
    ZBObjectBase* resumeOther = nullptr;
    std::vector<TryRecord> records;
};

ExceptionState& S()
{
    static ExceptionState state;
    return state;
}

// The order is shared by the prototype array and both callback tables below. "Error" has to stay
// first: it is the parent of the others and the answer for unknown names.
const char* const kErrorClasses[] = {"Error", "EvalError", "RangeError", "ReferenceError", "SyntaxError", "TypeError", "URIError"};
ZBObjectBase* g_errorPrototypes[7] = {};

int ErrorClassIndex(const char* name)
{
    for (int i = 0; i < 7; ++i) {
        if (std::strcmp(kErrorClasses[i], name) == 0) return i;
    }
    return 0;
}

// Error.prototype.toString: name, ": " and message (either may be empty);
// only error objects (class "Error") answer.
void ErrorToString(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    auto* object = reinterpret_cast<ZBObjectBase*>(self);
    if (object == nullptr || object->m_className == nullptr || std::strcmp(object->m_className, "Error") != 0) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    std::string parts[2];
    const char* keys[2] = {"name", "message"};
    for (int i = 0; i < 2; ++i) {
        RValue v = RValue_MakeKind(KIND_UNDEFINED);
        JS_GetProperty(object, &v, keys[i]);
        if (RValue_Kind(v) == KIND_UNSET) v = RValue_MakeKind(KIND_UNDEFINED);
        RValue text;
        const int status = JS_ToString(&text, &v);
        // A conversion that fails without an exception leaves its part empty. One that throws ends
        // the method below, after both temporaries are released, with the result untouched.
        if (status == JS_OK) parts[i] = RValue_GetString(&text) != nullptr ? RValue_GetString(&text) : "";
        RValue_Release(&text);
        RValue_Release(&v);
        if (status == JS_PROPAGATE) return;
    }
    // "TypeError" and "bad" give "TypeError: bad"; if one part is empty, the other stands alone
    // without the colon.
    std::string text = parts[0].empty() ? parts[1] : parts[1].empty() ? parts[0] : parts[0] + ": " + parts[1];
    RValue_SetString(&result, text.c_str());
}

// The native callbacks receive no class, so each class gets its own instantiation with the index
// built in.
template <int Class>
void ErrorBody(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    JS_CreateError(kErrorClasses[Class], &result, argc, args);
}

template <int Class>
void ErrorConstruct(RValue& result, CScriptRef*, int argc, RValue* args)
{
    JS_CreateError(kErrorClasses[Class], &result, argc, args);
}

using ErrorCallback = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);
using ErrorConstructor = void (*)(RValue&, CScriptRef*, int, RValue*);
constexpr ErrorCallback kErrorBodies[7] = {ErrorBody<0>, ErrorBody<1>, ErrorBody<2>, ErrorBody<3>,
                                           ErrorBody<4>, ErrorBody<5>, ErrorBody<6>};
constexpr ErrorConstructor kErrorConstructs[7] = {ErrorConstruct<0>, ErrorConstruct<1>, ErrorConstruct<2>,
                                                  ErrorConstruct<3>, ErrorConstruct<4>, ErrorConstruct<5>,
                                                  ErrorConstruct<6>};

// "name: message" from an error's stored properties, without calls.
std::string StoredErrorText(const RValue* v)
{
    if (RValue_Kind(*v) != KIND_OBJECT || v->pObj == nullptr) return "[unprintable value]";
    std::string parts[2];
    const char* keys[2] = {"name", "message"};
    for (int i = 0; i < 2; ++i) {
        RValue found;
        JS_FindProperty(v->pObj, &found, keys[i]);
        if (RValue_Kind(found) == KIND_STRING && RValue_GetString(&found) != nullptr) parts[i] = RValue_GetString(&found);
    }
    if (parts[0].empty() && parts[1].empty()) return "[object]";
    return parts[0].empty() ? parts[1] : parts[1].empty() ? parts[0] : parts[0] + ": " + parts[1];
}

// A temporary released however its frame is left (an ending error unwinds
// through the throwers).
struct HeldValue {
    RValue v = RValue_MakeKind(KIND_UNDEFINED);
    HeldValue() = default;
    ~HeldValue() { RValue_Release(&v); }
    // A copy would release the same value a second time.
    HeldValue(const HeldValue&) = delete;
    HeldValue& operator=(const HeldValue&) = delete;
};

void Throw(const char* className, const char* message)
{
    HeldValue argument;
    RValue_CreateString(&argument.v, message);
    HeldValue error;
    JS_CreateError(className, &error.v, 1, &argument.v);
    // JS_ThrowValue stores its own copy, so both temporaries can be released when this frame is
    // left.
    JS_ThrowValue(&error.v);
}


// The innermost record of the frame's current call; records of calls that
// already returned are dropped on the way.
TryRecord* RecordOf(VMFrame* frame)
{
    auto& records = S().records;
    while (!records.empty()) {
        TryRecord& r = records.back();
        // A record deeper than the frame's current depth belongs to a call that has returned. Only
        // the end of the vector is pruned; the search below steps over records of other frames.
        if (r.frame == frame && r.depth > frame->m_callDepth) {
            records.pop_back();
            continue;
        }
        break;
    }
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (it->frame == frame && it->depth == frame->m_callDepth) return &*it;
        // The frame's nearest record belongs to another of its calls, so the current call has no
        // try. With a record at depth 1 and the frame at depth 2, the answer is null until a call
        // is popped.
        if (it->frame == frame) return nullptr;
    }
    return nullptr;
}

}  // namespace

void JS_ExceptionRoots(std::vector<ZBObjectBase*>& roots)
{
    for (ZBObjectBase* p : g_errorPrototypes) roots.push_back(p);
}

// Answers the class's prototype, building it if there is none or the old one's table index is
// negative. Unknown names get the one of "Error".
ZBObjectBase* JS_ErrorPrototype(const char* className)
{
    const int i = ErrorClassIndex(className);
    ZBObjectBase*& prototype = g_errorPrototypes[i];
    if (prototype == nullptr || prototype->m_tableIndex < 0) {
        prototype = JS_NewStandardObject();
        prototype->m_className = "[[Error]]";
        if (i == 0) {
            RValue method = RValue_MakeKind(KIND_OBJECT);
            method.pObj = JS_NewNativeFunction(ErrorToString, 0, false);
            method.flags = FLAG_CONFIGURABLE | FLAG_WRITABLE;
            JS_DefineOwnProperty(prototype, "toString", &method, false);
        } else {
            // The recursion goes one level deep, as index 0 takes the other branch. The prototype
            // reference stays valid because the array never moves.
            prototype->m_prototype = JS_ErrorPrototype("Error");
        }
        prototype->SetStringProperty("name", kErrorClasses[i], FLAG_CONFIGURABLE | FLAG_WRITABLE);
    }
    return prototype;
}

// Builds a class's prototype and constructor, links them to each other and overwrites the stored
// prototype. Publishing the constructor as a global is left to the caller.
CScriptRef* JS_InitErrorClass(int index, ZBObjectBase* parent)
{
    ZBObjectBase* p = JS_NewStandardObject();
    g_errorPrototypes[index] = p;
    p->m_className = "[[Error]]";
    p->m_prototype = parent;
    p->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    JS_DefineString(p, "name", kErrorClasses[index], JS_ATTR_METHOD);
    JS_DefineString(p, "message", "", JS_ATTR_METHOD);
    JS_DefineMethod(p, "toString", ErrorToString, 0);
    CScriptRef* c = JS_NewNativeFunction(kErrorBodies[index], 0, false);
    JS_SetNativeConstruct(c, kErrorConstructs[index]);
    JS_DefineValue(p, "constructor", JS_ObjectValue(c), 0);
    JS_SetInternalObject(c, JS_INTERNAL_SLOT0, p, JS_ATTR_METHOD);
    return c;
}

void JS_InitErrorObjects()
{
    CScriptRef* constructors[7] = {};
    // Error comes first because its prototype is the parent passed to the other six.
    constructors[0] = JS_InitErrorClass(0, JS_ObjectPrototype());
    for (int i = 1; i < 7; ++i) constructors[i] = JS_InitErrorClass(i, g_errorPrototypes[0]);
    if (g_pGlobal == nullptr) return;
    for (int i = 0; i < 7; ++i) JS_DefineValue(g_pGlobal, kErrorClasses[i], JS_ObjectValue(constructors[i]), 0);
}

void JS_CreateError(const char* className, RValue* result, int argc, RValue* args)
{
    // The class decides only the prototype and the stored name; m_className is "Error" for all of
    // them, which is what ErrorToString tests.
    ZBObjectBase* prototype = JS_ErrorPrototype(className);
    ZBObjectBase* error = JS_NewStandardObject(result);
    error->m_prototype = prototype;
    error->m_className = "Error";
    error->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    std::string message;
    if (argc > 0) {
        ArgText text = Code_GetArgString(args, 0);
        if (text.get() != nullptr) message = text.get();
    }
    error->SetStringProperty("message", message.c_str(), 0);
    // Stored on the error itself, so that a report can find the name without running script.
    error->SetStringProperty("name", kErrorClasses[ErrorClassIndex(className)], 0);
    error->SetStringProperty("callstack", "", 0);
    ZBObjectBase* shape = ZBObjectBase_Alloc(0, KIND_UNSET, false);
    shape->m_prototype = JS_ObjectPrototype();
    // The object in the internal slot points back at the error, so the two form a reference cycle.
    shape->SetObjectProperty("constructor", error, FLAG_CONFIGURABLE | FLAG_WRITABLE);
    JS_SetInternalObject(error, JS_INTERNAL_SLOT0, shape, FLAG_CONFIGURABLE | FLAG_WRITABLE);
}

void JS_ThrowTypeError(const char* message) { Throw("TypeError", message); }
void JS_ThrowSyntaxError(const char* message) { Throw("SyntaxError", message); }
void JS_ThrowRangeError(const char* message) { Throw("RangeError", message); }
void JS_ThrowReferenceError(const char* message) { Throw("ReferenceError", message); }

void JS_ThrowValue(const RValue* value)
{
    ExceptionState& s = S();
    // Copied before the old value is released, since the value passed in may be the stored one, as
    // when a caught exception is thrown again.
    RValue copy;
    RValue_Copy(&copy, value);
    RValue_Release(&s.value);
    s.value = copy;
    s.pending = true;
    JS_FindHandler();
}

// Chooses the handler for the stored value and stops every run on the way to it. It doesn't run
// the handler: the frame does so once JS_ResumeHandler accepts it.
void JS_FindHandler()
{
    ExceptionState& s = S();
    for (VMFrame* f = g_pCurrentFrame; f != nullptr; f = f->m_previous) {
        TryRecord* record = nullptr;
        for (;;) {
            record = RecordOf(f);
            while (record != nullptr && record->catchPosition == -1 && record->finallyPosition == -1) {
                // A record that handles nothing does not stop the search.
                record = nullptr;
            }
            if (record != nullptr || f->m_callDepth <= 0) break;
            // The current call has no handler, so it is popped within the same frame and its
            // caller is looked at next. At depth 0 the frame itself has none, and the search goes
            // on with the previous frame.
            VM_PopFrame(f);
        }
        s.unwinding = true;
        if (record != nullptr) {
            s.handler = f;
            s.resumeOffset = record->stackOffset;
            s.resumeSelf = record->self;
            s.resumeOther = record->other;
            // Catch goes before finally, and each position is cleared when chosen so that it runs
            // once. With catch at 40 and finally at 60, the first throw resumes at 40 and a throw
            // inside the catch block resumes at 60.
            if (record->catchPosition != -1) {
                s.resumePosition = record->catchPosition;
                // A throw inside the catch block goes on to the finally block.
                record->catchPosition = -1;
            } else {
                s.resumePosition = record->finallyPosition;
                record->finallyPosition = -1;
            }
            // Ends the frame's present run of instructions; JS_ResumeHandler later sets the real
            // position.
            f->m_pc = f->m_codeSize;
            return;
        }
        // This run ends; its caller sees the propagation.
        f->m_pc = f->m_codeSize;
    }
    // No frame handles the value. Unwinding is cleared before the conversion below, which may
    // itself run script.
    s.unwinding = false;
    s.handler = nullptr;
    RValue text;
    std::string message;
    if (JS_ToString(&text, &s.value) == JS_OK && RValue_Kind(text) == KIND_STRING) {
        message = RValue_GetString(&text) != nullptr ? RValue_GetString(&text) : "";
    } else {
        // The conversion may fail (nested conversions at their bound, a
        // throwing toString): the report still names the error from its
        // stored name and message.
        message = StoredErrorText(&s.value);
    }
    RValue_Release(&text);
    // Used for thrown values that aren't objects, such as a number, and for objects without a
    // "callstack" string.
    std::string callstack = "NO CALLSTACK";
    if (RValue_Kind(s.value) == KIND_OBJECT && s.value.pObj != nullptr) {
        RValue stack;
        JS_FindProperty(s.value.pObj, &stack, "callstack");
        if (RValue_Kind(stack) == KIND_STRING) callstack = RValue_GetString(&stack) != nullptr ? RValue_GetString(&stack) : "";
    }
    VM_RuntimeError("Unable to find a handler for exception %s\n%s\n", message.c_str(), callstack.c_str());
}

bool JS_IsUnwinding() { return S().unwinding; }
bool JS_IsPending() { return S().pending; }
// Points into the shared state, so the next throw changes what it refers to. The value remains
// after it was handled; JS_IsPending tells whether it still counts.
const RValue* JS_PendingException() { return &S().value; }

// Restarts the frame at its handler and answers true, or answers false and changes nothing if
// another frame was chosen.
bool JS_ResumeHandler(VMFrame* frame, uint8_t** sp)
{
    ExceptionState& s = S();
    if (frame != s.handler) return false;
    uint8_t* top = frame->m_stackCell + frame->m_stackCellSize;
    // The offset counts from the top of the cell, where the stack starts growing down. With an
    // offset of 32 the try began at top - 32, and the 16-byte value goes to top - 48; whatever was
    // pushed since the try is abandoned.
    uint8_t* at = top - s.resumeOffset;
    if (at - frame->m_stackCell < VM_STACK_GROW_MARGIN) at = VM_GrowStack(at, frame);
    at -= 16;
    // The stack gets its own copy, as the stored value is still needed if a finally block throws
    // on.
    RValue copy;
    RValue_Copy(&copy, &s.value);
    VM_Store(at, copy);
    *sp = at;
    frame->m_pc = s.resumePosition;
    // The throw may have come from code running with a different self and other, so those of the
    // try are put back.
    frame->m_self = s.resumeSelf;
    frame->m_other = s.resumeOther;
    VM_WithObjectsResumed(frame, s.resumeOffset);
    // Pending stays set: the exception is being handled but not yet finished.
    s.unwinding = false;
    return true;
}

// Forgets what refers to a frame whose run is over. A record left behind could match a later frame
// at the same address.
void JS_RunEnded(VMFrame* frame)
{
    VM_WithObjectsRunEnded(frame);
    auto& records = S().records;
    // Goes backwards so that an erase doesn't shift the entries still to be visited.
    for (size_t i = records.size(); i > 0; --i) {
        if (records[i - 1].frame == frame) records.erase(records.begin() + static_cast<std::ptrdiff_t>(i - 1));
    }
    // The chosen handler can no longer resume, so the unwinding towards it ends too.
    if (S().handler == frame) {
        S().handler = nullptr;
        S().unwinding = false;
    }
}

void JS_ResetExceptions()
{
    ExceptionState& s = S();
    RValue_Release(&s.value);
    s.pending = false;
    s.unwinding = false;
    s.handler = nullptr;
    s.records.clear();
    // Forgotten, not freed here; JS_ErrorPrototype builds new ones on demand.
    for (auto& p : g_errorPrototypes) p = nullptr;
}

void JS_Throw(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue undefined = RValue_MakeKind(KIND_UNDEFINED);
    // A throw without an argument throws undefined.
    JS_ThrowValue(argc > 0 ? &args[0] : &undefined);
}

// Enters a try block; the arguments are the catch and the finally position.
void JS_TryHook(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    VMFrame* f = g_pCurrentFrame;
    if (f == nullptr || argc < 2) return;
    const uint8_t* stack = VM_BuiltinArguments();
    const uint8_t* top = f->m_stackCell + f->m_stackCellSize;
    // The stack position once the arguments are popped, as a distance from the top. With two
    // arguments starting at top - 64, it is top - 32 and the offset is 32.
    const int32_t offset = stack != nullptr ? static_cast<int32_t>(top - (stack + int64_t{argc} * 16)) : 0;
    // Called only to drop records of returned calls. Under the new record they would be out of
    // reach of that pruning, which works from the end.
    RecordOf(f);
    S().records.push_back(
        {f, f->m_callDepth, Code_GetArgInt32(args, 0), Code_GetArgInt32(args, 1), offset, f->m_self, f->m_other});
}

void JS_TryUnhook(RValue&, CInstance*, CInstance*, int, RValue*)
{
    VMFrame* f = g_pCurrentFrame;
    if (f == nullptr) return;
    TryRecord* record = RecordOf(f);
    if (record == nullptr) return;
    auto& records = S().records;
    // Turns the pointer into an index, since the innermost record of this call need not be the
    // last in the vector.
    records.erase(records.begin() + (record - records.data()));
}

// The exception counts as handled from here on, so a finally block that follows won't throw it
// again.
void JS_FinishCatch(RValue&, CInstance*, CInstance*, int, RValue*)
{
    S().pending = false;
    S().handler = nullptr;
}

void JS_FinishFinally(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    ExceptionState& s = S();
    // Nothing pending means the block was reached normally or after a finished catch, and
    // execution simply continues.
    if (!s.pending) return;
    // The search resumes for the same value. This block isn't chosen again, because its position
    // was cleared when it was picked.
    JS_FindHandler();
    RValue copy;
    RValue_Copy(&copy, &s.value);
    RValue_Release(&result);
    result = copy;
}
