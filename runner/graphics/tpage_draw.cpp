/*
 * Turns page entries and texture slots into vertices or page sprites in the shared batch. Each
 * draw resolves its slot first and returns false when there is none, then works out a rectangle
 * and its texture coordinates and writes them through EmitRect, EmitQuad or its own loop. The
 * GR_TPage functions work through an entry, with its margins and place on the page, while the
 * GR_Texture functions take a slot id and the slot's own pixels. Depth and, in part, alpha and
 * corner ids come from the global draw state at the time of the call.
 */
#include "runner/graphics/tpage_draw.h"

#include <algorithm>
#include <cmath>

#include "runner/graphics/colour.h"
#include "runner/graphics/draw_state.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/graphics_device.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/vertex_batch.h"

namespace {

// The lowest bits of red and blue in a 0xAARRGGBB colour, so an id shifts either channel by at
// most one step.
constexpr uint32_t kRedBit = 0x00010000u, kBlueBit = 0x00000001u;

// Corner ids 0..3 in the low bits of red and blue.
uint32_t WithCornerId(uint32_t colour, int id)
{
    // Cleared first, or the colour's own low bits would read as an id: opaque white becomes
    // 0xFFFEFFFE for corner 0 and stays 0xFFFFFFFF for corner 3.
    colour &= ~(kRedBit | kBlueBit);
    if (id == 1 || id == 3) colour |= kBlueBit;
    if (id == 2 || id == 3) colour |= kRedBit;
    return colour;
}

// Null for a missing entry and for one whose page is not a live slot; the entry draws return false
// on either.
const TextureSlot* EntrySlot(const TPageEntry* entry) { return entry == nullptr ? nullptr : GR_Texture_Slot(entry->page); }

// Rounds to the nearest step: 0.5 gives 127.5 and so 128. The clamp keeps alphas outside 0 to 1
// from wrapping in the byte.
uint8_t RoundedAlpha(float alpha) { return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(alpha * 255.0f)), 0, 255)); }

// Cuts the fraction off, so 0.5 gives 127, one less than RoundedAlpha. GR_Texture_DrawGeneral uses
// this one, so the two can't be swapped without changing pixels.
uint8_t TruncatedAlpha(float alpha) { return static_cast<uint8_t>(std::clamp(static_cast<int>(alpha * 255.0f), 0, 255)); }

// The corners of a w x h rectangle with its top-left at (x, y) + (left, top),
// rotated about (x, y) when the angle is at or above the threshold.
void Place(QuadPoint out[4], float x, float y, float left, float top, float right, float bottom, float angle, float threshold)
{
    // Below the threshold the corners are plain sums, with no sine or cosine to blur them off
    // whole pixels.
    if (std::fabs(angle) < threshold) {
        out[0] = {x + left, y + top};
        out[1] = {x + right, y + top};
        out[2] = {x + right, y + bottom};
        out[3] = {x + left, y + bottom};
        return;
    }
    const float s = std::sin(angle), c = std::cos(angle);
    // With y growing downwards, a positive angle in radians turns anticlockwise on screen: the
    // point (10, 0) at a quarter turn lands at (x, y - 10).
    auto turn = [&](float px, float py) { return QuadPoint{x + px * c + py * s, y - px * s + py * c}; };
    out[0] = turn(left, top);
    out[1] = turn(right, top);
    out[2] = turn(right, bottom);
    out[3] = turn(left, bottom);
}

// Whether a rectangle of one colour is written as a page sprite: not while
// quads of its texture are being batched, which it joins instead (a page
// drawn with both would otherwise alternate between them, a draw call each
// time), and only while it is small: an unturned square up to
// BATCH_LARGEST_SQUARE_PAGE_SPRITE, any other up to BATCH_LARGEST_PAGE_SPRITE.
// The device takes a batch holding sprites too large for its points as the
// quads.
bool AsPageSprite(DeviceTexture* texture, int quadKind, float width, float height, bool upright)
{
    // Sizes are compared without sign, since a negative scale mirrors the rectangle and makes them
    // negative.
    const float largest = upright && std::fabs(width) == std::fabs(height) ? BATCH_LARGEST_SQUARE_PAGE_SPRITE : BATCH_LARGEST_PAGE_SPRITE;
    return std::fabs(width) <= largest && std::fabs(height) <= largest && !GR_Batch_Continues(quadKind, texture, BATCH_FORMAT_TEXTURED);
}

