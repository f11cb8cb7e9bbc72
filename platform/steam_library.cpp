#include "platform/steam_library.h"

#include <dlfcn.h>

#include <cerrno>

namespace {

// The code the system gives a failed load: errno when the open set one,
// else ENOENT, which is what a missing file reports.
int LoadError()
{
    return errno != 0 ? errno : ENOENT;
}

}  // namespace

SteamLibrary Platform_OpenSteamLibrary(const std::string& executableFolder)
{
    SteamLibrary library;
    // RTLD_LOCAL: the client's symbols must not stand in for the runner's.
    if (!executableFolder.empty()) {
        const std::string beside = executableFolder + "/" + STEAM_LIBRARY_FILE;
        errno = 0;
        library.handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (library.handle == nullptr) {
        errno = 0;
        library.handle = dlopen(STEAM_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
        if (library.handle == nullptr) {
            library.error = LoadError();
            const char* text = dlerror();
            library.message = text != nullptr ? text : "";
        }
    }
    return library;
}

void* Platform_FindSteamEntry(SteamLibrary& library, const char* name)
{
    if (library.handle == nullptr || name == nullptr) return nullptr;
    dlerror();
    void* entry = dlsym(library.handle, name);
    if (entry == nullptr) {
        const char* text = dlerror();
        library.error = ENOENT;
        library.message = text != nullptr ? text : "";
    }
    return entry;
}

void Platform_CloseSteamLibrary(SteamLibrary& library)
{
    if (library.handle != nullptr) dlclose(library.handle);
    library.handle = nullptr;
}
