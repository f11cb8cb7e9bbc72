/*
 * Times nested sections of a frame, turns the frame's length into rates, and draws the debug bars,
 * text and panel over the picture. A frame runs from Debug_TimingStartFrame through paired Begin
 * and End calls to Debug_EndFrame, which closes what is open, updates the statistics, handles taps
 * and then draws. If the start call is left out, the first Begin or the frame's end makes it.
 * Timings and overlay state sit in two globals, while the flags that choose what is shown live in
 * the runner's switches. Text is measured and drawn by one shared layout walk, so both agree on
 * widths.
 */
#include "runner/graphics/debug_overlay.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/core/frame_clock.h"
#include "runner/core/game_data.h"
#include "runner/core/timing.h"
#include "runner/graphics/builtin_images.h"
#include "runner/graphics/debug_font.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/graphics_device.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/screen_pass.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/view_mapping.h"
#include "runner/graphics/window_geometry.h"
#include "runner/input/input_state.h"

namespace {

constexpr float kBarScale = 66666.664f;  // microseconds across the window: a fifteenth of a second
constexpr int kFontImage = 15;
constexpr int kTextBuffer = 2048;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

// records holds the frame's sections in the order they began, with "Total" in slot 0. stack holds
// the record indices of the sections still open, innermost last. depth cannot pass used, so both
// arrays can share one size.
struct Timing {
    DebugTimingRecord records[DEBUG_TIMING_RECORDS];
    int stack[DEBUG_TIMING_RECORDS] = {};
    int depth = 0;
    int used = 0;
    // Sections begun once every record was used: their ends close nothing,
    // so the sections around them keep their own.
    int unkept = 0;
    uint64_t frameStart = 0;
    bool started = false;
    int textureChangesAtStart = 0;
    int drawCallsAtStart = 0;
};
Timing g_Timing;

struct Overlay {
    DebugFpsStats stats;
    DeviceTexture* font = nullptr;
    float lineHeight = 0.0f;
    int mouseX = 0, mouseY = 0;
    int tapStep = 0;
    int roomWidth = 0, roomHeight = 0;  // 0: no room given yet
    int versionMajor = 0, versionMinor = 0;
};
Overlay g_Overlay;

DebugOverlayDrawer g_AudioOverlay = nullptr;
DebugOverlayDrawer g_AudioSyncOverlay = nullptr;

// Three-byte steps: cell x, cell y, tolerance. The panel opens after the
// four corners then the centre and two corners again; the options after
// the top left twice, the bottom right twice, and both once more.
constexpr uint32_t Step(int x, int y, int tolerance) { return uint32_t(x) | uint32_t(y) << 8 | uint32_t(tolerance) << 16; }
constexpr uint32_t kOpenPanel[7] = {Step(0, 0, 1), Step(9, 0, 1), Step(9, 9, 1), Step(0, 9, 1),
                                    Step(5, 5, 2), Step(0, 0, 1), Step(9, 9, 1)};
constexpr uint32_t kOpenOptions[8] = {Step(0, 0, 1), Step(0, 0, 1), Step(9, 9, 1), Step(9, 9, 1),
                                      Step(0, 0, 1), Step(9, 9, 1), Step(0, 0, 1), Step(9, 9, 1)};

int& Flags() { return Runner_Switches().debugOverlayFlags; }

// Script order 0xAABBGGRR to the vertices' 0xAARRGGBB.
uint32_t DeviceColour(uint32_t c) { return (c & 0xFF00FF00u) | (c >> 16 & 0xFFu) | (c & 0xFFu) << 16; }

float BaseWidth() { return static_cast<float>(GR_Window_GetBaseWidth()); }
float BaseHeight() { return static_cast<float>(GR_Window_GetBaseHeight()); }

// Gives 0 x 0 without a device, which Debug_HandleOverlayInput turns into a scale of 1.
void BackBufferSize(int& width, int& height)
{
    const GraphicsDevice* device = GR_Device();
    width = device != nullptr ? device->BackBufferWidth() : 0;
    height = device != nullptr ? device->BackBufferHeight() : 0;
}

// Writes two triangles and moves the caller's pointer on by six vertices, so the caller must have
// reserved six for each call.
void PutQuad(BatchVertex*& v, float x1, float y1, float x2, float y2, float z, uint32_t colour, float u1 = 0.0f,
             float v1 = 0.0f, float u2 = 0.0f, float v2 = 0.0f)
{
    *v++ = BatchVertex{x1, y1, z, colour, u1, v1};
    *v++ = BatchVertex{x2, y1, z, colour, u2, v1};
    *v++ = BatchVertex{x2, y2, z, colour, u2, v2};
    *v++ = BatchVertex{x2, y2, z, colour, u2, v2};
    *v++ = BatchVertex{x1, y2, z, colour, u1, v2};
    *v++ = BatchVertex{x1, y1, z, colour, u1, v1};
}

// Walks the text as the drawer places it; visit gets each glyph that shows.
template <typename Visit>
float Layout(float x, float xscale, const char* text, int maxChars, Visit visit)
{
    // Glyphs start on a whole pixel, but the returned advance is measured from the x passed in,
    // fraction included.
    auto cx = static_cast<float>(static_cast<int>(x));
    for (int i = 0; text[i] != '\0' && i < maxChars; ++i) {
        const auto code = static_cast<unsigned char>(text[i]);
        if (code == '\t') {
            // Moves to the next multiple of 64, counted from the left edge and not from the start
            // of the text. From 50 it goes to 64; a second tab there stays at 64, since (64 + 63)
            // / 64 truncates to 1.
            cx = static_cast<float>(static_cast<int>((cx + 63.0f) / 64.0f) * 64);
            continue;
        }
        // Codes above the font's last take a blank's width and are not visited.
        const DebugGlyph glyph = DebugFont_Glyph(code > DEBUG_FONT_LAST ? ' ' : code);
        if (code != ' ' && code <= DEBUG_FONT_LAST) visit(cx, glyph);
        cx += static_cast<float>(glyph.width) * xscale;
    }
    return cx - x;
}

// Counts the characters Layout will visit, so that vertices can be reserved beforehand. The test
// here and the one in Layout must change together.
int Visible(const char* text, int maxChars)
{
    int n = 0;
    for (int i = 0; text[i] != '\0' && i < maxChars; ++i) {
        const auto code = static_cast<unsigned char>(text[i]);
        n += code != '\t' && code != ' ' && code <= DEBUG_FONT_LAST ? 1 : 0;
    }
    return n;
}

float DrawFormatted(float x, float y, uint32_t colour, const char* format, va_list args)
{
    char text[kTextBuffer];
    // Longer text is cut at 2047 characters and still ends in a zero.
    std::vsnprintf(text, sizeof text, format, args);
    return Debug_DrawTextRaw(x, y, 1.0f, 1.0f, colour, text, kTextBuffer);
}

void BeginOverlayDraw()
{
    // Made on first use, and tried again at the next draw if no texture came of it.
    // Debug_InitOverlay also empties the stack of open sections, which does no harm here because
    // Debug_EndFrame has closed them by now.
    if (g_Overlay.font == nullptr) Debug_InitOverlay();
    Debug_BeginScreenPass();
    g_RenderStateManager.SetRenderState(RS_CULLMODE, 0);
    // The panel's background is translucent and needs blending.
    g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, 1);
}

