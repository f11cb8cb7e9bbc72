#pragma once
// Starting and stopping the SDL subsystems the platform layers stand on.
// Each subsystem is started at most once however often it is asked for, and
// Platform_Shutdown stops exactly those this layer started, so any layer may
// ask for what it needs without knowing who asked first. Main thread only.

#include <cstdint>
#include <string>

enum PlatformSubsystem : uint32_t {
    kPlatformVideo = 1u << 0,          // windows and GL contexts (brings events with it)
    kPlatformEvents = 1u << 1,         // the event queue alone
    kPlatformGameController = 1u << 2, // game controllers and joysticks
    kPlatformAudio = 1u << 3,          // audio output devices
};

// Starts every subsystem of the mask that is not running yet. On failure the
// subsystems already running stay up, error (when given) receives the reason
// and the result is false.
bool Platform_InitSubsystems(uint32_t subsystems, std::string* error = nullptr);

// Whether every subsystem of the mask is running.
bool Platform_SubsystemsRunning(uint32_t subsystems);

// Stops everything Platform_InitSubsystems started; a second call does nothing.
void Platform_Shutdown();
