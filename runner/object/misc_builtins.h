#pragma once
// The event, external-call, variable, debugging and game-speed built-ins, and
// Function_Misc_Register, which enters them (with the date, window, clipboard
// and program built-ins of their own families) in their fixed order.

#include <cstdint>

#include "runner/script/function_table.h"

struct RValue;
class CInstance;

// Enters the misc group's built-ins in their fixed order.
void Function_Misc_Register();

// External library calls are off for a relaunched game, with "-steam", or
// when the game data says so; the external_* built-ins and the dll_*
// constants are then left out.
bool ExternalCalls_Disabled();

// What compiled code prints through: the value's text to the output console,
// in pieces of at most 1023 bytes when it is longer than 1024.
void Debug_ShowMessage(const RValue* value);

void F_ExternalDefine(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExternalCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExternalFree(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ShowDebugMessage(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ShowDebugOverlay(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DebugEvent(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_AlarmSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_AlarmGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableGlobalExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableGlobalGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableGlobalSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceGetNames(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GameSetSpeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GameGetSpeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
