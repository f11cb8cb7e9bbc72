// The output devices: the null device's timing on a clock the test moves, the
// SDL path on SDL's dummy driver, and the fall-back of alcOpenDevice.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <vector>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "runner/audio/al_devices.h"
#include "runner/audio/al_mixer.h"
#include "runner/audio/zb_openal.h"
#include "runner/core/timing.h"

namespace {

std::atomic<uint64_t> g_FakeNow{0};
uint64_t FakeClock() { return g_FakeNow.load(); }

// Waits (really) until done() holds; the minute only ends a run that hangs.
template <typename Done>
bool WaitFor(Done done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct LoopingSources {
    explicit LoopingSources(int count)
    {
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 37) % 2000 - 1000);
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * 2), 44100);
        ids.resize(static_cast<size_t>(count));
        alGenSources(count, ids.data());
        for (size_t i = 0; i < ids.size(); ++i) {
            alSourcei(ids[i], AL_BUFFER, static_cast<ALint>(buffer));
            alSourcei(ids[i], AL_LOOPING, 1);
            alSourcef(ids[i], AL_PITCH, 0.5f + 0.1f * static_cast<float>(i));
            alSource3f(ids[i], AL_POSITION, static_cast<float>(i) - 4.0f, 0.0f, -2.0f);
            alSourcePlay(ids[i]);
        }
    }
    std::array<int16_t, 1000> samples{};
    ALuint buffer = 0;
    std::vector<ALuint> ids;
};

TEST(NullDevice, MixesOnePeriodForEachPeriodOfClockTimeAndMovesSourcesInStep)
{
    g_FakeNow = 0;
    Timing_SetSource(FakeClock, nullptr);
    auto* device = new ALCdevice_null();
    ALu_BuildPanningTable(device);
    ALCcontext* context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
    const int16_t samples[100000] = {};
    ALuint buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples, sizeof(samples), 48000);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcePlay(source);
    device->Start();

    g_FakeNow = 1000000;  // one second: 30 periods of 1600 frames
    EXPECT_TRUE(WaitFor([&] { return device->periodsMixed.load() >= 30; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(device->periodsMixed.load(), 30u) << "no period runs ahead of the clock";
    ALint offset = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 30 * 1600);

    g_FakeNow = 3000000;  // the buffer's 100000 frames end within the next two seconds
    EXPECT_TRUE(WaitFor([&] { return device->periodsMixed.load() >= 90; }));
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED) << "the voice ends in clock time without sound";

    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    Timing_SetSource(nullptr, nullptr);
}

