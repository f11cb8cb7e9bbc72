#include "runner/graphics/display.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/graphics/deferred_device.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl_window.h"
#include "platform/headless.h"
#include "platform/sdl_init.h"
#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/core/ending_error.h"
#include "runner/core/frame_clock.h"
#include "runner/core/game_data.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/display_modes.h"
#include "runner/graphics/draw_state.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/null/null_device.h"
#include "runner/graphics/opengl/gl_device.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/window_geometry.h"
#include "runner/graphics/window_proc.h"

namespace {

struct DisplayState {
    int screenWidth = 640;
    int screenHeight = 480;
    bool fullscreen = false;
    // The windowed client size to go back to when full screen ends (-1: none).
    int leaveWidth = -1;
    int leaveHeight = -1;
    bool vsync = false;
    int antialias = 0;
    int whiteTexture = -1;
    bool focus = true;
    bool shown = false;
};

std::unique_ptr<GlWindow> g_Window;
DisplayState g_Display;

// The drawing layer's start state on a new device.
void StartState()
{
    GR_Matrices_Reset();
    GR_Frame_Reset();
    GR_D3D_SetMatrix(MATRIX_WORLD, Matrix44::Identity());
    GR_Texture_FreeSlots();
    g_RenderStateManager.Reset();
    GR_D3D_RestoreStates();
    GraphicsDevice* device = GR_Device();
    GR_D3D_SetViewport(0, 0, device->BackBufferWidth(), device->BackBufferHeight());
    GR_D3D_SetView(0.0f, 0.0f, static_cast<float>(device->BackBufferWidth()), static_cast<float>(device->BackBufferHeight()), 0.0f);
    const uint32_t white = 0xFFFFFFFFu;
    g_Display.whiteTexture = GR_Texture_CreateFromData(1, 1, &white, 4);
}

// The GL device of a window without a context yet, made with the context
// when first needed. A run that needs the GPU and cannot have it ends as a
// start-up without a device does.
DeferredDevice::Owner DeferredOwner(GlWindow& window)
{
    DeferredDevice::Owner owner;
    owner.make = [&window]() -> std::unique_ptr<GraphicsDevice> {
        std::string reason;
        std::unique_ptr<GraphicsDevice> device;
        if (window.MakeContext(&reason)) device = GlDevice_Create(window, &reason);
        if (device == nullptr) {
            DebugConsole->Output("Cannot create the graphics device: %s\n", reason.c_str());
            Runner_EndWithError(1, "Cannot create the graphics device: " + reason);
        }
        StartupConsole->Output("Graphics device made on first use\n");
        return device;
    };
    owner.width = [&window] { return window.DrawableSize().width; };
    owner.height = [&window] { return window.DrawableSize().height; };
    owner.made = [](GraphicsDevice&) { GR_D3D_DetectManualClears(); };
    return owner;
}

// Bits of the game header's info flags that shape the window.
constexpr uint32_t kInfoKeepAspect = 0x10;
constexpr uint32_t kInfoResizable = 0x40;
constexpr uint32_t kInfoBorderless = 0x4000;

// A window larger than the screen is cut to it, both sides in proportion
// when the game keeps its aspect ratio; allowance is what the frame takes
// of the screen's height.
void FitToScreen(int& width, int& height, int screenWidth, int screenHeight, int allowance, bool keepAspect)
{
    if (screenWidth > 0 && width > screenWidth) {
        if (keepAspect) height = static_cast<int>(static_cast<float>(screenWidth) / static_cast<float>(width) * static_cast<float>(height));
        width = screenWidth;
    }
    const int room = screenHeight - allowance;
    if (screenHeight > 0 && room > 0 && height > room) {
        if (keepAspect) width = static_cast<int>(static_cast<float>(room) / static_cast<float>(height) * static_cast<float>(width));
        height = room;
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
}

// The runner's own icon, drawn here: a rounded tile shading from deep blue
// to teal with a white ring.
std::vector<uint32_t> RunnerIcon(int side)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(side) * static_cast<size_t>(side), 0);
    const float half = static_cast<float>(side) / 2.0f;
    const float corner = static_cast<float>(side) / 5.0f;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            // Outside the rounded corners stays clear.
            const float cx = std::clamp(px, corner, static_cast<float>(side) - corner);
            const float cy = std::clamp(py, corner, static_cast<float>(side) - corner);
            if ((px - cx) * (px - cx) + (py - cy) * (py - cy) > corner * corner) continue;
            const float t = py / static_cast<float>(side);
            uint32_t r = static_cast<uint32_t>(20.0f + 10.0f * t), g = static_cast<uint32_t>(40.0f + 140.0f * t),
                     b = static_cast<uint32_t>(150.0f + 40.0f * t);
            const float d = std::sqrt((px - half) * (px - half) + (py - half) * (py - half));
            if (d > half * 0.45f && d < half * 0.7f) r = g = b = 255;
            pixels[static_cast<size_t>(y) * static_cast<size_t>(side) + static_cast<size_t>(x)] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    return pixels;
}

}  // namespace

