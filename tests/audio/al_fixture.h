#pragma once
// A context on a null device that is opened but not started: the test calls
// the mixer itself, so every period is the test's and the samples are exact.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runner/audio/al_devices.h"
#include "runner/audio/al_mixer.h"
#include "runner/audio/zb_openal.h"

class AlFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ALu_BuildPanningTable(&m_device);
        m_context = alcCreateContext(&m_device, nullptr);
        alcMakeContextCurrent(m_context);
        ALu_LastMixTime = 0;
        ALu_TickTime = 0;
        (void)alGetError();
    }
    void TearDown() override
    {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
    }

    // One period mixed and advanced; interleaved left, right.
    std::vector<int16_t> Mix(uint32_t frames)
    {
        std::vector<int16_t> out(size_t{frames} * 2, 0);
        ALu_MixData(&m_device, out.data(), frames);
        ALu_AdvanceSources(&m_device, frames);
        return out;
    }
    static std::vector<int16_t> Channel(const std::vector<int16_t>& mix, int channel)
    {
        std::vector<int16_t> out;
        for (size_t i = static_cast<size_t>(channel); i < mix.size(); i += 2) out.push_back(mix[i]);
        return out;
    }

    ALuint Buffer(ALenum format, const void* data, size_t bytes, ALsizei frequency)
    {
        ALuint id = 0;
        alGenBuffers(1, &id);
        alBufferData(id, format, data, static_cast<ALsizei>(bytes), frequency);
        return id;
    }
    // A source placed hard left at the listener's reference distance: gain 1
    // on the left channel and none on the right, so the left channel carries
    // the buffer's samples unchanged.
    ALuint LeftSource()
    {
        ALuint id = 0;
        alGenSources(1, &id);
        alSourcei(id, AL_SOURCE_RELATIVE, 1);
        alSource3f(id, AL_POSITION, -1.0f, 0.0f, 0.0f);
        return id;
    }
    ALint Geti(ALuint source, ALenum parameter)
    {
        ALint value = -12345;
        alGetSourcei(source, parameter, &value);
        return value;
    }
    ALsource* Record(ALuint id)
    {
        for (ALsource* s = m_context->sourcesHead; s != nullptr; s = s->next) {
            if (s->id == id) return s;
        }
        return nullptr;
    }

    ALCdevice_null m_device;
    ALCcontext* m_context = nullptr;
};

// A ramp of distinct 16-bit samples, so each output sample names the frame it came from.
inline std::vector<int16_t> Ramp(size_t frames, int16_t start = 100, int16_t step = 7)
{
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = static_cast<int16_t>(start + step * static_cast<int>(i));
    return out;
}
