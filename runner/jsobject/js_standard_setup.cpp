// The set-up of every standard object, in its fixed order. Kept apart from
// the bodies: the global object's share reaches the asset tables, which
// programs that only convert values do not link.
#include "runner/jsobject/js_builtins.h"
#include "runner/jsobject/js_global.h"
#include "runner/jsobject/js_object.h"
#include "runner/object/variable_access.h"
#include "runner/script/garbage_collector.h"

void JS_InitStandardObjects()
{
    if (g_pGlobal == nullptr) return;
    GCContextScope context(g_pGlobal);
    // Objects made before Object.prototype exists get none.
    JS_SetObjectPrototype(nullptr);
    JS_InitFunctionObject();
    JS_InitGlobalObject();
    JS_InitObjectObject();
    JS_InitArrayObject();
    JS_InitStringObject();
    JS_InitMathObject();
    JS_InitBooleanObject();
    JS_InitErrorObjects();
    JS_InitNumberObject();
    JS_InitDateObject();
    JS_InitRegExpObject();
    JS_InitJSONObject();
}
