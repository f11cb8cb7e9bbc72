#pragma once
// Event dispatch: every event that reaches game code passes through here. The
// gate drops events while a room change is pending (except the kinds a
// persistent instance or room still runs), the look-up follows the parent
// chain, nesting deeper than 32 is refused with a fatal report, and the event
// globals name the running event for as long as it runs.
//
// A stage takes a stamp from the 64-bit dispatch counter and skips instances
// created after it, so an instance created during a stage first takes part
// in the next one; instances destroyed or deactivated are skipped too. The
// instance-list changes a stage causes wait for the step, which applies them
// after each stage (UpdateActiveLists).
//
// A clean-up event is dropped while the code-error flag is set: from an error
// in game code until code starts again (g_VMErrorOccurred).

#include <cstdint>

#include "runner/script/function_table.h"

class CInstance;

inline constexpr int EVENT_RECURSION_LIMIT = 32;

void Event_Perform(CInstance* self, CInstance* other, int type, int subNumber);
void Event_PerformObject(CInstance* self, CInstance* other, int32_t objectIndex, int type, int subNumber);
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int type, int subNumber);
void Event_PerformAll(int type, int subNumber);

// Texts for error reports (a static buffer the next call overwrites).
const char* Event_GetName(int type, int subNumber);
const char* Event_KeyName(int key);
const char* Event_MouseName(int subNumber);
const char* Event_OtherName(int subNumber);
const char* Event_AsyncName(int subNumber);

int Event_RecursionDepth();

// The event built-ins.
void F_EventPerform(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventUser(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventPerformObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventInherited(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