void EndOverlayDraw() { Debug_EndScreenPass(); }

void DrawTimingBars()
{
    const float w = BaseWidth();
    const int used = g_Timing.used;
    if (used > 0) {
        auto* v = static_cast<BatchVertex*>(GR_Batch_AllocVerts(PRIM_TRIANGLELIST, nullptr, BATCH_FORMAT_TEXTURED, used * 6));
        if (v != nullptr) {
            for (int i = 0; i < used; ++i) {
                const DebugTimingRecord& r = g_Timing.records[i];
                // Turns microseconds since the frame's start into pixels: with a width of 1280, a
                // section from 10000 to 15000 runs from 192 to 288. The subtraction is unsigned,
                // so an end still at 0 would wrap to a huge value. Debug_EndFrame therefore closes
                // each section before drawing.
                const auto from = static_cast<float>(static_cast<double>(r.start - g_Timing.frameStart) / kBarScale * w);
                const auto to = static_cast<float>(static_cast<double>(r.end - g_Timing.frameStart) / kBarScale * w);
                PutQuad(v, from, 10.0f, to, 20.0f, 0.5f, DeviceColour(r.colour));
            }
        }
    }
    // Ten vertices make five ticks of two each. If the allocation fails the bars are still kept.
    auto* line = static_cast<BatchVertex*>(GR_Batch_AllocVerts(PRIM_LINELIST, nullptr, BATCH_FORMAT_TEXTURED, 10));
    if (line == nullptr) return;
    // The whole width is a fifteenth of a second, so a quarter of it marks a sixtieth: a frame at
    // 60 per second ends at the first tick after the left edge.
    const auto quarter = static_cast<float>(static_cast<int>(w / 4.0f));
    const float ticks[5] = {0.0f, quarter, 2.0f * quarter, 3.0f * quarter, w};
    for (const float x : ticks) {
        *line++ = BatchVertex{x, 8.0f, 0.4f, kWhite, 0.0f, 0.0f};
        *line++ = BatchVertex{x, 20.0f, 0.4f, kWhite, 0.0f, 0.0f};
    }
}

