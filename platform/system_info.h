#pragma once
// What the desktop can tell a game about the machine and hand to other
// programs: the user's locale, the screen's pixel density, whether a network
// is up, the kernel's version, and the desktop's URL handler.

#include <functional>
#include <string>

// The user's preferred locale as ISO codes ("pt", "BR"); empty texts when
// the system names none.
struct PlatformLocale {
    std::string language;
    std::string region;
};
PlatformLocale Platform_UserLocale();

// Horizontal and vertical pixels per inch of the first display; false while
// video is not running or the system cannot say.
bool Platform_DisplayDpi(float& x, float& y);

// True when an interface other than the loopback is up and has an address.
bool Platform_NetworkConnected();

// The running kernel's major and minor version; false when unknown.
bool Platform_OsVersion(int& major, int& minor);

// Hands an http or https URL to the desktop's handler (SDL_OpenURL, which
// starts the handler with an argument vector, never through a shell). The
// caller has checked the scheme. When no one could see a browser (headless,
// or no display) the URL goes to the recorder instead: standard error, or
// the recorder installed below. True when the handler (or recorder) took it.
bool Platform_OpenURL(const std::string& url);
// Replaces the recorder of unattended runs; an empty function restores
// standard error.
void Platform_SetURLRecorder(std::function<void(const std::string&)> recorder);
