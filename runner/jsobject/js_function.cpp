/*
 * Builds function objects and accessor pairs and runs them with a receiver. Calls enter through
 * JS_CallFunction, JS_CallGetter or JS_CallSetter, which choose by what the function carries: a
 * script goes to RunScript, a native callback to CallNative, and the two accessor calls also know
 * wrapped built-in variable routines. RunScript keeps the receiver on g_thisStack for the length
 * of the run, and JS_CurrentThis reads it back while that run is current. JS_ShareFrameLocals,
 * called during a run, records the locals in g_sharedLocals; RunScript consults that set once the
 * run has ended, before it frees them.
 */
#include "runner/jsobject/js_function.h"

#include <unordered_set>
#include <vector>

#include "runner/asset/script_table.h"
#include "runner/jsobject/js_convert.h"
#include "runner/jsobject/js_exception.h"
#include "runner/jsobject/js_object.h"
#include "runner/object/code.h"
#include "runner/object/instance.h"
#include "runner/script/function_table.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/object_base.h"
#include "runner/script/variable_registry.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_frame.h"

namespace {

// Slot numbers inside an accessor pair. Both makers of pairs allocate exactly two slots, so the
// numbers stay in range.
constexpr int kGetterSlot = 0;
constexpr int kSetterSlot = 1;
constexpr const char* kRoutineProperty = "[[Call_Cpp_Builtin]]";
constexpr const char* kBoundArgsProperty = "[[BoundArgs]]";
// Bits of a code's m_callFlags. The first makes RunScript build an arguments object; either of
// them keeps the locals from being freed after the run.
constexpr uint32_t kCodeArguments = 1;
constexpr uint32_t kCodeKeepsLocals = 2;

// Hung on a function through a pointer property. JS_NewAccessor makes one function per direction,
// so there just one of getter and setter is set and the other stays null.
struct BuiltinRoutine : OwnedPtrObject {
    BuiltinGetter getter = nullptr;
    BuiltinSetter setter = nullptr;
    bool withoutInstance = false;
};

// caller is the frame that was current when the call began, not the frame of the call itself,
// which does not exist yet at that time.
struct ThisEntry {
    VMFrame* caller;
    ZBObjectBase* receiver;
};
std::vector<ThisEntry> g_thisStack;
// Locals objects captured as a scope by a function made during a call.
std::unordered_set<ZBObjectBase*> g_sharedLocals;

// The receiver of a call for the length of the call, also when an ending
// error unwinds through it.
struct ThisScope {
    explicit ThisScope(ZBObjectBase* receiver) { g_thisStack.push_back({g_pCurrentFrame, receiver}); }
    ~ThisScope() { g_thisStack.pop_back(); }
    // A copy would pop a second entry in its destructor and so remove the receiver of an outer
    // call.
    ThisScope(const ThisScope&) = delete;
    ThisScope& operator=(const ThisScope&) = delete;
};

// The property holds the address of the OwnedPtrObject base, so the cast goes back through that
// type before it reaches the derived one. Null means that the function wraps no built-in variable
// routine.
const BuiltinRoutine* WrappedRoutine(CScriptRef* function)
{
    const RValue* property = function->FindProperty(kRoutineProperty);
    if (property == nullptr || RValue_Kind(*property) != KIND_PTR) return nullptr;
    return static_cast<const BuiltinRoutine*>(static_cast<OwnedPtrObject*>(property->ptr));
}

// Overwrites the cell without releasing its old content, so it suits a freshly allocated pair
// whose slots are still unset.
void SetAccessorSlot(ZBObjectBase* pair, int slot, CScriptRef* function)
{
    RValue* cell = pair->GetSlotDirect(slot);
    cell->ptr = function;
    cell->flags = 0;
    cell->kind = KIND_ACCESSOR;
}

// Two different null results are told apart by *unset: true for a missing or unset slot, false for
// a slot that holds something other than a function object. The callers answer undefined in the
// first case and do nothing in the second.
CScriptRef* PairFunction(ZBObjectBase* pair, int slot, bool* unset)
{
    const RValue* cell = pair->FindSlot(slot);
    *unset = cell == nullptr || RValue_Kind(*cell) == KIND_UNSET;
    if (*unset) return nullptr;
    const uint32_t kind = RValue_Kind(*cell);
    if (kind != KIND_ACCESSOR && kind != KIND_OBJECT) return nullptr;
    auto* function = static_cast<ZBObjectBase*>(cell->ptr);
    if (function == nullptr || function->m_kind != OBJECT_KIND_SCRIPTREF) return nullptr;
    return static_cast<CScriptRef*>(function);
}

// What a run of script code sees as self: the receiver when it is an
// instance, else the self of the code that called.
ZBObjectBase* RunSelf(ZBObjectBase* receiver)
{
    if (CInstance* instance = Instance_Of(receiver)) return instance;
    return g_pCurrentFrame != nullptr ? g_pCurrentFrame->m_self : nullptr;
}

double DeclaredLength(ZBObjectBase* function);

void CallNative(CScriptRef* function, ZBObjectBase* receiver, RValue* result, int argc, RValue* args)
{
    GCContextScope context(receiver);
    // Natives of the runtime take the receiver as self: they read it as an
    // object, never as an instance's fields unless it is one. The library's
    // built-ins read self as an instance.
    auto* self = reinterpret_cast<CInstance*>(receiver);
    // The substitute is the self of the calling run, and it passes through Instance_Of as well, so
    // a plain object is not handed on as an instance by this path.
    if (function->m_instanceSelf && Instance_Of(receiver) == nullptr) self = Instance_Of(RunSelf(nullptr));
    // Called with fewer arguments than its length, a native reads the missing
    // ones as undefined, as a built-in called by name does.
    constexpr double kLongestNative = 64;
    const double length = DeclaredLength(function);
    FunctionEntry entry{};
    entry.m_routine = function->m_nativeRoutine;
    // A negative length becomes -1, one up to 64 is passed on, and a larger one becomes 0: -3
    // gives -1, 2 gives 2, 100 gives 0. A NaN fails both comparisons and also ends as 0, so it
    // does not reach the integer cast.
    entry.m_argumentCount = length < 0 ? -1 : length <= kLongestNative ? static_cast<int32_t>(length) : 0;
    Function_Run(entry, *result, self, self, argc, args);
}

// The elements object of the function's "[[BoundArgs]]" Array, or null
// when the function has none (or an empty one).
ZBObjectBase* BoundArguments(CScriptRef* function)
{
    if (function->m_variables == nullptr) return nullptr;
    const RValue* property = function->FindProperty(kBoundArgsProperty);
    if (property == nullptr || RValue_Kind(*property) != KIND_OBJECT || property->pObj == nullptr) return nullptr;
    ZBObjectBase* elements = JS_ArrayElements(property->pObj);
    // An empty list counts as no list, which lets JS_CallFunction keep the caller's argument array
    // and skip the copying.
    if (elements == nullptr || elements->m_slotCount == 0 || elements->m_slots == nullptr) return nullptr;
    return elements;
}

double DeclaredLength(ZBObjectBase* function)
{
    // One slot number serves every function, which relies on the number belonging to the name and
    // not to the object. -2 means not looked up yet; any other negative value is a failed look-up,
    // which is tried again on each later call until it succeeds.
    static int lengthSlot = -2;
    if (lengthSlot == -2) lengthSlot = Code_Variable_Lookup(function, "length");
    if (lengthSlot < 0) {
        lengthSlot = Code_Variable_Lookup(function, "length");
        if (lengthSlot < 0) return 0.0;
    }
    const RValue* cell = function->FindSlot(lengthSlot);
    if (cell == nullptr) return 0.0;
    // The length may be stored as a real or as a 32-bit integer; any other kind counts as 0.
    const uint32_t k = RValue_Kind(*cell);
    if (k == KIND_NUMBER) return cell->val;
    if (k == KIND_INT32) return cell->v32;
    return 0.0;
}

// Runs a script function's code with the receiver; argument filling and the
// arguments object when the code asks for one.
void RunScript(CScriptRef* function, ZBObjectBase* receiver, RValue* result, int argc, RValue* args, bool fill)
{
    CCode* code = function->m_code;
    // A function without code is a quiet no-op: *result keeps what the caller put there.
    if (code == nullptr || code->m_bytecode == nullptr) return;
    ZBObjectBase* locals = VM_CreateLocals(code->m_localCount);
    // Puts the scope the function closed over behind its own locals. JS_NewScriptFunction stores a
    // null scope under the object kind too, so the link may be set to null here.
    if (RValue_Kind(function->m_scope) == KIND_OBJECT) locals->m_scopeNext = function->m_scope.pObj;
    std::vector<RValue> filled;
    if (fill) {
        // With a length of 3 and one argument, filled holds that argument and two undefined
        // values, and argc becomes 3. Surplus arguments are passed on unchanged. The vector is
        // declared outside this block because args points into it until the run is over.
        const double arity = DeclaredLength(function);
        if (arity > argc && arity < 65536) {
            filled.assign(static_cast<size_t>(arity), RValue_MakeKind(KIND_UNDEFINED));
            for (int i = 0; i < argc; ++i) filled[static_cast<size_t>(i)] = args[i];
            argc = static_cast<int>(arity);
            args = filled.data();
        }
    }
    RValue argumentsObject = RValue_MakeKind(KIND_UNDEFINED);
    const bool wantsArguments = (static_cast<uint32_t>(code->m_callFlags) & kCodeArguments) != 0;
    if (wantsArguments) JS_CreateArgumentsObject(&argumentsObject, function, argc, args, false);
    {
        // Has to come before VM_ExecCode, because it records the frame that is current now as the
        // caller. JS_CurrentThis later compares that frame with the m_previous of the new run.
        ThisScope scope(receiver);
        VM_ExecCode(code, RunSelf(receiver), RunSelf(receiver), result, locals, argc, args,
                    wantsArguments ? &argumentsObject : nullptr);
    }
    // The erase answers whether the run shared its locals and drops the entry in the same step. A
    // stale entry could match a later locals object allocated at the same address, which would
    // then not be freed.
    const bool shared = g_sharedLocals.erase(locals) != 0;
    // Locals stay alive when a closure captured them or when the code flags ask for it; in the
    // remaining case nothing else should refer to them and they are freed at once.
    if (!shared && (static_cast<uint32_t>(code->m_callFlags) & (kCodeArguments | kCodeKeepsLocals)) == 0) {
        ZBObjectBase_Free(locals);
    }
}

}  // namespace

