#pragma once
// State that the built-in variables and built-ins read and write on behalf of
// subsystems this runner does not have yet: the surfaces and text of the
// graphics layer and the gestures.
// Each field holds the value its owner starts with, so the variables already
// read what the game expects; when an owner arrives, its fields leave this
// struct and the accessors read the owner. State whose owner exists is never
// kept here: the game globals are Runner_GameGlobals(), the frame timing is
// the main loop's, the overlay and trace switches are Runner_Switches().

#include <cstdint>
#include <string>

#include "runner/script/value.h"

struct PendingOwnerState {
    // Graphics: the font texture pages.
    int32_t fontTexturePageSize = 1024;

    // Gesture data being dispatched.
    int32_t eventData = -1;
};

PendingOwnerState& PendingOwners();
// Back to the starting values, as each runner initialisation does.
void PendingOwners_Reset();
