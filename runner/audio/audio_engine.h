#pragma once
// The newer audio engine's entry points that the sound hardware layer and the
// runner call: its switches, start-up, per-frame tick and shutdown, and the
// AL error test. The engine's voices, sounds and groups come with their own
// code; until then start-up sets the listener and distance model, and the
// tick publishes its time to the mixer.

#include <cstdint>

class SoundHardware;

// The new audio system switch: taken from the game's options while the
// container loads (the chunk walk hands SOND and AUDO to the legacy system
// when it is clear); Audio_Init clears it when audio is off.
void Audio_SetNewSystem(bool on);
bool Audio_NewSystem();
// Audio is off for the process ("-noaudio").
bool Audio_Off();

void Audio_Init(SoundHardware* hardware);
void Audio_Prepare();
void Audio_Tick();
void Audio_Shutdown();
// Logs "OpenAL error: %d (%s)\n" when alGetError answers an error.
void Audio_CheckError(const char* context);