// Reports the receivers of all calls in progress to the collector. For a plain-object receiver the
// entry on this stack may be the only reference, since the run's self is a different object.
void JS_FunctionRoots(std::vector<ZBObjectBase*>& roots)
{
    for (const ThisEntry& e : g_thisStack) roots.push_back(e.receiver);
}

ZBObjectBase* JS_CurrentThis()
{
    if (g_thisStack.empty() || g_pCurrentFrame == nullptr) return nullptr;
    const ThisEntry& top = g_thisStack.back();
    // The top entry belongs to the current run only if that run was started from the recorded
    // caller and has not gone into a further call of its own. In other cases null is returned, so
    // that code does not see the receiver of an outer call as its own.
    if (g_pCurrentFrame->m_previous != top.caller || g_pCurrentFrame->m_callDepth != 0) return nullptr;
    return top.receiver;
}

void JS_ShareFrameLocals(VMFrame* frame)
{
    if (frame == nullptr) return;
    ZBObjectBase* locals = VM_FrameLocals(frame);
    if (locals == nullptr) return;
    // The frame no longer frees them on return; the collector does.
    frame->m_localsSupplied = true;
    // The frame flag alone is not enough: RunScript made the locals itself and frees them after
    // the run unless it finds them in this set.
    g_sharedLocals.insert(locals);
}

