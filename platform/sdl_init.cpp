#include "platform/sdl_init.h"

#include <SDL.h>

namespace {

struct SubsystemFlag {
    uint32_t ours;
    Uint32 sdl;
    const char* name;
};

constexpr SubsystemFlag kSubsystems[] = {
    {kPlatformVideo, SDL_INIT_VIDEO, "video"},
    {kPlatformEvents, SDL_INIT_EVENTS, "events"},
    {kPlatformGameController, SDL_INIT_GAMECONTROLLER, "game controller"},
    {kPlatformAudio, SDL_INIT_AUDIO, "audio"},
};

// The subsystems this layer started (SDL counts its own references; we keep
// one per subsystem so that shutting down undoes exactly our starts).
uint32_t g_started = 0;

} // namespace

bool Platform_InitSubsystems(uint32_t subsystems, std::string* error)
{
    // SIGTERM and SIGINT are the runner's to take, for its run only; SDL's
    // handlers would stay after a game run in-process (a test program's).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    for (const SubsystemFlag& flag : kSubsystems) {
        if ((subsystems & flag.ours) == 0 || (g_started & flag.ours) != 0) continue;
        if (SDL_InitSubSystem(flag.sdl) != 0) {
            if (error != nullptr) *error = std::string("cannot start SDL ") + flag.name + ": " + SDL_GetError();
            return false;
        }
        g_started |= flag.ours;
    }
    return true;
}

bool Platform_SubsystemsRunning(uint32_t subsystems)
{
    return (g_started & subsystems) == subsystems;
}

void Platform_Shutdown()
{
    if (g_started == 0) return;
    for (const SubsystemFlag& flag : kSubsystems) {
        if ((g_started & flag.ours) != 0) SDL_QuitSubSystem(flag.sdl);
    }
    g_started = 0;
    SDL_Quit();
}
