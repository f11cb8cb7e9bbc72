#pragma once
// The sound hardware layer under both sound systems, and the legacy system's
// slots.
//
// SoundHW_Create opens the device and context (through alutInit) and starts
// the newer engine; SoundTick runs once per frame; SoundHW_Quit shuts the
// engine down and closes the device. A prepared legacy sound becomes a slot;
// a slot of an ordinary sound holds a hardware sound, one buffer played
// through four sources in turn, so one sound can sound four times at once.
// Volumes change by per-frame fades. Slots are never given back, so a slot
// index is never reused. With audio off every method does nothing.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runner/audio/zb_openal.h"

struct HardwareSound {
    ALuint buffer = 0;
    ALuint sources[4] = {};
    int next = 0;  // the source the next play takes
    float volume = 1.0f;
    float fadeStep = 0.0f;
    int fadeSteps = 0;
};

struct SoundSlot {
    bool inUse = false;
    int kind = 0;  // 0 normal, 1 music, 2 three-dimensional
    std::unique_ptr<HardwareSound> sound;
};

class SoundHardware {
public:
    void Init();
    void Quit();
    // A hardware sound playing the file image, or null (the reason logged).
    std::unique_ptr<HardwareSound> Load(const void* bytes, size_t size);
    void Play(HardwareSound* sound, bool loop);
    void Stop(HardwareSound* sound);
    bool Playing(HardwareSound* sound);
    void SetVolume(int slot, float target, int milliseconds);
    void SetMasterVolume(float volume) { m_masterVolume = volume; }
    float MasterVolume() const { return m_masterVolume; }
    void PlayMP3(const char* name, bool loop);
    void PlayMIDI(const char* name, bool loop);
    void StopMusic();
    bool PlayingMP3();
    void Tick();

private:
    float m_masterVolume = 1.0f;
};

// The layer's global state beside the object.
struct SoundHardwareState {
    bool initialised = false;
    std::string musicFile;          // the current music file, empty when none
    std::string musicSoundName;     // the playing music sound's name, empty when none
    float musicVolume = 1.0f;
    float musicFadeStep = 0.0f;
    int musicFadeSteps = 0;
    std::string debugLabel;         // given to the next loaded buffer
    std::vector<SoundSlot> slots;
};
SoundHardwareState& SoundHW_State();
// The object SoundHW_Create made, or null.
SoundHardware* SoundHW_Object();

void SoundHW_Create();
void SoundHW_Quit();
int SoundHW_AddSlot(int kind);
int SoundHW_LoadWave(const uint8_t* bytes, size_t size, int kind);
int SoundHW_LoadStream(const uint8_t* bytes, size_t size, int kind);
void SoundHW_Play(const char* fileName, int slot, bool loop);
void SoundHW_Stop(const char* fileName, int slot);
bool SoundHW_IsPlaying(const char* fileName, int slot);
void SoundHW_StopAll();
void SoundHW_SetVolume(int slot, float volume, int milliseconds);
void SoundHW_SetMasterVolume(float volume);
// The per-frame update of both sound systems.
void SoundTick();