void DrawPanel()
{
    const float w = BaseWidth();
    // Black at alpha 192 of 255, so the game shows through faintly.
    Debug_DrawRect(0.0f, 0.0f, w, 100.0f, 0xC0000000u);
    Debug_DrawTextCentred(40.0f, w, kWhite, "Zorbit Runner v%d.%d(%d)[%s]%c", 1, 0, 999, "r32908", ' ');
    const GameData& game = GameData_Get();
    if (game.hasHeader) {
        Debug_DrawTextCentred(54.0f, w, kWhite, "Game : %s v%d.%d", game.header.gameName.c_str(), g_Overlay.versionMajor,
                              g_Overlay.versionMinor);
    }
    // The place of this label and of the two options below is matched by fixed rectangles in
    // Debug_HandleOverlayInput, so moving one means moving the other.
    Debug_DrawTextF(w - 80.0f, 80.0f, kWhite, "CLOSE");
    if ((Flags() & DEBUG_OVERLAY_OPTIONS) != 0) {
        Debug_DrawTextF(10.0f, 10.0f, kWhite, "FPS : %s", (Flags() & DEBUG_OVERLAY_FPS) != 0 ? "ON" : "OFF");
        Debug_DrawTextF(10.0f, 30.0f, kWhite, "AUDIO : %s", (Flags() & DEBUG_OVERLAY_AUDIO) != 0 ? "ON" : "OFF");
    }
}

}  // namespace

void Debug_InitOverlay()
{
    g_Timing.depth = 0;
    // Without a device the font stays null, and a later call can still make it. An existing font
    // is kept.
    if (g_Overlay.font == nullptr && GR_Device() != nullptr) g_Overlay.font = GR_BuiltinImages_CreateTexture(kFontImage);
    g_Overlay.lineHeight = static_cast<float>(DebugFont_Glyph('@').height) + 2.0f;
}

// Forgets the texture without releasing it here. The next overlay draw asks for a new one.
void Debug_ShutdownOverlay() { g_Overlay.font = nullptr; }

void Debug_ResetOverlay()
{
    g_Timing.depth = g_Timing.used = g_Timing.unkept = 0;
    g_Timing.started = false;
    // Clears the statistics, tap progress, mouse, room and versions. The audio drawers and the
    // overlay flags are stored elsewhere and keep their values.
    g_Overlay = Overlay{};
}

void Debug_TimingStartFrame()
{
    g_Timing.depth = 0;
    g_Timing.used = 0;
    g_Timing.unkept = 0;
    // Both counters are read now so that Debug_EndFrame can show the difference over the frame.
    g_Timing.textureChangesAtStart = GR_D3D_TextureChanges();
    g_Timing.drawCallsAtStart = GR_Batch_DrawCallsThisFrame();
    g_Timing.frameStart = Timing_Time();
    g_Timing.started = true;
    // "Total" opens at the frame's start (one reading of the clock for both).
    g_Timing.records[0] = DebugTimingRecord{g_Timing.frameStart, 0, 0xFF000080u, "Total"};
    g_Timing.stack[0] = 0;
    g_Timing.used = g_Timing.depth = 1;
}

int Debug_TimingBegin(uint32_t colour, const char* label)
{
    if (!g_Timing.started) Debug_TimingStartFrame();
    // With the table full, the section is counted but not stored, and the returned index is one
    // past the end, for which Debug_TimingRecordAt gives null.
    if (g_Timing.used >= DEBUG_TIMING_RECORDS) {
        ++g_Timing.unkept;
        return g_Timing.used;
    }
    const int index = g_Timing.used++;
    g_Timing.records[index] = DebugTimingRecord{Timing_Time(), 0, colour, label};
    g_Timing.stack[g_Timing.depth++] = index;
    return index;
}

