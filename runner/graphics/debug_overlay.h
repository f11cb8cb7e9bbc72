#pragma once
// The debug overlay drawn over each frame at the end of the scene: a bar per
// timed section of the frame and a frames-per-second readout (flag 2,
// show_debug_overlay), a panel with the runner banner and a CLOSE button
// (flag 1) opened by tapping a sequence of places on the window, and an
// options line (flag 8) with FPS and AUDIO switches, and the audio layer's
// two displays (flags 16 and 32). The flags are the runner switches'
// debugOverlayFlags.
//
// Timing: at most 1024 sections a frame, each {start, end, colour, label};
// open sections form a stack, the frame's first section is "Total" and is
// closed by the frame's end. The overlay also keeps the minimum, maximum and
// running average frame rate from the 101st frame on, printed at exit.
// Main thread only.

#include <cstdint>

#include "runner/core/console.h"

inline constexpr int DEBUG_OVERLAY_PANEL = 1;
inline constexpr int DEBUG_OVERLAY_FPS = 2;
inline constexpr int DEBUG_OVERLAY_OPTIONS = 8;
inline constexpr int DEBUG_OVERLAY_AUDIO = 16;
inline constexpr int DEBUG_OVERLAY_AUDIO_SYNC = 32;
inline constexpr int DEBUG_TIMING_RECORDS = 1024;

// Resets the timing and makes the font texture when missing.
void Debug_InitOverlay();
// Forgets the font texture (the device that held it is going away).
void Debug_ShutdownOverlay();
// Back to the start state: no records, initial statistics, no font.
void Debug_ResetOverlay();

// Colours are 0xAABBGGRR (script order with alpha on top).
void Debug_TimingStartFrame();
// The record's index; the count when the frame's records are used up.
int Debug_TimingBegin(uint32_t colour, const char* label);
void Debug_TimingEnd();
// Closes the frame's timing, updates the statistics, handles the taps and
// draws what the flags select. Only inside a scene.
void Debug_EndFrame();
void Debug_PrintFPSStats();

// The audio layer sits above this one: it gives the overlay its two
// displays (the sources, flag 16; the sync group, flag 32) when it starts.
using DebugOverlayDrawer = void (*)();
void Debug_SetAudioOverlays(DebugOverlayDrawer audio, DebugOverlayDrawer sync);

struct DebugTimingRecord {
    uint64_t start = 0, end = 0;  // microseconds
    uint32_t colour = 0;
    const char* label = nullptr;
};
int Debug_TimingCount();
const DebugTimingRecord* Debug_TimingRecordAt(int index);
int Debug_TimingDepth();

struct DebugFpsStats {
    int frames = 0;
    int minimum = 2147483647;
    int maximum = -2147483647 - 1;
    int average = 30;
};
DebugFpsStats Debug_FpsStats();
// Counts one frame of the given rate into the statistics.
void Debug_CountFrame(int fps);

// What the overlay knows of the game: the room size (the area taps are
// scaled to when view 0 is not shown) and the game's version numbers. The
// room renderer gives them each frame.
void Debug_SetOverlayRoom(int roomWidth, int roomHeight, int versionMajor, int versionMinor);

// Tap sequences: each step packs cell x, cell y and a tolerance in bytes 0,
// 1 and 2. A tap at the overlay mouse position advances or restarts the
// matcher; true when it completes the sequence.
bool Debug_MatchTapSequence(const uint32_t* sequence, int length);
void Debug_SetOverlayMouse(int x, int y);
// Scales the window mouse to the area the room shows (view 0's port, else
// the room) and acts on a left-button release of this step: CLOSE and the
// option switches while the panel shows, else the next step of a sequence.
void Debug_HandleOverlayInput();

// Drawing in back-buffer pixels through the batch; the text routines need
// the overlay's draw state (the font bound), which Debug_EndFrame sets up.
void Debug_DrawRect(float x, float y, float width, float height, uint32_t colour);
// The advance: the final x minus the x given.
float Debug_DrawTextRaw(float x, float y, float xscale, float yscale, uint32_t colour, const char* text, int maxChars);
float Debug_DrawTextF(float x, float y, uint32_t colour, const char* format, ...) ZB_PRINTF_FORMAT(4, 5);
float Debug_DrawTextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    ZB_PRINTF_FORMAT(5, 6);
float Debug_DrawTextCentred(float y, float width, uint32_t colour, const char* format, ...)
    ZB_PRINTF_FORMAT(4, 5);
float Debug_TextWidth(const char* text, int maxChars);

// Landscape (0) always.
int Display_GetOrientation();
