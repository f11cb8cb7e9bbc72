/*
 * Turns tilemap cells into drawn tiles, for a whole grid or a single cell. Both routes check the
 * tile set, ask Tileset_GetDrawInfo where its tiles lie in the texture, mask the cell word and
 * look up the image for the current animation frame. The result then goes to WriteCell when the
 * tiles can be batched, or to DrawCellGeneral when they cannot. Tilemap_Animate advances the frame
 * stored in the element, which Tilemap_Draw later passes on to the grid draw. An image number of 0
 * means that nothing is drawn.
 */
#include "runner/room/tilemap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "runner/asset/background.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/room/layers.h"

namespace {

// These tests protect later arithmetic: the column count, the frames per tile and the tile size
// are all used as divisors. Tileset_GetDrawInfo does not repeat them, so the draw functions must
// call this first.
bool HasTileSet(const CBackground* set)
{
    return set != nullptr && set->m_framesPerTile > 0 && set->m_tileCount > 0 && set->m_tileIds != nullptr &&
           set->m_tileWidth > 0 && set->m_tileHeight > 0 && set->m_tileColumns > 0;
}

// Source rectangle and transforms of one cell for the per-cell path, which
// draws through the background itself so a cropped entry's margins are honoured.
void DrawCellGeneral(const CBackground* set, const TilesetDrawInfo& info, uint32_t data, uint32_t image, float cellX, float cellY)
{
    // Images are numbered along rows: with 8 columns, image 13 is at column 5, row 1.
    const int32_t column = static_cast<int32_t>(image % static_cast<uint32_t>(set->m_tileColumns));
    const int32_t row = static_cast<int32_t>(image / static_cast<uint32_t>(set->m_tileColumns));
    const auto tw = static_cast<float>(set->m_tileWidth), th = static_cast<float>(set->m_tileHeight);
    const auto bx = static_cast<float>(set->m_borderX), by = static_cast<float>(set->m_borderY);
    // Each tile has a border on both sides, so the step is the tile plus two borders. With
    // 32-pixel tiles, a border of 2 and s = 1, column 3 starts at 2 + 3 * 36 = 110.
    const float left = info.s * bx + static_cast<float>(column) * info.s * (tw + 2.0f * bx);
    const float top = info.t * by + static_cast<float>(row) * info.t * (th + 2.0f * by);
    const float mirror = (data & TILE_MIRROR) != 0 ? 1.0f : 0.0f;
    const float flip = (data & TILE_FLIP) != 0 ? 1.0f : 0.0f;
    const bool rotate = (data & TILE_ROTATE) != 0;
    // Dividing by s and t undoes the page scaling, so the piece comes out at tile size. Mirror and
    // flip turn the sign negative.
    const float xscale = (1.0f - 2.0f * mirror) / info.s, yscale = (1.0f - 2.0f * flip) / info.t;
    const float r = tw / 2.0f, v = th / 2.0f;
    // A negative scale or a turn makes the tile extend away from its origin in another direction,
    // so the origin moves to the corner that keeps the tile in its cell. Unrotated and mirrored, a
    // 32-wide tile starts at cellX + 32 and is drawn leftwards. Rotated, the tile's height lies
    // along x, so ox uses v: plain it is cellX + th, flipped it is cellX.
    float ox = 0, oy = 0;
    if (!rotate) {
        ox = cellX + r - r * (1.0f - 2.0f * mirror);
        oy = cellY + v - v * (1.0f - 2.0f * flip);
    } else {
        ox = cellX + v + v * (1.0f - 2.0f * flip);
        oy = cellY + r - r * (1.0f - 2.0f * mirror);
    }
    set->DrawGeneral(left, top, info.s * tw, info.t * th, ox, oy, xscale, yscale, rotate ? -90.0f : 0.0f, 0xFFFFFFFFu,
                     0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 1.0f);
}

// Six vertices of the two triangles top-left, top-right, bottom-left and
// bottom-left, top-right, bottom-right.
void WriteCell(BatchVertex* out, const TilesetDrawInfo& info, int32_t columns, uint32_t data, uint32_t image, float x0,
               float y0, float x1, float y1, float z)
{
    // The step between tiles includes both borders, while offsetU and offsetV already include the
    // first one, so u0 and v0 land on the tile itself.
    const float strideU = info.tileU + 2.0f * info.borderU, strideV = info.tileV + 2.0f * info.borderV;
    const float u0 = info.offsetU + static_cast<float>(image % static_cast<uint32_t>(columns)) * strideU;
    const float v0 = info.offsetV + static_cast<float>(image / static_cast<uint32_t>(columns)) * strideV;
    TileUV c[4];
    Tile_CornerCoords(data, u0, v0, u0 + info.tileU, v0 + info.tileV, c);
    // The corners must follow the order of Tile_CornerCoords, since one index k picks both the
    // position and its texture coordinates.
    const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    const int order[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
        const int k = order[i];
        out[i] = BatchVertex{xs[k], ys[k], z, 0xFFFFFFFFu, c[k].u, c[k].v};
    }
}

}  // namespace

