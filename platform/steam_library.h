#pragma once
// Finding the player's Steam client library at run time. Its file name is
// "libsteam_api.so"; the folder of the running executable is searched first,
// then the system's loader path. The runner works on without it.

#include <string>

struct SteamLibrary {
    void* handle = nullptr;
    // The system's error number of a failed open or look-up (errno-style;
    // 0 when the system gave none) and its text.
    int error = 0;
    std::string message;
};

inline constexpr const char* STEAM_LIBRARY_FILE = "libsteam_api.so";

// Opens the library; handle stays null when it cannot be loaded.
SteamLibrary Platform_OpenSteamLibrary(const std::string& executableFolder);
// The address of an exported entry point, null when the library lacks it
// (library.error is then set).
void* Platform_FindSteamEntry(SteamLibrary& library, const char* name);
// Lets go of the library (nothing when it is not open).
void Platform_CloseSteamLibrary(SteamLibrary& library);
