// Sprite records drawn through the OpenGL device on the software renderer,
// against the same rectangles drawn as quads of four vertices: whichever way
// the device takes, the pixels are those of the quads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/graphics_device.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/vertex_batch.h"
#include "tests/support/console_recorder.h"
#include "tests/support/screen_pixels.h"

namespace {

constexpr int kSpritePixelsWidth = 96;
constexpr int kSpritePixelsHeight = 64;

struct SpritePixelsCase {
    float x, y, halfWidth, halfHeight, degrees;
    uint32_t colour;
    const char* what;
};

// Axis-aligned ones have their edges on pixel centres, where the fill rule decides.
constexpr SpritePixelsCase kCases[] = {
    {20, 12, 4, 4, 0, 0xFFFFFFFFu, "a small square, unturned"},
    {44, 14, 8, 3, 0, 0xFF80FF40u, "a wide one, tinted"},
    {70, 12, 2.5f, 5.25f, 0, 0xC0FFFFFFu, "half and quarter pixel sizes, translucent"},
    {16, 40, 6, 6, 30, 0xFFFFFFFFu, "turned 30 degrees"},
    {40, 40, 9, 4, 90, 0xFFFFFFFFu, "a quarter turn: the top-left corner goes to the bottom-left"},
    {64, 42, 7, 3, 225, 0xFF4080FFu, "turned 225 degrees, tinted"},
    {-3, 30, 6, 5, 0, 0xFFFFFFFFu, "the centre left of the screen"},
    {93, 66, 6, 6, 15, 0xFFFFFFFFu, "the centre beyond the bottom-right corner"},
    {84, 40, 0, 5, 0, 0xFFFFFFFFu, "no width: nothing"},
    {84, 54, -5, 4, 0, 0xFFFFFFFFu, "a negative width: mirrored"},
    {30, 56, 4, -6, 40, 0xFFFFFFFFu, "a negative height, turned"},
    {76.5f, 40.5f, 4.01f, 4.01f, 0, 0xFFFFFFFFu, "its far edges a hundredth of a pixel past pixel centres"},
};

// What a draw leaves in the back buffer, or in a surface drawn into.
std::vector<uint32_t> Drawn(int surface, const std::function<void()>& draw)
{
    if (surface >= 0) {
        EXPECT_TRUE(GR_Surface_SetTarget(surface));
    }
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
    draw();
    if (surface < 0) return ReadScreen(kSpritePixelsWidth, kSpritePixelsHeight);
    EXPECT_TRUE(GR_Surface_ResetTarget());
    uint32_t* block = GR_Surface_ReadPixels(surface, 0, 0, kSpritePixelsWidth, kSpritePixelsHeight);
    if (block == nullptr) return {};
    std::vector<uint32_t> out(block, block + kSpritePixelsWidth * kSpritePixelsHeight);
    MemoryManager_Free(block);
    return out;
}

class SpritePixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A drawing program that does not build leaves its records to the
        // quads, whose pixels every test here expects: only the log tells.
        diagnostics = std::make_unique<ConsoleRecorder>(DebugConsole);
        ASSERT_NO_FATAL_FAILURE(OpenDrawingWindow(kSpritePixelsWidth, kSpritePixelsHeight));
        // An 8 x 8 picture unlike its turns and mirror images, half of it translucent.
        std::vector<uint32_t> pixels(64);
        for (uint32_t i = 0; i < 64; ++i) {
            const uint32_t u = i % 8, v = i / 8;
            pixels[i] = (v < 4 ? 0xFF000000u : 0x80000000u) | (u * 32) << 16 | (v * 32) << 8 | (u == 0 || v == 7 ? 0xFFu : 0x20u);
        }
        TextureDescription description;
        texture = GR_D3D_CreateTextureFromRGBA(pixels.data(), 8, 8, &description);
        ASSERT_NE(texture, nullptr);
    }
    void TearDown() override
    {
        CloseDrawingWindow();
        for (const std::string& line : diagnostics->lines) EXPECT_EQ(line.find("drawing program"), std::string::npos) << line;
        diagnostics.reset();
    }

    static DeviceSprite SpriteOf(const SpritePixelsCase& c)
    {
        const float r = c.degrees * 0.017453292f;
        return DeviceSprite{c.x, c.y, 0.0f, c.halfWidth, c.halfHeight, c.degrees == 0 ? 1.0f : std::cos(r),
                            c.degrees == 0 ? 0.0f : std::sin(r), c.colour};
    }
    void DrawAsSprites(const std::vector<SpritePixelsCase>& cases = {std::begin(kCases), std::end(kCases)})
    {
        const int n = static_cast<int>(cases.size());
        if (page) {
            auto* out = static_cast<DevicePageSprite*>(GR_Batch_AllocVerts(PRIM_PAGESPRITELIST, texture, BATCH_FORMAT_TEXTURED, n));
            for (const SpritePixelsCase& c : cases) *out++ = DevicePageSprite{SpriteOf(c), rect[0], rect[1], rect[2], rect[3]};
        } else {
            auto* out = static_cast<DeviceSprite*>(GR_Batch_AllocVerts(PRIM_SPRITELIST, texture, BATCH_FORMAT_TEXTURED, n));
            for (const SpritePixelsCase& c : cases) *out++ = SpriteOf(c);
        }
        GraphicsFlush();
    }
    void DrawAsQuads(const std::vector<SpritePixelsCase>& cases = {std::begin(kCases), std::end(kCases)})
    {
        auto* v = static_cast<BatchVertex*>(GR_Batch_AllocVerts(PRIM_QUADLIST, texture, BATCH_FORMAT_TEXTURED, 4 * static_cast<int>(cases.size())));
        for (const SpritePixelsCase& c : cases) {
            const DeviceSprite s = SpriteOf(c);
            const float dx[4] = {-s.halfWidth, s.halfWidth, s.halfWidth, -s.halfWidth};
            const float dy[4] = {-s.halfHeight, -s.halfHeight, s.halfHeight, s.halfHeight};
            const float us[4] = {rect[0], rect[2], rect[2], rect[0]}, vs[4] = {rect[1], rect[1], rect[3], rect[3]};
            for (int k = 0; k < 4; ++k) {
                *v++ = BatchVertex{s.x + dx[k] * s.cosine + dy[k] * s.sine, s.y - dx[k] * s.sine + dy[k] * s.cosine, 0.0f, s.colour, us[k], vs[k]};
            }
        }
        GraphicsFlush();
    }
    // Both cover the same pixels; filtered, the colours agree to the
    // filtering's rounding. (Unfiltered, a pixel centre that falls exactly
    // between two texels may take either.)
    static void ExpectSame(const std::vector<uint32_t>& sprites, const std::vector<uint32_t>& quads, bool filtered)
    {
        ASSERT_EQ(sprites.size(), quads.size());
        int differing = 0;
        for (size_t i = 0; i < quads.size(); ++i) {
            const bool drawnAsSprite = (sprites[i] & 0xFFFFFFu) != 0, drawnAsQuad = (quads[i] & 0xFFFFFFu) != 0;
            bool same = drawnAsSprite == drawnAsQuad;
            for (int shift = 0; same && filtered && shift < 24; shift += 8) {
                same = std::abs(static_cast<int>(sprites[i] >> shift & 0xFF) - static_cast<int>(quads[i] >> shift & 0xFF)) <= 2;
            }
            if (same) continue;
            if (++differing <= 8) {
                ADD_FAILURE() << (filtered ? "filtered" : "unfiltered") << ": pixel (" << i % kSpritePixelsWidth << ", " << i / kSpritePixelsWidth << ") is "
                              << std::hex << sprites[i] << " as sprites but " << quads[i] << " as quads";
            }
        }
        EXPECT_EQ(differing, 0) << (filtered ? "filtered" : "unfiltered");
    }

    // Draws the cases into the target as quads and as sprites and expects the
    // same pixels; the quads' pixels are returned.
    std::vector<uint32_t> ExpectSpritesLikeQuads(int target, bool filtered,
                                                 const std::vector<SpritePixelsCase>& cases = {std::begin(kCases), std::end(kCases)})
    {
        const std::vector<uint32_t> quads = Drawn(target, [&] { DrawAsQuads(cases); });
        ExpectSame(Drawn(target, [&] { DrawAsSprites(cases); }), quads, filtered);
        return quads;
    }
    // The same into the back buffer and into a surface (whose rows run the
    // other way up in GL, which turns the fill rule's ties), unfiltered and
    // filtered (filtered alone under the alpha test, where which of two
    // texels a pixel centre between them takes decides whether it is drawn).
    void ExpectSpritesLikeQuadsEverywhere(const std::vector<SpritePixelsCase>& cases = {std::begin(kCases), std::end(kCases)},
                                          bool unfiltered = true)
    {
        const int surface = GR_Surface_Create(kSpritePixelsWidth, kSpritePixelsHeight, -1);
        ASSERT_GE(surface, 0);
        for (const int target : {-1, surface}) {
            for (const bool filtered : {false, true}) {
                if (!filtered && !unfiltered) continue;
                SCOPED_TRACE(target < 0 ? "into the back buffer" : "into a surface");
                GR_Texture_SetInterpolation(filtered);
                ExpectSpritesLikeQuads(target, filtered, cases);
            }
        }
        GR_Surface_Free(surface, true);
    }

    std::unique_ptr<ConsoleRecorder> diagnostics;
    DeviceTexture* texture = nullptr;
    // Page sprites show this rectangle of the texture (u0, v0, u1, v1).
    bool page = false;
    float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