uint32_t Tileset_TileImage(const CBackground* tileset, uint32_t index, int32_t frame)
{
    if (!HasTileSet(tileset)) return 0;
    // Keeps the read below inside the id table, which has m_tileCount times m_framesPerTile
    // entries.
    if (index >= static_cast<uint32_t>(tileset->m_tileCount) || frame < 0 || frame >= tileset->m_framesPerTile) return 0;
    // The frames of one tile lie side by side: with 4 frames per tile, index 3 at frame 2 is entry
    // 14, at byte 56. The memcpy makes no demand on the alignment of the table.
    const size_t at = static_cast<size_t>(index) * static_cast<size_t>(tileset->m_framesPerTile) + static_cast<size_t>(frame);
    uint32_t image = 0;
    std::memcpy(&image, tileset->m_tileIds + at * 4, sizeof image);
    return image;
}

bool Tileset_GetDrawInfo(const CBackground* tileset, TilesetDrawInfo* info)
{
    *info = TilesetDrawInfo{};
    if (tileset == nullptr) return false;
    const auto tw = static_cast<float>(tileset->m_tileWidth), th = static_cast<float>(tileset->m_tileHeight);
    const auto bx = static_cast<float>(tileset->m_borderX), by = static_cast<float>(tileset->m_borderY);
    const TPageEntry* entry = tileset->Entry();
    // Without a page entry the background has a texture of its own, so coordinates are plain
    // fractions of its size: a 32-pixel tile in a 256-pixel image has tileU = 0.125.
    if (entry == nullptr) {
        const TextureSlot* slot = GR_Texture_Slot(tileset->m_texture);
        if (slot == nullptr || slot->texture == nullptr || tileset->m_width <= 0 || tileset->m_height <= 0) return false;
        const auto w = static_cast<float>(tileset->m_width), h = static_cast<float>(tileset->m_height);
        info->texture = slot->texture;
        info->tileU = tw / w;
        info->tileV = th / h;
        info->borderU = info->offsetU = bx / w;
        info->borderV = info->offsetV = by / h;
        info->batch = true;
        return true;
    }
    const TextureSlot* slot = GR_Texture_Slot(entry->page);
    if (slot == nullptr || slot->texture == nullptr) return false;
    info->texture = slot->texture;
    // Page pixels per image pixel. Taken over the cropped size: over the full
    // size a crop alone would read as a scale and shrink every tile.
    info->s = entry->cropWidth != 0 ? static_cast<float>(entry->width) / static_cast<float>(entry->cropWidth) : 1.0f;
    // A region 128 high that holds a 256-high crop gives t = 0.5. The fallback of 1 avoids
    // dividing by zero.
    info->t = entry->cropHeight != 0 ? static_cast<float>(entry->height) / static_cast<float>(entry->cropHeight) : 1.0f;
    const bool cropped = entry->xOffset != 0 || entry->yOffset != 0 || entry->cropWidth != entry->fullWidth ||
                         entry->cropHeight != entry->fullHeight;
    // Success with batch still false sends callers to DrawCellGeneral. Only the texture, s and t
    // are filled in then; the tile, border and offset fields stay zero.
    if (cropped) return true;
    info->tileU = tw * slot->texelWidth * info->s;
    info->tileV = th * slot->texelHeight * info->t;
    info->borderU = bx * slot->texelWidth * info->s;
    info->borderV = by * slot->texelHeight * info->t;
    info->offsetU = static_cast<float>(entry->x) * slot->texelWidth + info->borderU;
    info->offsetV = static_cast<float>(entry->y) * slot->texelHeight + info->borderV;
    info->batch = true;
    return true;
}

void Tile_CornerCoords(uint32_t data, float u0, float v0, float u1, float v1, TileUV out[4])
{
    // Mirror and flip act before the turn, and the order matters. With mirror and rotate both set,
    // the cell's top-left corner gets (u1, v1); turning first and mirroring after would give (u0,
    // v0).
    if ((data & TILE_MIRROR) != 0) std::swap(u0, u1);
    if ((data & TILE_FLIP) != 0) std::swap(v0, v1);
    const TileUV tl{u0, v0}, tr{u1, v0}, bl{u0, v1}, br{u1, v1};
    if ((data & TILE_ROTATE) == 0) {
        out[0] = tl, out[1] = tr, out[2] = bl, out[3] = br;
    } else {
        // A quarter turn clockwise: each corner takes the one before it going round.
        out[0] = bl, out[1] = tl, out[2] = br, out[3] = tr;
    }
}