void Debug_TimingEnd()
{
    // used does not fall during a frame, so once the table is full each new section goes unkept.
    // Unkept sections are thus the innermost ones, and a plain count is enough to pair their ends.
    if (g_Timing.unkept > 0) {
        --g_Timing.unkept;
        return;
    }
    // An End with nothing open is ignored. One End too many while "Total" is the last one open
    // closes "Total" early.
    if (g_Timing.depth == 0) return;
    g_Timing.records[g_Timing.stack[--g_Timing.depth]].end = Timing_Time();
}

int Debug_TimingCount() { return g_Timing.used; }
const DebugTimingRecord* Debug_TimingRecordAt(int index)
{
    return index >= 0 && index < g_Timing.used ? &g_Timing.records[index] : nullptr;
}
int Debug_TimingDepth() { return g_Timing.depth; }

DebugFpsStats Debug_FpsStats() { return g_Overlay.stats; }

void Debug_CountFrame(int fps)
{
    DebugFpsStats& s = g_Overlay.stats;
    // The first 101 calls are only counted, which keeps the rates of the starting frames out of
    // the statistics.
    if (s.frames > 100) {
        s.minimum = std::min(s.minimum, fps);
        s.maximum = std::max(s.maximum, fps);
        // A running figure and not a true mean: the newest frame weighs one half, so an average of
        // 60 followed by a frame at 30 becomes 45.
        s.average = (s.average + fps) / 2;
    }
    ++s.frames;
}

void Debug_EndFrame()
{
    if (!g_Timing.started) Debug_TimingStartFrame();
    // Every section still open ends with the frame, so "Total" always has an end.
    const uint64_t now = Timing_Time();
    while (g_Timing.depth > 0) g_Timing.records[g_Timing.stack[--g_Timing.depth]].end = now;
    g_Timing.unkept = 0;

    const DebugTimingRecord& total = g_Timing.records[0];
    // At least 1 microsecond, so the divisions below cannot divide by zero.
    const uint64_t work = std::max<uint64_t>(total.end - total.start, 1);
    // Adds the time of the last present, with a negative value taken as 0. Work of 10000 and a
    // present of 6667 make 16667, shown as 59 fps, while the rate for the work alone is 100.
    const uint64_t full = work + static_cast<uint64_t>(std::max<int64_t>(GR_D3D_LastPresentMicros(), 0));
    const auto fps = static_cast<int>(1000000.0 / static_cast<double>(full));
    const auto workFps = static_cast<float>(1000000.0 / static_cast<double>(work));
    Debug_CountFrame(fps);

    // Comes before the flags are read, so a tap that opens or closes something already shows in
    // this frame.
    Debug_HandleOverlayInput();
    // Scripts or other readers of this global get the rate without the present time, not the one
    // drawn on screen.
    g_FpsReal = workFps;
    const int flags = Flags();
    // The options flag is left out because the options are drawn inside the panel.
    const int drawn = DEBUG_OVERLAY_PANEL | DEBUG_OVERLAY_FPS | DEBUG_OVERLAY_AUDIO | DEBUG_OVERLAY_AUDIO_SYNC;
    if ((flags & drawn) != 0 && GR_Device() != nullptr) {
        BeginOverlayDraw();
        if ((flags & DEBUG_OVERLAY_FPS) != 0) {
            DrawTimingBars();
            Debug_DrawTextOutlined(0.0f, 0.0f, kBlack, kWhite, "%dfps\t\t(%d)(%d)", fps,
                                   GR_D3D_TextureChanges() - g_Timing.textureChangesAtStart,
                                   GR_Batch_DrawCallsThisFrame() - g_Timing.drawCallsAtStart);
        }
        if ((flags & DEBUG_OVERLAY_PANEL) != 0) DrawPanel();
        if ((flags & DEBUG_OVERLAY_AUDIO) != 0 && g_AudioOverlay != nullptr) g_AudioOverlay();
        if ((flags & DEBUG_OVERLAY_AUDIO_SYNC) != 0 && g_AudioSyncOverlay != nullptr) g_AudioSyncOverlay();
        EndOverlayDraw();
    }
    // Lets the next section open a new frame by itself. The records stay readable until then.
    g_Timing.started = false;
}

void Debug_PrintFPSStats()
{
    const DebugFpsStats& s = g_Overlay.stats;
    // A game that never ran a frame has no rates to report.
    if (s.frames == 0) return;
    const char* dashes = "---------------------------------------------------------------";
    OutputConsole->Output("%s\n", dashes);
    OutputConsole->Output("minFPS, maxFPS, avgFPS\n");
    // After 101 frames or fewer these are still the starting values, as Debug_CountFrame has not
    // yet taken a rate.
    OutputConsole->Output("%d, %d, %d\n", s.minimum, s.maximum, s.average);
    OutputConsole->Output("%s\n", dashes);
}

