// Sprite against sprite over a full 64 x 64 overlap where no pixel is solid
// in both (the worst case: every pixel of the overlap is visited), on each
// of the three roads, and the expansion of one large packed mask.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "runner/asset/sprite.h"
#include "runner/graphics/bitmap32.h"
#include "tools/container_writer/sprite_chunks.h"

namespace {

// Checkerboards of opposite phase never share a solid pixel.
std::unique_ptr<CSprite> Checkerboard(int phase)
{
    auto sprite = std::make_unique<CSprite>();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) pixels.push_back((x + y + phase) % 2 == 0 ? 0xFF000000u : 0u);
    }
    sprite->m_width = 64;
    sprite->m_height = 64;
    sprite->m_bitmaps.push_back(new CBitmap32(64, 64, pixels));
    sprite->m_frameCount = 1;
    sprite->BuildPreciseMasks();
    return sprite;
}

void PreciseRoad(benchmark::State& state, float xscale, float angle)
{
    auto a = Checkerboard(0);
    auto b = Checkerboard(1);
    SpritePlacement pa;
    pa.bbox = {0, 0, 63, 63};
    SpritePlacement pb = pa;
    pb.xscale = xscale;
    pb.angle = angle;
    for (auto _ : state) benchmark::DoNotOptimize(PreciseCollision(a.get(), pa, b.get(), pb));
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}

void BM_PreciseCollisionUnscaled(benchmark::State& state) { PreciseRoad(state, 1.0f, 0.0f); }
void BM_PreciseCollisionScaled(benchmark::State& state) { PreciseRoad(state, -1.0f, 0.0f); }
void BM_PreciseCollisionRotated(benchmark::State& state) { PreciseRoad(state, 1.0f, 180.0f); }
BENCHMARK(BM_PreciseCollisionUnscaled);
BENCHMARK(BM_PreciseCollisionScaled);
BENCHMARK(BM_PreciseCollisionRotated);

// The largest frame of the game's data, 980 x 980.
void BM_UnpackMasks(benchmark::State& state)
{
    SpriteRecord record;
    record.name = "sprLarge";
    record.width = 980;
    record.height = 980;
    record.frames = {0};
    record.masks = {std::vector<uint8_t>(980 * 980, 1)};
    ContainerWriter writer;
    const uint32_t entry = WriteSprtChunk(writer, false, {record}).at(0);
    writer.WriteStringPool();
    const std::vector<uint8_t> container = writer.Finish();
    CSprite sprite;
    sprite.LoadFromChunk(container, entry, nullptr);
    for (auto _ : state) {
        sprite.UnpackMasks(0);
        benchmark::DoNotOptimize(sprite.m_masks.data());
        sprite.FreeMasks();
    }
    state.SetBytesProcessed(state.iterations() * 980 * 980);
}
BENCHMARK(BM_UnpackMasks);

}  // namespace
