#include "platform/gl_window.h"

#include "platform/gl_driver_pin.h"
#include "platform/gl_functions.h"
#include "platform/sdl_init.h"

#include <SDL.h>

namespace {

constexpr int kMaxSide = 16384;
constexpr int kRequiredMajor = 3;
constexpr int kRequiredMinor = 3;

void SetError(std::string* error, std::string text)
{
    if (error != nullptr) *error = std::move(text);
}

// The attributes apply to the next window SDL creates, so they are set right
// before each one.
void RequestCoreContext()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kRequiredMajor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kRequiredMinor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

} // namespace

struct GlWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GlFunctions gl;

    ~Impl()
    {
        if (context != nullptr) {
            if (SDL_GL_GetCurrentContext() == context) SDL_GL_MakeCurrent(window, nullptr);
            SDL_GL_DeleteContext(context);
        }
        if (window != nullptr) SDL_DestroyWindow(window);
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
    RequestCoreContext();
    GlDriver_NoteModulesBeforeWindow();
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= settings.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (settings.borderless) flags |= SDL_WINDOW_BORDERLESS;
    impl->window = SDL_CreateWindow(settings.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    settings.width, settings.height, flags);
    if (impl->window == nullptr) {
        SetError(error, std::string("cannot open a window: ") + SDL_GetError());
        return nullptr;
    }
    impl->context = SDL_GL_CreateContext(impl->window);
    if (impl->context == nullptr) {
        SetError(error, std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError());
        return nullptr;
    }
    if (SDL_GL_MakeCurrent(impl->window, impl->context) != 0) {
        SetError(error, std::string("cannot make the OpenGL context current: ") + SDL_GetError());
        return nullptr;
    }
    GlDriver_PinLoadedModules();
    std::string missing;
    if (!GlFunctions_Load(impl->gl, &missing)) {
        SetError(error, "the OpenGL driver lacks " + missing);
        return nullptr;
    }
    // A driver may hand out an older context than asked for; refuse it here
    // rather than fail later on a missing feature.
    GLint major = 0;
    GLint minor = 0;
    impl->gl.GetIntegerv(GL_MAJOR_VERSION, &major);
    impl->gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    if (major < kRequiredMajor || (major == kRequiredMajor && minor < kRequiredMinor)) {
        SetError(error, "the OpenGL context is version " + std::to_string(major) + "." + std::to_string(minor) +
                            ", 3.3 or later is needed");
        return nullptr;
    }
    return std::unique_ptr<GlWindow>(new GlWindow(std::move(impl)));
}

GlWindow::GlWindow(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

GlWindow::~GlWindow() = default;

bool GlWindow::MakeCurrent()
{
    return SDL_GL_MakeCurrent(m_impl->window, m_impl->context) == 0;
}

void GlWindow::Swap()
{
    SDL_GL_SwapWindow(m_impl->window);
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
    return SDL_SetWindowFullscreen(m_impl->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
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