TEST_F(SpritePixels, SpritesCoverThePixelsOfTheirQuadsTurnedTintedAndAtTheEdgesOfScreenAndSurface)
{
    ExpectSpritesLikeQuadsEverywhere();
}

TEST_F(SpritePixels, PageSpritesShowTheirRectangleAsQuadsWithItsCoordinatesDo)
{
    // Part of the picture, its edges between texels and on them, and the
    // whole of it the other way round (mirrored and flipped).
    const float rects[][4] = {{0.25f, 0.125f, 0.875f, 0.75f}, {0.3f, 0.55f, 0.45f, 0.9f}, {1.0f, 1.0f, 0.0f, 0.0f}};
    page = true;
    for (const auto& r : rects) {
        SCOPED_TRACE(testing::Message() << "rectangle from (" << r[0] << ", " << r[1] << ")");
        std::copy(std::begin(r), std::end(r), rect);
        ExpectSpritesLikeQuadsEverywhere();
    }
}

TEST_F(SpritePixels, SpritesIntoASurfaceAndThenTheScreenWithNoOtherDrawingBetweenAreTheQuads)
{
    // The rows of a surface and of the screen run opposite ways in GL; the
    // same sprite drawing straight after, in the other, still lands right.
    const int surface = GR_Surface_Create(kSpritePixelsWidth, kSpritePixelsHeight, -1);
    ASSERT_GE(surface, 0);
    for (const bool pages : {false, true}) {
        SCOPED_TRACE(pages ? "page sprites" : "sprites");
        page = pages;
        const std::vector<uint32_t> intoSurfaceQuads = Drawn(surface, [this] { DrawAsQuads(); });
        const std::vector<uint32_t> intoScreenQuads = Drawn(-1, [this] { DrawAsQuads(); });
        for (const bool screenFirst : {false, true}) {
            const std::vector<uint32_t> first = Drawn(screenFirst ? -1 : surface, [this] { DrawAsSprites(); });
            const std::vector<uint32_t> second = Drawn(screenFirst ? surface : -1, [this] { DrawAsSprites(); });
            ExpectSame(first, screenFirst ? intoScreenQuads : intoSurfaceQuads, false);
            ExpectSame(second, screenFirst ? intoSurfaceQuads : intoScreenQuads, false);
        }
    }
    GR_Surface_Free(surface, true);
}