// The periods come at the device's pace: never more than the time since the
// start holds (and the four mixed ahead), and they keep coming. A loaded
// machine only makes them later, so how many a second brings, how long a
// call waits on the mixer and whether the queue ever ran dry are figures of
// bench/audio_device_pace, not checks here.
TEST(SdlDevice, TheDummyDriverMixesPeriodsAtItsPaceAndMovesTheSources)
{
    ASSERT_STREQ(std::getenv("SDL_AUDIODRIVER"), "dummy");
    auto* device = new ALCdevice_sdl(true);
    device->Open("null");
    ALu_BuildPanningTable(device);
    device->Reset();
    ASSERT_EQ(alGetError(), AL_NO_ERROR);
    ALCcontext* context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
    LoopingSources sources(16);
    const auto start = std::chrono::steady_clock::now();
    device->Start();
    EXPECT_TRUE(WaitFor([&] { return device->periodsMixed.load() >= 30; })) << "about 30 periods of 33 ms a second";
    ALint state = 0;
    alGetSourcei(sources.ids[0], AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    device->Stop();
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const uint64_t due = static_cast<uint64_t>(elapsed.count()) / 33333 + 1;
    EXPECT_LE(device->periodsMixed.load(), due + 4) << "no more periods than " << elapsed.count() << " us hold, four ahead";
    ALint offset = 0;
    alGetSourcei(sources.ids[5], AL_SAMPLE_OFFSET, &offset);
    EXPECT_GT(offset, 0) << "the sources moved";
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}

TEST(NullDevice, CallsOnTheContextRunBesideTheMixerThreadWithoutDeadlock)
{
    auto* device = new ALCdevice_null();
    ALu_BuildPanningTable(device);
    device->periodSize = 16;  // many short periods: many turns of the locks
    ALCcontext* context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
    LoopingSources sources(4);
    device->Start();
    // Calls go on until the mixer has mixed 100 periods beside them (a
    // deadlock would stop one or the other; the limit only ends a hung run).
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const ALfloat orientation[6] = {0, 0, -1, 0, 1, 0};
    const ALfloat position[3] = {1, 2, 3};
    int calls = 0;
    while ((calls < 1000 || device->periodsMixed.load() < 100) && std::chrono::steady_clock::now() < limit) {
        alListenerfv(AL_ORIENTATION, orientation);
        alListenerfv(AL_POSITION, position);
        alSourcePlay(sources.ids[static_cast<size_t>(calls % 4)]);
        ++calls;
    }
    EXPECT_GE(device->periodsMixed.load(), 100u) << "the mixer kept running beside " << calls << " calls";
    EXPECT_GE(calls, 1000) << "and the calls beside the mixer";
    EXPECT_EQ(context->listenerPosition[2], 3.0f);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}

// Times the threads of this process other than the test's own went to sleep.
uint64_t OtherThreadsSleeps()
{
    uint64_t sleeps = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* task = tasks != nullptr ? readdir(tasks) : nullptr) {
        if (task->d_name[0] == '.' || std::stol(task->d_name) == static_cast<long>(gettid())) continue;
        std::ifstream status(std::string("/proc/self/task/") + task->d_name + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) sleeps += std::stoull(line.substr(24));
        }
    }
    if (tasks != nullptr) closedir(tasks);
    return sleeps;
}

// Each device's thread sleeps until it has a period to mix (1600 frames,
// 33 ms): it wakes a few times a period, not every millisecond, and keeps
// mixing.
TEST(MixerThreads, SleepUntilAPeriodIsDueInsteadOfLookingEveryMillisecond)
{
    struct Made {
        ALCdevice_struct* device;
        const std::atomic<uint64_t>* periodsMixed;
    };
    const std::pair<const char*, std::function<Made()>> devices[] = {
        {"null", [] {
             auto* device = new ALCdevice_null();
             return Made{device, &device->periodsMixed};
         }},
        {"SDL dummy driver", [] {
             auto* device = new ALCdevice_sdl(true);
             device->Open("null");
             return Made{device, &device->periodsMixed};
         }},
    };
    for (const auto& [name, make] : devices) {
        SCOPED_TRACE(name);
        const auto [device, periodsMixed] = make();
        ALu_BuildPanningTable(device);
        device->Reset();
        ASSERT_EQ(alGetError(), AL_NO_ERROR);
        ALCcontext* context = alcCreateContext(device, nullptr);
        alcMakeContextCurrent(context);
        LoopingSources sources(2);
        device->Start();
        EXPECT_TRUE(WaitFor([&] { return periodsMixed->load() >= 3; }));
        const uint64_t sleeps = OtherThreadsSleeps();
        const uint64_t periods = periodsMixed->load();
        // Counted per period mixed, which a loaded machine delays as much as
        // the sleeps: a thread that looked every millisecond would sleep
        // about 33 times a period, one that sleeps until a period is due a
        // few times.
        EXPECT_TRUE(WaitFor([&] { return periodsMixed->load() - periods >= 15; })) << "periods keep falling due";
        const uint64_t mixed = periodsMixed->load() - periods;
        EXPECT_LT(OtherThreadsSleeps() - sleeps, 10 * mixed) << "over " << mixed << " periods";
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
    }
}

TEST(OpenDevice, TheDummyDriverFallsBackToTheNullDeviceAndReportsItOnce)
{
    ALCdevice* device = alcOpenDevice(nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_NE(dynamic_cast<ALCdevice_null*>(device), nullptr);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(device->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(device->frequency, 48000u);
    EXPECT_EQ(device->periodSize, 1600u);
    EXPECT_EQ(alcCloseDevice(device), AL_TRUE);
}

}  // namespace