void JS_CallGetter(ZBObjectBase* receiver, RValue* out, RValue* accessor)
{
    if (!JS_IsAccessorPair(accessor)) return;
    bool unset = false;
    // The pair object is reached through the accessor value, and the check above has to come first
    // because it establishes that pObj is such a pair.
    CScriptRef* getter = PairFunction(accessor->pObj, kGetterSlot, &unset);
    if (unset) {
        RValue_Release(out);
        return;
    }
    if (getter == nullptr) return;
    if (getter->m_script != nullptr) {
        // No padding with undefined takes place for accessors: a getter runs with no arguments and
        // a setter with just the new value.
        RunScript(getter, receiver, out, 0, nullptr, false);
    } else if (getter->m_nativeRoutine != nullptr) {
        CallNative(getter, receiver, out, 0, nullptr);
    } else if (const BuiltinRoutine* routine = WrappedRoutine(getter)) {
        CInstance* self = Instance_Of(receiver);
        // A built-in variable routine normally needs an instance. With withoutInstance set it is
        // called with a null self instead; otherwise a plain-object receiver leaves *out as it
        // was.
        if ((self == nullptr && !routine->withoutInstance) || routine->getter == nullptr) return;
        GCContextScope context(receiver);
        routine->getter(self, 0, out);
    }
}

