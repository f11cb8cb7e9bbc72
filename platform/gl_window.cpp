#include "platform/gl_window.h"

#include "platform/displays.h"
#include "platform/gl_driver_pin.h"
#include "platform/gl_functions.h"
#include "platform/sdl_init.h"

#include <SDL.h>
#include <malloc.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

constexpr int kMaxSide = 16384;
constexpr int kRequiredMajor = 3;
constexpr int kRequiredMinor = 3;

void SetError(std::string* error, std::string text)
{
    if (error != nullptr) *error = std::move(text);
}

// The attributes apply to the next window SDL creates, so they are set right
// before each one; the profile is set again for each context.
void RequestContext()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kRequiredMajor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kRequiredMinor);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    // No depth or stencil in the window's own buffers: the graphics device
    // gives the back buffer its own when drawing first tests them.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

} // namespace

struct GlWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GlFunctions gl;
    // The swap interval asked for before the context exists (-1: none).
    int pendingInterval = -1;
    // The mode of full screen, when not the desktop's.
    bool ownMode = false;
    SDL_DisplayMode mode{};
    // Whether a swap leaves the back buffer's pixels, found once per context
    // and full-screen state (-1: not yet).
    int backBufferKept = -1;
    // The icon's pixels, for a window that takes this one's place.
    std::vector<uint32_t> icon;
    int iconWidth = 0;
    int iconHeight = 0;

    bool ApplyIcon()
    {
        if (icon.empty()) return false;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), iconWidth, iconHeight, 32, iconWidth * 4,
                                                                 SDL_PIXELFORMAT_ARGB8888);
        if (surface == nullptr) return false;
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
        return true;
    }

    ~Impl()
    {
        ReleaseContext();
        if (window != nullptr) SDL_DestroyWindow(window);
    }

    void ReleaseContext()
    {
        if (context == nullptr) return;
        if (SDL_GL_GetCurrentContext() == context) SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
        context = nullptr;
    }

    // Opens a GL window and makes its context current, its entry points
    // loaded; on failure nothing is left open.
    bool OpenWithContext(const char* caption, int x, int y, int width, int height, Uint32 flags, std::string* error)
    {
        RequestContext();
        GlDriver_NoteModulesBeforeWindow();
        window = SDL_CreateWindow(caption, x, y, width, height, flags | SDL_WINDOW_OPENGL);
        if (window == nullptr) {
            SetError(error, std::string("cannot open a window: ") + SDL_GetError());
            return false;
        }
        if (!CreateContext(error)) {
            ReleaseContext();
            SDL_DestroyWindow(window);
            window = nullptr;
            return false;
        }
        return true;
    }

    // A driver that copies the back buffer to the window at a swap leaves its
    // pixels; one that flips hands back another buffer, of other or no
    // pixels. Two swaps of two marker colours show which: each must read back
    // as cleared. The markers are all but black, as the first frame is.
    bool ProbeKeptBackBuffer()
    {
        constexpr uint8_t kMarkers[2][4] = {{0, 0, 1, 255}, {1, 0, 0, 255}};
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.Disable(GL_SCISSOR_TEST);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        bool kept = true;
        for (const auto& marker : kMarkers) {
            gl.ClearColor(marker[0] / 255.0f, marker[1] / 255.0f, marker[2] / 255.0f, marker[3] / 255.0f);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            SDL_GL_SwapWindow(window);
            uint8_t read[4] = {};
            gl.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, read);
            kept = kept && std::equal(read, read + 4, marker);
        }
        gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        return kept;
    }

    // A software renderer bins each frame's drawing into blocks it allocates
    // afresh and frees at the frame's end; the C library would hand the top
    // of its heap back to the system every frame and fault the same pages in
    // again on the next. The heap keeps up to 64 MiB free at its top instead,
    // and blocks up to 32 MiB come from the heap, as the library's own
    // adjustment makes them once such a block was freed (mapped one by one,
    // they would stand resident beside the kept top).
    static void KeepHeapTop()
    {
        static const bool kept = mallopt(M_MMAP_THRESHOLD, 32 << 20) != 0 && mallopt(M_TRIM_THRESHOLD, 64 << 20) != 0;
        (void)kept;
    }

    // The compatibility profile first: beside all the core profile has, it
    // draws points by the older rule on request (a box of whole pixels
    // around the centre's pixel), which a software renderer rasterizes as a
    // rectangle, far more cheaply than a point sprite. A driver with no 3.3
    // compatibility context gets the core one.
    bool CreateContext(std::string* error)
    {
        std::string compatibility;
        if (CreateContextOf(SDL_GL_CONTEXT_PROFILE_COMPATIBILITY, &compatibility)) return true;
        ReleaseContext();
        if (CreateContextOf(SDL_GL_CONTEXT_PROFILE_CORE, error)) return true;
        if (error != nullptr) *error += " (and with the compatibility profile: " + compatibility + ")";
        return false;
    }

    bool CreateContextOf(int profile, std::string* error)
    {
        backBufferKept = -1;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
        context = SDL_GL_CreateContext(window);
        if (context == nullptr) {
            SetError(error,
                     std::string("cannot create an OpenGL 3.3 ") +
                         (profile == SDL_GL_CONTEXT_PROFILE_CORE ? "core" : "compatibility") +
                         " context: " + SDL_GetError());
            return false;
        }
        if (SDL_GL_MakeCurrent(window, context) != 0) {
            SetError(error, std::string("cannot make the OpenGL context current: ") + SDL_GetError());
            return false;
        }
        GlDriver_PinLoadedModules();
        KeepHeapTop();
        std::string missing;
        if (!GlFunctions_Load(gl, &missing)) {
            SetError(error, "the OpenGL driver lacks " + missing);
            return false;
        }
        // A driver may hand out an older context than asked for; refuse it here
        // rather than fail later on a missing feature.
        GLint major = 0;
        GLint minor = 0;
        gl.GetIntegerv(GL_MAJOR_VERSION, &major);
        gl.GetIntegerv(GL_MINOR_VERSION, &minor);
        if (major < kRequiredMajor || (major == kRequiredMajor && minor < kRequiredMinor)) {
            SetError(error, "the OpenGL context is version " + std::to_string(major) + "." + std::to_string(minor) +
                                ", 3.3 or later is needed");
            return false;
        }
        return true;
    }
};