// The rectangle Place gives for these corners, with one colour for all four,
// as a page sprite (one record where the quad takes four vertices), or as
// the quad of this kind when AsPageSprite says not or its corners carry ids.
void EmitRect(DeviceTexture* texture, float x, float y, float left, float top, float right, float bottom, float angle,
              float threshold, float uL, float vT, float uR, float vB, uint32_t colour, bool cornerIds, int quadKind)
{
    // The same test as in Place, so the sprite and the quad agree on whether the rectangle is
    // turned.
    const bool turned = std::fabs(angle) >= threshold;
    // Unturned, the centre and half sizes come from the corners the quad
    // would have, so that the device's centre plus and minus the half sizes
    // lands on them.
    const float l = x + left, t = y + top, r = x + right, b = y + bottom;
    const float halfWidth = turned ? (right - left) * 0.5f : (r - l) * 0.5f;
    const float halfHeight = turned ? (bottom - top) * 0.5f : (b - t) * 0.5f;
    // Corner ids need four different colours, and a page sprite carries a single one.
    if (cornerIds || !AsPageSprite(texture, quadKind, right - left, bottom - top, !turned)) {
        QuadPoint c[4];
        Place(c, x, y, left, top, right, bottom, angle, threshold);
        auto* v = static_cast<BatchVertex*>(GR_Batch_AllocVerts(quadKind, texture, BATCH_FORMAT_TEXTURED, 4));
        const float z = GR_GetDrawDepth();
        const float us[4] = {uL, uR, uR, uL}, vs[4] = {vT, vT, vB, vB};
        // The coordinates run top-left, top-right, bottom-right, bottom-left, in step with the
        // corners from Place; changing one order without the other would twist the image.
        for (int k = 0; k < 4; ++k) v[k] = BatchVertex{c[k].x, c[k].y, z, cornerIds ? WithCornerId(colour, k) : colour, us[k], vs[k]};
        return;
    }
    // The count is in records of the primitive's own kind: one sprite here, four vertices for a
    // quad.
    auto* out = static_cast<DevicePageSprite*>(GR_Batch_AllocVerts(PRIM_PAGESPRITELIST, texture, BATCH_FORMAT_TEXTURED, 1));
    const float z = GR_GetDrawDepth();
    if (!turned) {
        *out = DevicePageSprite{{(l + r) * 0.5f, (t + b) * 0.5f, z, halfWidth, halfHeight, 1.0f, 0.0f, colour}, uL, vT, uR, vB};
        return;
    }
    const float sine = std::sin(angle), cosine = std::cos(angle);
    // The sprite turns about its own centre, so that centre is first carried round (x, y) by the
    // formula Place uses. With left -10, right 30 and top and bottom balanced, the middle is (10,
    // 0), and a quarter turn puts it at (x, y - 10).
    const float mx = (left + right) * 0.5f, my = (top + bottom) * 0.5f;
    *out = DevicePageSprite{{x + mx * cosine + my * sine, y - mx * sine + my * cosine, z, halfWidth, halfHeight, cosine, sine, colour},
                            uL, vT, uR, vB};
}

// Uses the stored width and height, not the crop size that sets how large the image is drawn;
// where the two differ, the texture is stretched to fit. An entry at x 64, 32 wide, on a texture
// 256 wide runs from 0.25 to 0.375.
void EntryCoords(const TPageEntry* entry, const TextureSlot* slot, float& uL, float& vT, float& uR, float& vB)
{
    uL = static_cast<float>(entry->x) * slot->texelWidth;
    vT = static_cast<float>(entry->y) * slot->texelHeight;
    uR = static_cast<float>(entry->x + entry->width) * slot->texelWidth;
    vB = static_cast<float>(entry->y + entry->height) * slot->texelHeight;
}

