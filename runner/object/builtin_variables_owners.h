#pragma once
// State that the built-in variables read and write on behalf of subsystems
// that are not built yet: the room record with its backgrounds and views, the
// input state, the frame timing source, the display and the debug switches.
// Each field holds the value its owner starts with, so the variables already
// read what the game expects; when an owner arrives, its fields leave this
// struct and the accessors in builtin_global_variables.cpp read the owner.

#include <cstdint>
#include <string>

#include "runner/room/room.h"
#include "runner/script/value.h"

struct RoomBackgroundRecord {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    float x = 0.0f, y = 0.0f;
    bool htiled = true, vtiled = true;
    float xscale = 1.0f, yscale = 1.0f;
    float hspeed = 0.0f, vspeed = 0.0f;
    int32_t blend = 0xffffff;
    float alpha = 1.0f;
};

struct RoomViewRecord {
    bool visible = false;
    float xview = 0.0f, yview = 0.0f, wview = 640.0f, hview = 480.0f;
    int32_t xport = 0, yport = 0, wport = 640, hport = 480;
    float angle = 0.0f;
    int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1, object = -1;
    int32_t surfaceId = -1, camera = -1;
};

struct PendingOwnerState {
    // The running script's arguments (the script call); count 0 outside one.
    RValue* scriptArgs = nullptr;
    int32_t scriptArgCount = 0;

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

    // The current room (rooms).
    int32_t roomIndex = 0;
    int32_t roomFirst = 0;
    int32_t roomLast = 0;
    int32_t roomWidth = 640, roomHeight = 480;
    std::string roomCaption;
    int32_t roomSpeed = 30;
    uint32_t roomColour = 0xc0c0c0;
    bool roomShowColour = true;
    bool viewsEnabled = false;
    int32_t viewCurrent = 0;
    RoomBackgroundRecord backgrounds[ROOM_BACKGROUND_COUNT];
    RoomViewRecord views[ROOM_VIEW_COUNT];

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