void JS_CallSetter(ZBObjectBase* receiver, RValue* value, RValue* accessor)
{
    if (!JS_IsAccessorPair(accessor)) return;
    bool unset = false;
    CScriptRef* setter = PairFunction(accessor->pObj, kSetterSlot, &unset);
    if (unset) {
        *accessor = RValue_MakeKind(KIND_UNDEFINED);
        return;
    }
    if (setter == nullptr) return;
    // What a setter returns is of no use to the assignment, but it may hold a reference, so it is
    // collected here and released at the end.
    RValue discarded = RValue_MakeKind(KIND_UNDEFINED);
    if (setter->m_script != nullptr) {
        RunScript(setter, receiver, &discarded, 1, value, false);
    } else if (setter->m_nativeRoutine != nullptr) {
        CallNative(setter, receiver, &discarded, 1, value);
    } else if (const BuiltinRoutine* routine = WrappedRoutine(setter)) {
        CInstance* self = Instance_Of(receiver);
        if ((self != nullptr || routine->withoutInstance) && routine->setter != nullptr) {
            GCContextScope context(receiver);
            routine->setter(self, 0, value);
        }
    }
    RValue_Release(&discarded);
}

// Sets neither a script nor a native callback, which is what leads JS_CallGetter and JS_CallSetter
// on to the wrapped routine.
CScriptRef* JS_NewRoutineFunction(BuiltinGetter getter, BuiltinSetter setter, bool withoutInstance)
{
    auto* function = new CScriptRef(0, KIND_UNSET);
    auto* routine = new BuiltinRoutine;
    routine->getter = getter;
    routine->setter = setter;
    routine->withoutInstance = withoutInstance;
    // Owned by the property: the function's release deletes it.
    function->SetPtrProperty(kRoutineProperty, static_cast<OwnedPtrObject*>(routine), FLAG_OWNED_PTR);
    // A setter takes the new value, hence 1; a getter takes nothing.
    function->SetIntProperty("length", setter != nullptr ? 1 : 0, 0);
    function->m_hasInstance = JS_HasInstance;
    function->m_construct = JS_ConstructStandardObject;
    return function;
}

// A null routine leaves its slot unset. For a variable without a setter, JS_CallSetter then finds
// the slot unset and marks the caller's accessor undefined instead of calling anything.
ZBObjectBase* JS_NewAccessor(BuiltinGetter getter, BuiltinSetter setter, bool withoutInstance)
{
    ZBObjectBase* pair = ZBObjectBase_Alloc(2, KIND_UNSET, false);
    pair->m_kind = OBJECT_KIND_ACCESSOR;
    if (getter != nullptr) SetAccessorSlot(pair, kGetterSlot, JS_NewRoutineFunction(getter, nullptr, withoutInstance));
    if (setter != nullptr) SetAccessorSlot(pair, kSetterSlot, JS_NewRoutineFunction(nullptr, setter, withoutInstance));
    return pair;
}

CScriptRef* JS_NewNativeFunction(JSNativeCallback callback, int argumentCount, bool constructible)
{
    auto* function = new CScriptRef(0, KIND_UNSET);
    function->m_prototype = JS_FunctionPrototype();
    function->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    function->m_className = "Function";
    function->m_ownPropertyHook = JS_GetOwnPropertyHook;
    function->m_deleteHook = JS_DeleteHook;
    function->m_defineHook = JS_DefineOwnPropertyHook;
    function->m_nativeRoutine = callback;
    function->m_hasInstance = JS_HasInstance;
    // A null m_construct marks a function that has no way to construct objects.
    function->m_construct = constructible ? JS_ConstructStandardObject : nullptr;
    // CallNative reads this property back as the argument count, so it decides how many missing
    // arguments are read as undefined. A negative count survives the round trip and arrives there
    // as -1.
    function->SetRealProperty("length", argumentCount, 0);
    return function;
}