// The quad's four corners, top-left, top-right, bottom-right, bottom-left,
// drawn as the triangles top-left, top-right, bottom-right and bottom-right,
// bottom-left, top-left; corner ids when asked.
void EmitQuad(DeviceTexture* texture, const QuadPoint c[4], float uL, float vT, float uR, float vB, const uint32_t colours[4],
              bool cornerIds)
{
    // Writes a quad whatever its size, as the corners may form any shape and each may have its own
    // colour, neither of which a page sprite can hold.
    auto* v = static_cast<BatchVertex*>(GR_Batch_AllocVerts(PRIM_QUADLIST, texture, BATCH_FORMAT_TEXTURED, 4));
    const float z = GR_GetDrawDepth();
    const float us[4] = {uL, uR, uR, uL}, vs[4] = {vT, vT, vB, vB};
    for (int k = 0; k < 4; ++k) v[k] = BatchVertex{c[k].x, c[k].y, z, cornerIds ? WithCornerId(colours[k], k) : colours[k], us[k], vs[k]};
}

// The left and top clip of the part draws: start column and row inside the
// stored pixels, the size left, and the position moved by the cut margin.
void ClipPart(const TPageEntry* entry, float left, float top, float& width, float& height, float& x, float& y, float xScale,
              float yScale, float s, float c, float& column, float& row)
{
    // The part is given in the full image's coordinates, but the first xOffset columns are empty
    // margin with no stored pixels. With xOffset 4, left 0, width 10 and scale 2 unturned, d is 4:
    // the width drops to 6, x moves by 8 and the column is 0. With left 6 nothing is cut and the
    // column is 2.
    if (entry->xOffset > left) {
        const float d = static_cast<float>(entry->xOffset) - left;
        width -= d;
        // The shift is cut to whole pixels towards zero: a margin of 3 at scale 1.5 moves x by 4,
        // not 4.5.
        x += static_cast<float>(static_cast<int>(d * c * xScale));
        y -= static_cast<float>(static_cast<int>(d * s * yScale));
        column = 0.0f;
    } else {
        column = left - static_cast<float>(entry->xOffset);
    }
    if (entry->yOffset > top) {
        const float e = static_cast<float>(entry->yOffset) - top;
        height -= e;
        // When the image is turned, a cut at its top also moves it sideways, hence the sine here;
        // at angle 0 this adds nothing.
        x += static_cast<float>(static_cast<int>(e * s * xScale));
        y += static_cast<float>(static_cast<int>(e * c * yScale));
        row = 0.0f;
    } else {
        row = top - static_cast<float>(entry->yOffset);
    }
}

}  // namespace

// The colours are written as they are, apart from corner ids, so they must already be in device
// order with their alpha.
bool GR_Texture_DrawQuad(DeviceTexture* texture, const QuadPoint corners[4], float uL, float vT, float uR, float vB,
                         const uint32_t colours[4])
{
    EmitQuad(texture, corners, uL, vT, uR, vB, colours, GR_Draw_GetCornerIds());
    return true;
}

// Gathers what stays the same between draws of one entry, so GR_TPage_DrawPrepared needs no
// lookup. The alpha and the corner id setting are fixed here, and changing them later doesn't
// affect a prepared quad. On false the quad is left untouched.
bool GR_TPage_PrepareQuad(const TPageEntry* entry, TPageQuad& quad)
{
    const TextureSlot* slot = EntrySlot(entry);
    if (slot == nullptr) return false;
    quad.texture = slot->texture;
    quad.xOffset = static_cast<float>(entry->xOffset);
    quad.yOffset = static_cast<float>(entry->yOffset);
    quad.width = static_cast<float>(entry->cropWidth);
    quad.height = static_cast<float>(entry->cropHeight);
    EntryCoords(entry, slot, quad.uL, quad.vT, quad.uR, quad.vB);
    // The draw alpha's byte is what the float alpha turns back into, so the
    // colour needs no float round trip.
    quad.colour = static_cast<uint32_t>(GR_Draw_GetAlphaByte()) << 24 | 0xFFFFFFu;
    quad.cornerIds = GR_Draw_GetCornerIds();
    return true;
}

