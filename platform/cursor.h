#pragma once
// The system mouse cursors. Shapes are made once, on first use, and kept
// until Platform_FreeCursors. Does nothing while video is not running.

enum class PlatformCursor { Arrow, Cross, IBeam, SizeNESW, SizeNS, SizeNWSE, SizeWE, Wait, Hand, No, WaitArrow, SizeAll };

void Platform_SetCursor(PlatformCursor cursor);
void Platform_ShowCursor(bool shown);
void Platform_FreeCursors();
