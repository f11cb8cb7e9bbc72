#pragma once
// The room renderer: draws the current room through its views.

// Draws the room once per step. Nothing is drawn until the graphics device
// and the sprite and background tables exist.
void DrawRoom();