std::unique_ptr<GlWindow> GlWindow::Create(const GlWindowSettings& settings, std::string* error)
{
    if (settings.width < 1 || settings.width > kMaxSide || settings.height < 1 || settings.height > kMaxSide) {
        SetError(error, "window size " + std::to_string(settings.width) + "x" + std::to_string(settings.height) +
                            " is outside 1.." + std::to_string(kMaxSide));
        return nullptr;
    }
    std::string reason;
    if (!Platform_InitSubsystems(kPlatformVideo, &reason)) {
        SetError(error, reason);
        return nullptr;
    }

    auto impl = std::make_unique<Impl>();
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= settings.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (settings.borderless) flags |= SDL_WINDOW_BORDERLESS;
    if (settings.deferContext) {
        impl->window = SDL_CreateWindow(settings.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        settings.width, settings.height, flags);
        if (impl->window == nullptr) {
            SetError(error, std::string("cannot open a window: ") + SDL_GetError());
            return nullptr;
        }
    } else if (!impl->OpenWithContext(settings.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      settings.width, settings.height, flags, error)) {
        return nullptr;
    }
    return std::unique_ptr<GlWindow>(new GlWindow(std::move(impl)));
}

bool GlWindow::MakeContext(std::string* error)
{
    if (m_impl->context != nullptr) return true;
    // SDL cannot give an open window a GL surface, so a GL window is opened
    // where the plain one is, as it is now; made at its current size, it
    // reports no resize.
    SDL_Window* plain = m_impl->window;
    const std::string caption = SDL_GetWindowTitle(plain);
    int x = 0, y = 0, width = 0, height = 0, minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    SDL_GetWindowPosition(plain, &x, &y);
    SDL_GetWindowSize(plain, &width, &height);
    SDL_GetWindowMinimumSize(plain, &minWidth, &minHeight);
    SDL_GetWindowMaximumSize(plain, &maxWidth, &maxHeight);
    constexpr Uint32 kKept = SDL_WINDOW_SHOWN | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS |
                             SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_ALLOW_HIGHDPI;
    const Uint32 flags = SDL_GetWindowFlags(plain) & kKept;
    // A window of the display's own mode goes full screen once it has that mode.
    const Uint32 opening = m_impl->ownMode ? flags & ~SDL_WINDOW_FULLSCREEN_DESKTOP : flags;
    if (!m_impl->OpenWithContext(caption.c_str(), x, y, width, height, opening, error)) {
        m_impl->window = plain;
        return false;
    }
    if (m_impl->ownMode) {
        SDL_SetWindowDisplayMode(m_impl->window, &m_impl->mode);
        if ((flags & SDL_WINDOW_FULLSCREEN) != 0) SDL_SetWindowFullscreen(m_impl->window, SDL_WINDOW_FULLSCREEN);
    }
    if (minWidth > 0 && minHeight > 0) SDL_SetWindowMinimumSize(m_impl->window, minWidth, minHeight);
    if (maxWidth > 0 && maxHeight > 0) SDL_SetWindowMaximumSize(m_impl->window, maxWidth, maxHeight);
    SDL_DestroyWindow(plain);
    m_impl->ApplyIcon();
    if (m_impl->pendingInterval >= 0) SDL_GL_SetSwapInterval(m_impl->pendingInterval);
    m_impl->pendingInterval = -1;
    return true;
}

