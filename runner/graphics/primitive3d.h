#pragma once
// The legacy 3-D primitive: vertices of position, normal, colour and texture
// coordinates staged in a buffer of 1000 and handed to the vertex batch as
// one request per primitive (or, while a model is being recorded, to the
// recorder). A primitive longer than the buffer is drawn in pieces that keep
// its topology. The ready-made shapes (block, cylinder, cone, ellipsoid,
// wall, floor) build their primitives through the same state, with texture
// repeat on while they draw. Main thread only.

#include <cstdint>

struct GraphicsRecorder;

// The batch's 36-byte vertex (format key 36): 0xAARRGGBB colour.
struct Vertex3D {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(Vertex3D) == 36);

inline constexpr int PRIMITIVE3D_CAPACITY = 1000;

// The colour of a vertex that takes the draw colour (bit 0 clear), and of
// one given a script colour and alpha (bit 0 set): recordings tell them apart.
uint32_t GR_3D_DrawColourMark();
uint32_t GR_3D_VertexColourOf(uint32_t scriptColour, float alpha);

// texture: a texture handle (-1 none, a slot id, or a page entry).
void GR_3D_PrimitiveBegin(int kind, int64_t texture);
void GR_3D_Vertex(float x, float y, float z);
void GR_3D_VertexColour(float x, float y, float z, uint32_t colour, float alpha);
void GR_3D_VertexTexture(float x, float y, float z, float u, float v);
void GR_3D_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha);
void GR_3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void GR_3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha);
void GR_3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void GR_3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                     uint32_t colour, float alpha);
void GR_3D_PrimitiveEnd();

void GR_3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat, float vrepeat);
void GR_3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                        float vrepeat, bool closed, int steps);
void GR_3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat, float vrepeat,
                    bool closed, int steps);
void GR_3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                         float vrepeat, int steps);
void GR_3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat, float vrepeat);
void GR_3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat, float vrepeat);

// The recorder that receives ended primitives instead of the batch (null: the batch).
void GR_3D_SetActiveRecorder(GraphicsRecorder* recorder);
GraphicsRecorder* GR_3D_ActiveRecorder();
