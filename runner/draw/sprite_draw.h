#pragma once
// Drawing a sprite's frame: the frame index is reduced modulo the frame
// count (so -1 is the last frame) and the frame goes through its page entry,
// or through its texture slot for a sprite made at run time. Angles are in
// degrees. A frame that cannot be drawn logs "Error attempting to draw
// sprite NAME". A vector sprite's frame is drawn from its shapes (the simple
// draws in white at the draw alpha); skeleton frames are posed and drawn.

#include <cstdint>

#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/tpage_draw.h"

class CSprite;
class CInstance;

void SpriteDraw(const CSprite* sprite, int frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                float alpha);
void SpriteDrawSimple(const CSprite* sprite, int frame, float x, float y);

// SpriteDrawSimple for a run of draws between which no script runs (the
// room's default draws of instances in depth order): the frame's page entry
// and texture, the view's culling rectangle and the draw alpha are looked up
// once while the sprite and frame repeat. A script may change a sprite's
// frames or the drawing state, so the owner resets the run whenever one
// could have run.
class SpriteDrawRun {
public:
    void Draw(const CSprite* sprite, int frame, float x, float y);
    void Reset() { m_sprite = nullptr; }

private:
    const CSprite* m_sprite = nullptr;
    int m_frame = 0;
    // Not a page entry's frame, or one that cannot be drawn: the plain path.
    bool m_plain = true;
    float m_radius = 0, m_xOrigin = 0, m_yOrigin = 0;
    TPageQuad m_quad;
    bool m_everywhere = false;  // a custom projection: never culled
    CullRect m_cull{};
};
// Placed by size (origin ignored), by part of the frame (the part's corner
// at x, y), by part with rotation and corner colours, by four corners, and
// tiled across an area.
void SpriteDrawStretched(const CSprite* sprite, int frame, float x, float y, float width, float height, uint32_t colour,
                         float alpha);
void SpriteDrawPart(const CSprite* sprite, int frame, float left, float top, float width, float height, float x, float y,
                    float xscale, float yscale, uint32_t colour, float alpha);
void SpriteDrawGeneral(const CSprite* sprite, int frame, float left, float top, float width, float height, float x, float y,
                       float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                       uint32_t colour4, float alpha);
void SpriteDrawPos(const CSprite* sprite, int frame, const float corners[8], uint32_t colour, float alpha);
void SpriteDrawTiled(const CSprite* sprite, int frame, float x, float y, float xscale, float yscale, bool across, bool down,
                     float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);


// An instance's own sprite at its position, scale, angle, blend and alpha
// (draw_self, and the draw of an instance whose object has no draw event).
void GR_Draw_Self(const CInstance* instance);
