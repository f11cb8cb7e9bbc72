#include "runner/graphics/display.h"

#include <string>

#include "platform/gl_functions.h"
#include "platform/gl_window.h"
#include "runner/core/console.h"
#include "runner/core/frame_clock.h"
#include "runner/graphics/window_geometry.h"

namespace {

std::unique_ptr<GlWindow> g_Window;
bool g_Interpolation = false;
DisplayFrameCounts g_Counts;

}  // namespace

bool GR_Window_Create(int width, int height)
{
    GlWindowSettings settings;
    settings.width = width > 0 ? width : 640;
    settings.height = height > 0 ? height : 480;
    settings.caption = GR_Window_GetCaption();
    settings.resizable = true;
    std::string reason;
    g_Window = GlWindow::Create(settings, &reason);
    if (g_Window == nullptr) {
        DebugConsole->Output("Cannot create the main window: %s\n", reason.c_str());
        return false;
    }
    GR_Window_ApplyCaption();
    return true;
}

bool GR_D3D_Init(GlWindow* window, int width, int height, uint32_t /*infoFlags*/)
{
    if (window == nullptr) return false;
    if (!window->MakeCurrent()) return false;
    window->SetSwapInterval(g_ManualVsync ? 1 : 0);
    const PixelSize drawable = window->DrawableSize();
    window->Gl().Viewport(0, 0, drawable.width > 0 ? drawable.width : width, drawable.height > 0 ? drawable.height : height);
    return true;
}

void GR_D3D_Shutdown() {}

void GR_Window_Destroy() { g_Window.reset(); }

GlWindow* GR_Window_Handle() { return g_Window.get(); }

void GR_Window_Update()
{
    if (g_Window == nullptr) return;
    const int width = GR_Window_RequestedWidth();
    const int height = GR_Window_RequestedHeight();
    if (width > 0 && height > 0) g_Window->SetSize(width, height);
}

void GR_D3D_ResetDisplay()
{
    if (g_Window == nullptr) return;
    const PixelSize drawable = g_Window->DrawableSize();
    g_Window->Gl().Viewport(0, 0, drawable.width, drawable.height);
}

void GR_D3D_LeaveFullscreen() {}

void Start_Frame()
{
    ++g_Counts.started;
    GR_Draw_Clear(0xFF000000u | GR_Window_GetColour());
}

void End_Frame(bool present)
{
    if (!present) return;
    ++g_Counts.presented;
    if (g_Window != nullptr) g_Window->Swap();
}

void GR_Draw_Clear(uint32_t colour)
{
    if (g_Window == nullptr) return;
    const GlFunctions& gl = g_Window->Gl();
    // The window colour is stored 0xBBGGRR like every colour of the game.
    gl.ClearColor(static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                  static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>((colour >> 24) & 0xFF) / 255.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

bool GR_Texture_GetInterpolation() { return g_Interpolation; }

void GR_Texture_SetInterpolation(bool on) { g_Interpolation = on; }

DisplayFrameCounts GR_Display_FrameCounts() { return g_Counts; }
