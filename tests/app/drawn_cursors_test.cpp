// The pointers the system has no picture for (cr_uparrow, cr_help,
// cr_appstart) are drawn by the runner: a game in an X window of the test's
// own sets one, and the X server's current cursor image is that picture.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/cursor.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/x_server.h"

// Last: their macros (Success, None, ...) would rename the project's names.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace {

// libX11 and libXfixes, opened at run time: the suite links neither.
struct XLibraries {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    void* xfixes = dlopen("libXfixes.so.3", RTLD_NOW);
    ~XLibraries()
    {
        if (xfixes != nullptr) dlclose(xfixes);
        if (x11 != nullptr) dlclose(x11);
    }
    template <typename F>
    F Get(void* library, const char* name) const
    {
        return library != nullptr ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
    }
};

// A game whose one instance sets the pointer to the constant; it runs until
// it is told to end.
std::vector<uint8_t> CursorGame(int constant)
{
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oPointer_Create_0");
    create.PushInt(constant).CallAndDrop("window_set_cursor", 1);
    const int pointer = game.AddObject("oPointer", {{ev_create, 0, create.Index()}});
    game.AddInstance(game.AddRoom("rm_pointer"), pointer);
    return game.Build();
}

// Whether the image is the picture: its size, hot spot and every pixel.
bool IsPicture(const XFixesCursorImage& image, const PlatformCursorPicture& picture)
{
    if (image.width != 20 || image.height != picture.height || image.xhot != picture.hotX || image.yhot != picture.hotY) {
        return false;
    }
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < 20; ++x) {
            const char c = picture.rows[y][x];
            const unsigned long want = c == 'X' ? 0xFF000000ul : c == '.' ? 0xFFFFFFFFul : 0ul;
            if ((image.pixels[y * image.width + x] & 0xFFFFFFFFul) != want) return false;
        }
    }
    return true;
}

TEST(DrawnCursors, TheUpArrowHelpAndStartingPointersShowTheirOwnPictures)
{
    XLibraries x;
    const auto openDisplay = x.Get<Display* (*)(const char*)>(x.x11, "XOpenDisplay");
    const auto closeDisplay = x.Get<int (*)(Display*)>(x.x11, "XCloseDisplay");
    const auto warp = x.Get<int (*)(Display*, Window, Window, int, int, unsigned, unsigned, int, int)>(x.x11, "XWarpPointer");
    const auto defaultRoot = x.Get<Window (*)(Display*)>(x.x11, "XDefaultRootWindow");
    const auto flush = x.Get<int (*)(Display*)>(x.x11, "XFlush");
    const auto xfree = x.Get<int (*)(void*)>(x.x11, "XFree");
    const auto cursorImage = x.Get<XFixesCursorImage* (*)(Display*)>(x.xfixes, "XFixesGetCursorImage");
    if (!openDisplay || !closeDisplay || !warp || !defaultRoot || !flush || !xfree || !cursorImage) {
        GTEST_SKIP() << "no libX11 and libXfixes to read the pointer with";
    }
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "no Xvfb to open an X window on";

    struct Case {
        int constant;
        PlatformCursor shape;
    };
    for (const Case& c : {Case{-10, PlatformCursor::UpArrow}, Case{-20, PlatformCursor::Help},
                          Case{-19, PlatformCursor::AppStarting}}) {
        SCOPED_TRACE("cursor constant " + std::to_string(c.constant));
        const PlatformCursorPicture picture = Platform_CursorPicture(c.shape);
        ASSERT_GT(picture.height, 0);
        RunOptions options;
        options.headless = false;
        options.environment = {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", server.Display()}};
        // The game runs until the pointer has been looked at, then is ended
        // as a user ends it: however slowly a loaded machine starts it, the
        // look never races its end.
        std::atomic<bool> looked{false};
        options.signalWhen = [&] { return looked.load(); };
        std::atomic<bool> ended{false};
        RunResult run;
        std::thread game([&] {
            run = RunRunner(CursorGame(c.constant), options);
            ended = true;
        });
        Display* display = nullptr;
        bool seen = false;
        // Only a failing look waits this long.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!seen && !ended && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Tried again until the server takes the connection.
            if (display == nullptr) display = openDisplay(server.Display().c_str());
            if (display == nullptr) continue;
            // The pointer over the middle of the screen, where the window opens.
            warp(display, 0, defaultRoot(display), 0, 0, 0, 0, 640, 512);
            flush(display);
            if (XFixesCursorImage* image = cursorImage(display)) {
                seen = IsPicture(*image, picture);
                xfree(image);
            }
        }
        if (display != nullptr) closeDisplay(display);
        looked = true;
        game.join();
        EXPECT_TRUE(seen) << "the X server showed the drawn picture\n" << run.Describe();
        EXPECT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), 0) << "a game ended by SIGTERM ends cleanly\n" << run.Describe();
    }
}

}  // namespace
