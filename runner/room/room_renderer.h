#pragma once
// The room renderer: draws the current room through its views into the
// application surface, presents it, then runs the GUI pass and draws the
// cursor sprite.

// Draws the room once per step. Nothing is drawn until the graphics device
// and the sprite and background tables exist.
void DrawRoom();
// Follows each visible view's object and records where the views lie on the
// window (the mouse and pixel built-ins map through them).
void Views_Update();
// Set while the draw-GUI events run.
extern bool g_DrawingGUI;