TEST_F(SpritePixels, ATurnedAndScaledWorldAndAPerspectiveOneDrawTheQuadsPixelsToo)
{
    Matrix44 saved;
    GR_D3D_GetMatrix(MATRIX_WORLD, saved);
    // Turned 20 degrees, 1.5 times larger and moved: still a flat transform.
    Matrix44 turn, both;
    Matrix_BuildRotationZ(turn, 20.0f);
    Matrix44 grow = Matrix44::Identity();
    grow.m[0] = 1.5f, grow.m[5] = 1.25f;
    grow.m[12] = 10.0f, grow.m[13] = -6.0f;
    Matrix_Multiply(both, turn, grow);
    GR_D3D_SetMatrix(MATRIX_WORLD, both);
    GR_Texture_SetInterpolation(true);
    ExpectSpritesLikeQuads(-1, true);
    // A perspective projection: w varies over the screen.
    Matrix44 projection, savedProjection;
    GR_D3D_GetMatrix(MATRIX_PROJECTION, savedProjection);
    projection = savedProjection;
    projection.m[3] = 0.002f;
    GR_D3D_SetMatrix(MATRIX_WORLD, saved);
    GR_D3D_SetMatrix(MATRIX_PROJECTION, projection);
    ExpectSpritesLikeQuads(-1, true);
    GR_D3D_SetMatrix(MATRIX_PROJECTION, savedProjection);
}

