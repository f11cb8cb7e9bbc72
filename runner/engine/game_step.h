#pragma once
// One step of the game: the events of one frame in their fixed order.
//
// Each stage takes a dispatch stamp, so instances created while it runs wait
// for the next stage. After every stage the deferred instance-list changes are
// applied, and the step ends at once when a room change became pending: a
// frame that switches rooms runs no later stage and draws nothing.

#include <cstdint>

#include "runner/core/frame_clock.h"  // g_AutomaticDrawing, g_StepCounter

class CInstance;

// When the previous step started; the main loop sets it to the loop start.
extern uint64_t g_StepPreviousTime;

void DoAStep();
void HandleStep(int row);
void HandleAlarm();
void HandleOther();
bool HandleInstanceMovement(bool pathFlag);
void Instance_AnimateStep(CInstance* instance);
void Async_PerformEvent(int subNumber);
void Async_ProcessRequests();
