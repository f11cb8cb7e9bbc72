// Textured quads per millisecond through the vertex batch and the OpenGL
// device on the software renderer (offscreen, no display needed): page-entry
// draws as the sprite drawers make them, flushed and finished each frame.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/sdl_init.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/window_geometry.h"
#include "runner/graphics/display.h"
#include "runner/graphics/pixel_readback.h"
#include "runner/graphics/tpage_draw.h"
#include "runner/graphics/vertex_batch.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

void BM_TexturedQuads(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    if (!GR_Window_Create(kWidth, kHeight) || !GR_D3D_Init(GR_Window_Handle(), kWidth, kHeight, 0)) {
        state.SkipWithError("no GL window");
        return;
    }
    const std::vector<uint32_t> pixels(64 * 64, 0xFF80C0FFu);
    const int page = GR_Texture_CreateFromData(64, 64, pixels.data(), pixels.size() * 4);
    const TPageEntry entry{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, static_cast<int16_t>(page)};
    GR_TPage_AddRuntime(&entry);
    const auto quads = static_cast<int>(state.range(0));
    int64_t drawn = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Start_Frame();
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
        for (int i = 0; i < quads; ++i) {
            GR_TPage_DrawExt(&entry, 8, 8, static_cast<float>(i * 7 % kWidth), static_cast<float>(i * 13 % kHeight), 1, 1,
                             static_cast<float>(i % 4) * 0.5f, 0xFFFFFF, 1);
        }
        // Reading a pixel waits for the GPU to finish the frame.
        GraphicsFlush();
        int w = 1, h = 1;
        MemoryManager_Free(GR_D3D_ReadScreenPixels(kWidth, kHeight, 0, 0, &w, &h));
        End_Frame(false);
        drawn += quads;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["quads_per_ms"] = static_cast<double>(drawn) / ms;
    GR_TPage_RemoveRuntime(&entry);
    GR_Window_Destroy();
    GR_Window_Reset();
    Platform_Shutdown();
}
BENCHMARK(BM_TexturedQuads)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