TEST_F(SpritePixels, SpritesCentredOffScreenThatReachOntoItDrawTheirPartThere)
{
    // Centres beyond every edge, turned so that only their corners reach a
    // pixel or two in, and some that stay just outside.
    const std::vector<SpritePixelsCase> cases = {
        {-7, 20, 6, 6, 45, 0xFFFFFFFFu, "left, a corner 1.5 pixels in"},
        {100, 30, 2, 6, 45, 0xFFFFFFFFu, "right, long and thin, 1.7 pixels in"},
        {50, -5, 8, 2, 30, 0xFFFFFFFFu, "above, 0.7 pixels in"},
        {20, 69, 6, 2, 70, 0xFFFFFFFFu, "below, 1.2 pixels in"},
        {-9, -9, 6, 6, 45, 0xFFFFFFFFu, "beyond the top-left corner, its corner short of it"},
        {40, 70, 5, 5, 0, 0xFFFFFFFFu, "below, a pixel short"},
        {-30, 30, 4, 4, 10, 0xFFFFFFFFu, "far out"},
    };
    const int surface = GR_Surface_Create(kSpritePixelsWidth, kSpritePixelsHeight, -1);
    ASSERT_GE(surface, 0);
    GR_Texture_SetInterpolation(true);
    for (const int target : {-1, surface}) {
        SCOPED_TRACE(target < 0 ? "into the back buffer" : "into a surface");
        const std::vector<uint32_t> quads = ExpectSpritesLikeQuads(target, true, cases);
        int lit = 0;
        for (const uint32_t pixel : quads) lit += (pixel & 0xFFFFFFu) != 0 ? 1 : 0;
        EXPECT_GE(lit, 4) << "the corners that reach in are drawn";
    }
    GR_Surface_Free(surface, true);
}

TEST_F(SpritePixels, AViewportSmallerThanTheScreenCutsSpritesAsItCutsQuads)
{
    // The room's 96 x 64 shown in the middle of the screen at 60 x 40: the
    // sprites crossing the viewport's edges end at them.
    const DeviceViewport whole = GR_D3D_GetViewport();
    GR_D3D_SetViewport(20, 14, 60, 40);
    GR_Texture_SetInterpolation(true);
    ExpectSpritesLikeQuads(-1, true);
    GR_D3D_SetViewport(whole.x, whole.y, whole.width, whole.height);
}

TEST_F(SpritePixels, CullingOutlinesAndTheAlphaTestTreatSpritesAsTheirQuads)
{
    struct State {
        int id;
        uint32_t value, normal;
        const char* what;
    };
    const State states[] = {
        {RS_CULLMODE, 1, 0, "clockwise quads culled"},
        {RS_CULLMODE, 2, 0, "counter-clockwise quads culled"},
        {RS_FILLMODE, 2, 0, "outlines"},
        {RS_ALPHATESTENABLE, 1, 0, "the alpha test, translucent texels dropped"},
    };
    g_RenderStateManager.SetRenderState(RS_ALPHAREF, 0xC0);
    g_RenderStateManager.SetRenderState(RS_ALPHAFUNC, 7);  // greater or equal
    GR_Texture_SetInterpolation(true);
    for (const State& state : states) {
        SCOPED_TRACE(state.what);
        g_RenderStateManager.SetRenderState(state.id, state.value);
        ExpectSpritesLikeQuads(-1, true);
        g_RenderStateManager.SetRenderState(state.id, state.normal);
    }
}