void Debug_SetAudioOverlays(DebugOverlayDrawer audio, DebugOverlayDrawer sync)
{
    g_AudioOverlay = audio;
    g_AudioSyncOverlay = sync;
}

void Debug_SetOverlayRoom(int roomWidth, int roomHeight, int versionMajor, int versionMinor)
{
    g_Overlay.roomWidth = roomWidth;
    g_Overlay.roomHeight = roomHeight;
    g_Overlay.versionMajor = versionMajor;
    g_Overlay.versionMinor = versionMinor;
}

void Debug_SetOverlayMouse(int x, int y)
{
    g_Overlay.mouseX = x;
    g_Overlay.mouseY = y;
}

bool Debug_MatchTapSequence(const uint32_t* sequence, int length)
{
    const float w = BaseWidth(), h = BaseHeight();
    if (w <= 0.0f || h <= 0.0f) return false;
    // Divides the base area into ten by ten cells. At 1280 x 720 a tap at (1200, 40) falls in cell
    // (9, 0), the second step of the panel's sequence.
    const auto cellX = static_cast<int>(static_cast<float>(g_Overlay.mouseX) / w * 10.0f);
    const auto cellY = static_cast<int>(static_cast<float>(g_Overlay.mouseY) / h * 10.0f);
    // A tap outside the grid is ignored and keeps the progress made so far.
    if (cellX < 0 || cellX > 9 || cellY < 0 || cellY > 9) return false;
    const uint32_t step = sequence[g_Overlay.tapStep];
    const int x = static_cast<int>(step & 0xFF), y = static_cast<int>(step >> 8 & 0xFF);
    const int tolerance = static_cast<int>(step >> 16 & 0xFF);
    if (std::abs(cellX - x) > tolerance || std::abs(cellY - y) > tolerance) {
        // A wrong tap starts the sequence over, and the tap itself is not tried as a new first
        // step.
        g_Overlay.tapStep = 0;
        return false;
    }
    // True comes with the last step alone, after which the sequence can be entered afresh.
    if (++g_Overlay.tapStep < length) return false;
    g_Overlay.tapStep = 0;
    return true;
}

void Debug_HandleOverlayInput()
{
    int backWidth = 0, backHeight = 0;
    BackBufferSize(backWidth, backHeight);
    double areaWidth = backWidth, areaHeight = backHeight;
    const ViewMappingEntry* view0 = GR_Window_ViewMapping(0);
    // The mouse is scaled to the area being shown: view 0's port when in use, else the room if one
    // was given, else the back buffer itself. A port 640 wide on a buffer of 1280 gives 0.5, so
    // mouse x 800 becomes 400.
    if (view0 != nullptr && view0->inUse) {
        areaWidth = view0->portWidth;
        areaHeight = view0->portHeight;
    } else if (g_Overlay.roomWidth > 0 && g_Overlay.roomHeight > 0) {
        areaWidth = g_Overlay.roomWidth;
        areaHeight = g_Overlay.roomHeight;
    }
    const double sx = backWidth > 0 ? areaWidth / backWidth : 1.0, sy = backHeight > 0 ? areaHeight / backHeight : 1.0;
    Debug_SetOverlayMouse(static_cast<int>(IO_WindowMouseX() * sx), static_cast<int>(IO_WindowMouseY() * sy));

    // The position is refreshed on each call, but only a release counts as a tap.
    if (IO_ButtonReleased(1, 0) == 0) return;
    int& flags = Flags();
    const int x = g_Overlay.mouseX, y = g_Overlay.mouseY;
    const auto w = static_cast<int>(BaseWidth());
    // While the panel is open a tap first tries CLOSE, which hides the options too. With the
    // options shown it can then only toggle one of them; without them it feeds the sequence that
    // reveals them.
    if ((flags & DEBUG_OVERLAY_PANEL) != 0) {
        if (x > w - 80 && x < w - 16 && y >= 81 && y <= 95) {
            flags &= ~(DEBUG_OVERLAY_PANEL | DEBUG_OVERLAY_OPTIONS);
            return;
        }
        if ((flags & DEBUG_OVERLAY_OPTIONS) != 0) {
            if (x >= 11 && x <= 73 && y >= 11 && y <= 25) flags ^= DEBUG_OVERLAY_FPS;
            else if (x > 10 && x < 10 + 64 && y > 30 && y < 30 + 16) flags ^= DEBUG_OVERLAY_AUDIO;
            return;
        }
        if (Debug_MatchTapSequence(kOpenOptions, 8)) flags |= DEBUG_OVERLAY_OPTIONS;
        return;
    }
    if (Debug_MatchTapSequence(kOpenPanel, 7)) flags |= DEBUG_OVERLAY_PANEL;
}

