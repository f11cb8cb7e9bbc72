#pragma once
// The system mouse cursors. Shapes are made once, on first use, and kept
// until Platform_FreeCursors. Does nothing while video is not running.

// The system's own shapes, then the three it has none of (an up arrow, the
// arrow with a question mark, the arrow with a small hourglass), drawn here.
enum class PlatformCursor {
    Arrow, Cross, IBeam, SizeNESW, SizeNS, SizeNWSE, SizeWE, Wait, Hand, No, WaitArrow, SizeAll,
    UpArrow, Help, AppStarting
};

void Platform_SetCursor(PlatformCursor cursor);
void Platform_ShowCursor(bool shown);
void Platform_FreeCursors();

// The picture of a drawn shape, one text row per pixel row ('X' black, '.'
// white, ' ' clear), and its hot spot; empty for a system shape.
struct PlatformCursorPicture {
    const char* const* rows = nullptr;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
};
PlatformCursorPicture Platform_CursorPicture(PlatformCursor cursor);
