#pragma once
// The window-handle, clipboard, priority and title built-ins of the misc
// group (their rows stay in its table, which fixes their order). The window
// and device handles are opaque tokens checked by Window_IsHandle, never
// addresses a game could hand back.

#include <cstdint>

struct RValue;
class CInstance;

inline constexpr intptr_t WINDOW_HANDLE_TOKEN = 1;
inline constexpr intptr_t DEVICE_HANDLE_TOKEN = 2;
// Whether a pointer value is the live window's (or device's) handle.
bool Window_IsHandle(const void* pointer);
bool Window_IsDevice(const void* pointer);

void F_WindowHandle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowDevice(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SetProgramPriority(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SetApplicationTitle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ClipboardHasText(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ClipboardSetText(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ClipboardGetText(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
