/*
 * Draws the visible virtual keys as one untextured triangle list inside a screen pass. It goes
 * over the keys twice, once to count the visible ones and once to fill exactly that many
 * rectangles. Both rounds must use the same test, or the writes would not match the vertices asked
 * for.
 */
#include "runner/graphics/virtual_key_draw.h"

#include <utility>

#include "runner/graphics/gui_view.h"
#include "runner/graphics/screen_pass.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/view_mapping.h"
#include "runner/graphics/window_geometry.h"
#include "runner/input/input_state.h"

namespace {

bool Visible(const VirtualKey* key) { return key != nullptr && (key->flags & VIRTUAL_KEY_VISIBLE) != 0; }

}  // namespace

void IO_DrawVirtualKeys()
{
    int visible = 0;
    for (int slot = 0; slot < IO_VIRTUAL_KEYS; ++slot) visible += Visible(IO_VirtualKey(slot)) ? 1 : 0;
    // Leaves before the screen pass begins, so a frame without visible keys changes no drawing
    // state.
    if (visible == 0) return;

    Debug_BeginScreenPass();
    int left = 0, top = 0, right = 0, bottom = 0;
    GR_Window_GetAppSurfaceRect(left, top, right, bottom);
    const auto windowWidth = static_cast<float>(GR_Window_GetWidth());
    const auto windowHeight = static_cast<float>(GR_Window_GetHeight());
    // Without a GUI size the buttons are in window pixels.
    const GuiSettings& gui = GUI_Settings();
    const float guiWidth = gui.width < 0.0f ? windowWidth : gui.width;
    const float guiHeight = gui.height < 0.0f ? windowHeight : gui.height;
    // Scales into the window less its two side bars, then moves past the left one. For a GUI width
    // of 320, a window of 1000 and a left of 100, x = 160 gives 0.5 * 800 + 100 = 500.
    const auto sx = [&](int32_t x) { return static_cast<float>(x) / guiWidth * (windowWidth - 2.0f * left) + left; };
    const auto sy = [&](int32_t y) { return static_cast<float>(y) / guiHeight * (windowHeight - 2.0f * top) + top; };

    auto* v = static_cast<BatchVertex*>(GR_Batch_AllocVerts(PRIM_TRIANGLELIST, nullptr, BATCH_FORMAT_TEXTURED, visible * 6));
    // Without room in the batch nothing is drawn, but the screen pass must still be ended below.
    if (v != nullptr) {
        for (int slot = 0; slot < IO_VIRTUAL_KEYS; ++slot) {
            const VirtualKey* key = IO_VirtualKey(slot);
            if (!Visible(key)) continue;
            const float x1 = sx(key->x1), y1 = sy(key->y1), x2 = sx(key->x2), y2 = sy(key->y2);
            // Two triangles that share the diagonal from (x1, y1) to (x2, y2), six vertices for
            // each key.
            for (const auto& [x, y] : {std::pair{x1, y1}, {x2, y1}, {x2, y2}, {x2, y2}, {x1, y2}, {x1, y1}}) {
                *v++ = BatchVertex{x, y, 0.5f, 0xFFFFFFFFu, 0.0f, 0.0f};
            }
        }
    }
    Debug_EndScreenPass();
}
