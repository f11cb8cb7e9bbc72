#pragma once
// Tilemaps: a grid of TileData cells laid over a tile set, a background whose
// tile-set fields cut its image into numbered tiles with animation frames.
//
// A cell word holds the tile index in its low 19 bits (0: empty) and the
// mirror, flip and rotate bits; the other bits are kept as written and never
// read. Drawing masks each cell with the map's own mask and the global tile
// mask, so a mask can hide tiles or cancel their transforms; reading a cell
// back gives the stored word. Cells are width x height words in row order.
//
// A tile set on an uncropped page entry is drawn in one pass that culls to the
// view and writes six vertices per tile straight into the vertex batch; a
// cropped entry has no regular grid on its page, so each cell goes through
// the background's general draw instead.

#include <cstdint>

#include "runner/graphics/frame_cycle.h"

class CBackground;
struct CLayer;
struct CLayerTilemapElement;
struct DeviceTexture;

inline constexpr uint32_t TILE_INDEX_MASK = 0x0007FFFFu;
inline constexpr uint32_t TILE_MIRROR = 0x10000000u;
inline constexpr uint32_t TILE_FLIP = 0x20000000u;
inline constexpr uint32_t TILE_ROTATE = 0x40000000u;
inline constexpr uint32_t TILE_MASK_DEFAULT = 0x7FFFFFFFu;

// The tile image number of a tile index in an animation frame: 0 when the
// index or frame lies outside the tile set or its id table says nothing.
uint32_t Tileset_TileImage(const CBackground* tileset, uint32_t index, int32_t frame);

// How a tile set's tiles lie in its texture. Sizes, borders and offsets are
// in texture units (batched) ; s and t scale page pixels to image pixels.
struct TilesetDrawInfo {
    DeviceTexture* texture = nullptr;
    float tileU = 0, tileV = 0;
    float borderU = 0, borderV = 0;
    float offsetU = 0, offsetV = 0;
    float s = 1, t = 1;
    bool batch = false;
};
// False when the tile set has no texture to draw from.
bool Tileset_GetDrawInfo(const CBackground* tileset, TilesetDrawInfo* info);

// The texture coordinates of a cell's corners, top-left, top-right,
// bottom-left, bottom-right, for the tile rectangle (u0, v0)-(u1, v1) with the
// cell's mirror, flip and rotate bits applied.
struct TileUV {
    float u, v;
};
void Tile_CornerCoords(uint32_t data, float u0, float v0, float u1, float v1, TileUV out[4]);

// What a tilemap draw needs of a tilemap element.
struct TilemapGrid {
    int32_t tileset = -1;  // background index
    int32_t width = 0, height = 0;
    const uint32_t* cells = nullptr;
    float frame = 0;
    uint32_t mask = TILE_MASK_DEFAULT;
};

// Draws the grid with its top-left corner at (x, y) and depth z (the batched
// path; the per-cell path uses the current draw depth), culled to the rectangle.
void Tilemap_DrawGrid(const CullRect& cull, const TilemapGrid& grid, float x, float y, float z);
// One step of a tilemap element's animation at fps frames per second: the
// frame moves on by the tile set's frame time and wraps by its frames per
// tile. A missing tile set, or one without frames or frame time, leaves it.
void Tilemap_Animate(CLayerTilemapElement* element, double fps);

// Draws a tilemap element. With a layer (the renderer) at the element's
// position plus the layer's offsets and the current draw depth; without one
// at (x, y) and depth z.
void Tilemap_Draw(const CullRect& cull, const CLayer* layer, const CLayerTilemapElement* element, float x, float y, float z);
// Draws one cell with its top-left corner at (x, y); nothing when cull is null.
// The frame wraps by the tile set's frames per tile.
void Tilemap_DrawTile(const CullRect* cull, int32_t tileset, uint32_t data, int32_t frame, float x, float y, float z);

// The cell under a room position for a map whose top-left corner is at
// (originX, originY); false outside the map (or for a tile set without size).
bool Tilemap_CellAtPixel(float originX, float originY, int32_t tileWidth, int32_t tileHeight, int32_t width, int32_t height,
                         float px, float py, int32_t* column, int32_t* row);