void Debug_DrawRect(float x, float y, float width, float height, uint32_t colour)
{
    // The strip needs its corners in this order: top left, top right, bottom left, bottom right.
    auto* v = static_cast<BatchVertex*>(GR_Batch_AllocVerts(PRIM_TRIANGLESTRIP, nullptr, BATCH_FORMAT_TEXTURED, 4));
    if (v == nullptr) return;
    const uint32_t c = DeviceColour(colour);
    v[0] = BatchVertex{x, y, 0.0f, c, 0.0f, 0.0f};
    v[1] = BatchVertex{x + width, y, 0.0f, c, 0.0f, 0.0f};
    v[2] = BatchVertex{x, y + height, 0.0f, c, 0.0f, 0.0f};
    v[3] = BatchVertex{x + width, y + height, 0.0f, c, 0.0f, 0.0f};
}

float Debug_DrawTextRaw(float x, float y, float xscale, float yscale, uint32_t colour, const char* text, int maxChars)
{
    if (text == nullptr) return 0.0f;
    // Capped at what one batch can hold; glyphs beyond that are not drawn but still count in the
    // advance.
    const int glyphs = std::min(Visible(text, maxChars), GR_Batch_MaxVerts() / 6);
    BatchVertex* v = glyphs > 0 ? static_cast<BatchVertex*>(GR_Batch_AllocVerts(PRIM_TRIANGLELIST, g_Overlay.font,
                                                                                 BATCH_FORMAT_TEXTURED, glyphs * 6))
                                : nullptr;
    const uint32_t c = DeviceColour(colour);
    const auto top = static_cast<float>(static_cast<int>(y));
    int drawn = 0;
    const float advance = Layout(x, xscale, text, maxChars, [&](float cx, const DebugGlyph& g) {
        // Without vertices the walk goes on, so the caller still gets the text's width.
        if (v == nullptr || drawn == glyphs) return;
        ++drawn;
        PutQuad(v, cx, top, cx + static_cast<float>(g.width) * xscale, top + static_cast<float>(g.height) * yscale, 0.7f, c,
                g.u / 256.0f, g.v / 128.0f, (g.u + g.width) / 256.0f, (g.v + g.height) / 128.0f);
    });
    // Hands back reserved vertices that were not filled, which would otherwise be left in the
    // batch with undefined contents.
    if (v != nullptr && drawn < glyphs) GR_Batch_ReturnVerts((glyphs - drawn) * 6);
    return advance;
}

float Debug_DrawTextF(float x, float y, uint32_t colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const float advance = DrawFormatted(x, y, colour, format, args);
    va_end(args);
    return advance;
}

float Debug_DrawTextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
{
    char text[kTextBuffer];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const float offsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    // The text is formatted once and drawn five times: four copies shifted diagonally by a pixel
    // for the outline, then the text itself over them. The 2 added to the advance covers the
    // outline on both sides.
    for (const auto& o : offsets) Debug_DrawTextRaw(x + o[0], y + o[1], 1.0f, 1.0f, outline, text, kTextBuffer);
    return Debug_DrawTextRaw(x, y, 1.0f, 1.0f, colour, text, kTextBuffer) + 2.0f;
}

float Debug_DrawTextCentred(float y, float width, uint32_t colour, const char* format, ...)
{
    char text[kTextBuffer];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Text 100 wide in a width of 1280 gives 590.5, which the layout truncates to 590. Text wider
    // than the area starts left of 0.
    const float x = (width + 1.0f - Debug_TextWidth(text, kTextBuffer)) / 2.0f;
    return Debug_DrawTextRaw(x, y, 1.0f, 1.0f, colour, text, kTextBuffer);
}

float Debug_TextWidth(const char* text, int maxChars)
{
    if (text == nullptr) return 0.0f;
    // Runs the drawing walk with a visitor that does nothing, from x 0 and at scale 1.
    return Layout(0.0f, 1.0f, text, maxChars, [](float, const DebugGlyph&) {});
}

int Display_GetOrientation() { return 0; }
