// Tilemap cells and tile sets drawn through the OpenGL device on the software
// renderer: which tile image a cell and a frame name, the texture corners of
// every mirror / flip / rotate combination, the masks, the per-cell path of a
// cropped page entry, and the mapping from room positions to cells.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sdl_init.h"
#include "runner/asset/background.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/bitmap32.h"
#include "runner/graphics/display.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/pixel_readback.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/window_geometry.h"
#include "runner/room/layers.h"
#include "runner/room/tilemap.h"
#include "tests/support/screen_pixels.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// The tile-set image: 4 x 4 tiles with a 1-pixel border, 3 columns, 2 rows.
constexpr int kTile = 4, kBorder = 1, kColumns = 3, kRows = 2;
constexpr int kImageW = kColumns * (kTile + 2 * kBorder), kImageH = kRows * (kTile + 2 * kBorder);
constexpr uint32_t kBorderColour = 0xFF00FF;

// Pixel (px, py) of tile image n: every pixel of the set is distinct.
uint32_t ImagePixel(uint32_t n, int px, int py)
{
    return (n * 40u + 20u) << 16 | static_cast<uint32_t>(px * 60 + 10) << 8 | static_cast<uint32_t>(py * 60 + 10);
}

// Tile ids, 2 frames per tile: tile 1 shows images 1 then 2, tile 2 image 3
// then nothing, tile 3 images 4 then 5, tile 4 nothing, tile 5 images 5 then 1.
const std::vector<uint32_t> kTileIds = {0, 0, 1, 2, 3, 0, 4, 5, 0, 0, 5, 1};

class Tilemaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenDrawingWindow(kWidth, kHeight));
        GR_D3D_SetView(0.0f, 0.0f, kWidth, kHeight, 0.0f);
        Clear();
        Background_Init();
        g_TilemapGlobalMask = TILE_MASK_DEFAULT;
        m_set = MakeTileSet(false);
    }
    void TearDown() override
    {
        Background_Free();
        g_TilemapGlobalMask = TILE_MASK_DEFAULT;
        CloseDrawingWindow();
    }
    static void Clear() { GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7); }

    // A run-time background holding the tile set. Cropped: its page entry
    // leaves out the image's first column (border only) as a crop offset.
    int32_t MakeTileSet(bool cropped)
    {
        std::vector<uint32_t> pixels(static_cast<size_t>(kImageW * kImageH), 0xFF000000u | kBorderColour);
        for (uint32_t n = 0; n < kColumns * kRows; ++n) {
            const int left = static_cast<int>(n % kColumns) * (kTile + 2 * kBorder) + kBorder;
            const int top = static_cast<int>(n / kColumns) * (kTile + 2 * kBorder) + kBorder;
            for (int py = 0; py < kTile; ++py) {
                for (int px = 0; px < kTile; ++px) {
                    pixels[static_cast<size_t>((top + py) * kImageW + left + px)] = 0xFF000000u | ImagePixel(n, px, py);
                }
            }
        }
        const int32_t index = Background_AddEmpty();
        CBackground* set = Background_Data(index);
        if (!cropped) {
            set->m_bitmap = new CBitmap32(kImageW, kImageH, std::span<const uint32_t>(pixels));
            set->CreateTexture();
            set->CreateTPEntry();
        } else {
            std::vector<uint32_t> stored;
            for (int y = 0; y < kImageH; ++y) {
                for (int x = 1; x < kImageW; ++x) stored.push_back(pixels[static_cast<size_t>(y * kImageW + x)]);
            }
            set->m_bitmap = new CBitmap32(kImageW - 1, kImageH, std::span<const uint32_t>(stored));
            set->CreateTexture();
            const auto w = static_cast<int16_t>(kImageW), h = static_cast<int16_t>(kImageH);
            set->m_ownedEntry = new TPageEntry{0, 0, static_cast<int16_t>(w - 1), h, 1, 0, static_cast<int16_t>(w - 1), h, w, h,
                                               static_cast<int16_t>(set->m_texture)};
            GR_TPage_AddRuntime(set->m_ownedEntry);
        }
        set->m_width = kImageW;
        set->m_height = kImageH;
        set->m_tileWidth = set->m_tileHeight = kTile;
        set->m_borderX = set->m_borderY = kBorder;
        set->m_tileColumns = kColumns;
        set->m_framesPerTile = 2;
        set->m_tileCount = 6;
        set->m_tileIds = reinterpret_cast<const uint8_t*>(kTileIds.data());
        return index;
    }

    // The whole screen, rows top down, as 0xRRGGBB.
    static std::vector<uint32_t> Screen()
    {
        int w = kWidth, h = kHeight;
        uint32_t* block = GR_D3D_ReadScreenPixels(kWidth, kHeight, 0, 0, &w, &h);
        std::vector<uint32_t> out(static_cast<size_t>(kWidth * kHeight), 0xDEADu);
        if (block != nullptr && w == kWidth && h == kHeight) {
            for (size_t i = 0; i < out.size(); ++i) out[i] = block[i] & 0xFFFFFFu;
        }
        MemoryManager_Free(block);
        return out;
    }

    // Expects the 4 x 4 cell at (x, y) on screen to show image n with the
    // cell's transforms: rotate turns a quarter clockwise after mirror and flip.
    static void ExpectCell(const std::vector<uint32_t>& screen, int x, int y, uint32_t n, uint32_t data, const std::string& what)
    {
        for (int sy = 0; sy < kTile; ++sy) {
            for (int sx = 0; sx < kTile; ++sx) {
                int px = sx, py = sy;
                if ((data & TILE_ROTATE) != 0) px = sy, py = kTile - 1 - sx;
                if ((data & TILE_MIRROR) != 0) px = kTile - 1 - px;
                if ((data & TILE_FLIP) != 0) py = kTile - 1 - py;
                const uint32_t got = screen[static_cast<size_t>((y + sy) * kWidth + x + sx)];
                ASSERT_EQ(got, ImagePixel(n, px, py)) << what << ": screen pixel (" << sx << ", " << sy << ") of the cell";
            }
        }
    }
    static void ExpectEmpty(const std::vector<uint32_t>& screen, int x, int y, const std::string& what)
    {
        for (int sy = 0; sy < kTile; ++sy) {
            for (int sx = 0; sx < kTile; ++sx) {
                ASSERT_EQ(screen[static_cast<size_t>((y + sy) * kWidth + x + sx)], 0u) << what;
            }
        }
    }

    int32_t m_set = -1;
};

TEST(TileCorners, EachTransformCombinationTakesItsCornerCoordinates)
{
    // u0 = 1, v0 = 2, u1 = 3, v1 = 4; corners top-left, top-right, bottom-left, bottom-right.
    struct Case {
        uint32_t flags;
        float want[4][2];
    } const cases[] = {
        {0, {{1, 2}, {3, 2}, {1, 4}, {3, 4}}},
        {TILE_MIRROR, {{3, 2}, {1, 2}, {3, 4}, {1, 4}}},
        {TILE_FLIP, {{1, 4}, {3, 4}, {1, 2}, {3, 2}}},
        {TILE_MIRROR | TILE_FLIP, {{3, 4}, {1, 4}, {3, 2}, {1, 2}}},
        {TILE_ROTATE, {{1, 4}, {1, 2}, {3, 4}, {3, 2}}},
        {TILE_MIRROR | TILE_ROTATE, {{3, 4}, {3, 2}, {1, 4}, {1, 2}}},
        {TILE_FLIP | TILE_ROTATE, {{1, 2}, {1, 4}, {3, 2}, {3, 4}}},
        {TILE_MIRROR | TILE_FLIP | TILE_ROTATE, {{3, 2}, {3, 4}, {1, 2}, {1, 4}}},
    };
    for (const Case& c : cases) {
        TileUV out[4];
        Tile_CornerCoords(c.flags | 7u, 1, 2, 3, 4, out);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(out[k].u, c.want[k][0]) << "flags " << std::hex << c.flags << ", corner " << k;
            EXPECT_EQ(out[k].v, c.want[k][1]) << "flags " << std::hex << c.flags << ", corner " << k;
        }
    }
}

