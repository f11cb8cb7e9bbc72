#pragma once
// The records behind the library's names: the context with its listener and
// lists, sources, buffers and the output device's base. The mixer and the
// devices read them directly; callers outside the library use the names of
// zb_openal.h.
//
// Lists are intrusive and doubly linked. A deleted source keeps its id,
// settings, state and queue on the context's free stack until alGenSources
// hands it out again. A buffer's queue links live in the buffer, so a buffer
// is in at most one queue; queuedOn names that source and is what the library
// checks before it links or frees a buffer.

#include <atomic>
#include <cfloat>
#include <cstdint>

#include "runner/audio/zb_openal.h"
#include "runner/core/threads.h"

struct ALbuffer {
    ALbuffer* next = nullptr;
    ALbuffer* prev = nullptr;
    ALbuffer* queueNext = nullptr;
    ALbuffer* queuePrev = nullptr;
    struct ALsource* queuedOn = nullptr;
    const void* data = nullptr;
    ALsizei size = 0;
    ALenum format = 0;
    ALsizei frequency = 0;
    uint32_t frames = 0;
    ALuint id = 0;
    char* debugName = nullptr;  // null reads as the default "test"
};

struct ALsource {
    ALsource* next = nullptr;
    ALsource* prev = nullptr;
    ALbuffer* queueHead = nullptr;
    ALbuffer* queueTail = nullptr;
    int32_t buffersQueued = 0;
    int32_t buffersProcessed = 0;
    int32_t listenerMask = 1;
    ALuint id = 0;
    ALenum state = AL_INITIAL;
    float outputGains[9] = {};
    float effectivePitch = 1.0f;
    int64_t playTime = 0;
    int32_t lateStartFrames = 0;
    float pitch = 1.0f;
    float gain = 1.0f;
    float coneOuterGain = 0.0f;
    float minGain = 0.0f;
    float maxGain = 1.0f;
    float coneInnerAngle = 360.0f;
    float coneOuterAngle = 360.0f;
    float referenceDistance = 1.0f;
    float maxDistance = FLT_MAX;
    float rolloffFactor = 1.0f;
    float position[3] = {};
    float velocity[3] = {};
    float direction[3] = {};
    uint8_t relative = 0;
    uint8_t looping = 0;
    ALenum distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    uint32_t offset = 0;    // whole frames into the current buffer
    uint32_t fraction = 0;  // below one frame, in 1/16384
    float dopplerFactor = 1.0f;
    ALbuffer* currentBuffer = nullptr;
    ALenum sourceType = AL_UNDETERMINED;
};

struct ALCcontext_struct {
    explicit ALCcontext_struct(ALCdevice_struct* owner) : device(owner) {}
    ~ALCcontext_struct();
    ALCcontext_struct(const ALCcontext_struct&) = delete;
    ALCcontext_struct& operator=(const ALCcontext_struct&) = delete;

    ALenum lastError = AL_NO_ERROR;
    // Left open by the interface until the engine sets it; clamped inverse
    // is what a fresh source reports, so the mixer starts with that.
    ALenum distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    float listenerPosition[3] = {};
    float listenerVelocity[3] = {};
    float listenerUp[3] = {0.0f, 1.0f, 0.0f};
    float listenerAt[3] = {0.0f, 0.0f, -1.0f};
    float listenerGain = 1.0f;
    float dopplerFactor = 1.0f;
    float dopplerVelocity = 1.0f;
    float speedOfSound = 343.3f;
    std::atomic<int32_t> playListenerMask{1};
    Mutex lock{"ALC"};
    ALsource* sourcesHead = nullptr;
    ALsource* sourcesTail = nullptr;
    ALuint nextSourceId = 1;
    ALsource* freeSources = nullptr;
    ALbuffer* buffersHead = nullptr;
    ALbuffer* buffersTail = nullptr;
    ALuint nextBufferId = 1;
    ALCdevice_struct* device;
};

// The output device's base: the format and period the mixer fills, the
// panning data and the mixer thread. Every operation does nothing here.
struct ALCdevice_struct {
    ALCdevice_struct() = default;
    virtual ~ALCdevice_struct() = default;
    ALCdevice_struct(const ALCdevice_struct&) = delete;
    ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

    virtual void Open(const char* /*name*/) {}
    virtual void Close() {}
    virtual void Reset() {}
    virtual void Start() {}
    virtual void Stop() {}
    virtual void CaptureOpen(const char* /*name*/, int /*size*/) {}
    virtual void CaptureClose() {}
    virtual void CaptureStart() {}
    virtual void CaptureStop() {}
    virtual void CaptureRead(void* /*destination*/, int /*samples*/) {}
    virtual int CaptureAvailable() { return 0; }

    ALCenum error = 0;
    ALenum format = AL_FORMAT_STEREO16;
    uint32_t frequency = 48000;
    uint32_t periodSize = 1600;
    uint32_t periodCount = 1;
    int32_t listenerMask = 1;
    int32_t speakerCount = 2;
    int32_t speakerToChannel[9] = {};
    float panningTable[512][9] = {};
    CThread thread;
};

// The library error slot that alGetError answers and resets.
void AL_SetLibraryError(ALenum code);

// The lock that orders taking the current context against destroying it: the
// mixer holds it while it reads the current context and takes that context's
// lock, alcMakeContextCurrent and alcDestroyContext hold it while they change
// or free one. Returns the current context locked (the caller unlocks), or
// null without a current context.
ALCcontext* AL_LockCurrentContext();