TEST_F(SpritePixels, UprightSpritesAloneCoverTheirQuadsPixelsScaledAndCutAtEveryEdge)
{
    // No turn anywhere in the draw: edges on pixel centres and between them,
    // mirrored, of no size, and crossing or just short of each edge.
    const std::vector<SpritePixelsCase> cases = {
        {20, 12, 4, 4, 0, 0xFFFFFFFFu, "a small square"},
        {44, 14, 8, 3, 0, 0xFF80FF40u, "a wide one, tinted"},
        {70, 12, 2.5f, 5.25f, 0, 0xC0FFFFFFu, "half and quarter pixel sizes, translucent"},
        {30.5f, 40.25f, 3.75f, 0.5f, 0, 0xFFFFFFFFu, "off the pixel grid, half a pixel high"},
        {-3, 30, 6, 5, 0, 0xFFFFFFFFu, "the centre left of the screen"},
        {93, 66, 6, 6, 0, 0xFFFFFFFFu, "the centre beyond the bottom-right corner"},
        {50, -5, 8, 5.7f, 0, 0xFFFFFFFFu, "above, 0.7 pixels in"},
        {40, 70, 5, 5, 0, 0xFFFFFFFFu, "below, a pixel short"},
        {84, 40, 0, 5, 0, 0xFFFFFFFFu, "no width: nothing"},
        {84, 54, -5, 4, 0, 0xFFFFFFFFu, "a negative width: mirrored"},
        {60, 30, 4, -6, 0, 0xFFFFFFFFu, "a negative height: flipped"},
    };
    ExpectSpritesLikeQuadsEverywhere(cases);
    GR_Texture_SetInterpolation(true);
    // Scaled and moved by fractions, still upright; then cut by a viewport.
    Matrix44 saved;
    GR_D3D_GetMatrix(MATRIX_WORLD, saved);
    Matrix44 grow = Matrix44::Identity();
    grow.m[0] = 1.3f, grow.m[5] = 0.85f;
    grow.m[12] = 3.25f, grow.m[13] = -2.5f;
    GR_D3D_SetMatrix(MATRIX_WORLD, grow);
    ExpectSpritesLikeQuads(-1, true, cases);
    GR_D3D_SetMatrix(MATRIX_WORLD, saved);
    const DeviceViewport whole = GR_D3D_GetViewport();
    GR_D3D_SetViewport(20, 14, 60, 40);
    ExpectSpritesLikeQuads(-1, true, cases);
    GR_D3D_SetViewport(whole.x, whole.y, whole.width, whole.height);
}