// The quad must come from a successful GR_TPage_PrepareQuad, and its slot must not have been freed
// since: the texture pointer is used without another look at the table. Depth is read now, so one
// prepared quad can be drawn at several depths.
void GR_TPage_DrawPrepared(const TPageQuad& quad, float x, float y)
{
    // The hot path of the room's default draw: the unturned sprite written
    // straight into the batch.
    const uint32_t colour = quad.colour;
    const float z = GR_GetDrawDepth();
    const float left = x + quad.xOffset, top = y + quad.yOffset;
    const float right = left + quad.width, bottom = top + quad.height;
    // The same choice as EmitRect makes, with the angle and scale left out.
    if (!quad.cornerIds && AsPageSprite(quad.texture, PRIM_QUADLIST, quad.width, quad.height, true)) {
        auto* out = static_cast<DevicePageSprite*>(GR_Batch_AllocVerts(PRIM_PAGESPRITELIST, quad.texture, BATCH_FORMAT_TEXTURED, 1));
        *out = DevicePageSprite{{(left + right) * 0.5f, (top + bottom) * 0.5f, z, (right - left) * 0.5f, (bottom - top) * 0.5f, 1.0f, 0.0f, colour},
                                quad.uL, quad.vT, quad.uR, quad.vB};
        return;
    }
    auto* v = static_cast<BatchVertex*>(GR_Batch_AllocVerts(PRIM_QUADLIST, quad.texture, BATCH_FORMAT_TEXTURED, 4));
    if (!quad.cornerIds) {
        v[0] = BatchVertex{left, top, z, colour, quad.uL, quad.vT};
        v[1] = BatchVertex{right, top, z, colour, quad.uR, quad.vT};
        v[2] = BatchVertex{right, bottom, z, colour, quad.uR, quad.vB};
        v[3] = BatchVertex{left, bottom, z, colour, quad.uL, quad.vB};
    } else {
        v[0] = BatchVertex{left, top, z, WithCornerId(colour, 0), quad.uL, quad.vT};
        v[1] = BatchVertex{right, top, z, WithCornerId(colour, 1), quad.uR, quad.vT};
        v[2] = BatchVertex{right, bottom, z, WithCornerId(colour, 2), quad.uR, quad.vB};
        v[3] = BatchVertex{left, bottom, z, WithCornerId(colour, 3), quad.uL, quad.vB};
    }
}

bool GR_TPage_DrawSimple(const TPageEntry* entry, float x, float y)
{
    TPageQuad quad;
    if (!GR_TPage_PrepareQuad(entry, quad)) return false;
    GR_TPage_DrawPrepared(quad, x, y);
    return true;
}

