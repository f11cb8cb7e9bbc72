/*
 * Asks SDL or the POSIX system afresh on each call and caches no answer; the one piece of state
 * kept between calls is the URL recorder. Failure comes back as false or as empty texts.
 */
#include "platform/system_info.h"

#include <SDL.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/headless.h"
#include "platform/sdl_init.h"

namespace {

// The function-local static is built on first use, so a recorder can be installed even from
// another file's static initialiser.
std::function<void(const std::string&)>& Recorder()
{
    static std::function<void(const std::string&)> recorder;
    return recorder;
}

// "pt_BR.UTF-8" -> ("pt", "BR"), for systems where SDL names no locale.
PlatformLocale FromEnvironment()
{
    PlatformLocale locale;
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : names) {
        // The first variable that is set and not empty decides, so LC_ALL outranks LANG.
        // "sr_RS@latin" is cut at the @ to "sr_RS", then split into "sr" and "RS"; "eo" leaves the
        // region empty.
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] == '\0') continue;
        std::string text(value);
        // These values name no language, so they end the search with empty texts instead of
        // falling through to the next variable.
        if (text == "C" || text == "POSIX" || text.rfind("C.", 0) == 0) return locale;
        const size_t end = text.find_first_of(".@");
        if (end != std::string::npos) text.resize(end);
        const size_t cut = text.find('_');
        locale.language = text.substr(0, cut);
        if (cut != std::string::npos) locale.region = text.substr(cut + 1);
        return locale;
    }
    return locale;
}

}  // namespace

PlatformLocale Platform_UserLocale()
{
    PlatformLocale locale;
    if (SDL_Locale* list = SDL_GetPreferredLocales(); list != nullptr) {
        if (list[0].language != nullptr) {
            locale.language = list[0].language;
            if (list[0].country != nullptr) locale.region = list[0].country;
        }
        SDL_free(list);
    }
    if (locale.language.empty()) locale = FromEnvironment();
    return locale;
}

bool Platform_DisplayDpi(float& x, float& y)
{
    if (!Platform_SubsystemsRunning(kPlatformVideo)) return false;
    float diagonal = 0;
    // x and y hold a usable density only when this returns true; a reported zero counts as
    // unknown.
    return SDL_GetDisplayDPI(0, &diagonal, &x, &y) == 0 && x > 0 && y > 0;
}

bool Platform_NetworkConnected()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    for (const ifaddrs* entry = list; entry != nullptr && !connected; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr) continue;
        const unsigned flags = entry->ifa_flags;
        connected = (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 && (flags & IFF_LOOPBACK) == 0;
    }
    freeifaddrs(list);
    return connected;
}

bool Platform_OsVersion(int& major, int& minor)
{
    utsname name{};
    if (uname(&name) != 0) return false;
    // The scan stops after the second number, so whatever follows it in the release text is
    // ignored.
    return std::sscanf(name.release, "%d.%d", &major, &minor) == 2;
}

bool Platform_OpenURL(const std::string& url)
{
    if (!Platform_CanShowDialogs()) {
        if (Recorder()) Recorder()(url);
        else std::fprintf(stderr, "URL handed to the desktop: %s\n", url.c_str());
        return true;
    }
    return SDL_OpenURL(url.c_str()) == 0;
}

void Platform_SetURLRecorder(std::function<void(const std::string&)> recorder) { Recorder() = std::move(recorder); }
