#pragma once
// Where a drawing race is run: offscreen (SDL's offscreen driver, no display
// server) or in an X window on an X server of the benchmark's own (Xvfb),
// started on a free display number and stopped when the benchmark ends, so
// both programs present through the same server as a user's desktop makes
// them. Without Xvfb (scripts/install-deps.sh bench installs it) the window
// runs are left out with a note.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/x_server.h"

struct RaceDisplay {
    std::string name;     // "offscreen", or "X window"
    std::string display;  // the X display (":N"); empty offscreen

    // The environment a program drawing here is given.
    std::vector<std::pair<std::string, std::string>> Environment() const
    {
        if (display.empty()) return {{"SDL_VIDEODRIVER", "offscreen"}};
        return {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", display}};
    }

    // The same as "NAME=VALUE" settings.
    std::vector<std::string> Settings() const
    {
        std::vector<std::string> settings;
        for (const auto& [variable, value] : Environment()) settings.push_back(variable + "=" + value);
        return settings;
    }
};

// Offscreen, then in an X window on `server` once it starts.
inline std::vector<RaceDisplay> RaceDisplays(XServer& server)
{
    std::vector<RaceDisplay> displays = {{"offscreen", ""}};
    if (server.Start()) {
        displays.push_back({"X window", server.Display()});
    } else {
        std::printf("(no Xvfb: the X window runs are left out)\n");
    }
    return displays;
}
