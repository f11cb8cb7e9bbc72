#include "runner/graphics/graphics_device.h"

namespace {

std::unique_ptr<GraphicsDevice> g_Device;

}  // namespace

GraphicsDevice* GR_Device() { return g_Device.get(); }

void GR_Device_Install(std::unique_ptr<GraphicsDevice> device)
{
    g_Device.reset();
    g_Device = std::move(device);
}