// Both slots are filled even for a null callback. Such a function has nothing to run, so the
// access does nothing, whereas an unset getter slot would give undefined.
ZBObjectBase* JS_NewNativeAccessor(JSNativeCallback getter, JSNativeCallback setter)
{
    ZBObjectBase* pair = ZBObjectBase_Alloc(2, KIND_UNSET, false);
    pair->m_kind = OBJECT_KIND_ACCESSOR;
    SetAccessorSlot(pair, kGetterSlot, JS_NewNativeFunction(getter, 0, false));
    SetAccessorSlot(pair, kSetterSlot, JS_NewNativeFunction(setter, 0, false));
    return pair;
}

CScriptRef* JS_NewScriptFunction(CScript* script, ZBObjectBase* scope)
{
    auto* function = new CScriptRef(0, KIND_UNSET);
    function->m_prototype = JS_FunctionPrototype();
    function->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    function->m_className = "Function";
    function->m_ownPropertyHook = JS_GetOwnPropertyHook;
    function->m_deleteHook = JS_DeleteHook;
    function->m_defineHook = JS_DefineOwnPropertyHook;
    function->m_hasInstance = JS_HasInstance;
    function->m_construct = JS_ConstructScriptObject;
    function->m_script = script;
    // The code is fetched once and kept beside the script. A null script gives null code, which
    // RunScript turns into a call that does nothing.
    function->m_code = script != nullptr ? script->GetCode() : nullptr;
    function->m_scope = RValue_MakeKind(KIND_OBJECT);
    function->m_scope.pObj = scope;
    GCContextScope context(function);
    function->SetRealProperty("length", function->m_code != nullptr ? function->m_code->m_argumentCount : 0, 0);
    // Each script function gets a prototype object of its own, linked back through "constructor".
    // Internal slot 0 holds it: JS_ConstructScriptObject gives it to new objects and
    // JS_HasInstance looks for it in the chain.
    ZBObjectBase* prototype = ZBObjectBase_Alloc(0, KIND_UNSET, false);
    prototype->m_prototype = JS_ObjectPrototype();
    prototype->m_className = "FunctionPrototype";
    prototype->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    prototype->SetObjectProperty("constructor", function, FLAG_CONFIGURABLE | FLAG_WRITABLE);
    JS_SetInternalObject(function, JS_INTERNAL_SLOT0, prototype, FLAG_CONFIGURABLE | FLAG_WRITABLE);
    return function;
}

// A null function counts as a finished call, with *result untouched. The same goes for a function
// that has neither script nor native callback, unless an exception is already unwinding.
int JS_CallFunction(ZBObjectBase* receiver, RValue* result, CScriptRef* function, int argc, RValue* args)
{
    if (function == nullptr) return JS_OK;
    // A bound self replaces the receiver given by the caller, whatever that was.
    if (RValue_Kind(function->m_boundSelf) == KIND_OBJECT && function->m_boundSelf.pObj != nullptr) {
        receiver = function->m_boundSelf.pObj;
    }
    // Bound arguments go in front of the given ones on every call path, not
    // only on the interpreter's: a bound callback called by a native sees
    // them too. The copies are shallow: both lists outlive the call.
    std::vector<RValue> joined;
    if (const ZBObjectBase* bound = BoundArguments(function)) {
        // With two bound arguments and one given, the callee sees three: the bound pair first,
        // then the given one. A negative argc adds nothing to the reservation, and the loop below
        // skips it too.
        joined.reserve(bound->m_slotCount + static_cast<size_t>(argc > 0 ? argc : 0));
        for (uint32_t i = 0; i < bound->m_slotCount; ++i) joined.push_back(bound->m_slots[i]);
        for (int i = 0; i < argc; ++i) joined.push_back(args[i]);
        argc = static_cast<int>(joined.size());
        args = joined.data();
    }
    if (function->m_script != nullptr) {
        RunScript(function, receiver, result, argc, args, true);
    } else if (function->m_nativeRoutine != nullptr) {
        CallNative(function, receiver, result, argc, args);
    }
    // Neither call path returns a status, so the exception state is asked afterwards. On
    // JS_PROPAGATE the caller has to stop its own work and pass the status outward.
    return JS_IsUnwinding() ? JS_PROPAGATE : JS_OK;
}