TEST_F(Tilemaps, TileImagesComeFromTheIdTableByIndexAndFrame)
{
    const CBackground* set = Background_Data(m_set);
    struct Case {
        uint32_t index;
        int32_t frame;
        uint32_t want;
    } const cases[] = {
        {1, 0, 1}, {1, 1, 2}, {2, 0, 3}, {2, 1, 0}, {3, 1, 5},
        {4, 0, 0},   // a tile without images
        {6, 0, 0},   // index at the tile count
        {1, 2, 0},   // frame past the last
        {1, -1, 0},  // negative frame
        {0x7FFFF, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tileset_TileImage(set, c.index, c.frame), c.want) << "tile " << c.index << " frame " << c.frame;
    }
    EXPECT_EQ(Tileset_TileImage(nullptr, 1, 0), 0u);
    CBackground plain;
    EXPECT_EQ(Tileset_TileImage(&plain, 1, 0), 0u) << "a background without tile-set fields has no tiles";
}

TEST_F(Tilemaps, EveryTransformCombinationIsDrawnAtExactPixels)
{
    for (const bool cropped : {false, true}) {
        SCOPED_TRACE(cropped ? "cropped entry, per-cell path" : "whole entry, batched path");
        Clear();
        const int32_t set = cropped ? MakeTileSet(true) : m_set;
        TilesetDrawInfo info;
        ASSERT_TRUE(Tileset_GetDrawInfo(Background_Data(set), &info));
        EXPECT_EQ(info.batch, !cropped);
        // Eight cells of tile 3 (image 4) in a 4 x 2 map, one per combination.
        std::vector<uint32_t> cells(8);
        for (uint32_t i = 0; i < 8; ++i) cells[i] = 3u | (i & 1 ? TILE_MIRROR : 0) | (i & 2 ? TILE_FLIP : 0) | (i & 4 ? TILE_ROTATE : 0);
        const TilemapGrid grid{set, 4, 2, cells.data(), 0.0f, TILE_MASK_DEFAULT};
        Tilemap_DrawGrid(GR_Cull_ViewRect(), grid, 10.0f, 6.0f, 0.0f);
        GraphicsFlush();
        const std::vector<uint32_t> screen = Screen();
        for (int i = 0; i < 8; ++i) {
            ExpectCell(screen, 10 + (i % 4) * kTile, 6 + (i / 4) * kTile, 4, cells[static_cast<size_t>(i)],
                       "cell " + std::to_string(i));
        }
    }
}

