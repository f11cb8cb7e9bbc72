#include "platform/events.h"

#include <SDL.h>

#include "platform/sdl_init.h"

bool Platform_PumpEvents()
{
    if (!Platform_SubsystemsRunning(kPlatformEvents) && !Platform_SubsystemsRunning(kPlatformVideo)) return false;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_QUIT) return true;
    }
    return false;
}

void Platform_PostQuit()
{
    if (!Platform_InitSubsystems(kPlatformEvents)) return;
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}
