#include "runner/graphics/graphics_device.h"

namespace {

// Not destroyed at exit: a process that ends from inside the game must not
// run GL calls after its window may already be gone. The device stays
// reachable, and the driver frees its objects with the process.
GraphicsDevice* g_Device = nullptr;

}  // namespace

GraphicsDevice* GR_Device() { return g_Device; }

void GR_Device_Install(std::unique_ptr<GraphicsDevice> device)
{
    delete g_Device;
    g_Device = device.release();
}