TEST_F(Tilemaps, MasksAndAnimationFramesDecideWhatACellShows)
{
    const std::vector<uint32_t> cells = {5u | TILE_MIRROR, 1, 2, 0x00080000u | 1u};
    struct Case {
        const char* what;
        float frame;
        uint32_t mask, global;
        // What each cell shows: image (0: nothing) and the flags it is drawn with.
        uint32_t images[4];
        uint32_t flags[4];
    } const cases[] = {
        {"frame 0", 0.0f, TILE_MASK_DEFAULT, TILE_MASK_DEFAULT, {5, 1, 3, 1}, {TILE_MIRROR, 0, 0, 0}},
        {"frame 1.9 truncates to 1; tile 2 has no image there", 1.9f, TILE_MASK_DEFAULT, TILE_MASK_DEFAULT, {1, 2, 0, 2},
         {TILE_MIRROR, 0, 0, 0}},
        {"a global mask without the mirror bit", 0.0f, TILE_MASK_DEFAULT, 0x0FFFFFFFu, {5, 1, 3, 1}, {}},
        {"an element mask clearing the low index bits", 0.0f, 0x7FFFFFF0u, TILE_MASK_DEFAULT, {0, 0, 0, 0}, {}},
        {"an element mask without the mirror bit", 0.0f, 0x6FFFFFFFu, TILE_MASK_DEFAULT, {5, 1, 3, 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        g_TilemapGlobalMask = c.global;
        const TilemapGrid grid{m_set, 4, 1, cells.data(), c.frame, c.mask};
        Tilemap_DrawGrid(GR_Cull_ViewRect(), grid, 0.0f, 0.0f, 0.0f);
        GraphicsFlush();
        const std::vector<uint32_t> screen = Screen();
        for (int i = 0; i < 4; ++i) {
            if (c.images[i] == 0) ExpectEmpty(screen, i * kTile, 0, "cell " + std::to_string(i) + " draws nothing");
            else ExpectCell(screen, i * kTile, 0, c.images[i], c.flags[i], "cell " + std::to_string(i));
        }
    }
}

TEST_F(Tilemaps, TheMapIsCulledToTheViewByWholeCells)
{
    // A map at x = -6: with 4-pixel tiles the first column drawn is 6 / 4 = 1,
    // whose cell covers -2..2; the view's left edge shows its right half.
    const std::vector<uint32_t> cells = {1, 1, 1, 1, 3};
    const TilemapGrid grid{m_set, 5, 1, cells.data(), 0.0f, TILE_MASK_DEFAULT};
    Tilemap_DrawGrid(GR_Cull_ViewRect(), grid, -6.0f, 20.0f, 0.0f);
    GraphicsFlush();
    const std::vector<uint32_t> screen = Screen();
    EXPECT_EQ(screen[static_cast<size_t>(20 * kWidth)], ImagePixel(1, 2, 0));
    ExpectCell(screen, 10, 20, 4, 0, "the last column");
    // Nothing drawn at all when the view lies beyond the map.
    GraphicsFlush();
    const int before = GR_Batch_DrawCallsThisFrame();
    Tilemap_DrawGrid(GR_Cull_ViewRect(), grid, 200.0f, 20.0f, 0.0f);
    GraphicsFlush();
    EXPECT_EQ(GR_Batch_DrawCallsThisFrame(), before) << "a map right of the view reserves nothing";
}

TEST_F(Tilemaps, AMapLargerThanOneReservationIsDrawnWhole)
{
    // 1-pixel tiles over a 256 x 256 view scaled onto the window: 65536 cells,
    // more than six reservations' worth; every cell must land.
    CBackground* set = Background_Data(m_set);
    const std::vector<uint32_t> ids = {0, 0, 1, 1};
    std::vector<uint32_t> pixels(4, 0xFF00FF00u);
    delete set->m_bitmap;
    set->m_bitmap = new CBitmap32(2, 2, std::span<const uint32_t>(pixels));
    set->CreateTexture();
    set->CreateTPEntry();
    set->m_width = set->m_height = 2;
    set->m_tileWidth = set->m_tileHeight = 1;
    set->m_borderX = set->m_borderY = 0;
    set->m_tileColumns = 2;
    set->m_tileCount = 2;
    set->m_tileIds = reinterpret_cast<const uint8_t*>(ids.data());
    std::vector<uint32_t> cells(256 * 256, 1u);
    GR_D3D_SetView(0.0f, 0.0f, 256.0f, 256.0f, 0.0f);
    const TilemapGrid grid{m_set, 256, 256, cells.data(), 0.0f, TILE_MASK_DEFAULT};
    Tilemap_DrawGrid(GR_Cull_ViewRect(), grid, 0.0f, 0.0f, 0.0f);
    GraphicsFlush();
    const std::vector<uint32_t> screen = Screen();
    for (size_t i = 0; i < screen.size(); ++i) ASSERT_EQ(screen[i], 0x00FF00u) << "screen pixel " << i;
}

TEST_F(Tilemaps, ASingleTileWrapsItsFrameAndHonoursTheGlobalMask)
{
    const CullRect cull = GR_Cull_ViewRect();
    Tilemap_DrawTile(&cull, m_set, 3u | TILE_FLIP, 5, 0.0f, 0.0f, 0.0f);    // frame 5 of 2: frame 1
    Tilemap_DrawTile(&cull, m_set, 1u, -1, 8.0f, 0.0f, 0.0f);              // frame -1 stays negative: nothing
    Tilemap_DrawTile(nullptr, m_set, 1u, 0, 16.0f, 0.0f, 0.0f);            // no cull rectangle: nothing
    g_TilemapGlobalMask = 0x0FFFFFFFu;
    Tilemap_DrawTile(&cull, m_set, 1u | TILE_ROTATE, 0, 24.0f, 0.0f, 0.0f);  // rotation masked away
    GraphicsFlush();
    const std::vector<uint32_t> screen = Screen();
    ExpectCell(screen, 0, 0, 5, TILE_FLIP, "frame 5 wraps to frame 1");
    ExpectEmpty(screen, 8, 0, "a negative frame");
    ExpectEmpty(screen, 16, 0, "no cull rectangle");
    ExpectCell(screen, 24, 0, 1, 0, "the global mask cancels the rotation");
}

TEST(TilemapAnimation, TheFrameAdvancesByTheTileSetsFrameTimeAndWraps)
{
    Background_Init();
    const int32_t index = Background_AddEmpty();
    CBackground* set = Background_Data(index);
    set->m_framesPerTile = 2;
    set->m_frameTime = 500000;  // two frames a second
    CLayerTilemapElement map;
    map.m_backgroundIndex = index;
    std::vector<float> frames;
    for (int step = 0; step < 5; ++step) {
        Tilemap_Animate(&map, 4.0);
        frames.push_back(map.m_frame);
    }
    EXPECT_EQ(frames, (std::vector<float>{0.5f, 1.0f, 1.5f, 0.0f, 0.5f})) << "at 4 steps a second, half a frame a step";
    struct Case {
        const char* what;
        int64_t frameTime;
        int32_t framesPerTile;
        double fps;
    } const still[] = {
        {"no frame time", 0, 2, 4.0},
        {"no frames", 500000, 0, 4.0},
        {"no frame rate", 500000, 2, 0.0},
    };
    for (const Case& c : still) {
        set->m_frameTime = c.frameTime;
        set->m_framesPerTile = c.framesPerTile;
        map.m_frame = 0.5f;
        Tilemap_Animate(&map, c.fps);
        EXPECT_EQ(map.m_frame, 0.5f) << c.what << " leaves the frame";
    }
    map.m_backgroundIndex = 99;
    Tilemap_Animate(&map, 4.0);
    EXPECT_EQ(map.m_frame, 0.5f) << "a missing tile set leaves the frame";
    Background_Free();
}

TEST(TilemapCells, RoomPositionsMapToCellsInsideTheMapOnly)
{
    // A 3 x 2 map of 16 x 8 tiles whose corner is at (10, 20).
    struct Case {
        float px, py;
        bool inside;
        int32_t column, row;
    } const cases[] = {
        {10, 20, true, 0, 0},        {25.99f, 27.99f, true, 0, 0}, {26, 28, true, 1, 1},  {57.9f, 35.9f, true, 2, 1},
        {58, 20, false, 0, 0},       // exactly the right edge
        {10, 36, false, 0, 0},       // exactly the bottom edge
        {9.99f, 20, false, 0, 0},    {10, 19.5f, false, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t column = -1, row = -1;
        const bool inside = Tilemap_CellAtPixel(10, 20, 16, 8, 3, 2, c.px, c.py, &column, &row);
        EXPECT_EQ(inside, c.inside) << "(" << c.px << ", " << c.py << ")";
        if (inside && c.inside) {
            EXPECT_EQ(column, c.column) << "(" << c.px << ", " << c.py << ")";
            EXPECT_EQ(row, c.row) << "(" << c.px << ", " << c.py << ")";
        }
    }
    int32_t column = 0, row = 0;
    EXPECT_FALSE(Tilemap_CellAtPixel(0, 0, 0, 8, 3, 2, 1, 1, &column, &row)) << "a tile set without a tile size";
}

}  // namespace