bool GR_Window_Create(int width, int height)
{
    // A device never outlives the window it draws on.
    GR_D3D_Shutdown();
    const GameData& game = GameData_Get();
    const uint32_t info = game.hasHeader ? game.header.infoFlags : 0;
    const bool borderless = (info & kInfoBorderless) != 0;
    const bool keepAspect = (info & kInfoKeepAspect) != 0;
    GlWindowSettings settings;
    settings.width = width > 0 ? width : 640;
    settings.height = height > 0 ? height : 480;
    // The screen is known once video runs; the frame's share of its height
    // only once the window has its frame (below).
    Platform_InitSubsystems(kPlatformVideo);
    const int screenWidth = GR_Display_GetWidth(), screenHeight = GR_Display_GetHeight();
    FitToScreen(settings.width, settings.height, screenWidth, screenHeight, 0, keepAspect);
    settings.caption = GR_Window_GetCaption();
    settings.resizable = (info & kInfoResizable) != 0 && !borderless;
    settings.borderless = borderless;
    // Shown at the first presented frame, with that frame in it.
    settings.hidden = true;
    // A headless run gets its GL context when it first needs the GPU; a run
    // on the null device never does.
    settings.deferContext = Platform_IsHeadless() || Runner_Switches().noGraphics;
    std::string reason;
    g_Window = GlWindow::Create(settings, &reason);
    if (g_Window == nullptr) {
        DebugConsole->Output("Cannot create the main window: %s\n", reason.c_str());
        // Start-up ends here: the log and standard error keep the reason too.
        OutputConsole->Output("Cannot create the main window: %s\n", reason.c_str());
        std::fprintf(stderr, "Cannot create the main window: %s\n", reason.c_str());
        return false;
    }
    g_Display.shown = false;
    if (!borderless) {
        int left = 0, top = 0, right = 0, bottom = 0;
        g_Window->BorderSizes(left, top, right, bottom);
        int fittedWidth = settings.width, fittedHeight = settings.height;
        FitToScreen(fittedWidth, fittedHeight, screenWidth, screenHeight, top + bottom, keepAspect);
        if (fittedWidth != settings.width || fittedHeight != settings.height) g_Window->SetSize(fittedWidth, fittedHeight);
    }
    const std::vector<uint32_t> icon = RunnerIcon(32);
    if (!g_Window->SetIcon(icon.data(), 32, 32)) DebugConsole->Output("Unable to load icon\n");
    GR_Window_InstallProc();
    GR_Window_ApplyCaption();
    return true;
}

void GR_D3D_DetectManualClears()
{
    const RunnerSwitches& switches = Runner_Switches();
    bool manual = switches.intelWorkaround;
    if (!manual && !switches.vanillaGraphics && GR_Device() != nullptr) {
        std::string description = GR_Device()->GetDeviceCaps().description;
        for (char& c : description) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (description.find("intel") != std::string::npos) {
            manual = true;
            DebugConsole->Output("Switching to manual clears\n");
        }
    }
    GR_D3D_SetManualClears(manual);
}

