#include "runner/audio/al_devices.h"

#include <algorithm>
#include <string>

#include "runner/audio/al_mixer.h"
#include "runner/core/console.h"
#include "runner/core/timing.h"

namespace {

uint32_t FrameBytes(const ALCdevice_struct* device)
{
    return static_cast<uint32_t>(AL_FormatChannels(device->format) * AL_FormatSampleBytes(device->format));
}

// Both devices stop the same way: the flag under the thread's lock, then a
// wait, so the thread is never inside the mixer when the device goes.
void StopThread(CThread& thread)
{
    thread.RequestStop();
    thread.WaitForExit();
}

}  // namespace

// ---- the null device -----------------------------------------------------------

ALCdevice_null::ALCdevice_null() { periodCount = 1; }

ALCdevice_null::~ALCdevice_null() { StopThread(thread); }

void ALCdevice_null::Start()
{
    // The clock starts with the device, not whenever the thread gets going.
    m_base = Timing_Time();
    thread.Start(MixThread, this);
}

void ALCdevice_null::Stop() { thread.RequestStop(); }

int ALCdevice_null::MixThread(CThread* thread)
{
    auto* device = static_cast<ALCdevice_null*>(thread->m_data);
    const uint32_t frameBytes = FrameBytes(device);
    device->m_block.assign(size_t{frameBytes} * device->periodSize / sizeof(int16_t) + 1, 0);
    uint64_t base = device->m_base;
    // Clock time of one period, rounded up: a period is due once this much has passed since the base.
    const uint64_t periodMicros = (uint64_t{device->periodSize} * 1000000 + device->frequency - 1) / device->frequency;
    while (!thread->IsStopRequested()) {
        const uint64_t elapsed = Timing_Time() - base;
        uint64_t due = elapsed * device->frequency / 1000000;
        if (due < device->periodSize) {
            // Asleep until the next period falls due (a stop wakes it sooner).
            thread->SleepUnlessStopped(static_cast<int64_t>(elapsed < periodMicros ? periodMicros - elapsed : 1));
            continue;
        }
        while (due >= device->periodSize && !thread->IsStopRequested()) {
            ALu_MixData(device, device->m_block.data(), device->periodSize);
            ALu_AdvanceSources(device, device->periodSize);
            device->periodsMixed.fetch_add(1, std::memory_order_relaxed);
            due -= device->periodSize;
            base += uint64_t{device->periodSize} * 1000000 / device->frequency;
        }
    }
    return 0;
}

// ---- the SDL device --------------------------------------------------------------

ALCdevice_sdl::ALCdevice_sdl(bool allowDummyDriver) : m_allowDummy(allowDummyDriver) { periodCount = 4; }

ALCdevice_sdl::~ALCdevice_sdl()
{
    StopThread(thread);
    m_out.Close();
}

void ALCdevice_sdl::Open(const char* name)
{
    std::string reason;
    if (!AudioOut_InitSubsystem(&reason)) {
        DebugConsole->Output("No audio output devices found.  Will fallback to use dummy output.\n");
        AL_SetLibraryError(AL_INVALID_VALUE);
        return;
    }
    const std::string driver = AudioOut_DriverName();
    if (driver.empty() || (driver == "dummy" && !m_allowDummy) || AudioOut_DeviceCount() == 0) {
        DebugConsole->Output("No audio output devices found.  Will fallback to use dummy output.\n");
        AL_SetLibraryError(AL_INVALID_VALUE);
        return;
    }
    (void)name;  // the default device of the driver is the one used
    m_opened = true;
}

void ALCdevice_sdl::Close() { m_out.Close(); }

void ALCdevice_sdl::Reset()
{
    if (!m_opened) return;
    AudioOutFormat wanted;
    wanted.frequency = static_cast<int>(frequency);
    wanted.channels = AL_FormatChannels(format);
    wanted.periodFrames = static_cast<int>(periodSize);
    std::string reason;
    if (!m_out.Open(wanted, &reason)) {
        DebugConsole->Output("Unable to create SDL audio device: %s\n", reason.c_str());
        AL_SetLibraryError(AL_INVALID_VALUE);
    }
}

void ALCdevice_sdl::Start() { thread.Start(MixThread, this); }

void ALCdevice_sdl::Stop()
{
    // The output goes only once the thread can no longer be queueing into it.
    StopThread(thread);
    m_out.Close();
}

int ALCdevice_sdl::MixThread(CThread* thread)
{
    auto* device = static_cast<ALCdevice_sdl*>(thread->m_data);
    const uint32_t periodBytes = FrameBytes(device) * device->periodSize;
    const uint32_t capacity = periodBytes * device->periodCount;
    const uint64_t bytesPerSecond = uint64_t{FrameBytes(device)} * device->frequency;
    const int64_t periodMicros = static_cast<int64_t>(uint64_t{device->periodSize} * 1000000 / device->frequency);
    std::vector<int16_t> block(periodBytes / sizeof(int16_t) + 1, 0);
    bool started = false;
    while (!thread->IsStopRequested()) {
        const uint32_t queued = device->m_out.QueuedBytes();
        if (started && queued == 0) device->underruns.fetch_add(1, std::memory_order_relaxed);
        const uint32_t room = queued >= capacity ? 0 : capacity - queued;
        if (room < periodBytes) {
            // Asleep until the device has drained room for a period at its
            // rate, at least a millisecond and at most a period (a stop
            // wakes it sooner).
            const auto drain = static_cast<int64_t>(uint64_t{periodBytes - room} * 1000000 / bytesPerSecond);
            thread->SleepUnlessStopped(std::clamp<int64_t>(drain, 1000, periodMicros));
            continue;
        }
        // One period per turn of the lock: an API call waits at most one period's mix.
        for (uint32_t period = room / periodBytes; period > 0 && !thread->IsStopRequested(); --period) {
            ALCcontext* context = AL_LockCurrentContext();
            if (context != nullptr) {
                ALu_MixContext(context, device, block.data(), device->periodSize);
                ALu_AdvanceContext(context, device, device->periodSize);
                context->lock.Unlock();
            } else {
                // Without a context the device still plays: silence keeps its clock.
                std::fill(block.begin(), block.end(), int16_t{0});
            }
            device->m_out.Queue(block.data(), periodBytes);
            device->periodsMixed.fetch_add(1, std::memory_order_relaxed);
        }
        started = true;
    }
    return 0;
}

// ---- capture ---------------------------------------------------------------

void ALCdevice_capture::CaptureOpen(const char* name, int size)
{
    std::string reason;
    if (name == nullptr || !m_in.Open(name, static_cast<int>(frequency), size, &reason)) {
        DebugConsole->Output("Capture device '%s' cannot open: %s\n", name != nullptr ? name : "", reason.c_str());
        error = ALC_INVALID_VALUE;
    }
}

void ALCdevice_capture::CaptureClose() { m_in.Close(); }
void ALCdevice_capture::CaptureStart() { m_in.Start(); }
void ALCdevice_capture::CaptureStop() { m_in.Stop(); }
void ALCdevice_capture::CaptureRead(void* destination, int samples) { m_in.Read(static_cast<int16_t*>(destination), samples); }
int ALCdevice_capture::CaptureAvailable() { return m_in.Available(); }
