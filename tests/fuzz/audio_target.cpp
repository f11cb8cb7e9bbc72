// Sound data as the audio engine meets it in an AUDO block: the bytes as an
// Ogg Vorbis stream, measured, decoded whole, and streamed (once through and
// looping) on a source of a context whose mixer this body runs.

#include <algorithm>
#include <cstdlib>

#include "runner/audio/al_devices.h"
#include "runner/audio/al_mixer.h"
#include "runner/audio/audio_engine.h"
#include "runner/audio/ogg_audio.h"
#include "runner/core/console.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

// Enough periods to pass several block refills, few enough to stay fast.
constexpr int kPeriods = 48;
constexpr uint32_t kFrames = 2048;

void Stream(CAudioSound& sound, ALuint source, ALCdevice_null& device, bool loop)
{
    SOggChannel channel;
    channel.Init(source);
    channel.sound = &sound;
    channel.active = true;
    channel.Start(loop, 0);
    std::vector<int16_t> out(size_t{kFrames} * 2);
    for (int i = 0; i < kPeriods && channel.playState != OggPlayState::Idle; ++i) {
        ALu_MixData(&device, out.data(), kFrames);
        ALu_AdvanceSources(&device, kFrames);
        channel.Update(channel.playState == OggPlayState::Looping);
        if (i == kPeriods / 2) channel.Seek(10);
    }
    channel.Stop();
    // Whatever the data, a channel that went idle holds no buffer on the source.
    ALint queued = -1;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    if (queued != 0) std::abort();
}

}  // namespace

int Fuzz_Ogg(const uint8_t* data, size_t size)
{
    static const bool quiet = (Console_SetHeadless(true), true);
    (void)quiet;
    ALCdevice_null device;
    ALu_BuildPanningTable(&device);
    ALCcontext* context = alcCreateContext(&device, nullptr);
    alcMakeContextCurrent(context);
    {
        CAudioSound sound;
        sound.data = std::span<const uint8_t>(data, size);
        sound.compressed = true;
        sound.fileName = "fuzz.ogg";
        g_OggAudio.ReadSoundInfo(&sound);
        if (sound.channels < 1 || sound.channels > 2) std::abort();
        if (const ALuint buffer = DecompressOgg(&sound); buffer != 0) {
            ALint bytes = 0;
            alGetBufferi(buffer, AL_SIZE, &bytes);
            if (static_cast<size_t>(bytes) != sound.decoded.size()) std::abort();
            alDeleteBuffers(1, &buffer);
        }
        ALuint source = 0;
        alGenSources(1, &source);
        Stream(sound, source, device, false);
        Stream(sound, source, device, true);
        alDeleteSources(1, &source);
    }
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    return 0;
}
