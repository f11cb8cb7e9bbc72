#pragma once
// The asynchronous events that sound work raises: an audio group finished
// loading (72), a recorder delivered samples (73), a play queue finished a
// buffer (74). The engine below notes what happened; once per frame, before
// the step, the notes are posted to the asynchronous requests, whose stage
// in the step delivers them with their maps as async_load.

// Gives back the byte buffers that buffer sounds freed since the last call
// held (a byte buffer may be deleted once no sound made from it is left).
void Sound_ReleaseFreedBuffers();

// Posts this frame's notes of the engine, and gives back the byte buffers
// that freed buffer sounds held.
void Sound_DispatchAsyncEvents();
