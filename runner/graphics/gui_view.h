#pragma once
// The GUI view: the draw-GUI events draw in window pixels of the area where
// the application surface is shown, scaled to the GUI size when one is set
// (display_set_gui_size) or by the maximise scales. Main thread only.

#include "runner/graphics/matrices.h"

struct GuiSettings {
    float width = -1.0f, height = -1.0f;  // -1: the window's size
    float xOffset = 2147483648.0f, yOffset = 2147483648.0f;  // 2^31: unset
    float xScale = 1.0f, yScale = 1.0f;
    bool maximise = false;
};
GuiSettings& GUI_Settings();
// The start-up defaults (the room table's reset).
void GUI_ResetSettings();

// V maps GUI space to the view; I maps window positions into GUI space.
void GUI_BuildTransform(Matrix44& view, Matrix44& inverse);
// Viewport and projection over the back buffer, then GUI_UpdateView.
void GUI_SetupProjection();
// The view matrix and the culling rectangle of the visible GUI area.
void GUI_UpdateView();