// The points are taken as top-left, top-right, bottom-right, bottom-left, and the stored pixels
// are stretched between them. The entry's margins and crop size play no part.
bool GR_TPage_DrawPos(const TPageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha)
{
    const TextureSlot* slot = EntrySlot(entry);
    if (slot == nullptr) return false;
    const QuadPoint c[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    float uL, vT, uR, vB;
    EntryCoords(entry, slot, uL, vT, uR, vB);
    const uint32_t device = GR_ColourAlpha(colour, alpha);
    const uint32_t colours[4] = {device, device, device, device};
    EmitQuad(slot->texture, c, uL, vT, uR, vB, colours, GR_Draw_GetCornerIds());
    return true;
}

// The origin is a point in the full image that lands on (x, y) and about which the image turns.
bool GR_TPage_DrawExt(const TPageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                      float angle, uint32_t colour, float alpha)
{
    const TextureSlot* slot = EntrySlot(entry);
    if (slot == nullptr) return false;
    // The original writes 1 into an empty crop size; entries here are read
    // in place and may be shared, so the 1 is used without being stored.
    const double cropWidth = entry->cropWidth == 0 ? 1.0 : entry->cropWidth;
    const double cropHeight = entry->cropHeight == 0 ? 1.0 : entry->cropHeight;
    // The margin counts from the origin before scaling: offset 4 with origin 16 at scale 2 gives
    // left -24, and a crop width of 20 then gives right -24 + 40 = 16.
    const auto left = static_cast<float>((static_cast<double>(entry->xOffset) - xOrigin) * xScale);
    const auto top = static_cast<float>((static_cast<double>(entry->yOffset) - yOrigin) * yScale);
    const auto right = static_cast<float>(left + cropWidth * xScale);
    const auto bottom = static_cast<float>(top + cropHeight * yScale);
    float uL, vT, uR, vB;
    EntryCoords(entry, slot, uL, vT, uR, vB);
    EmitRect(slot->texture, x, y, left, top, right, bottom, angle, 0.001f, uL, vT, uR, vB, GR_ColourAlpha(colour, alpha),
             GR_Draw_GetCornerIds(), PRIM_QUADLIST);
    return true;
}

// Draws a cut-out of the full image with its top-left at (x, y), turning about that point. Margins
// on the left and top are taken off by ClipPart, those on the right and bottom here.
bool GR_TPage_DrawPart(const TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                       float xScale, float yScale, float angle, uint32_t colour, float alpha)
{
    const TextureSlot* slot = EntrySlot(entry);
    if (slot == nullptr) return false;
    const float s = std::sin(angle), c = std::cos(angle);
    float column = 0.0f, row = 0.0f;
    ClipPart(entry, left, top, width, height, x, y, xScale, yScale, s, c, column, row);
    // Limits the part to the stored columns: from column 2 with width 40 and a crop width of 32,
    // 30 columns are left.
    if (column + width > entry->cropWidth) width = static_cast<float>(entry->cropWidth) - column;
    if (row + height > entry->cropHeight) height = static_cast<float>(entry->cropHeight) - row;
    // A part lying wholly in the margin counts as drawn, since false is kept for an entry without
    // a slot.
    if (width <= 0.0f || height <= 0.0f) return true;
    // Page pixels per image pixel. An image 64 wide stored 32 wide has a ratio of 0.5, so its
    // column 10 is read at page pixel 5. An empty crop size would divide by zero, so it takes 1.
    const float rx = entry->cropWidth != 0 ? static_cast<float>(entry->width) / static_cast<float>(entry->cropWidth) : 1.0f;
    const float ry = entry->cropHeight != 0 ? static_cast<float>(entry->height) / static_cast<float>(entry->cropHeight) : 1.0f;
    const float uL = (static_cast<float>(entry->x) + column * rx) * slot->texelWidth;
    const float uR = (static_cast<float>(entry->x) + column * rx + width * rx) * slot->texelWidth;
    const float vT = (static_cast<float>(entry->y) + row * ry) * slot->texelHeight;
    const float vB = (static_cast<float>(entry->y) + row * ry + height * ry) * slot->texelHeight;
    // As a quad: top-left, top-right, bottom-left and top-right, bottom-right, bottom-left.
    EmitRect(slot->texture, x, y, 0.0f, 0.0f, width * xScale, height * yScale, angle, 0.001f, uL, vT, uR, vB,
             GR_ColourAlpha(colour, alpha), GR_Draw_GetCornerIds(), PRIM_QUADLIST_ACROSS);
    return true;
}

// As GR_TPage_DrawPart, but with a colour for each corner, clockwise from the top-left, which
// calls for a quad every time.
bool GR_TPage_DrawGeneral(const TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                          float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                          uint32_t colour4, float alpha)
{
    const TextureSlot* slot = EntrySlot(entry);
    if (slot == nullptr) return false;
    const uint8_t a = RoundedAlpha(alpha);
    const uint32_t colours[4] = {GR_ColourToARGB(colour1, a), GR_ColourToARGB(colour2, a), GR_ColourToARGB(colour3, a),
                                 GR_ColourToARGB(colour4, a)};
    const float s = std::sin(angle), c = std::cos(angle);
    float column = 0.0f, row = 0.0f;
    ClipPart(entry, left, top, width, height, x, y, xScale, yScale, s, c, column, row);
    width = std::min(width, static_cast<float>(entry->cropWidth));
    height = std::min(height, static_cast<float>(entry->cropHeight));
    QuadPoint q[4];
    // The threshold is ten times finer than in GR_TPage_DrawPart: an angle of 0.0005 turns the
    // corners here and is ignored there.
    Place(q, x, y, 0.0f, 0.0f, width * xScale, height * yScale, angle, 0.0001f);
    const float uL = (static_cast<float>(entry->x) + column) * slot->texelWidth;
    const float uR = (static_cast<float>(entry->x) + column + width) * slot->texelWidth;
    const float vT = (static_cast<float>(entry->y) + row) * slot->texelHeight;
    const float vB = (static_cast<float>(entry->y) + row + height) * slot->texelHeight;
    return GR_Texture_DrawQuad(slot->texture, q, uL, vT, uR, vB, colours);
}

// Fills the current view with copies along the chosen axes. A scale under 0.0001, negative ones
// included, is refused, because the count of tiles divides by the scaled size.
bool GR_TPage_DrawTiled(const TPageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                        bool tileAcross, bool tileDown, uint32_t colour, float alpha)
{
    const TextureSlot* slot = EntrySlot(entry);
    if (slot == nullptr || xScale < 0.0001f || yScale < 0.0001f) return false;
    if (!tileAcross && !tileDown) return GR_TPage_DrawExt(entry, xOrigin, yOrigin, x, y, xScale, yScale, 0.0f, colour, alpha);
    // Tiles step by the full size, so the empty margins round the stored pixels remain as gaps
    // between them.
    const float tw = static_cast<float>(entry->fullWidth) * xScale, th = static_cast<float>(entry->fullHeight) * yScale;
    if (tw <= 0.0f || th <= 0.0f) return false;
    const CullRect view = GR_Cull_ViewRect();
    float coveredWidth = tw, coveredHeight = th;
    if (tileAcross) {
        // Moves x by whole tiles to just left of the view. With the view at 0 and tiles of 32, x
        // 70 gives 6 - 32 = -26; x -70 gives -6 - 32 = -38, as fmod keeps the sign. The start is
        // thus less than two tiles outside.
        x = static_cast<float>(view.left) + std::fmod(x - static_cast<float>(view.left), tw) - tw;
        // Two spare tiles make up for that start: a view 320 wide with tiles of 32 gives floor(351
        // / 32) + 2 = 12 tiles, which from -38 reach 346.
        coveredWidth = (std::floor((static_cast<float>(view.right - view.left) + tw - 1.0f) / tw) + 2.0f) * tw;
    }
    if (tileDown) {
        y = static_cast<float>(view.top) + std::fmod(y - static_cast<float>(view.top), th) - th;
        coveredHeight = (std::floor((static_cast<float>(view.bottom - view.top) + th - 1.0f) / th) + 2.0f) * th;
    }
    // An axis that isn't tiled still has its covered size equal to one tile, so it counts as one.
    const auto columns = static_cast<int64_t>(coveredWidth / tw), rows = static_cast<int64_t>(coveredHeight / th);
    float uL, vT, uR, vB;
    EntryCoords(entry, slot, uL, vT, uR, vB);
    const uint32_t device = GR_ColourAlpha(colour, alpha);
    const bool ids = GR_Draw_GetCornerIds();
    const float z = GR_GetDrawDepth();
    // One page sprite per tile, or four vertices.
    const bool pages = !ids && AsPageSprite(slot->texture, PRIM_QUADLIST, tw, th, true);
    const int64_t per = pages ? 1 : 4;
    // Counts the records still to be written, so that the last reservation is cut to fit and
    // leaves none in the batch unwritten.
    int64_t remaining = columns * rows * per;
    BatchVertex* run = nullptr;
    DevicePageSprite* sprites = nullptr;
    int64_t runLeft = 0;
    float rowTop = y + static_cast<float>(entry->yOffset) * yScale;
    for (int64_t r = 0; r < rows; ++r) {
        const float rowBottom = rowTop + static_cast<float>(entry->cropHeight) * yScale;
        float left = x + static_cast<float>(entry->xOffset) * xScale;
        for (int64_t col = 0; col < columns; ++col) {
            if (runLeft == 0) {
                // Runs of as many bytes either way.
                int64_t n = std::min<int64_t>(remaining, GR_Batch_MaxVerts() / (pages ? 4 : 1));
                // Rounds down to whole tiles, so a quad's four vertices never fall into two runs.
                n -= n % per;
                void* block = GR_Batch_AllocVerts(pages ? PRIM_PAGESPRITELIST : PRIM_QUADLIST, slot->texture, BATCH_FORMAT_TEXTURED,
                                                  static_cast<int>(n));
                // Both pointers name the same block, and the one that matches the primitive kind
                // is used.
                run = static_cast<BatchVertex*>(block);
                sprites = static_cast<DevicePageSprite*>(block);
                runLeft = n;
            }
            const float right = left + static_cast<float>(entry->cropWidth) * xScale;
            if (pages) {
                *sprites++ = DevicePageSprite{{(left + right) * 0.5f, (rowTop + rowBottom) * 0.5f, z, (right - left) * 0.5f,
                                               (rowBottom - rowTop) * 0.5f, 1.0f, 0.0f, device},
                                              uL, vT, uR, vB};
            } else {
                // Bottom-left, top-left, top-right, bottom-right: the triangles
                // bottom-left, top-left, top-right and top-right, bottom-right, bottom-left.
                run[0] = BatchVertex{left, rowBottom, z, ids ? WithCornerId(device, 0) : device, uL, vB};
                // The corner ids count from the bottom-left here, unlike in EmitRect, where 0 is
                // the top-left.
                run[1] = BatchVertex{left, rowTop, z, ids ? WithCornerId(device, 1) : device, uL, vT};
                run[2] = BatchVertex{right, rowTop, z, ids ? WithCornerId(device, 2) : device, uR, vT};
                run[3] = BatchVertex{right, rowBottom, z, ids ? WithCornerId(device, 3) : device, uR, vB};
                run += 4;
            }
            runLeft -= per;
            remaining -= per;
            // Moves on by the full width, though the tile just written is as wide as the crop.
            left += static_cast<float>(entry->fullWidth) * xScale;
        }
        rowTop += static_cast<float>(entry->fullHeight) * yScale;
    }
    return true;
}

bool GR_Texture_Draw(int id, float x, float y)
{
    const TextureSlot* slot = GR_Texture_Slot(id);
    if (slot == nullptr) return false;
    // The angle is 0, so any threshold above it leaves the rectangle unturned. The coordinates end
    // at the image's share of the device texture, which keeps padding beyond the image out of the
    // draw.
    EmitRect(slot->texture, x, y, 0.0f, 0.0f, slot->width, slot->height, 0.0f, 1.0f, 0.0f, 0.0f, slot->width * slot->texelWidth,
             slot->height * slot->texelHeight, GR_ColourAlpha(0xFFFFFF, GR_Draw_GetAlpha()), GR_Draw_GetCornerIds(), PRIM_QUADLIST);
    return true;
}

bool GR_Texture_DrawExt(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale, float angle,
                        uint32_t colour, float alpha)
{
    TextureSlot* slot = GR_Texture_Slot(id);
    if (slot == nullptr) return false;
    // A slot without a size, such as a page that failed to decode, is drawn as 8 x 8. The size is
    // stored in the slot, so later draws and size queries see it too; 8 x 0.125 makes the
    // coordinates run from 0 to 1.
    if (slot->width == 0 || slot->height == 0) {
        slot->width = slot->height = 8;
        slot->texelWidth = slot->texelHeight = 0.125f;
    }
    const float left = -xOrigin * xScale, top = -yOrigin * yScale;
    EmitRect(slot->texture, x, y, left, top, left + slot->width * xScale, top + slot->height * yScale, angle, 0.001f, 0.0f, 0.0f,
             slot->width * slot->texelWidth, slot->height * slot->texelHeight, GR_ColourAlpha(colour, alpha), false, PRIM_QUADLIST);
    return true;
}

// The part is in the slot's pixels and isn't limited to them, so one reaching past the image gives
// coordinates beyond its edge. Corner ids are left off whatever the draw state says.
bool GR_Texture_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, float angle, uint32_t colour, float alpha)
{
    const TextureSlot* slot = GR_Texture_Slot(id);
    if (slot == nullptr) return false;
    EmitRect(slot->texture, x, y, 0.0f, 0.0f, width * xScale, height * yScale, angle, 0.001f, left * slot->texelWidth,
             top * slot->texelHeight, (left + width) * slot->texelWidth, (top + height) * slot->texelHeight,
             GR_ColourAlpha(colour, alpha), false, PRIM_QUADLIST);
    return true;
}