bool GlWindow::HasContext() const
{
    return m_impl->context != nullptr;
}

GlWindow::GlWindow(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

GlWindow::~GlWindow() = default;

bool GlWindow::MakeCurrent()
{
    if (m_impl->context == nullptr) return false;
    return SDL_GL_MakeCurrent(m_impl->window, m_impl->context) == 0;
}

void GlWindow::Swap()
{
    if (m_impl->context == nullptr) return;
    SDL_GL_SwapWindow(m_impl->window);
}

void GlWindow::Show()
{
    SDL_ShowWindow(m_impl->window);
}

GlWindowSettings GlWindow::Current() const
{
    GlWindowSettings now;
    SDL_GetWindowSize(m_impl->window, &now.width, &now.height);
    now.caption = SDL_GetWindowTitle(m_impl->window);
    const Uint32 flags = SDL_GetWindowFlags(m_impl->window);
    now.hidden = (flags & SDL_WINDOW_SHOWN) == 0;
    now.resizable = (flags & SDL_WINDOW_RESIZABLE) != 0;
    now.borderless = (flags & SDL_WINDOW_BORDERLESS) != 0;
    now.deferContext = m_impl->context == nullptr;
    return now;
}

bool GlWindow::SetIcon(const uint32_t* pixels, int width, int height)
{
    if (pixels == nullptr || width < 1 || height < 1 || width > 1024 || height > 1024) return false;
    m_impl->icon.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    m_impl->iconWidth = width;
    m_impl->iconHeight = height;
    if (m_impl->ApplyIcon()) return true;
    m_impl->icon.clear();
    return false;
}

bool GlWindow::HasIcon() const
{
    return !m_impl->icon.empty();
}

bool GlWindow::KeepsBackBuffer() const
{
    if (m_impl->context == nullptr || SDL_GL_GetCurrentContext() != m_impl->context) return false;
    // Asked of the context made, which may differ from the one requested.
    constexpr SDL_GLattr kEightBits[] = {SDL_GL_RED_SIZE, SDL_GL_GREEN_SIZE, SDL_GL_BLUE_SIZE, SDL_GL_ALPHA_SIZE};
    for (const SDL_GLattr attribute : kEightBits) {
        int bits = 0;
        if (SDL_GL_GetAttribute(attribute, &bits) != 0 || bits != 8) return false;
    }
    int multisampled = 0;
    if (SDL_GL_GetAttribute(SDL_GL_MULTISAMPLEBUFFERS, &multisampled) != 0 || multisampled != 0) return false;
    // The offscreen driver's back buffer is a pbuffer, which a swap leaves as it is.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::string_view(driver) == "offscreen") return true;
    if (m_impl->backBufferKept < 0) m_impl->backBufferKept = m_impl->ProbeKeptBackBuffer() ? 1 : 0;
    return m_impl->backBufferKept == 1;
}

PixelSize GlWindow::DrawableSize() const
{
    PixelSize size;
    SDL_GL_GetDrawableSize(m_impl->window, &size.width, &size.height);
    return size;
}

const GlFunctions& GlWindow::Gl() const
{
    return m_impl->gl;
}

bool GlWindow::SetSwapInterval(int interval)
{
    if (m_impl->context == nullptr) {
        m_impl->pendingInterval = interval;
        return true;
    }
    return SDL_GL_SetSwapInterval(interval) == 0;
}

void GlWindow::SetCaption(const std::string& caption)
{
    SDL_SetWindowTitle(m_impl->window, caption.c_str());
}

void GlWindow::SetPosition(int x, int y)
{
    SDL_SetWindowPosition(m_impl->window, x, y);
}

void GlWindow::Position(int& x, int& y) const
{
    SDL_GetWindowPosition(m_impl->window, &x, &y);
}

void GlWindow::SetSize(int width, int height)
{
    SDL_SetWindowSize(m_impl->window, width, height);
}

PixelSize GlWindow::Size() const
{
    PixelSize size;
    SDL_GetWindowSize(m_impl->window, &size.width, &size.height);
    return size;
}

void GlWindow::SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    // SDL reads 0 as "no limit" for the minimum only; an absent maximum is
    // the largest size SDL accepts.
    constexpr int NO_LIMIT = 16384;
    SDL_SetWindowMinimumSize(m_impl->window, minWidth > 0 ? minWidth : 1, minHeight > 0 ? minHeight : 1);
    SDL_SetWindowMaximumSize(m_impl->window, maxWidth > 0 ? maxWidth : NO_LIMIT, maxHeight > 0 ? maxHeight : NO_LIMIT);
}

