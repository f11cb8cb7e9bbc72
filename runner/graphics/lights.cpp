/*
 * Keeps one table of lights, the ambient colour and the lighting switch in g_Lights, and passes
 * each change on to the graphics device. A setter checks its index, writes the table, then flushes
 * the batch before it touches the device, so vertices already queued are still drawn under the old
 * light. With no device the table is written all the same.
 */
#include "runner/graphics/lights.h"

#include <cmath>

#include "runner/graphics/graphics_device.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/vertex_batch.h"

namespace {

LightState g_Lights;

// The cast turns a negative index into a huge one, so a single comparison refuses both -1 and 8.
bool InRange(int index) { return static_cast<unsigned>(index) < static_cast<unsigned>(LIGHT_COUNT); }

// Fills only the first three floats and leaves the fourth to the caller. The word 0x0000FF80 gives
// 128 / 255 = 0.502 red, 1.0 green and 0.0 blue.
void ColourOf(uint32_t colour, float* out)
{
    out[0] = static_cast<float>(colour & 0xFF) / 255.0f;
    out[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
}

}  // namespace

const LightState& Light_GetState() { return g_Lights; }
void Light_Reset() { g_Lights = LightState{}; }

void GR_Light_DefineAmbient(uint32_t colour)
{
    g_Lights.ambient = colour;
    GraphicsDevice* device = GR_Device();
    if (device == nullptr) return;
    GraphicsFlush();
    // The device takes 0xAARRGGBB; set directly, it bypasses the state cache.
    const uint32_t argb = (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
    // Green and alpha stay in place while red and blue trade places: 0x80112233 becomes
    // 0x80332211.
    device->SetRenderState(d3drs::AMBIENT, argb);
}

bool GR_Light_DefineDirection(int index, float dx, float dy, float dz, uint32_t colour)
{
    if (!InRange(index)) return false;
    const float squared = static_cast<float>(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy +
                                             static_cast<double>(dz) * dz);
    // A zero-length direction lights nothing rather than spreading NaNs.
    const float s = squared > 0.0f ? static_cast<float>(1.0 / std::sqrt(static_cast<double>(squared))) : 0.0f;
    const float ux = s * dx, uy = s * dy, uz = s * dz;
    LightEntry& e = g_Lights.lights[index];
    e.type = 0;
    // The table holds the direction towards the light, the device the direction the light travels.
    // For (0, 0, 2) s is 0.5, so the table gets (0, 0, -1, 1) and the device (0, 0, 1).
    e.direction[0] = -ux, e.direction[1] = -uy, e.direction[2] = -uz, e.direction[3] = 1.0f;
    for (float& v : e.positionRange) v = 0.0f;
    ColourOf(colour, e.colour);
    e.colour[3] = 1.0f;
    if (GraphicsDevice* device = GR_Device()) {
        GraphicsFlush();
        DeviceLight light;
        light.type = DEVICE_LIGHT_DIRECTIONAL;
        ColourOf(colour, light.diffuse);
        light.direction[0] = ux, light.direction[1] = uy, light.direction[2] = uz;
        device->SetLight(static_cast<uint32_t>(index) & 7, light);
    }
    return true;
}

bool GR_Light_DefinePoint(int index, float x, float y, float z, float range, uint32_t colour)
{
    if (!InRange(index)) return false;
    LightEntry& e = g_Lights.lights[index];
    e.type = 1;
    e.positionRange[0] = x, e.positionRange[1] = y, e.positionRange[2] = z, e.positionRange[3] = range;
    for (float& v : e.direction) v = 0.0f;
    ColourOf(colour, e.colour);
    e.colour[3] = 1.0f;
    if (GraphicsDevice* device = GR_Device()) {
        GraphicsFlush();
        DeviceLight light;
        light.type = DEVICE_LIGHT_POINT;
        ColourOf(colour & 0xFFFFFF, light.diffuse);
        light.position[0] = x, light.position[1] = y, light.position[2] = z;
        light.range = range;
        light.attenuation0 = 1.0f;
        // A range of 200 gives 0.005; a range of zero or less gives 0 instead of a division by
        // zero.
        light.attenuation1 = range > 0.0f ? 1.0f / range : 0.0f;
        device->SetLight(static_cast<uint32_t>(index) & 7, light);
    }
    return true;
}

bool GR_Light_SetEnable(int index, bool enable)
{
    if (!InRange(index)) return false;
    g_Lights.lights[index].enable = enable ? 1.0f : 0.0f;
    if (GraphicsDevice* device = GR_Device()) {
        GraphicsFlush();
        device->LightEnable(static_cast<uint32_t>(index) & 7, enable);
    }
    return true;
}

void GR_Light_SetLighting(bool on)
{
    g_Lights.lighting = on;
    GR_D3D_SetLighting(on);
}
