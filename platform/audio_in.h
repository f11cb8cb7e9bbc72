#pragma once
// Sound capture of the platform: an SDL2 capture device opened for signed
// 16-bit mono samples, whose captured audio SDL's own thread queues until it
// is read. The queue keeps at most the capacity asked for at opening; older
// samples are dropped first, as a ring buffer would overwrite them. SDL's
// dummy driver captures silence from no device and lists none. Main thread.

#include <cstdint>
#include <string>
#include <vector>

// The capture devices the audio driver lists (none when there is no driver).
std::vector<std::string> AudioIn_DeviceNames();

class AudioIn {
public:
    AudioIn() = default;
    ~AudioIn();
    AudioIn(const AudioIn&) = delete;
    AudioIn& operator=(const AudioIn&) = delete;

    // The device starts paused. False with the reason when it cannot open.
    bool Open(const std::string& name, int frequency, int capacityFrames, std::string* error);
    void Close();
    bool IsOpen() const { return m_device != 0; }
    void Start();
    void Stop();

    // Frames waiting to be read, at most the capacity.
    int Available() const;
    // Reads frames (the oldest kept first); a shortfall is filled with silence.
    void Read(int16_t* destination, int frames);

private:
    uint32_t m_device = 0;
    int m_capacity = 0;
};