void Tilemap_DrawGrid(const CullRect& cull, const TilemapGrid& grid, float x, float y, float z)
{
    const CBackground* set = Background_Data(grid.tileset);
    if (!HasTileSet(set) || grid.cells == nullptr || grid.width <= 0 || grid.height <= 0) return;
    TilesetDrawInfo info;
    if (!Tileset_GetDrawInfo(set, &info)) return;
    const uint32_t mask = grid.mask & g_TilemapGlobalMask;
    // The element's frame is fractional and is cut toward zero, so 2.9 still shows frame 2.
    const auto frame = static_cast<int32_t>(grid.frame);
    const int32_t tw = set->m_tileWidth, th = set->m_tileHeight;
    auto cellAt = [&](int32_t c, int32_t r) {
        return grid.cells[static_cast<size_t>(r) * static_cast<size_t>(grid.width) + static_cast<size_t>(c)];
    };
    if (!info.batch) {
        // This path visits the whole grid and uses neither the cull rectangle nor z.
        for (int32_t r = 0; r < grid.height; ++r) {
            for (int32_t c = 0; c < grid.width; ++c) {
                const uint32_t data = cellAt(c, r) & mask;
                // Only the index bits decide whether a cell is empty, as the mask may clear them
                // and leave transform bits set.
                if ((data & TILE_INDEX_MASK) == 0) continue;
                const uint32_t image = Tileset_TileImage(set, data & TILE_INDEX_MASK, frame);
                if (image == 0) continue;
                DrawCellGeneral(set, info, data, image, x + static_cast<float>(c) * static_cast<float>(tw), y + static_cast<float>(r) * static_cast<float>(th));
            }
        }
        return;
    }
    // Integer cull: the map's position truncated, divisions toward zero. A
    // position beyond the integer range is nowhere near any view.
    if (!(std::fabs(x) < 1e9f) || !(std::fabs(y) < 1e9f)) return;
    // In 64 bits: tile sizes come from the game data.
    const int64_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y), w = tw, h = th;
    // The end column and row are exclusive. With ix = 0, w = 32 and a cull from 100 to 200, the
    // first column is 100 / 32 = 3 and the end is 232 / 32 = 7, so columns 3 to 6 are drawn. The
    // limits against 0 and the grid size keep cellAt inside the cells.
    const auto firstColumn = static_cast<int32_t>(std::max<int64_t>(0, (cull.left - ix) / w));
    const auto endColumn = static_cast<int32_t>(std::min<int64_t>(grid.width, (cull.right - ix + w) / w));
    const auto firstRow = static_cast<int32_t>(std::max<int64_t>(0, (cull.top - iy) / h));
    const auto endRow = static_cast<int32_t>(std::min<int64_t>(grid.height, (cull.bottom - iy + h) / h));
    if (firstColumn >= endColumn || firstRow >= endRow) return;
    // Reservations are made in whole tiles of six vertices, and at least one, so a reservation is
    // never for zero tiles.
    const int maxTiles = std::max(1, GR_Batch_MaxVerts() / 6);
    int64_t cellsLeft = int64_t{endColumn - firstColumn} * (endRow - firstRow);
    BatchVertex* out = nullptr;
    int room = 0;  // tiles reserved and not yet written
    for (int32_t r = firstRow; r < endRow; ++r) {
        // cellsLeft counts the current cell and those after it. It drops in the loop header so
        // that the continue statements for empty cells count as well.
        for (int32_t c = firstColumn; c < endColumn; ++c, --cellsLeft) {
            const uint32_t data = cellAt(c, r) & mask;
            if ((data & TILE_INDEX_MASK) == 0) continue;
            const uint32_t image = Tileset_TileImage(set, data & TILE_INDEX_MASK, frame);
            if (image == 0) continue;
            if (room == 0) {
                // Reserves for the worst case, in which each remaining cell holds a tile, up to
                // the batch limit. When that space is used up, room is 0 again and the next drawn
                // tile reserves more. A grid with nothing to draw reserves nothing.
                room = static_cast<int>(std::min<int64_t>(cellsLeft, maxTiles));
                out = static_cast<BatchVertex*>(GR_Batch_AllocVerts(PRIM_TRIANGLELIST, info.texture, BATCH_FORMAT_TEXTURED, room * 6));
            }
            const float x0 = x + static_cast<float>(c) * static_cast<float>(tw), y0 = y + static_cast<float>(r) * static_cast<float>(th);
            WriteCell(out, info, set->m_tileColumns, data, image, x0, y0, x0 + static_cast<float>(tw), y0 + static_cast<float>(th), z);
            out += 6;
            --room;
        }
    }
    // Empty cells leave part of the last reservation unwritten, and it must be handed back or the
    // batch would hold vertices that were never filled in. With 100 tiles reserved and 70 written,
    // 180 vertices go back.
    if (room > 0) GR_Batch_ReturnVerts(room * 6);
}