int JS_CallIfCallable(ZBObjectBase* receiver, RValue* result, const RValue* function, int argc, RValue* args)
{
    // Fails without throwing and without touching *result, so the caller chooses the error. The
    // callable check also has to precede the downcast to CScriptRef.
    if (RValue_Kind(*function) != KIND_OBJECT || !JS_IsCallableObject(function->pObj)) return JS_FAILED;
    return JS_CallFunction(receiver, result, static_cast<CScriptRef*>(function->pObj), argc, args);
}

void JS_CreateArgumentsObject(RValue* out, CScriptRef* callee, int argc, RValue* args, bool strict)
{
    ZBObjectBase* object = JS_NewStandardObject(out);
    GCContextScope context(object);
    object->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    object->m_ownPropertyHook = JS_ArgumentsGetOwnProperty;
    object->m_className = "Arguments";
    object->SetRealProperty("length", argc, FLAG_CONFIGURABLE | FLAG_WRITABLE);
    RValue length;
    JS_FindProperty(callee, &length, "length");
    const double declared = RValue_Kind(length) == KIND_NUMBER ? length.val : 0.0;
    // The elements object takes the larger of the given and the declared count. With one argument
    // and a declared length of 3 it has three cells, the last two undefined, while the "length"
    // property says 1. Declared lengths from 65536 up are ignored.
    const int count = declared > argc && declared < 65536 ? static_cast<int>(declared) : argc;
    ZBObjectBase* elements = ZBObjectBase_Alloc(count, KIND_UNDEFINED, false);
    JS_SetInternalObject(object, JS_INTERNAL_SLOT1, elements, 0);
    for (int i = argc - 1; i >= 0; --i) {
        RValue* cell = elements->GetSlotDirect(i);
        RValue_Release(cell);
        RValue_Copy(cell, &args[i]);
        // The copy brings along the attribute bits of the source value. They are replaced by the
        // full set, so the elements behave alike wherever an argument came from; the other flag
        // bits stay.
        cell->flags = (cell->flags & ~JS_ATTR_MASK) | JS_ATTR_ALL;
    }
    if (!strict) {
        RValue self = RValue_MakeKind(KIND_OBJECT);
        self.pObj = callee;
        self.flags = FLAG_CONFIGURABLE | FLAG_WRITABLE;
        JS_DefineOwnProperty(object, "callee", &self, false);
    }
}

// Returns 1 for an instance, 0 for none, and 2 when the function has no prototype object to
// compare with, which a caller must not read as true.
int JS_HasInstance(CScriptRef* function, RValue* value)
{
    if (RValue_Kind(*value) != KIND_OBJECT || value->pObj == nullptr) return 0;
    ZBObjectBase* prototype = JS_InternalObject(function, JS_INTERNAL_SLOT0);
    if (prototype == nullptr) return 2;
    int depth = 0;
    // The walk starts at the value's prototype, so the prototype object is not an instance of its
    // own function. The depth limit ends the loop if the chain runs in a circle.
    for (ZBObjectBase* o = value->pObj->m_prototype; o != nullptr && depth < JS_MAX_CHAIN; o = o->m_prototype, ++depth) {
        if (o == prototype) return 1;
    }
    return 0;
}

// Constructing through this gives a fresh standard object; the function's own callback is not run.
void JS_ConstructStandardObject(RValue& result, CScriptRef*, int, RValue*) { JS_NewStandardObject(&result); }

void JS_ConstructScriptObject(RValue& result, CScriptRef* function, int argc, RValue* args)
{
    ZBObjectBase* object = JS_NewStandardObject(&result);
    if (function == nullptr) return;
    // Replaces the standard prototype before the constructor body runs, so that the body can
    // already use inherited members.
    object->m_prototype = JS_InternalObject(function, JS_INTERNAL_SLOT0);
    if (function->m_script != nullptr) {
        RValue discarded = RValue_MakeKind(KIND_UNDEFINED);
        // The new object is the receiver, so the body fills it through its "this". The body's
        // return value is dropped and the result stays the object made above.
        JS_CallFunction(object, &discarded, function, argc, args);
        RValue_Release(&discarded);
    }
}
