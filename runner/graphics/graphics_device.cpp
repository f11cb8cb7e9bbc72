#include "runner/graphics/graphics_device.h"

#include <cstdlib>

namespace {

// A raw pointer, released by an exit handler rather than by a static
// destructor: a process that ends from inside the game (an error report, a
// headless end) must give the device back while its window still exists,
// and the handler, registered after the window's holder was made, runs
// before that holder is destroyed.
GraphicsDevice* g_Device = nullptr;

void ReleaseAtExit()
{
    delete g_Device;
    g_Device = nullptr;
}

}  // namespace

GraphicsDevice* GR_Device() { return g_Device; }

void GR_Device_Install(std::unique_ptr<GraphicsDevice> device)
{
    static const bool registered = (std::atexit(ReleaseAtExit), true);
    (void)registered;
    delete g_Device;
    g_Device = device.release();
}
