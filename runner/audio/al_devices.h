#pragma once
// The output devices behind alcOpenDevice. Each owns a mixer thread that asks
// the mixer for whole periods (1600 frames of 16-bit stereo at 48000 Hz)
// whenever its output has room:
//
//   ALCdevice_sdl   plays through the platform's audio output, keeping up to
//                   four periods queued ahead of the device;
//   ALCdevice_null  paces the mixer by the clock and throws the samples away,
//                   so voices end, queues drain and streams progress exactly
//                   as with sound.
//
// alcOpenDevice tries the SDL device and falls back to the null device when
// any step records an error: no audio driver, no output device, SDL's dummy
// driver (which plays nothing: the null device keeps the same timing without
// a second thread), or a device that cannot be opened. A device is started
// once in its life; Stop asks the thread to end and waits for it.

#include <atomic>
#include <memory>
#include <vector>

#include "platform/audio_in.h"
#include "platform/audio_out.h"
#include "runner/audio/al_records.h"

struct ALCdevice_null : ALCdevice_struct {
    ALCdevice_null();
    ~ALCdevice_null() override;
    void Start() override;
    void Stop() override;

    // Periods mixed so far (read by tests and the shutdown log).
    std::atomic<uint64_t> periodsMixed{0};

private:
    static int MixThread(CThread* thread);
    std::vector<int16_t> m_block;
    uint64_t m_base = 0;
};

struct ALCdevice_sdl : ALCdevice_struct {
    // allowDummyDriver: take SDL's dummy driver as an output (tests of this
    // path); alcOpenDevice leaves it off.
    explicit ALCdevice_sdl(bool allowDummyDriver = false);
    ~ALCdevice_sdl() override;
    void Open(const char* name) override;
    void Close() override;
    void Reset() override;
    void Start() override;
    void Stop() override;

    // Times the queue ran dry after output began, and periods written.
    std::atomic<uint64_t> underruns{0};
    std::atomic<uint64_t> periodsMixed{0};

private:
    static int MixThread(CThread* thread);
    bool m_allowDummy;
    bool m_opened = false;
    AudioOut m_out;
};

// A capture device behind alcCaptureOpenDevice: 16-bit mono samples at the
// device's frequency from the platform's capture device of that name, held
// up to the size given at opening. Set frequency before CaptureOpen; the
// error is set when the device cannot open.
struct ALCdevice_capture : ALCdevice_struct {
    void CaptureOpen(const char* name, int size) override;
    void CaptureClose() override;
    void CaptureStart() override;
    void CaptureStop() override;
    void CaptureRead(void* destination, int samples) override;
    int CaptureAvailable() override;

private:
    AudioIn m_in;
};
