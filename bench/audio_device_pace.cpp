// The SDL output device on SDL's dummy driver, on the real clock: 16
// looping sources play for SECONDS seconds (default 1); printed are the
// periods mixed (about 30 a second of 33 ms periods, four ahead), the
// underruns, and how long one call on the context waited beside the mixing
// thread (at most a period's mix is the goal), with the machine's load
// average, since a loaded machine makes every figure worse. The tests only
// check that periods come at the device's pace.
//
//   bench_audio_device_pace [seconds]

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "runner/audio/al_devices.h"
#include "runner/audio/al_mixer.h"
#include "runner/audio/zb_openal.h"

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto* device = new ALCdevice_sdl(true);
    device->Open("null");
    ALu_BuildPanningTable(device);
    device->Reset();
    ALCcontext* context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
    std::array<int16_t, 1000> samples{};
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 37) % 2000 - 1000);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * 2), 44100);
    std::vector<ALuint> ids(16);
    alGenSources(16, ids.data());
    for (size_t i = 0; i < ids.size(); ++i) {
        alSourcei(ids[i], AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(ids[i], AL_LOOPING, 1);
        alSourcef(ids[i], AL_PITCH, 0.5f + 0.1f * static_cast<float>(i));
        alSource3f(ids[i], AL_POSITION, static_cast<float>(i) - 4.0f, 0.0f, -2.0f);
        alSourcePlay(ids[i]);
    }
    device->Start();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const auto before = std::chrono::steady_clock::now();
    ALint state = 0;
    alGetSourcei(ids[0], AL_SOURCE_STATE, &state);
    const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before);
    device->Stop();
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("%.1f s: %llu periods mixed (%.0f due), %llu underruns, a call waited %lld us (a period is 33333); load %.2f\n",
                seconds, static_cast<unsigned long long>(device->periodsMixed.load()), seconds * 30.0,
                static_cast<unsigned long long>(device->underruns.load()), static_cast<long long>(waited.count()),
                load[0]);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    return state == AL_PLAYING ? 0 : 1;
}
