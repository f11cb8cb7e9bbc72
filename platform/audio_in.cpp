/*
 * Records mono 16-bit sound through an SDL capture device and hands it out on request. Open leaves
 * the device paused, so nothing is queued until Start; Available and Read then both work from
 * SDL's queue, cut to the capacity given to Open. m_device is the state they share: zero means
 * closed, when Available gives 0 and Read gives silence.
 */
#include "platform/audio_in.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/sdl_init.h"

std::vector<std::string> AudioIn_DeviceNames()
{
    std::vector<std::string> names;
    if (!Platform_InitSubsystems(kPlatformAudio)) return names;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver == nullptr || std::strcmp(driver, "dummy") == 0) return names;
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        if (name != nullptr && *name != '\0') names.emplace_back(name);
    }
    return names;
}

AudioIn::~AudioIn() { Close(); }

bool AudioIn::Open(const std::string& name, int frequency, int capacityFrames, std::string* error)
{
    Close();
    if (!Platform_InitSubsystems(kPlatformAudio, error)) return false;
    SDL_AudioSpec want{};
    want.freq = frequency;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = nullptr;  // captured audio is queued for Read
    SDL_AudioSpec have{};
    // Allowing no changes makes SDL convert to this exact format, which the two-bytes-per-frame
    // arithmetic below relies on.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(name.c_str(), 1, &want, &have, 0);
    if (device == 0) {
        if (error != nullptr) *error = SDL_GetError();
        return false;
    }
    m_device = device;
    m_capacity = std::max(capacityFrames, 1);
    return true;
}

void AudioIn::Close()
{
    if (m_device == 0) return;
    SDL_CloseAudioDevice(m_device);
    m_device = 0;
}

void AudioIn::Start()
{
    if (m_device != 0) SDL_PauseAudioDevice(m_device, 0);
}

void AudioIn::Stop()
{
    if (m_device != 0) SDL_PauseAudioDevice(m_device, 1);
}

int AudioIn::Available() const
{
    if (m_device == 0) return 0;
    const auto frames = static_cast<int64_t>(SDL_GetQueuedAudioSize(m_device) / 2);
    return static_cast<int>(std::min<int64_t>(frames, m_capacity));
}

void AudioIn::Read(int16_t* destination, int frames)
{
    if (frames <= 0) return;
    auto* bytes = reinterpret_cast<uint8_t*>(destination);
    const auto wanted = static_cast<uint32_t>(frames) * 2;
    uint32_t got = 0;
    if (m_device != 0) {
        // What a full ring would have overwritten goes first.
        uint32_t excess = SDL_GetQueuedAudioSize(m_device);
        const auto capacity = static_cast<uint32_t>(m_capacity) * 2;
        // Clearing the low bit keeps the drop to whole samples. With a capacity of 1000 frames
        // (2000 bytes) and 2600 bytes queued, the oldest 600 go.
        excess = excess > capacity ? (excess - capacity) & ~1u : 0;
        uint8_t scratch[4096];
        while (excess > 0) {
            const uint32_t dropped = SDL_DequeueAudio(m_device, scratch, std::min<uint32_t>(excess, sizeof scratch));
            // A dequeue that yields nothing would otherwise keep this loop running forever.
            if (dropped == 0) break;
            excess -= std::min(excess, dropped);
        }
        got = SDL_DequeueAudio(m_device, bytes, wanted);
    }
    // A closed device leaves got at 0, so the whole buffer is cleared.
    if (got < wanted) std::memset(bytes + got, 0, wanted - got);
}
