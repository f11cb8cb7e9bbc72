#pragma once
// The runner's side of the main window: caption, position, size and the
// pending resize, size limits, the window colour and the mouse cursor. Every
// value is kept here as well as applied, so the game reads back what it set
// even before the window exists (the caption is set before it opens). Main
// thread only.

#include <cstdint>
#include <string>

void GR_Window_SetCaption(const char* caption);
void GR_Window_ApplyCaption();
const std::string& GR_Window_GetCaption();

void GR_Window_SetPosition(int x, int y);
int GR_Window_GetX();
int GR_Window_GetY();
int GR_Window_GetWidth();
int GR_Window_GetHeight();

// Records a requested client size; starts the pending-resize countdown unless
// the window already has that size.
void GR_Window_SetSize(int width, int height);
void GR_Window_SetRectangle(int x, int y, int width, int height);
// Records a requested client size as it is (-1, -1: none), without the
// countdown (the window procedure after a user resize).
void GR_Window_SetRequestedSize(int width, int height);
int GR_Window_RequestedWidth();
int GR_Window_RequestedHeight();
bool GR_Window_PlacedByGame();

void GR_Window_SetMinWidth(int value);
void GR_Window_SetMaxWidth(int value);
void GR_Window_SetMinHeight(int value);
void GR_Window_SetMaxHeight(int value);

void GR_Window_SetColour(uint32_t colour);
uint32_t GR_Window_GetColour();

void GR_Window_SetBaseSize(int width, int height);
int GR_Window_GetBaseWidth();
int GR_Window_GetBaseHeight();

void GR_Window_MouseSet(int x, int y);

// Sets the device's viewport to the rectangle, depth 0..1; nothing without a
// device. The drawing layer's own viewport record is left as it is.
void GR_D3D_SetDeviceViewport(int x, int y, int width, int height);

// Cursor constants (cr_*) and the shapes they select.
enum class CursorShape { Arrow, None, Cross, Beam, SizeNESW, SizeNS, SizeNWSE, SizeWE, UpArrow, Wait, Hand, No,
                         AppStarting, Help, SizeAll };
// The shape of a constant from -22 to 0; false for any other value.
bool GR_Window_CursorShapeOf(int constant, CursorShape& shape);
void GR_Window_SetCursor(int constant);
int GR_Window_GetCursor();
// The shape shown now (Arrow until a constant selects another).
CursorShape GR_Window_ShownCursor();
// The game's show-cursor option; off hides the pointer whatever the constant.
void GR_Window_SetShowCursor(bool show);

// Every value back to its start-up state.
void GR_Window_Reset();

// Frames until a changed window is applied: above 1 the window is updated
// and the count goes down; at 1 the display is reset.
extern int32_t g_PendingWindowCountdown;