bool GR_Texture_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xScale,
                            float yScale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4,
                            float alpha)
{
    const TextureSlot* slot = GR_Texture_Slot(id);
    if (slot == nullptr) return false;
    // Alpha is cut off here, not rounded as in GR_TPage_DrawGeneral.
    const uint8_t a = TruncatedAlpha(alpha);
    const uint32_t colours[4] = {GR_ColourToARGB(colour1, a), GR_ColourToARGB(colour2, a), GR_ColourToARGB(colour3, a),
                                 GR_ColourToARGB(colour4, a)};
    QuadPoint c[4];
    Place(c, x, y, 0.0f, 0.0f, width * xScale, height * yScale, angle, 0.0001f);
    EmitQuad(slot->texture, c, left * slot->texelWidth, top * slot->texelHeight, (left + width) * slot->texelWidth,
             (top + height) * slot->texelHeight, colours, false);
    return true;
}

// Tiles over a region given by the caller, where GR_TPage_DrawTiled uses the view. The region
// bounds just the axes that are tiled.
bool GR_Texture_DrawTiled(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale, bool tileAcross,
                          bool tileDown, float regionX, float regionY, float regionWidth, float regionHeight, uint32_t colour,
                          float alpha)
{
    const TextureSlot* slot = GR_Texture_Slot(id);
    if (slot == nullptr) return false;
    // The step is cut to whole pixels while the tile keeps its exact size: 10 pixels at scale 1.25
    // step by 12 and are drawn 12.5 wide.
    const int tw = static_cast<int>(slot->width * xScale), th = static_cast<int>(slot->height * yScale);
    // A step of 0 would divide by zero in starts and keep the loops below from ever ending.
    if (tw <= 0 || th <= 0) return false;
    const uint32_t device = GR_ColourToARGB(colour, RoundedAlpha(alpha));
    auto starts = [](float position, int step, bool tile, float regionStart) {
        int start = static_cast<int>(std::lround(position));
        if (!tile) return start;
        // The remainder keeps its sign, so after the next line the start lies above -step and at
        // or below 0. Position 70 with step 32 gives 6, then -26; for a region starting at 100 it
        // advances to 70, the last tile that reaches 100.
        start %= step;
        if (start > 0) start -= step;
        while (static_cast<float>(start + step) < regionStart) start += step;
        return start;
    };
    const int firstColumn = starts(x, tw, tileAcross, regionX), firstRow = starts(y, th, tileDown, regionY);
    const float tileWidth = slot->width * xScale, tileHeight = slot->height * yScale;
    const float uR = slot->width * slot->texelWidth, vB = slot->height * slot->texelHeight;
    const float z = GR_GetDrawDepth();
    for (int row = firstRow;; row += th) {
        // An untiled axis has no end test here and leaves through the break at the foot of its
        // loop after one pass.
        if (tileDown && static_cast<float>(row) >= regionY + regionHeight) break;
        for (int column = firstColumn;; column += tw) {
            if (tileAcross && static_cast<float>(column) >= regionX + regionWidth) break;
            const float left = static_cast<float>(column) - xOrigin * xScale, top = static_cast<float>(row) - yOrigin * yScale;
            // Each tile is reserved by itself as a fan of four vertices, clockwise from the
            // top-left, with neither page sprites nor corner ids.
            auto* v = static_cast<BatchVertex*>(GR_Batch_AllocVerts(PRIM_TRIANGLEFAN, slot->texture, BATCH_FORMAT_TEXTURED, 4));
            v[0] = BatchVertex{left, top, z, device, 0.0f, 0.0f};
            v[1] = BatchVertex{left + tileWidth, top, z, device, uR, 0.0f};
            v[2] = BatchVertex{left + tileWidth, top + tileHeight, z, device, uR, vB};
            v[3] = BatchVertex{left, top + tileHeight, z, device, 0.0f, vB};
            if (!tileAcross) break;
        }
        if (!tileDown) break;
    }
    return true;
}
