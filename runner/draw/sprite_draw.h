#pragma once
// Drawing a sprite's frame: the frame index is reduced modulo the frame
// count (so -1 is the last frame) and the frame goes through its page entry,
// or through its texture slot for a sprite made at run time. Angles are in
// degrees. A frame that cannot be drawn logs "Error attempting to draw
// sprite NAME". Vector and skeleton frames are not drawn yet.

#include <cstdint>

class CSprite;
class CInstance;

void SpriteDraw(const CSprite* sprite, int frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                float alpha);
void SpriteDrawSimple(const CSprite* sprite, int frame, float x, float y);

// An instance's own sprite at its position, scale, angle, blend and alpha
// (draw_self, and the draw of an instance whose object has no draw event).
void GR_Draw_Self(const CInstance* instance);
