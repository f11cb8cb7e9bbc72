#pragma once
// The voice engine's own steps, shared by the files of the engine (positions
// and emitters, groups, queues and recording). Main thread only.

#include "runner/audio/audio_engine.h"
#include "runner/audio/zb_openal.h"

CNoise* Audio_AllocVoice(int soundId, float priority);
// A voice taken for the sound and numbered, set to play once or looping at
// full gain and pitch with no fade; null when every voice is busy with a
// higher priority.
CNoise* Audio_NewVoice(int soundId, double priority, int loop);
// Starts the voice's sound on its source; false when nothing started.
bool Audio_StartVoice(CAudioSound& sound, CNoise& v);
void Audio_StopVoice(CNoise* v, bool hard);
void Audio_ReleaseVoice(CNoise& v);
bool Audio_VoiceIsPlaying(const CNoise& v);
// AL_GAIN := voice gain × sound gain × emitter gain.
void Audio_ApplyVoiceGain(CNoise& v);
ALuint Audio_VoiceSource(const CNoise& v);
int Audio_TakeVoiceId();
int Audio_DefaultListenerMask();
void Audio_SetDefaultListenerMask(int mask);
// The asset name of a sound-table index ("" when none).
const char* Audio_AssetName(int soundId);
// Makes the sound's data playable: an AL buffer from a WAV image, or the
// whole decode of a decompress-on-load Ogg sound.
void Audio_PrepareSound(CAudioSound& sound);

// Emitters and the listener (audio_positional.cpp).
float Audio_EmitterGainOf(const CAudioEmitter* emitter);
float Audio_EmitterPitchOf(const CAudioEmitter* emitter);
void Audio_DetachFromEmitter(CNoise& v);
void Audio_TickEmitters();
void Audio_UpdateListener();
void Audio_ResetPositional();
