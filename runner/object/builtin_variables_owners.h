#pragma once
// State that the built-in variables read and write on behalf of subsystems
// that are not built yet: the game state, the view being drawn, the input
// state, the frame timing source, the display and the debug switches.
// Each field holds the value its owner starts with, so the variables already
// read what the game expects; when an owner arrives, its fields leave this
// struct and the accessors in builtin_global_variables.cpp read the owner.

#include <cstdint>
#include <string>

#include "runner/script/value.h"

struct PendingOwnerState {
    // The runner's game state.
    int32_t score = 0;
    int32_t lives = -1;
    double health = 100.0;
    bool showScore = true, showLives = false, showHealth = false;
    bool scoreDisplaySet = false;
    std::string captionScore, captionLives, captionHealth = "Health: ";
    int32_t cursorSprite = -1;
    int32_t transitionKind = 0;
    std::string workingDirectory;
    bool workingDirectorySet = false;

    // The view being drawn (drawing).
    int32_t viewCurrent = 0;

    // Input (device 0).
    float mouseX = 0.0f, mouseY = 0.0f;
    int32_t mouseButton = 0, mouseLastButton = 0;
    int32_t keyboardKey = 0, lastKey = 0;
    uint16_t lastChar = 0;
    std::string keyboardString;

    // Frame timing source: 0 when no fixed rate is set.
    double fixedFPS = 0.0;
    int32_t fps = 0;
    float fpsReal = 0.0f;
    int64_t deltaTime = 0;

    // Display and graphics.
    int32_t displayAA = 0;
    int32_t applicationSurface = -1;
    int32_t fontTexturePageSize = 1024;

    // Asynchronous results and gesture data being dispatched.
    int32_t asyncLoad = -1;
    int32_t eventData = -1;

    // The action being executed (event executor).
    bool actionRelative = false;
    int32_t eventAction = 0;

    // Debug display flags (bit 1 shows the overlay) and the VM switches.
    uint32_t debugDisplayFlags = 0;
    bool vmTrace = false;
    bool vmBadRefsIgnore = false;
    bool multithreadGC = true;
};

PendingOwnerState& PendingOwners();
// Back to the starting values (tests, and each runner initialisation).
void PendingOwners_Reset();