bool GR_D3D_Init(GlWindow* window, int width, int height, uint32_t flags)
{
    if (window == nullptr) return false;
    GR_D3D_EnumAdapters();
    // Full screen covers the display at the desktop mode before the size is read.
    // A game that starts in full screen leaves it at its own window size.
    if ((flags & D3D_INIT_FULLSCREEN) != 0) {
        // A window covers the display only while the system shows it.
        GR_Window_ShowPending();
        window->SetFullscreen(true);
        g_Display.leaveWidth = width;
        g_Display.leaveHeight = height;
    }
    const PixelSize client = window->DrawableSize();
    g_Display.screenWidth = std::min(width, client.width > 0 ? client.width : width);
    g_Display.screenHeight = std::min(height, client.height > 0 ? client.height : height);
    const bool deferred = !window->HasContext();
    if (Runner_Switches().noGraphics) {
        GR_Device_Install(std::make_unique<NullDevice>(client.width > 0 ? client.width : width, client.height > 0 ? client.height : height));
        StartupConsole->Output("Graphics on the null device: nothing is rasterised\n");
    } else if (deferred) {
        GR_Device_Install(std::make_unique<DeferredDevice>(DeferredOwner(*window)));
    } else {
        std::string reason;
        std::unique_ptr<GraphicsDevice> device = GlDevice_Create(*window, &reason);
        if (device == nullptr) {
            DebugConsole->Output("Cannot create the graphics device: %s\n", reason.c_str());
            OutputConsole->Output("Cannot create the graphics device: %s\n", reason.c_str());
            return false;
        }
        GR_Device_Install(std::move(device));
    }
    g_Display.vsync = (flags & D3D_INIT_VSYNC) != 0;
    g_Display.fullscreen = (flags & D3D_INIT_FULLSCREEN) != 0;
    GR_D3D_SetInterpolationOption((flags & D3D_INIT_INTERPOLATE) != 0);
    GR_AppSurface_SetKeepAspect((flags & D3D_INIT_KEEP_ASPECT) != 0);
    window->SetSwapInterval(g_ManualVsync ? 1 : 0);
    // The adapter's name is the driver's: a deferred device looks at it when made.
    if (deferred || Runner_Switches().noGraphics) {
        GR_D3D_SetManualClears(Runner_Switches().intelWorkaround);
    } else {
        GR_D3D_DetectManualClears();
    }
    StartState();
    return true;
}

bool GR_D3D_MakeDeferredDevice()
{
    auto* deferred = dynamic_cast<DeferredDevice*>(GR_Device());
    return deferred != nullptr && deferred->Ensure() != nullptr;
}

void GR_D3D_Shutdown()
{
    if (GR_Device() == nullptr) return;
    GR_Surface_FreeAll();
    GR_Surface_Reset();
    GR_Texture_DeleteAll();
    Debug_ShutdownOverlay();
    GR_D3D_FreeAllTextures();
    GR_Batch_FreeAll();
    GR_Texture_FreeEmbeddedImages();
    GR_Device_Install(nullptr);
    g_Display.whiteTexture = -1;
}

void GR_Window_Destroy()
{
    GR_D3D_Shutdown();
    g_Window.reset();
    g_Display = DisplayState{};
    GR_Display_ForgetAdapters();
}

GlWindow* GR_Window_Handle() { return g_Window.get(); }

void GR_Window_Update()
{
    if (g_Window == nullptr || g_Display.fullscreen) return;
    const int width = GR_Window_RequestedWidth();
    const int height = GR_Window_RequestedHeight();
    if (width > 0 && height > 0) {
        g_Window->SetSize(width, height);
        GR_D3D_SetScreenSize(width, height);
    }
}

bool GR_D3D_ResetDevice()
{
    GraphicsDevice* device = GR_Device();
    GR_D3D_PopAllRenderTargets();
    if (device == nullptr || g_Window == nullptr) return false;
    // The full-screen request is carried out here, at the deferred reset; on
    // the way out the window gets its windowed size back unless the game
    // asked for another.
    if (!g_Display.fullscreen && g_Display.leaveWidth > 0) {
        if (GR_Window_RequestedWidth() <= 0) GR_Window_SetRequestedSize(g_Display.leaveWidth, g_Display.leaveHeight);
        g_Display.leaveWidth = g_Display.leaveHeight = -1;
    }
    if (g_Window->IsFullscreen() != g_Display.fullscreen) {
        // Changing to or from full screen shows the window, as it must be
        // shown to cover the display.
        GR_Window_ShowPending();
        g_Window->SetFullscreen(g_Display.fullscreen);
    }
    if (!g_Display.fullscreen && GR_Window_RequestedWidth() > 0 && GR_Window_RequestedHeight() > 0) {
        g_Window->SetSize(GR_Window_RequestedWidth(), GR_Window_RequestedHeight());
    }
    GR_Window_SetRequestedSize(-1, -1);
    const PixelSize drawable = g_Window->DrawableSize();
    // A level the device cannot draw with falls back to none.
    if (g_Display.antialias != 0 && (GR_D3D_MultisampleLevels() & static_cast<uint32_t>(g_Display.antialias)) == 0) {
        g_Display.antialias = 0;
    }
    device->SetMultisample(g_Display.antialias);
    if (!device->Reset(drawable.width, drawable.height)) {
        // The last fallback: one sample per pixel.
        if (g_Display.antialias == 0) return false;
        DebugConsole->Output("Change SWAP+Multisample type effect, try Reset() again\n");
        g_Display.antialias = 0;
        device->SetMultisample(0);
        if (!device->Reset(drawable.width, drawable.height)) return false;
    }
    g_Window->SetSwapInterval(g_ManualVsync || g_Display.vsync ? 1 : 0);
    GR_D3D_SetScreenSize(drawable.width, drawable.height);
    // The device forgot its viewport and matrices with its states.
    const DeviceViewport viewport = GR_D3D_GetViewport();
    GR_D3D_SetViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    for (int slot = MATRIX_VIEW; slot <= MATRIX_WORLD; ++slot) {
        Matrix44 m;
        GR_D3D_GetMatrix(slot, m);
        // The projection is kept with its half-pixel offset; it goes back as it is.
        GR_D3D_SetHalfPixelOffset(false);
        GR_D3D_SetMatrix(slot, m);
        GR_D3D_SetHalfPixelOffset(true);
    }
    GR_D3D_Clear(0, 1.0f, 0, 7);
    GR_D3D_RestoreStates();
    return true;
}

