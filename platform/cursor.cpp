#include "platform/cursor.h"

#include <SDL.h>

#include <array>

#include "platform/sdl_init.h"

namespace {

constexpr std::array<SDL_SystemCursor, 12> SYSTEM_CURSORS = {
    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,  SDL_SYSTEM_CURSOR_SIZENESW,
    SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZEWE, SDL_SYSTEM_CURSOR_WAIT,
    SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_NO,        SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_SIZEALL,
};
std::array<SDL_Cursor*, 12> g_cursors{};

}  // namespace

void Platform_SetCursor(PlatformCursor cursor)
{
    if (!Platform_SubsystemsRunning(kPlatformVideo)) return;
    const size_t index = static_cast<size_t>(cursor);
    if (g_cursors[index] == nullptr) g_cursors[index] = SDL_CreateSystemCursor(SYSTEM_CURSORS[index]);
    if (g_cursors[index] != nullptr) SDL_SetCursor(g_cursors[index]);
}

void Platform_ShowCursor(bool shown)
{
    if (!Platform_SubsystemsRunning(kPlatformVideo)) return;
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void Platform_FreeCursors()
{
    for (SDL_Cursor*& cursor : g_cursors) {
        if (cursor != nullptr) SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
}
