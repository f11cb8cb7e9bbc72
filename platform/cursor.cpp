/*
 * Sets, hides and frees the mouse cursor, making a shape the first time it is asked for. The
 * enum's value indexes g_cursors: values below kDrawnFirst come from SDL's system cursors, the
 * rest are painted from the text pictures here. Setting and showing need video running, while
 * freeing empties the cache so that a later request makes the shape afresh.
 */
#include "platform/cursor.h"

#include <SDL.h>

#include <array>
#include <cstdint>
#include <iterator>

#include "platform/sdl_init.h"

namespace {

// Indexed by the value of PlatformCursor, so the order must follow the enumerators from Arrow to
// SizeAll: Hand is 8 and finds SDL_SYSTEM_CURSOR_HAND at index 8.
constexpr std::array<SDL_SystemCursor, 12> SYSTEM_CURSORS = {
    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,  SDL_SYSTEM_CURSOR_SIZENESW,
    SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZEWE, SDL_SYSTEM_CURSOR_WAIT,
    SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_NO,        SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_SIZEALL,
};
constexpr size_t kDrawnFirst = SYSTEM_CURSORS.size();
// Twelve system slots, then three drawn ones. A null slot is not made yet, or could not be made
// and is tried again at the next request.
std::array<SDL_Cursor*, kDrawnFirst + 3> g_cursors{};

// All three are 20 columns wide.
constexpr int kPictureWidth = 20;
// The hot spot given in Platform_CursorPicture, column 9 of row 0, is the tip of this arrow, so
// moving the picture means changing both.
constexpr const char* UP_ARROW[] = {
    "         X          ", "        X.X         ", "       X...X        ", "      X.....X       ",
    "     X.......X      ", "    X.........X     ", "   XXXXX...XXXXX    ", "       X...X        ",
    "       X...X        ", "       X...X        ", "       X...X        ", "       X...X        ",
    "       X...X        ", "       X...X        ", "       X...X        ", "       XXXXX        ",
};
constexpr const char* HELP[] = {
    "X                   ", "XX                  ", "X.X                 ", "X..X                ",
    "X...X      XXXXX    ", "X....X    X.....X   ", "X.....X  X..XXX..X  ", "X......X X..X X..X  ",
    "X.......X XX X..X   ", "X........X  X..X    ", "X.....XXXXX X..X    ", "X..X..X     XXXX    ",
    "X.X X..X    X..X    ", "XX  X..X    XXXX    ", "X    X..X           ", "     X..X           ",
    "      XX            ",
};
constexpr const char* APP_STARTING[] = {
    "X                   ", "XX                  ", "X.X                 ", "X..X                ",
    "X...X               ", "X....X              ", "X.....X             ", "X......X            ",
    "X.......X  XXXXXXX  ", "X........X X.....X  ", "X.....XXXXX X...X   ", "X..X..X      X.X    ",
    "X.X X..X     X.X    ", "XX  X..X    X.X.X   ", "X    X..X  X.....X  ", "     X..X  XXXXXXX  ",
    "      XX            ",
};

// A colour cursor of the picture; null when the system cannot make one.
SDL_Cursor* DrawnCursor(const PlatformCursorPicture& picture)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kPictureWidth, picture.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return nullptr;
    SDL_LockSurface(surface);
    for (int y = 0; y < picture.height; ++y) {
        // pitch counts bytes and may exceed 20 * 4 = 80, so the start of a row is found in bytes
        // before the cast to pixels.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < kPictureWidth; ++x) {
            const char c = picture.rows[y][x];
            // Pixels are ARGB: opaque black, opaque white, and alpha 0 for other characters.
            row[x] = c == 'X' ? 0xFF000000u : c == '.' ? 0xFFFFFFFFu : 0x00000000u;
        }
    }
    SDL_UnlockSurface(surface);
    // The cursor keeps its own copy of the pixels, so the surface can be freed at once, also when
    // no cursor was made.
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, picture.hotX, picture.hotY);
    SDL_FreeSurface(surface);
    return cursor;
}

}  // namespace

PlatformCursorPicture Platform_CursorPicture(PlatformCursor cursor)
{
    switch (cursor) {
    case PlatformCursor::UpArrow: return {UP_ARROW, static_cast<int>(std::size(UP_ARROW)), 9, 0};
    case PlatformCursor::Help: return {HELP, static_cast<int>(std::size(HELP)), 0, 0};
    case PlatformCursor::AppStarting: return {APP_STARTING, static_cast<int>(std::size(APP_STARTING)), 0, 0};
    default: return {};
    }
}

void Platform_SetCursor(PlatformCursor cursor)
{
    if (!Platform_SubsystemsRunning(kPlatformVideo)) return;
    const size_t index = static_cast<size_t>(cursor);
    if (index >= g_cursors.size()) return;
    if (g_cursors[index] == nullptr) {
        g_cursors[index] = index < kDrawnFirst ? SDL_CreateSystemCursor(SYSTEM_CURSORS[index])
                                               : DrawnCursor(Platform_CursorPicture(cursor));
    }
    if (g_cursors[index] != nullptr) SDL_SetCursor(g_cursors[index]);
}

void Platform_ShowCursor(bool shown)
{
    if (!Platform_SubsystemsRunning(kPlatformVideo)) return;
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void Platform_FreeCursors()
{
    for (SDL_Cursor*& cursor : g_cursors) {
        if (cursor != nullptr) SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
}
