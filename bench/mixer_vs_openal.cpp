// Mixes 256 looping mono sources of mixed pitches and positions into 48 kHz
// stereo for 10 s of output, with our mixer and with OpenAL Soft's loopback
// device on the same sources, and prints both CPU times and their ratio.
//
//   bench_mixer_vs_openal [seconds]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "bench/mixer_sources.h"
#include "runner/audio/al_devices.h"
#include "runner/audio/al_mixer.h"
#include "runner/audio/zb_openal.h"

namespace {

// Builds one fixed scene, renders it twice and compares the CPU time each render took. main hands
// the same MixerScene first to RenderWithOurs and then to RenderWithOpenAlSoft, and each returns a
// RenderResult with its time, checksum and description. The clock counts CPU time of the whole
// process, so work on helper threads would be included while waiting is not. Only the period loop
// lies between the two clock readings, which keeps uploads and source setup out of the result.
double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

MixerScene MakeScene(int seconds)
{
    MixerScene scene;
    // Multiplying first keeps the division exact: 10 s at 48000 Hz in periods of 1600 frames gives
    // 300.
    scene.periods = seconds * scene.outputRate / scene.periodFrames;
    // Eight one-second sounds: tones and a noise, so no two sources read alike.
    for (int b = 0; b < 8; ++b) {
        std::vector<int16_t> samples(static_cast<size_t>(scene.bufferRate));
        // The seed depends on b, so the buffers get different noise, yet repeated runs get the
        // same scene.
        uint32_t noise = 12345u + static_cast<uint32_t>(b);
        for (size_t i = 0; i < samples.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double tone = std::sin(static_cast<double>(i) * (0.01 + 0.013 * b));
            // The top 16 noise bits, read as signed and divided by 16, stay within -2048 to 2047,
            // so the sum with the tone peaks near 8048 and fits int16_t.
            samples[i] = static_cast<int16_t>(tone * 6000.0 + static_cast<int16_t>(noise >> 16) / 16);
        }
        scene.buffers.push_back(std::move(samples));
    }
    const float pitches[] = {0.5f, 0.75f, 1.0f, 1.0f, 1.25f, 1.5f, 2.0f, 0.9f};
    for (int i = 0; i < 256; ++i) {
        const float angle = static_cast<float>(i) * 0.3f;
        const float distance = 1.0f + static_cast<float>(i % 7);
        // Buffer and base pitch share the index i % 8, so sources of one buffer differ in pitch by
        // at most 0.04. Source 9 plays buffer 1 at 0.75 + 0.04 = 0.79 from distance 3.
        scene.sources.push_back({i % 8, pitches[i % 8] + 0.01f * static_cast<float>(i % 5), std::sin(angle) * distance,
                                 0.0f, -std::cos(angle) * distance});
    }
    return scene;
}

RenderResult RenderWithOurs(const MixerScene& scene)
{
    RenderResult result;
    ALCdevice_null device;  // not started: this thread calls the mixer
    ALu_BuildPanningTable(&device);
    ALCcontext* context = alcCreateContext(&device, nullptr);
    alcMakeContextCurrent(context);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    std::vector<ALuint> buffers(scene.buffers.size());
    alGenBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
    for (size_t i = 0; i < buffers.size(); ++i) {
        // The size is in bytes: 44100 samples make 88200.
        alBufferData(buffers[i], AL_FORMAT_MONO16, scene.buffers[i].data(),
                     static_cast<ALsizei>(scene.buffers[i].size() * 2), scene.bufferRate);
    }
    std::vector<ALuint> sources(scene.sources.size());
    alGenSources(static_cast<ALsizei>(sources.size()), sources.data());
    for (size_t i = 0; i < sources.size(); ++i) {
        const MixerScene::Source& s = scene.sources[i];
        alSourcei(sources[i], AL_BUFFER, static_cast<ALint>(buffers[static_cast<size_t>(s.buffer)]));
        alSourcei(sources[i], AL_LOOPING, 1);
        alSourcef(sources[i], AL_PITCH, s.pitch);
        alSource3f(sources[i], AL_POSITION, s.x, s.y, s.z);
        alSourcePlay(sources[i]);
    }
    std::vector<int16_t> out(static_cast<size_t>(scene.periodFrames) * 2);
    const double start = ProcessCpuSeconds();
    for (int p = 0; p < scene.periods; ++p) {
        ALu_MixData(&device, out.data(), static_cast<uint32_t>(scene.periodFrames));
        ALu_AdvanceSources(&device, static_cast<uint32_t>(scene.periodFrames));
        // The cast to uint16_t stops negative samples from sign-extending, and pure silence leaves
        // the checksum at 0, which main tests.
        for (int16_t v : out) result.checksum = result.checksum * 31 + static_cast<uint16_t>(v);
    }
    result.cpuSeconds = ProcessCpuSeconds() - start;
    result.about = "nearest sample, 14-bit step";
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, which becomes 1 s.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const MixerScene scene = MakeScene(seconds);
    std::printf("%zu mono sources at %d Hz, pitches 0.5 to 2, into %d Hz 16-bit stereo, %d periods of %d frames (%d s)\n",
                scene.sources.size(), scene.bufferRate, scene.outputRate, scene.periods, scene.periodFrames, seconds);
    const RenderResult ours = RenderWithOurs(scene);
    const RenderResult soft = RenderWithOpenAlSoft(scene);
    std::printf("ours:        %8.3f s CPU (%s)\n", ours.cpuSeconds, ours.about.c_str());
    // Tested before the ratio, because a failed render leaves cpuSeconds at 0.
    if (!soft.error.empty()) {
        std::printf("OpenAL Soft: %s\n", soft.error.c_str());
        return 1;
    }
    std::printf("OpenAL Soft: %8.3f s CPU (%s)\n", soft.cpuSeconds, soft.about.c_str());
    // Below 1 means our mixer used less CPU time.
    std::printf("ratio ours / OpenAL Soft: %.3f\n", ours.cpuSeconds / soft.cpuSeconds);
    // Both outputs carry sound (a silent render would make the times meaningless).
    return ours.checksum != 0 && soft.checksum != 0 ? 0 : 1;
}