TEST_F(SpritePixels, UprightSquaresDrawnAsTheirPixelBoxesCoverTheQuadsPixelsAtEveryFractionOfAPixel)
{
    // Squares whole pixels wide (drawn with no cut) and between whole
    // pixels (cut to their columns or rows), their centres at eighths,
    // thirds and a hair short of a pixel, so that edges fall on pixel
    // centres, beside them and between them; plain, mirrored and flipped.
    // Then squares anywhere, overlapping, among rectangles that are not
    // square, within the screen and across its edges.
    const float sides[] = {1, 2, 3, 5, 8, 13, 32, 0.4f, 1.5f, 2.25f, 4.75f, 7.9f, 10.5f};
    const float fractions[] = {0, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 1.0f / 3.0f, 0.999f};
    const float mirrors[][2] = {{1, 1}, {-1, 1}, {1, -1}};
    struct Look {
        bool page;
        float rect[4];
        uint32_t colour;
        bool alphaTest;
        const char* what;
    };
    // White sprites take the program without the colour; white ones of
    // opaque texels are drawn unblended, as their quads are.
    const Look looks[] = {
        {false, {0, 0, 1, 1}, 0xFFFFFFFFu, false, "sprites, white"},
        {false, {0, 0, 1, 1}, 0xC080FF40u, false, "sprites, tinted and translucent"},
        {false, {0, 0, 1, 1}, 0xFFFFFFFFu, true, "sprites under the alpha test"},
        {true, {0.25f, 0.125f, 0.875f, 0.75f}, 0xFFFFFFFFu, false, "part of a page"},
        {true, {1.0f, 0.5f, 0.0f, 0.0f}, 0xFFFFFFFFu, false, "the page's opaque half, mirrored and flipped"},
    };
    g_RenderStateManager.SetRenderState(RS_ALPHAREF, 0xC0);
    g_RenderStateManager.SetRenderState(RS_ALPHAFUNC, 7);  // greater or equal
    for (const Look& look : looks) {
        SCOPED_TRACE(look.what);
        page = look.page;
        std::copy(std::begin(look.rect), std::end(look.rect), rect);
        g_RenderStateManager.SetRenderState(RS_ALPHATESTENABLE, look.alphaTest ? 1 : 0);
        std::vector<SpritePixelsCase> cases;
        for (const float side : sides) {
            SCOPED_TRACE(testing::Message() << "side " << side);
            const int cell = static_cast<int>(side) + 4;
            const auto across = static_cast<size_t>((kSpritePixelsWidth - 2) / cell), down = static_cast<size_t>((kSpritePixelsHeight - 2) / cell);
            for (const auto& mirror : mirrors) {
                for (size_t i = 0; i < std::size(fractions); ++i) {
                    const size_t slot = cases.size();
                    const float x = 2.0f + static_cast<float>(slot % across * static_cast<size_t>(cell)) + side * 0.5f + fractions[i];
                    const float y = 2.0f + static_cast<float>(slot / across * static_cast<size_t>(cell)) + side * 0.5f +
                                    fractions[(i + 4) % std::size(fractions)];
                    cases.push_back({x, y, mirror[0] * side * 0.5f, mirror[1] * side * 0.5f, 0, look.colour, "a square"});
                    if (cases.size() == across * down) {
                        ExpectSpritesLikeQuadsEverywhere(cases, !look.alphaTest);
                        cases.clear();
                    }
                }
            }
            if (!cases.empty()) ExpectSpritesLikeQuadsEverywhere(cases, !look.alphaTest);
            cases.clear();
        }
        uint32_t seed = 12345;
        auto unit = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f;
        };
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(testing::Message() << "squares anywhere, round " << round);
            for (int k = 0; k < 24; ++k) {
                const float side = 0.5f + unit() * 14.0f;
                // Some across the edges, some wholly beyond them.
                const float x = -12.0f + unit() * (kSpritePixelsWidth + 24), y = -12.0f + unit() * (kSpritePixelsHeight + 24);
                const float wide = k % 3 == 2 ? 1.5f : 1.0f;
                const float mx = unit() < 0.3f ? -1.0f : 1.0f, my = unit() < 0.3f ? -1.0f : 1.0f;
                cases.push_back({x, y, mx * wide * side * 0.5f, my * side * 0.5f, 0, look.colour, "anywhere"});
            }
            ExpectSpritesLikeQuadsEverywhere(cases, !look.alphaTest);
            cases.clear();
        }
    }
    g_RenderStateManager.SetRenderState(RS_ALPHATESTENABLE, 0);
}

}  // namespace

