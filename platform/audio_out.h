#pragma once
// The sound output of the platform: one SDL2 audio device fed by a queue.
//
// The mixer's thread pushes whole periods of interleaved samples and reads how
// much is still waiting, the way a writer tracks the free part of a ring
// buffer; SDL's own thread drains the queue at the device's rate. The dummy
// driver drains it at the same rate and throws the samples away. Opening and
// closing belong to the thread that started the audio subsystem; the queue
// calls may come from the mixer's thread.

#include <cstdint>
#include <string>

struct AudioOutFormat {
    int frequency = 48000;
    int channels = 2;
    int periodFrames = 1600;  // the device's own buffer, in frames
};

class AudioOut {
public:
    AudioOut() = default;
    ~AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    // Opens the default output for signed 16-bit samples in the format and
    // starts it playing (silence until something is queued). False with the
    // reason when there is no audio subsystem, driver or device.
    bool Open(const AudioOutFormat& format, std::string* error);
    void Close();
    bool IsOpen() const { return m_device != 0; }

    // Bytes queued and not yet handed to the device.
    uint32_t QueuedBytes() const;
    bool Queue(const void* samples, uint32_t bytes);

    const AudioOutFormat& Format() const { return m_format; }

private:
    uint32_t m_device = 0;
    AudioOutFormat m_format;
};

// Starts the audio subsystem (main thread). False with the reason when SDL
// has no audio driver here.
bool AudioOut_InitSubsystem(std::string* error);
// The name of the running audio driver ("pulseaudio", "alsa", "dummy", ...),
// empty when none runs.
std::string AudioOut_DriverName();
// Output devices the driver lists; drivers that cannot list answer -1.
int AudioOut_DeviceCount();