void Tilemap_Animate(CLayerTilemapElement* element, double fps)
{
    if (element == nullptr) return;
    const CBackground* set = Background_Data(element->m_backgroundIndex);
    if (set == nullptr || set->m_frameTime <= 0 || set->m_framesPerTile <= 0 || !(fps > 0.0)) return;
    // The frame time is in microseconds. At 100000 a tile shows 10 frames a second, so at 60 fps
    // each step adds about 0.167. With 4 frames per tile, 3.9 moves to about 4.067 and wraps to
    // 0.067, keeping the fraction.
    const double frame = element->m_frame + 1000000.0 / static_cast<double>(set->m_frameTime) / fps;
    element->m_frame = static_cast<float>(std::fmod(frame, static_cast<double>(set->m_framesPerTile)));
}

void Tilemap_Draw(const CullRect& cull, const CLayer* layer, const CLayerTilemapElement* element, float x, float y, float z)
{
    if (element == nullptr) return;
    if (layer != nullptr) {
        x = element->m_x + layer->m_xoffset;
        y = element->m_y + layer->m_yoffset;
        z = GR_GetDrawDepth();
    }
    // A grid whose cell count disagrees with its size is drawn as empty.
    const bool whole = element->m_width > 0 && element->m_height > 0 &&
                       element->m_cells.size() == static_cast<size_t>(element->m_width) * static_cast<size_t>(element->m_height);
    // A null cell pointer is how an empty grid is passed on: Tilemap_DrawGrid returns before it
    // indexes anything.
    const TilemapGrid grid{element->m_backgroundIndex, element->m_width, element->m_height, whole ? element->m_cells.data() : nullptr,
                           element->m_frame, element->m_mask};
    Tilemap_DrawGrid(cull, grid, x, y, z);
}

void Tilemap_DrawTile(const CullRect* cull, int32_t tileset, uint32_t data, int32_t frame, float x, float y, float z)
{
    const CBackground* set = Background_Data(tileset);
    if (cull == nullptr || !HasTileSet(set)) return;
    TilesetDrawInfo info;
    if (!Tileset_GetDrawInfo(set, &info)) return;
    // With 4 frames per tile, frame 9 becomes 1. The remainder keeps the sign, so -1 stays -1,
    // Tileset_TileImage answers 0 and nothing is drawn.
    frame %= set->m_framesPerTile;
    data &= g_TilemapGlobalMask;
    if ((data & TILE_INDEX_MASK) == 0) return;
    const uint32_t image = Tileset_TileImage(set, data & TILE_INDEX_MASK, frame);
    if (image == 0) return;
    if (!info.batch) {
        DrawCellGeneral(set, info, data, image, x, y);
        return;
    }
    auto* out = static_cast<BatchVertex*>(GR_Batch_AllocVerts(PRIM_TRIANGLELIST, info.texture, BATCH_FORMAT_TEXTURED, 6));
    WriteCell(out, info, set->m_tileColumns, data, image, x, y, x + static_cast<float>(set->m_tileWidth),
              y + static_cast<float>(set->m_tileHeight), z);
}

bool Tilemap_CellAtPixel(float originX, float originY, int32_t tileWidth, int32_t tileHeight, int32_t width, int32_t height,
                         float px, float py, int32_t* column, int32_t* row)
{
    if (tileWidth <= 0 || tileHeight <= 0 || width <= 0 || height <= 0) return false;
    const float dx = px - originX, dy = py - originY;
    // The left and top edges belong to the map, the right and bottom edges do not. On false,
    // column and row are left unwritten.
    if (dx < 0.0f || dx >= static_cast<float>(tileWidth) * static_cast<float>(width) || dy < 0.0f ||
        dy >= static_cast<float>(tileHeight) * static_cast<float>(height)) {
        return false;
    }
    // With 16-pixel tiles and originX = 100, px = 150 gives dx = 50 and 50 * 0.0625 = 3.125, so
    // column 3. Multiplying by a rounded reciprocal can reach the map's width just inside the far
    // edge, which the clamps below bring back to the last cell.
    const float rw = 1.0f / static_cast<float>(tileWidth), rh = 1.0f / static_cast<float>(tileHeight);
    *column = std::clamp(static_cast<int32_t>(std::floor(dx * rw)), 0, width - 1);
    *row = std::clamp(static_cast<int32_t>(std::floor(dy * rh)), 0, height - 1);
    return true;
}