void GlWindow::BorderSizes(int& left, int& top, int& right, int& bottom) const
{
    left = top = right = bottom = 0;
    if (SDL_GetWindowBordersSize(m_impl->window, &top, &left, &bottom, &right) != 0) left = top = right = bottom = 0;
}

bool GlWindow::SetFullscreen(bool on)
{
    // A driver may copy a window's frames but flip a full screen's.
    m_impl->backBufferKept = -1;
    const Uint32 kind = m_impl->ownMode ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
    return SDL_SetWindowFullscreen(m_impl->window, on ? kind : 0) == 0;
}

bool GlWindow::SetDisplayMode(const PlatformDisplayMode* mode)
{
    m_impl->backBufferKept = -1;
    const bool fullscreen = IsFullscreen();
    if (mode == nullptr) {
        if (!m_impl->ownMode) return true;
        m_impl->ownMode = false;
        SDL_SetWindowDisplayMode(m_impl->window, nullptr);
        return !fullscreen || SDL_SetWindowFullscreen(m_impl->window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    }
    const int display = SDL_GetWindowDisplayIndex(m_impl->window);
    if (display < 0) return false;
    // The display's own entry, so the system is asked for a mode it has.
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode listed{};
        if (SDL_GetDisplayMode(display, i, &listed) != 0) continue;
        int bits = static_cast<int>(SDL_BITSPERPIXEL(listed.format));
        if (bits == 24 && SDL_BYTESPERPIXEL(listed.format) == 4) bits = 32;
        if (listed.w != mode->width || listed.h != mode->height || bits != mode->bitsPerPixel) continue;
        if (mode->refreshRate > 0 && listed.refresh_rate != mode->refreshRate) continue;
        const bool hadMode = m_impl->ownMode;
        const SDL_DisplayMode before = m_impl->mode;
        if (SDL_SetWindowDisplayMode(m_impl->window, &listed) != 0) return false;
        m_impl->ownMode = true;
        m_impl->mode = listed;
        if (!fullscreen || SDL_SetWindowFullscreen(m_impl->window, SDL_WINDOW_FULLSCREEN) == 0) return true;
        // Refused: back to what was in force.
        m_impl->ownMode = hadMode;
        m_impl->mode = before;
        SDL_SetWindowDisplayMode(m_impl->window, hadMode ? &m_impl->mode : nullptr);
        SDL_SetWindowFullscreen(m_impl->window, hadMode ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP);
        return false;
    }
    return false;
}

bool GlWindow::IsFullscreen() const
{
    return (SDL_GetWindowFlags(m_impl->window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

bool GlWindow::HasKeyboardFocus() const
{
    return SDL_GetKeyboardFocus() == m_impl->window;
}

void GlWindow::WarpMouse(int x, int y)
{
    SDL_WarpMouseInWindow(m_impl->window, x, y);
}
