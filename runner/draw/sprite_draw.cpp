/*
 * Draws sprites in their various forms by choosing a path from the sprite's kind and storage.
 * Skeleton and vector sprites go to their own drawing code where a form supports them; bitmap
 * sprites have their frame number wrapped into range and are drawn from a texture page entry if
 * they have entries, otherwise from a plain texture slot. Some forms first test a bounding circle
 * against the view and skip sprites out of reach. A draw call that reports failure is logged to
 * the console and otherwise ignored. SpriteDrawRun caches this work for repeated draws of one
 * frame.
 */
#include "runner/draw/sprite_draw.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "runner/asset/sprite.h"
#include "runner/core/console.h"
#include "runner/graphics/draw_state.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/tpage_draw.h"
#include "runner/object/instance.h"
#include "runner/skeleton/skeleton.h"

namespace {

int FrameCount(const CSprite* sprite) { return sprite->FrameSlots(); }

// Decides between the two families of draw calls: GR_TPage functions when there are entries,
// GR_Texture functions when there are none.
bool HasEntries(const CSprite* sprite) { return !sprite->m_frames.empty() || !sprite->m_ownedEntries.empty(); }

// Whether a circle of radius r about (x, y) may reach the view: the world
// culling rectangle is refreshed only when the view changed. A custom
// projection can put anything anywhere, so it is never culled.
bool WithinReach(const CullRect& c, float x, float y, float r)
{
    // The circle is treated as its bounding square, and touching counts as inside. With a left
    // edge of 0, x = -10 and r = 16 the distance is 10, so the sprite is drawn; at x = -20 it is
    // culled.
    return static_cast<float>(c.top) - y <= r && y - static_cast<float>(c.bottom) <= r && static_cast<float>(c.left) - x <= r &&
           x - static_cast<float>(c.right) <= r;
}

bool MayBeSeen(float x, float y, float r, bool ignoreIn3D)
{
    // These tests come first so that the rectangle is neither refreshed nor consulted when it
    // doesn't apply. ignoreIn3D lets a caller switch culling off in 3D mode as well.
    if (GR_D3D_GetCustomOrtho() || (ignoreIn3D && GR_D3D_Get3DMode())) return true;
    GR_Cull_Update();
    return WithinReach(GR_Cull_WorldRect(), x, y, r);
}

// The reduced frame, or -1 when the sprite has none.
int Reduce(const CSprite* sprite, int frame)
{
    const int n = FrameCount(sprite);
    if (n <= 0) return -1;
    // The remainder keeps the sign of the frame, hence the correction below. With 4 frames, 5
    // gives 1, and -1 gives -1 and then 3.
    int f = frame % n;
    if (f < 0) f += n;
    return f;
}

const TPageEntry* Entry(const CSprite* sprite, int frame) { return sprite->FrameEntry(frame); }

// The index is not range checked, so the frame must have been through Reduce first.
int Slot(const CSprite* sprite, int frame) { return sprite->m_textures[static_cast<size_t>(frame)]; }

void ReportFailure(const CSprite* sprite)
{
    // Without a console the failure goes unreported, and a sprite without a name is logged with an
    // empty one because %s needs a valid pointer.
    if (OutputConsole != nullptr) OutputConsole->Output("Error attempting to draw sprite %s\n", sprite->m_name != nullptr ? sprite->m_name : "");
}

}  // namespace

void SpriteDraw(const CSprite* sprite, int frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                float alpha)
{
    if (sprite != nullptr && sprite->m_kind == SPRITE_KIND_SKELETON) {
        // The null instance means no instance's pose is involved; GR_Draw_Self passes one instead.
        // The frame goes in unwrapped, as it does for vector sprites.
        if (sprite->m_skeleton != nullptr) sprite->m_skeleton->DrawFrame(nullptr, frame, x, y, xscale, yscale, angle, colour, alpha);
        return;
    }
    if (sprite != nullptr && sprite->m_kind == SPRITE_KIND_VECTOR) {
        sprite->DrawVectorFrame(frame, static_cast<float>(sprite->m_xOrigin), static_cast<float>(sprite->m_yOrigin), x, y,
                                xscale, yscale, angle, colour, alpha);
        return;
    }
    if (sprite == nullptr || sprite->m_kind != SPRITE_KIND_BITMAP) return;
    const int f = Reduce(sprite, frame);
    if (f < 0) return;
    const auto radius = static_cast<float>(sprite->m_boundingRadius);
    // The larger scale sizes the circle, and fabs keeps it positive for mirrored sprites: radius
    // 20 with scales -2 and 1 gives 40. The angle can be left out because turning a circle changes
    // nothing.
    if (!MayBeSeen(x, y, std::max(std::fabs(radius * xscale), std::fabs(radius * yscale)), true)) return;
    // The angle arrives in degrees and the draw calls take radians, so 90 becomes about 1.5708.
    const float radians = static_cast<float>(static_cast<double>(angle) * 3.1415927410125732 / 180.0);
    const float xo = static_cast<float>(sprite->m_xOrigin), yo = static_cast<float>(sprite->m_yOrigin);
    const bool drawn = HasEntries(sprite)
                           ? GR_TPage_DrawExt(Entry(sprite, f), xo, yo, x, y, xscale, yscale, radians, colour, alpha)
                           : GR_Texture_DrawExt(Slot(sprite, f), xo, yo, x, y, xscale, yscale, radians, colour, alpha);
    if (!drawn) ReportFailure(sprite);
}

