#pragma once
// The gamepad built-ins and the asynchronous events of pads that came or went.

// Registers the gamepad built-ins and loads the mapping lines (the gamepad group).
void InitGamepadFunctions();
// Turns the queued connection changes into "gamepad discovered" and "gamepad
// lost" system events (the asynchronous stage of the step).
void Gamepad_PostNotices();