bool GR_D3D_ResetDisplay()
{
    // Surfaces do not outlive a display reset; the application surface is
    // made again at the next frame.
    GR_Surface_FreeAll();
    if (!GR_D3D_ResetDevice()) return false;
    GR_D3D_Clear(0, 1.0f, 0, 7);
    GR_D3D_RestoreStates();
    return true;
}

void GR_D3D_LeaveFullscreen()
{
    // A dialog never opens over a window the system does not show yet.
    GR_Window_ShowPending();
    // The window is never an exclusive full-screen surface: a dialog can
    // open over it once it is back in a window.
    if (!g_Display.fullscreen) return;
    g_Display.fullscreen = false;
    if (g_Window != nullptr) g_Window->SetFullscreen(false);
    g_PendingWindowCountdown = 1;
}

void GR_Window_SetFullscreen(bool on)
{
    if (on == g_Display.fullscreen) return;
    if (on && g_Window != nullptr) {
        const PixelSize windowed = g_Window->Size();
        g_Display.leaveWidth = windowed.width;
        g_Display.leaveHeight = windowed.height;
    }
    g_Display.fullscreen = on;
    g_PendingWindowCountdown = 1;
}

bool GR_Window_GetFullscreen() { return g_Display.fullscreen; }

void GR_D3D_SetScreenSize(int width, int height)
{
    if (width == g_Display.screenWidth && height == g_Display.screenHeight) return;
    g_Display.screenWidth = width;
    g_Display.screenHeight = height;
    if (GR_Device() == nullptr) return;
    GraphicsFlush();
    GR_D3D_SetViewport(0, 0, width, height);
    GR_D3D_SetView(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
}

void GR_D3D_GetScreenSize(int& width, int& height)
{
    width = g_Display.screenWidth;
    height = g_Display.screenHeight;
}

void GR_D3D_SetAntialias(int level) { g_Display.antialias = level == 2 || level == 4 || level == 8 || level == 16 ? level : 0; }
int GR_D3D_GetAntialias() { return g_Display.antialias; }

uint32_t GR_D3D_MultisampleLevels()
{
    GraphicsDevice* device = GR_Device();
    return device != nullptr ? device->GetDeviceCaps().multisampleLevels : 0;
}
void GR_D3D_SetVSync(bool on) { g_Display.vsync = on; }

bool GR_D3D_ShadersSupported()
{
    GraphicsDevice* device = GR_Device();
    if (device == nullptr) return false;
    const DeviceCaps caps = device->GetDeviceCaps();
    return (caps.vertexShaderVersion & 0xFFFF) >= 0x200 && (caps.pixelShaderVersion & 0xFFFF) >= 0x200;
}

int GR_D3D_WhiteTexture() { return g_Display.whiteTexture; }

bool GR_Window_ShowPending()
{
    if (g_Display.shown) return false;
    g_Display.shown = true;
    if (g_Window != nullptr) g_Window->Show();
    return true;
}

bool GR_Window_HasFocus() { return g_Display.focus; }
void GR_Window_SetFocusFlag(bool on) { g_Display.focus = on; }