void SpriteDrawSimple(const CSprite* sprite, int frame, float x, float y)
{
    // The simple draw calls below handle bitmaps only, so other kinds take the full path with
    // neutral scale and angle.
    if (sprite != nullptr && sprite->m_kind != SPRITE_KIND_BITMAP) return SpriteDraw(sprite, frame, x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFF, GR_Draw_GetAlpha());
    if (sprite == nullptr || sprite->m_kind != SPRITE_KIND_BITMAP) return;
    const int f = Reduce(sprite, frame);
    if (f < 0 || !MayBeSeen(x, y, static_cast<float>(sprite->m_boundingRadius), false)) return;
    // The simple calls take no origin, so it is subtracted here: x = 100 with an origin of 16 puts
    // the left edge at 84.
    const float left = x - static_cast<float>(sprite->m_xOrigin), top = y - static_cast<float>(sprite->m_yOrigin);
    const bool drawn = HasEntries(sprite) ? GR_TPage_DrawSimple(Entry(sprite, f), left, top)
                                                 : GR_Texture_Draw(Slot(sprite, f), left, top);
    if (!drawn) ReportFailure(sprite);
}

// Draws like SpriteDrawSimple, but looks the frame up only when the sprite or frame number differs
// from the previous call. The cached quad and view stay in use until then, so the run must be
// reset before either can change.
void SpriteDrawRun::Draw(const CSprite* sprite, int frame, float x, float y)
{
    if (sprite != m_sprite || frame != m_frame) {
        m_sprite = sprite;
        m_frame = frame;
        // Set before the checks so that each early return leaves the run in plain mode, and later
        // calls with the same frame go straight to SpriteDrawSimple.
        m_plain = true;
        if (sprite == nullptr || sprite->m_kind != SPRITE_KIND_BITMAP || !HasEntries(sprite)) return SpriteDrawSimple(sprite, frame, x, y);
        const int f = Reduce(sprite, frame);
        if (f < 0 || !GR_TPage_PrepareQuad(Entry(sprite, f), m_quad)) return SpriteDrawSimple(sprite, frame, x, y);
        m_plain = false;
        // The view cannot change before the run is reset.
        m_everywhere = GR_D3D_GetCustomOrtho();
        GR_Cull_Update();
        m_cull = GR_Cull_WorldRect();
        m_radius = static_cast<float>(sprite->m_boundingRadius);
        m_xOrigin = static_cast<float>(sprite->m_xOrigin);
        m_yOrigin = static_cast<float>(sprite->m_yOrigin);
    }
    if (m_plain) return SpriteDrawSimple(sprite, frame, x, y);
    if (!m_everywhere && !WithinReach(m_cull, x, y, m_radius)) return;
    GR_TPage_DrawPrepared(m_quad, x - m_xOrigin, y - m_yOrigin);
}

void SpriteDrawStretched(const CSprite* sprite, int frame, float x, float y, float width, float height, uint32_t colour,
                         float alpha)
{
    if (sprite == nullptr || sprite->m_kind != SPRITE_KIND_BITMAP) return;
    const int f = Reduce(sprite, frame);
    if (f < 0 || width <= 0.0f || height <= 0.0f || sprite->m_width <= 0 || sprite->m_height <= 0) return;
    // The scale is target size over sprite size: a width of 100 on a 32 pixel sprite gives 3.125.
    // The check above keeps the divisor from being zero. The origin is passed as 0, so (x, y) is
    // the top left corner.
    const auto xs = static_cast<float>(static_cast<double>(width) / sprite->m_width);
    const auto ys = static_cast<float>(static_cast<double>(height) / sprite->m_height);
    const bool drawn = HasEntries(sprite)
                           ? GR_TPage_DrawExt(Entry(sprite, f), 0.0f, 0.0f, x, y, xs, ys, 0.0f, colour, alpha)
                           : GR_Texture_DrawExt(Slot(sprite, f), 0.0f, 0.0f, x, y, xs, ys, 0.0f, colour, alpha);
    if (!drawn) ReportFailure(sprite);
}

// The sprite's origin plays no part: the cut is placed at (x, y) directly, unrotated and without a
// culling test.
void SpriteDrawPart(const CSprite* sprite, int frame, float left, float top, float width, float height, float x, float y,
                    float xscale, float yscale, uint32_t colour, float alpha)
{
    if (sprite == nullptr || sprite->m_kind != SPRITE_KIND_BITMAP) return;
    const int f = Reduce(sprite, frame);
    if (f < 0) return;
    const bool drawn =
        HasEntries(sprite)
            ? GR_TPage_DrawPart(Entry(sprite, f), left, top, width, height, x, y, xscale, yscale, 0.0f, colour, alpha)
            : GR_Texture_DrawPart(Slot(sprite, f), left, top, width, height, x, y, xscale, yscale, 0.0f, colour, alpha);
    if (!drawn) ReportFailure(sprite);
}

