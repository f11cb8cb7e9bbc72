#pragma once

// The offscreen window opened for pixel tests and its pixels read back.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sdl_init.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/display.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/graphics_device.h"
#include "runner/graphics/pixel_readback.h"
#include "runner/graphics/window_geometry.h"

// The width x height pixels at the window's top left as 0xAARRGGBB, row by
// row; empty when they cannot be read.
inline std::vector<uint32_t> ReadScreen(int width, int height)
{
    int w = width, h = height;
    uint32_t* block = GR_D3D_ReadScreenPixels(width, height, 0, 0, &w, &h);
    if (block == nullptr) return {};
    std::vector<uint32_t> out(block, block + static_cast<size_t>(w) * static_cast<size_t>(h));
    MemoryManager_Free(block);
    return out;
}

// A texture's (or, for 0, the back buffer's) top-left width x height pixels
// through the device, as 0xAARRGGBB row by row.
inline std::vector<uint32_t> ReadTexturePixels(GraphicsDevice* device, GpuTexture texture, int width, int height)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    EXPECT_TRUE(device->ReadPixels(texture, 0, 0, width, height, pixels.data()));
    return pixels;
}

// Drawing in a width x height target's pixels: x right and y down from its
// top left, nothing lit, depth- or stencil-tested, blended or culled.
inline void SetFlatPixelSpace(GraphicsDevice* device, int width, int height)
{
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float ortho[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device->SetTransform(D3DTS_PROJECTION, ortho);
    device->SetTransform(D3DTS_VIEW, identity);
    device->SetTransform(D3DTS_WORLD, identity);
    for (uint32_t state : {d3drs::ZENABLE, d3drs::LIGHTING, d3drs::ALPHABLENDENABLE, d3drs::STENCILENABLE}) {
        device->SetRenderState(state, 0);
    }
    device->SetRenderState(d3drs::CULLMODE, 1);
}

// Empty when the two pictures (rows of width pixels) are the same; else the
// first pixel that differs, "pixel (x, y) is GOT where the REFERENCE has WANT".
inline std::string FirstPixelDifference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, size_t width,
                                        const char* reference)
{
    for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
        if (got[i] != want[i]) {
            char text[128];
            std::snprintf(text, sizeof text, "pixel (%zu, %zu) is %08X where the %s has %08X", i % width, i / width,
                          got[i], reference, want[i]);
            return text;
        }
    }
    return got.size() == want.size() ? "" : "the sizes differ";
}

// Opens the offscreen window with its device and begins a frame, for tests
// that draw and read pixels; call through ASSERT_NO_FATAL_FAILURE.
inline void OpenDrawingWindow(int width, int height)
{
    ASSERT_TRUE(GR_Window_Create(width, height));
    ASSERT_TRUE(GR_D3D_Init(GR_Window_Handle(), width, height, 0));
    ASSERT_TRUE(Start_Frame());
}

// Ends the frame and closes what OpenDrawingWindow opened.
inline void CloseDrawingWindow()
{
    End_Frame(false);
    GR_Window_Destroy();
    GR_Window_Reset();
    Platform_Shutdown();
}
