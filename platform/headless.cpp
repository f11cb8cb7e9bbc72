#include "platform/headless.h"

#include <SDL.h>

#include <cstdlib>
#include <string_view>

namespace {

bool g_headless = false;

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

bool IsScreenlessDriver(std::string_view driver)
{
    return driver == "offscreen" || driver == "dummy";
}

// SDL tries the drivers of a comma-separated list in order; the list has a
// screen unless every driver in it is screenless.
bool DriverListHasScreen(std::string_view list)
{
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view driver = list.substr(0, comma);
        if (!driver.empty() && !IsScreenlessDriver(driver)) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

} // namespace

void Platform_SetHeadless(bool headless)
{
    g_headless = headless;
}

bool Platform_IsHeadless()
{
    return g_headless;
}

bool Platform_HasDisplay()
{
    // Once video runs, the driver SDL actually chose is the answer.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        const char* current = SDL_GetCurrentVideoDriver();
        if (current == nullptr || IsScreenlessDriver(current)) return false;
    } else if (IsSet("SDL_VIDEODRIVER") && !DriverListHasScreen(std::getenv("SDL_VIDEODRIVER"))) {
        return false;
    }
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

bool Platform_CanShowDialogs()
{
    return !g_headless && Platform_HasDisplay();
}
