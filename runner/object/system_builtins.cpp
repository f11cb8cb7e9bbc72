/*
 * Serves script calls for the window and device handles, process priority, window caption and
 * clipboard. Scripts receive fixed tokens instead of addresses, and a token is accepted back only
 * while the thing it stands for exists. Results that replace a value go through a release of the
 * old one first.
 */
#include "runner/object/system_builtins.h"

#include <sys/resource.h>

#include "platform/joysticks.h"
#include "runner/graphics/display.h"
#include "runner/graphics/window_geometry.h"
#include "runner/script/arg_readers.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"

namespace {

void Number(RValue& result, double value)
{
    // The old value is released before the overwrite, since afterwards nothing would be left to
    // release it by.
    RValue_Release(&result);
    result = RValue_MakeReal(value);
}
void Pointer(RValue& result, intptr_t token)
{
    RValue_Release(&result);
    result.kind = KIND_PTR;
    result.ptr = reinterpret_cast<void*>(token);
}
// Both must hold: a window handle, and a white texture index that is not negative.
bool DeviceExists() { return GR_Window_Handle() != nullptr && GR_D3D_WhiteTexture() >= 0; }

}  // namespace

// The token alone is not enough: 1 is refused again once the window handle is null.
bool Window_IsHandle(const void* pointer) { return pointer == reinterpret_cast<const void*>(WINDOW_HANDLE_TOKEN) && GR_Window_Handle() != nullptr; }
bool Window_IsDevice(const void* pointer) { return pointer == reinterpret_cast<const void*>(DEVICE_HANDLE_TOKEN) && DeviceExists(); }

void F_WindowHandle(RValue& result, CInstance*, CInstance*, int, RValue*) { Pointer(result, GR_Window_Handle() != nullptr ? WINDOW_HANDLE_TOKEN : 0); }
void F_WindowDevice(RValue& result, CInstance*, CInstance*, int, RValue*) { Pointer(result, DeviceExists() ? DEVICE_HANDLE_TOKEN : 0); }

void F_SetProgramPriority(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Process niceness stands for the priority classes; raising it needs a
    // privilege the process may lack, which leaves the priority as it was.
    int nice = 0;
    // Lower niceness means more processor time, so the sign flips: argument 2 gives -10, -2 gives
    // 10. 0 and any unlisted number give 0.
    switch (Code_GetArgInt32(args, 0)) {
    case 1: nice = -5; break;
    case 2: nice = -10; break;
    case 3: nice = -20; break;
    case -1: nice = 5; break;
    case -2: nice = 10; break;
    case -3: nice = 19; break;
    default: nice = 0; break;
    }
    setpriority(PRIO_PROCESS, 0, nice);
}

void F_SetApplicationTitle(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const ArgText title = Code_GetArgString(args, 0);
    if (title.get() != nullptr) GR_Window_SetCaption(title.get());
}

void F_ClipboardHasText(RValue& result, CInstance*, CInstance*, int, RValue*) { Number(result, Platform_ClipboardHasText() ? 1 : 0); }

void F_ClipboardSetText(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const ArgText text = Code_GetArgString(args, 0);
    if (text.get() == nullptr) {
        Number(result, 0);
        return;
    }
    Platform_SetClipboardText(text.get());
}

void F_ClipboardGetText(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_Release(&result);
    // The temporary string lives until the call returns, so its characters stay valid while they
    // are read.
    RValue_SetString(&result, Platform_ClipboardText().c_str());
}