TEST_F(SpritePixels, EveryLevelOfTintAndAlphaReachesThePointsAsItReachesTheQuads)
{
    // A texture of one colour, so that where a pixel samples it cannot
    // matter: each of 256 sprites tinted with another level in every channel,
    // upright between whole pixels (the cut square) and turned (the general
    // program), of the whole texture and of a page rectangle.
    const uint32_t texel = 0xC8B46ED2u;
    const std::vector<uint32_t> pixels(64, texel);
    TextureDescription description;
    DeviceTexture* plain = GR_D3D_CreateTextureFromRGBA(pixels.data(), 8, 8, &description);
    ASSERT_NE(plain, nullptr);
    std::swap(texture, plain);
    for (const float degrees : {0.0f, 30.0f}) {
        for (const bool pages : {false, true}) {
            SCOPED_TRACE(testing::Message() << (degrees == 0 ? "upright" : "turned") << (pages ? ", page sprites" : ""));
            page = pages;
            const float part[4] = {0.25f, 0.125f, 0.875f, 0.75f}, whole[4] = {0, 0, 1, 1};
            std::copy(pages ? std::begin(part) : std::begin(whole), pages ? std::end(part) : std::end(whole), rect);
            std::vector<SpritePixelsCase> cases;
            for (uint32_t k = 0; k < 256; ++k) {
                const uint32_t colour = k << 24 | k << 16 | (255 - k) << 8 | ((k * 7) & 0xFF);
                const float x = 3.0f + static_cast<float>(k % 16) * 6.0f, y = 2.0f + static_cast<float>(k / 16) * 4.0f;
                cases.push_back({x + 0.3f, y + 0.2f, 1.3f, 1.3f, degrees, colour, "a level"});
            }
            for (const bool filtered : {false, true}) {
                GR_Texture_SetInterpolation(filtered);
                const std::vector<uint32_t> quads = Drawn(-1, [&] { DrawAsQuads(cases); });
                const std::vector<uint32_t> points = Drawn(-1, [&] { DrawAsSprites(cases); });
                ASSERT_EQ(points.size(), quads.size());
                int differing = 0, drawn = 0;
                for (size_t i = 0; i < quads.size(); ++i) {
                    drawn += (quads[i] & 0xFFFFFFu) != 0;
                    if (points[i] != quads[i] && ++differing <= 8) {
                        ADD_FAILURE() << "pixel (" << i % kSpritePixelsWidth << ", " << i / kSpritePixelsWidth << ") is " << std::hex << points[i]
                                      << " as points but " << quads[i] << " as quads";
                    }
                }
                EXPECT_EQ(differing, 0);
                EXPECT_GT(drawn, 256);
            }
        }
    }
    std::swap(texture, plain);
    GR_D3D_FreeTexture(plain);
}

TEST_F(SpritePixels, MagnifyingAndMinifyingKeepTheirOwnFiltersWhenTheyDiffer)
{
    // A checker of black and white texels drawn at half its size (each pixel
    // centre between four texels) and at four times it, as quads and as
    // points, with one filter for magnifying and another for minifying.
    std::vector<uint32_t> pixels(64);
    for (uint32_t i = 0; i < 64; ++i) pixels[i] = (i % 8 + i / 8) % 2 == 0 ? 0xFFFFFFFFu : 0xFF000000u;
    TextureDescription description;
    DeviceTexture* checker = GR_D3D_CreateTextureFromRGBA(pixels.data(), 8, 8, &description);
    ASSERT_NE(checker, nullptr);
    std::swap(texture, checker);
    const std::vector<SpritePixelsCase> cases = {{12, 12, 2, 2, 0, 0xFFFFFFFFu, "half size"}, {56, 32, 16, 16, 0, 0xFFFFFFFFu, "four times"}};
    // Pixels of the small square that are neither black nor white, and of the large one.
    auto greys = [](const std::vector<uint32_t>& screen, int x0, int y0, int side) {
        int n = 0;
        for (int y = y0; y < y0 + side; ++y) {
            for (int x = x0; x < x0 + side; ++x) {
                const uint32_t g = screen[static_cast<size_t>(y * kSpritePixelsWidth + x)] & 0xFF;
                n += g > 8 && g < 247;
            }
        }
        return n;
    };
    struct Filters {
        uint32_t minify, magnify;
        bool smallGrey, largeGrey;
        const char* what;
    };
    const Filters filters[] = {
        {1, 0, true, false, "minified filtered, magnified not"},
        {0, 1, false, true, "magnified filtered, minified not"},
        {1, 1, true, true, "both filtered"},
        {0, 0, false, false, "neither"},
    };
    for (const Filters& f : filters) {
        SCOPED_TRACE(f.what);
        g_RenderStateManager.SetSamplerState(0, SS_MINFILTER, f.minify);
        g_RenderStateManager.SetSamplerState(0, SS_MAGFILTER, f.magnify);
        for (const bool points : {false, true}) {
            SCOPED_TRACE(points ? "as points" : "as quads");
            const std::vector<uint32_t> screen = Drawn(-1, [&] {
                if (points) DrawAsSprites(cases);
                else DrawAsQuads(cases);
            });
            EXPECT_EQ(greys(screen, 10, 10, 4) == 16, f.smallGrey) << greys(screen, 10, 10, 4) << " grey of 16";
            EXPECT_EQ(greys(screen, 40, 16, 32) > 100, f.largeGrey) << greys(screen, 40, 16, 32) << " grey of 1024";
        }
    }
    GR_Texture_SetInterpolation(false);
    std::swap(texture, checker);
}
