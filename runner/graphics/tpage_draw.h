#pragma once
// Textured-quad drawing: a page entry or a whole texture slot becomes a quad
// of 24-byte vertices in the current batch. This is where crop offsets,
// origin, scale, rotation, part rectangles, corner colours and alpha turn
// into positions, texture coordinates and colours. Angles are radians (the
// callers convert degrees); colours are script colours, alpha 0..1. Every
// draw answers false, drawing nothing, for a null entry, an entry whose page
// is not a live slot, or a bad texture id.

#include <cstdint>

#include "runner/graphics/texture_table.h"

struct QuadPoint {
    float x, y;
};

// corners: top-left, top-right, bottom-right, bottom-left; colours in device order, same corners.
bool GR_Texture_DrawQuad(DeviceTexture* texture, const QuadPoint corners[4], float uL, float vT, float uR, float vB,
                         const uint32_t colours[4]);
bool GR_TPage_DrawSimple(const TPageEntry* entry, float x, float y);
// An entry's unscaled quad looked up once for many draws at different places
// while its page, the draw alpha and the corner-id switch stay as they are
// (the room's runs of default sprite draws).
struct TPageQuad {
    DeviceTexture* texture = nullptr;
    float xOffset = 0, yOffset = 0, width = 0, height = 0;
    float uL = 0, vT = 0, uR = 0, vB = 0;
    uint32_t colour = 0;
    bool cornerIds = false;
};
// False, as GR_TPage_DrawSimple, when the entry cannot be drawn.
bool GR_TPage_PrepareQuad(const TPageEntry* entry, TPageQuad& quad);
// GR_TPage_DrawSimple of the prepared entry.
void GR_TPage_DrawPrepared(const TPageQuad& quad, float x, float y);
bool GR_TPage_DrawPos(const TPageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha);
bool GR_TPage_DrawExt(const TPageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                      float angle, uint32_t colour, float alpha);
bool GR_TPage_DrawPart(const TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                       float xScale, float yScale, float angle, uint32_t colour, float alpha);
bool GR_TPage_DrawGeneral(const TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                          float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                          uint32_t colour4, float alpha);
bool GR_TPage_DrawTiled(const TPageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                        bool tileAcross, bool tileDown, uint32_t colour, float alpha);
bool GR_Texture_Draw(int id, float x, float y);
bool GR_Texture_DrawExt(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale, float angle,
                        uint32_t colour, float alpha);
bool GR_Texture_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xScale,
                            float yScale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4,
                            float alpha);
bool GR_Texture_DrawTiled(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale, bool tileAcross,
                          bool tileDown, float regionX, float regionY, float regionWidth, float regionHeight, uint32_t colour,
                          float alpha);
