#pragma once
// Positional audio: the one listener, emitters that voices play on, the
// falloff (distance) model, playing at a point or on an emitter, and the
// listener masks that decide which voices the listener hears. Everything
// reaches the mixer as AL source and listener parameters. Main thread only.
//
// Emitters are never deleted while the game runs: freeing one clears its
// active flag and the next create reuses it with the settings it had.

#include <cstddef>
#include <cstdint>
#include <vector>

struct CNoise;

struct CAudioEmitter {
    float position[3] = {};
    float velocity[3] = {};
    bool active = false;
    float referenceDistance = 100.0f;
    float maxDistance = 100000.0f;
    float falloffFactor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
    std::vector<CNoise*> voices;  // a null entry is a free slot

    void Reset();
    void AddVoice(CNoise* v);
    // The slot it held, or the list's size when absent.
    size_t RemoveVoice(CNoise* v);
};

struct CAudioListener {
    float position[3] = {};
    float velocity[3] = {};
    float at[3] = {0.0f, 0.0f, 1.0f};
    float up[3] = {0.0f, 1.0f, 0.0f};
    float gain = 1.0f;
};

int Audio_EmitterCreate();
void Audio_EmitterFree(int emitter);
bool Audio_EmitterExists(int emitter);
void Audio_EmitterPosition(int emitter, float x, float y, float z);
void Audio_EmitterVelocity(int emitter, float x, float y, float z);
// The vector into out (zeros for a bad index).
void Audio_EmitterGetPosition(int emitter, float out[3]);
void Audio_EmitterGetVelocity(int emitter, float out[3]);
void Audio_EmitterFalloff(int emitter, float reference, float maximum, float factor);
void Audio_EmitterGain(int emitter, float gain);
float Audio_EmitterGetGain(int emitter);
void Audio_EmitterPitch(int emitter, float pitch);
float Audio_EmitterGetPitch(int emitter);
void Audio_EmitterSetListenerMask(int emitter, uint32_t mask);
uint32_t Audio_EmitterGetListenerMask(int emitter);
CAudioEmitter* Audio_GetEmitter(int emitter);

int Audio_PlaySoundOn(int emitter, int soundId, int loop, double priority);
int Audio_PlaySoundAt(int soundId, float x, float y, float z, float reference, float maximum, float factor, int loop,
                      double priority);

// Listener 0 is the only one; other indices do nothing.
void Audio_ListenerPosition(int listener, float x, float y, float z);
void Audio_ListenerVelocity(int listener, float x, float y, float z);
void Audio_ListenerOrientation(int listener, float atX, float atY, float atZ, float upX, float upY, float upZ);
// The listener's record, none for another index.
const CAudioListener* Audio_GetListener(int listener);
void Audio_SetMasterGain(int listener, float gain);
float Audio_GetMasterGain(int listener);
int Audio_GetListenerCount();
uint32_t Audio_GetListenerMask();
void Audio_SetListenerMask(uint32_t mask);
uint32_t Audio_SoundGetListenerMask(int id);
void Audio_SoundSetListenerMask(int id, uint32_t mask);
// Models 0..6: none, inverse, inverse clamped, linear, linear clamped,
// exponent, exponent clamped.
void Audio_SetFalloffModel(int model);
// The listener's start values (from Audio_Init).
void Audio_InitListener();
