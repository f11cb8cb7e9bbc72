#include "runner/jsobject/js_value_hooks.h"

#include "runner/jsobject/js_convert.h"
#include "runner/jsobject/js_function.h"
#include "runner/jsobject/js_object.h"
#include "runner/script/object_base.h"
#include "runner/script/math_builtins.h"
#include "runner/script/shared_string.h"

namespace {

bool g_disposeCalls = true;
// toString may print other objects; deep or cyclic printing stops here.
int g_textDepth = 0;
constexpr int kMaxTextDepth = 64;

}  // namespace

void JS_AppendObjectText(const RValue* v, std::string* out)
{
    if (v->pObj == nullptr) {
        out->append("null");
        return;
    }
    if (g_textDepth >= kMaxTextDepth) return;
    ++g_textDepth;
    RValue method = RValue_MakeKind(KIND_UNDEFINED);
    JS_GetProperty(v->pObj, &method, "toString");
    if (JS_IsCallable(&method)) {
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        if (JS_CallFunction(v->pObj, &result, static_cast<CScriptRef*>(method.pObj), 0, nullptr) == JS_OK) {
            if (RValue_Kind(result) == KIND_OBJECT && result.pObj == v->pObj) {
                // An object that names itself prints nothing more.
            } else {
                char* text = RValue_ToText(&result);
                if (text != nullptr) out->append(text);
                Code_Free(text);
            }
        }
        RValue_Release(&result);
    }
    RValue_Release(&method);
    --g_textDepth;
}

void JS_DisposeObject(ZBObjectBase* object)
{
    if (!g_disposeCalls || object == nullptr) return;
    // Objects with no hooks anywhere on their chain have no properties the
    // runtime can see: the common case of locals and plain records.
    if (object->m_ownPropertyHook == nullptr && object->m_prototype == nullptr) return;
    RValue method;
    JS_FindProperty(object, &method, "dispose");
    if (RValue_Kind(method) == KIND_UNSET || !JS_IsCallable(&method)) return;
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    JS_CallIfCallable(object, &result, &method, 0, nullptr);
    RValue_Release(&result);
}

void JS_SetDisposeCalls(bool on) { g_disposeCalls = on; }
