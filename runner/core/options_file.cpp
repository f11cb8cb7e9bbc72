/*
 * Overlays settings from an ini file onto a RunnerOptions that already holds defaults and
 * command-line values. Each reader first checks that the key exists, so an absent key changes
 * nothing. Three settings also have a Given flag that skips the file's value. Options_ReadDefault
 * includes the Windows section, so a caller needs only one of the two.
 */
#include "runner/core/options_file.h"

#include <cstring>

#include "runner/core/ini_file.h"

namespace {

// "True" and "False" exactly; anything else is true when its integer value
// is not 0 (so "true" in lower case is false).
void ReadOrientation(IniFile& ini, const char* key, bool& setting)
{
    // The null default tells a missing key apart from one with a value.
    const char* value = ini.ReadString("DEFAULT", key, nullptr);
    if (value == nullptr) return;
    if (std::strcmp(value, "True") == 0) {
        setting = true;
    } else if (std::strcmp(value, "False") == 0) {
        setting = false;
    } else {
        setting = ini.ReadInt("DEFAULT", key, 0) != 0;
    }
}

void ReadFlag(IniFile& ini, const char* section, const char* key, bool& setting)
{
    if (ini.FindKey(section, key) != nullptr) setting = ini.ReadInt(section, key, 0) != 0;
}

}  // namespace

std::string Options_FileFor(const std::string& gameFile)
{
    size_t cut = gameFile.rfind('/');
    // A backslash counts only when the name has no '/' at all: "games\demo.win" gives
    // "games/options.ini", but "a/b\c.win" gives "a/options.ini".
    if (cut == std::string::npos) cut = gameFile.rfind('\\');
    if (cut == std::string::npos) return {};
    return gameFile.substr(0, cut) + "/options.ini";
}

void Options_ReadWindows(IniFile& ini, RunnerOptions& options)
{
    ReadFlag(ini, "Windows", "CreateTexturesOnDemand", options.createTexturesOnDemand);
    if (!options.vertexBufferMethodGiven && ini.FindKey("Windows", "VertexBufferMethod") != nullptr) {
        const int method = ini.ReadInt("Windows", "VertexBufferMethod", options.vertexBufferMethod);
        // A method outside 0 to 2 is ignored and the earlier one stays.
        if (method >= 0 && method <= 2) options.vertexBufferMethod = method;
    }
    if (!options.manualVsyncGiven) ReadFlag(ini, "Windows", "AlternateSyncMethod", options.manualVsync);
    if (!options.sleepMarginGiven && ini.FindKey("Windows", "SleepMargin") != nullptr) {
        const int margin = ini.ReadInt("Windows", "SleepMargin", options.sleepMargin);
        // Unlike the method above, a bad margin is not ignored: -5 becomes 0.
        options.sleepMargin = margin > 0 ? margin : 0;
    }
}

void Options_ReadDefault(IniFile& ini, RunnerOptions& options)
{
    Options_ReadWindows(ini, options);
    ReadOrientation(ini, "OrientLandscape", options.orientLandscape);
    ReadOrientation(ini, "OrientLandscapeFlipped", options.orientLandscapeFlipped);
    ReadOrientation(ini, "OrientPortrait", options.orientPortrait);
    ReadOrientation(ini, "OrientPortraitFlipped", options.orientPortraitFlipped);
    ReadFlag(ini, "DEFAULT", "Debug", options.debugMode);
    ReadFlag(ini, "DEFAULT", "Trace", options.trace);
}
