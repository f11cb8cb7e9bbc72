#pragma once
// A window with an OpenGL 3.3 context, of the compatibility profile where the
// driver has one and else of the core profile: the surface the graphics back
// end draws on. The same code serves a desktop and a headless run (SDL's
// offscreen driver, which gives a real context on a software renderer with no
// display server). The window owns its context and the entry points loaded
// for it; destroying the window releases both. The first context keeps the
// driver's modules loaded for the rest of the process (gl_driver_pin.h).
// A window made with deferContext has no context until MakeContext: loading
// the GL driver and making a context is most of a headless run's start-up,
// and many such runs never draw. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

struct GlFunctions;
struct PlatformDisplayMode;

struct GlWindowSettings {
    int width = 640; // client size in screen units, 1..16384
    int height = 480;
    std::string caption; // UTF-8
    bool hidden = false;
    bool resizable = false;
    bool borderless = false;
    // Open a plain window now and the GL one on MakeContext.
    bool deferContext = false;
};

struct PixelSize {
    int width = 0;
    int height = 0;
};

class GlWindow {
public:
    // Starts SDL video when needed, opens the window and makes its context
    // current. Null, with the reason in error (when given), if any of that fails.
    static std::unique_ptr<GlWindow> Create(const GlWindowSettings& settings, std::string* error = nullptr);

    ~GlWindow();
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    // Gives a window made with deferContext its context: a GL window takes the
    // plain one's place with its caption, position, size, limits and flags.
    // True at once when the context exists; false, with the reason in error
    // (when given), if it cannot be made.
    bool MakeContext(std::string* error = nullptr);
    bool HasContext() const;

    // Makes this window's context the current one of the calling thread;
    // false while it has none.
    bool MakeCurrent();

    // Shows the frame drawn into the back buffer.
    void Swap();

    // Shows a window made hidden; nothing when it is shown.
    void Show();
    // The window as it is now: its client size, caption and flags.
    GlWindowSettings Current() const;
    // The picture the system shows for the window (its title bar, task
    // list): width x height pixels 0xAARRGGBB, rows from the top. Kept for
    // the GL window that takes a plain one's place. False when the system
    // cannot take it.
    bool SetIcon(const uint32_t* pixels, int width, int height);
    bool HasIcon() const;

    // Whether the back buffer still holds its pixels after a swap and is
    // plain 8-bit RGBA with one sample per pixel, so what is drawn there can
    // stand for a texture's pixels from frame to frame. SDL's offscreen
    // driver's back buffer is a pbuffer that a swap leaves alone; a real
    // window's swap may discard it or flip to another buffer, so the first
    // question (with the context current), and the first after a change of
    // full screen or display mode, swaps twice to see. False while the
    // context is not current.
    bool KeepsBackBuffer() const;

    // The size in pixels of the drawable (may differ from the window size on
    // high-density screens).
    PixelSize DrawableSize() const;

    // The entry points of this window's context.
    const GlFunctions& Gl() const;

    // 0: presenting does not wait for the display's refresh; 1: it does.
    // False when the driver refuses the setting. Without a context the
    // setting is kept for the context to come.
    bool SetSwapInterval(int interval);

    // Geometry of the client area, in screen units.
    void SetCaption(const std::string& caption);
    void SetPosition(int x, int y);
    void Position(int& x, int& y) const;
    void SetSize(int width, int height);
    PixelSize Size() const;
    // 0 or less: no limit on that side.
    void SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight);
    // The size of the frame around the client area (title bar and borders);
    // zeros when the system draws none or does not say.
    void BorderSizes(int& left, int& top, int& right, int& bottom) const;
    // Full screen covers the window's display at the desktop mode, or at the
    // mode SetDisplayMode chose; false when the system refuses the switch.
    bool SetFullscreen(bool on);
    // The mode the window's display takes while the window is full screen:
    // one the display lists (width, height and bits must match; a refresh
    // rate of 0 takes any), or null for the desktop's own, which leaves the
    // display alone. A window in full screen changes over at once. False,
    // changing nothing, when the display has no such mode or refuses it.
    bool SetDisplayMode(const PlatformDisplayMode* mode);
    bool IsFullscreen() const;
    bool HasKeyboardFocus() const;
    // Moves the mouse pointer to a client point.
    void WarpMouse(int x, int y);

private:
    struct Impl;
    explicit GlWindow(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};
