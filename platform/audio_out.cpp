/*
 * Plays 16-bit samples by pushing them into the queue of an SDL output device. Open must succeed
 * before Queue accepts anything; with m_device at zero QueuedBytes answers 0 and Queue false.
 * Opening again closes the former device first, which drops what it still had queued.
 */
#include "platform/audio_out.h"

#include <SDL.h>

#include "platform/sdl_init.h"

AudioOut::~AudioOut() { Close(); }

bool AudioOut::Open(const AudioOutFormat& format, std::string* error)
{
    Close();
    SDL_AudioSpec want{};
    want.freq = format.frequency;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = static_cast<Uint16>(format.periodFrames);
    want.callback = nullptr;  // the queue feeds the device
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to what the device takes.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        if (error != nullptr) *error = SDL_GetError();
        return false;
    }
    m_device = device;
    // Kept only once the device is open, so a failed Open leaves the earlier format in Format.
    m_format = format;
    // SDL opens devices paused, and queued sound would wait until this.
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void AudioOut::Close()
{
    if (m_device == 0) return;
    SDL_CloseAudioDevice(m_device);
    m_device = 0;
}

uint32_t AudioOut::QueuedBytes() const { return m_device == 0 ? 0 : SDL_GetQueuedAudioSize(m_device); }

bool AudioOut::Queue(const void* samples, uint32_t bytes)
{
    return m_device != 0 && SDL_QueueAudio(m_device, samples, bytes) == 0;
}

bool AudioOut_InitSubsystem(std::string* error) { return Platform_InitSubsystems(kPlatformAudio, error); }

std::string AudioOut_DriverName()
{
    const char* name = SDL_GetCurrentAudioDriver();
    return name == nullptr ? std::string() : std::string(name);
}

int AudioOut_DeviceCount() { return SDL_GetNumAudioDevices(0); }