void SpriteDrawGeneral(const CSprite* sprite, int frame, float left, float top, float width, float height, float x, float y,
                       float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                       uint32_t colour4, float alpha)
{
    if (sprite == nullptr || sprite->m_kind != SPRITE_KIND_BITMAP) return;
    const int f = Reduce(sprite, frame);
    if (f < 0) return;
    const double a = static_cast<double>(angle) * 3.1415927410125732 / 180.0;
    const double c = std::cos(a), sn = std::sin(a), m = std::max(xscale, yscale);
    // Centre of the rotated cut, needed because the drawing pivots on its corner at (x, y). A 40
    // by 20 cut at scale 1 has its centre at (x + 20, y + 10) for angle 0 and at (x + 10, y - 20)
    // for 90 degrees, as y grows downwards.
    const auto cx = static_cast<float>((c * width * 0.5 + sn * height * 0.5) * m + x);
    const auto cy = static_cast<float>(y - (sn * width * 0.5 - c * height * 0.5) * m);
    // Half the diagonal times the larger scale; 30 by 40 at scale 2 gives 50.
    const auto r = static_cast<float>(std::sqrt(static_cast<double>(height) * height + static_cast<double>(width) * width) * m * 0.5);
    if (!MayBeSeen(cx, cy, r, false)) return;
    const auto radians = static_cast<float>(a);
    const bool drawn = HasEntries(sprite)
                           ? GR_TPage_DrawGeneral(Entry(sprite, f), left, top, width, height, x, y, xscale, yscale, radians,
                                                  colour1, colour2, colour3, colour4, alpha)
                           : GR_Texture_DrawGeneral(Slot(sprite, f), left, top, width, height, x, y, xscale, yscale, radians,
                                                    colour1, colour2, colour3, colour4, alpha);
    if (!drawn) ReportFailure(sprite);
}

void SpriteDrawPos(const CSprite* sprite, int frame, const float c[8], uint32_t colour, float alpha)
{
    // Only sprites with texture page entries can be drawn this way; one held in plain texture
    // slots is skipped without a message. The kind is not tested here.
    if (sprite == nullptr || !HasEntries(sprite)) return;
    const int f = Reduce(sprite, frame);
    if (!GR_TPage_DrawPos(Entry(sprite, f), c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], colour, alpha)) ReportFailure(sprite);
}

void SpriteDrawTiled(const CSprite* sprite, int frame, float x, float y, float xscale, float yscale, bool across, bool down,
                     float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha)
{
    if (sprite == nullptr || sprite->m_kind != SPRITE_KIND_BITMAP) return;
    const int f = Reduce(sprite, frame);
    if (f < 0) return;
    const float xo = static_cast<float>(sprite->m_xOrigin), yo = static_cast<float>(sprite->m_yOrigin);
    // The area is passed only to the plain texture call; the texture page call is given no area at
    // all.
    const bool drawn = HasEntries(sprite)
                           ? GR_TPage_DrawTiled(Entry(sprite, f), xo, yo, x, y, xscale, yscale, across, down, colour, alpha)
                           : GR_Texture_DrawTiled(Slot(sprite, f), xo, yo, x, y, xscale, yscale, across, down, areaLeft, areaTop,
                                                  areaWidth, areaHeight, colour, alpha);
    if (!drawn) ReportFailure(sprite);
}

void GR_Draw_Self(const CInstance* instance)
{
    const CSprite* sprite = Sprite_Data(instance->m_spriteIndex);
    if (sprite == nullptr) return;
    if (sprite->m_kind == SPRITE_KIND_SKELETON) {
        // The instance's own pose, its animation-update event run.
        if (sprite->m_skeleton != nullptr) {
            // The const_cast is needed because DrawFrame takes a changeable instance, even though
            // this function receives a const one.
            sprite->m_skeleton->DrawFrame(const_cast<CInstance*>(instance), static_cast<int>(std::floor(instance->m_imageIndex)),
                                          instance->m_x, instance->m_y, instance->m_imageXScale, instance->m_imageYScale,
                                          instance->m_imageAngle, instance->m_imageBlend, instance->m_imageAlpha);
        }
        return;
    }
    // Flooring turns an image_index of 2.9 into frame 2; negative or too large values are wrapped
    // later by Reduce for bitmaps.
    SpriteDraw(sprite, static_cast<int>(std::floor(instance->m_imageIndex)), instance->m_x, instance->m_y, instance->m_imageXScale,
               instance->m_imageYScale, instance->m_imageAngle, instance->m_imageBlend, instance->m_imageAlpha);
}
