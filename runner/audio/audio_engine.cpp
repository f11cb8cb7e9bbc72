#include "runner/audio/audio_engine.h"

#include "runner/audio/al_mixer.h"
#include "runner/audio/zb_openal.h"
#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/core/timing.h"

namespace {

bool g_NewAudioSystem = false;
SoundHardware* g_Hardware = nullptr;

}  // namespace

void Audio_SetNewSystem(bool on) { g_NewAudioSystem = on; }
bool Audio_NewSystem() { return g_NewAudioSystem; }
bool Audio_Off() { return !Runner_Switches().audioOn; }

void Audio_CheckError(const char* context)
{
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR) return;
    if (context != nullptr) DebugConsole->Output("OpenAL error: %d (%s)\n", error, context);
    else DebugConsole->Output("OpenAL error: %d\n", error);
}

void Audio_Init(SoundHardware* hardware)
{
    g_Hardware = hardware;
    if (Audio_Off()) {
        g_NewAudioSystem = false;
        return;
    }
    if (!g_NewAudioSystem) return;
    alDistanceModel(AL_INVERSE_DISTANCE);
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    const ALfloat orientation[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    alListenerfv(AL_ORIENTATION, orientation);
    Audio_CheckError("Audio_Init");
}

void Audio_Prepare() {}

void Audio_Tick()
{
    if (Audio_Off() || !g_NewAudioSystem) return;
    const uint64_t now = Timing_Time();
    ALu_TickTime.store(now);
    uint64_t expected = 0;
    ALu_LastMixTime.compare_exchange_strong(expected, now);
}

void Audio_Shutdown() { g_Hardware = nullptr; }
