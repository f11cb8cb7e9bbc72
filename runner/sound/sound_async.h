#pragma once
// The asynchronous events that sound work raises: an audio group finished
// loading (72), a recorder delivered samples (73), a play queue finished a
// buffer (74). The engine below notes what happened; once per frame, before
// the step, the notes become events: async_load names the event's map while
// every instance with the "other" event of that number runs it, and the map
// (and a recording's buffer) is deleted after.
//
// This runner has no general asynchronous-event queue yet: Async_PostEvent
// dispatches at once, which is where a queue would dispatch it this frame.

#include <cstdint>

// Runs the event of that sub-number for every instance with async_load = map,
// then deletes the map (and the buffer, when one is given).
void Async_PostEvent(int subNumber, int32_t map, int32_t buffer = -1);
// Turns the engine's notes of this frame into events, and gives back the
// byte buffers that freed buffer sounds held.
void Sound_DispatchAsyncEvents();
