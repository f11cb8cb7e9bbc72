// OpenAL Soft's side of the mixer comparison: the loopback device renders on
// the calling thread, period by period, as our null device's thread does.

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <ctime>

#include "bench/mixer_sources.h"

namespace {

// Renders a MixerScene through OpenAL Soft into memory instead of to a sound card. The order
// matters: the device comes first, then a context in the scene's output format, which is made
// current because the al calls act on the current context. Buffers and sources follow, and then
// samples are pulled one period at a time. A missing extension, no device or refused sources come
// back as text in error. The clock covers all threads of the process and is read just around the
// period loop.
double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

RenderResult RenderWithOpenAlSoft(const MixerScene& scene)
{
    RenderResult result;
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        result.error = "ALC_SOFT_loopback is missing";
        return result;
    }
    // Extension functions are fetched by name at run time, so the extension is checked first.
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = openLoopback(nullptr);
    if (device == nullptr) {
        result.error = "no loopback device";
        return result;
    }
    // Pairs of name and value, ended by 0. A loopback device has no hardware format to fall back
    // on, so channels, sample type and rate are given here. Turning HRTF off avoids its extra
    // filtering.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, scene.outputRate,
                                 ALC_MONO_SOURCES, static_cast<ALCint>(scene.sources.size()),
                                 ALC_HRTF_SOFT, ALC_FALSE,
                                 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    alcMakeContextCurrent(context);
    std::vector<ALuint> buffers(scene.buffers.size());
    alGenBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
    for (size_t i = 0; i < buffers.size(); ++i) {
        alBufferData(buffers[i], AL_FORMAT_MONO16, scene.buffers[i].data(),
                     static_cast<ALsizei>(scene.buffers[i].size() * 2), scene.bufferRate);
    }
    std::vector<ALuint> sources(scene.sources.size());
    alGenSources(static_cast<ALsizei>(sources.size()), sources.data());
    // alGetError holds the first error since it was last read, so this one check covers creating
    // the buffers, uploading them and creating the sources.
    if (alGetError() != AL_NO_ERROR) {
        result.error = "OpenAL Soft refused the sources";
    } else {
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        for (size_t i = 0; i < sources.size(); ++i) {
            const MixerScene::Source& s = scene.sources[i];
            alSourcei(sources[i], AL_BUFFER, static_cast<ALint>(buffers[static_cast<size_t>(s.buffer)]));
            alSourcei(sources[i], AL_LOOPING, AL_TRUE);
            alSourcef(sources[i], AL_PITCH, s.pitch);
            alSource3f(sources[i], AL_POSITION, s.x, s.y, s.z);
            alSourcePlay(sources[i]);
        }
        // Stays empty when the resampler extension or its name function is absent.
        const char* resampler = "";
        if (alIsExtensionPresent("AL_SOFT_source_resampler")) {
            auto name = reinterpret_cast<const ALchar* (*)(ALenum, ALsizei)>(alGetProcAddress("alGetStringiSOFT"));
            const ALint index = alGetInteger(AL_DEFAULT_RESAMPLER_SOFT);
            if (name != nullptr) resampler = name(AL_RESAMPLER_NAME_SOFT, index);
        }
        result.about = std::string(alGetString(AL_VERSION)) + ", resampler " + resampler;
        std::vector<int16_t> out(static_cast<size_t>(scene.periodFrames) * 2);
        const double start = ProcessCpuSeconds();
        for (int p = 0; p < scene.periods; ++p) {
            // The last argument counts frames, so 1600 fills all 3200 values of out. The call also
            // moves the sources on, so no separate advance is needed.
            render(device, out.data(), scene.periodFrames);
            for (int16_t v : out) result.checksum = result.checksum * 31 + static_cast<uint16_t>(v);
        }
        result.cpuSeconds = ProcessCpuSeconds() - start;
    }
    // Sources go first, since a buffer still attached to a source cannot be deleted.
    alDeleteSources(static_cast<ALsizei>(sources.size()), sources.data());
    alDeleteBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
    // The context is released before it is destroyed, and the device is closed once no context is
    // left on it.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    return result;
}
