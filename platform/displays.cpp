/*
 * Reads the monitors, their modes and the pointer from SDL and hands them out in the platform's
 * own structs, so callers need no SDL types. The public functions check first that video is
 * running, since SDL has no displays to report before that. Nothing is cached: each call asks SDL
 * again, so a changed monitor or mode shows up in the next answer.
 */
#include "platform/displays.h"

#include "platform/sdl_init.h"

#include <SDL.h>

namespace {

PlatformDisplayMode ModeOf(const SDL_DisplayMode& mode)
{
    PlatformDisplayMode out;
    out.width = mode.w;
    out.height = mode.h;
    out.bitsPerPixel = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
    // SDL reports 24 for the 32-bit desktop formats that carry no alpha.
    if (out.bitsPerPixel == 24 && SDL_BYTESPERPIXEL(mode.format) == 4) out.bitsPerPixel = 32;
    out.refreshRate = mode.refresh_rate;
    return out;
}

// Right and bottom lie one past the last pixel: x 1920 with width 1920 gives left 1920, right
// 3840.
PlatformRect RectOf(const SDL_Rect& r) { return PlatformRect{r.x, r.y, r.x + r.w, r.y + r.h}; }

}  // namespace

std::vector<PlatformDisplay> Platform_Displays()
{
    std::vector<PlatformDisplay> displays;
    if (!Platform_SubsystemsRunning(kPlatformVideo)) return displays;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        PlatformDisplay display;
        if (const char* name = SDL_GetDisplayName(i)) display.name = name;
        SDL_Rect r{};
        if (SDL_GetDisplayBounds(i, &r) == 0) display.bounds = RectOf(r);
        // A failed query falls back to the value read just before it, here the full bounds, so r
        // is not read after a failure.
        display.workArea = SDL_GetDisplayUsableBounds(i, &r) == 0 ? RectOf(r) : display.bounds;
        SDL_DisplayMode mode{};
        if (SDL_GetDesktopDisplayMode(i, &mode) == 0) display.desktop = ModeOf(mode);
        display.current = SDL_GetCurrentDisplayMode(i, &mode) == 0 ? ModeOf(mode) : display.desktop;
        const int modes = SDL_GetNumDisplayModes(i);
        for (int m = 0; m < modes; ++m) {
            if (SDL_GetDisplayMode(i, m, &mode) == 0) display.modes.push_back(ModeOf(mode));
        }
        displays.push_back(std::move(display));
    }
    return displays;
}

bool Platform_GlobalMouse(int& x, int& y)
{
    x = 0;
    y = 0;
    if (!Platform_SubsystemsRunning(kPlatformVideo)) return false;
    SDL_GetGlobalMouseState(&x, &y);
    return true;
}

void Platform_WarpMouseGlobal(int x, int y)
{
    if (Platform_SubsystemsRunning(kPlatformVideo)) SDL_WarpMouseGlobal(x, y);
}
