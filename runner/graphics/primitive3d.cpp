/*
 * Stages 3D vertices in one shared buffer and passes them to the vertex batch, or to a recorder
 * while one is active. GR_3D_PrimitiveBegin sets the kind, limit and texture, the vertex functions
 * all go through Append, and GR_3D_PrimitiveEnd submits what is staged. When the buffer fills
 * midway, Continue submits it and carries over the vertices that the next triangle or line needs.
 * The solid shapes are built from the same calls inside a ShapeScope. As everything shares
 * g_Prim3D, a primitive must be ended before another begins, or its staged vertices are dropped.
 */
#include "runner/graphics/primitive3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runner/graphics/colour.h"
#include "runner/graphics/display.h"
#include "runner/graphics/draw_state.h"
#include "runner/graphics/graphics_recorder.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"

namespace {

// Per kind 1..6; 999 for triangle lists so that a full buffer holds whole triangles.
constexpr int kLimits[7] = {PRIMITIVE3D_CAPACITY, 1000, 1000, 1000, 999, 1000, 1000};
constexpr float kPi = 3.1415927f;

// The primitive being staged. A page is set only when the texture came in as a handle; pageWidth
// and pageHeight are then the size of the device texture, at least 1 because Append divides by
// them. The recorder is not reset by GR_3D_PrimitiveBegin and stays until it is replaced.
struct Primitive3D {
    Vertex3D buffer[PRIMITIVE3D_CAPACITY];
    int count = 0;
    int kind = 0;
    int limit = PRIMITIVE3D_CAPACITY;
    int texture = -1;
    const TPageEntry* page = nullptr;
    float pageWidth = 1.0f, pageHeight = 1.0f;
    GraphicsRecorder* recorder = nullptr;
};
Primitive3D g_Prim3D;

void Continue();

void Append(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v, bool textured)
{
    Primitive3D& p = g_Prim3D;
    // Checked before storing, so a buffer filled exactly to its limit is left for
    // GR_3D_PrimitiveEnd and is split only when one more vertex arrives.
    if (p.count >= p.limit) Continue();
    // Maps 0..1 over the entry's crop to its place on the page. A crop 64 wide at x = 128 on a
    // page 256 wide turns u = 0.5 into (32 + 128) / 256 = 0.625. Without a page the coordinates
    // pass unchanged.
    if (textured && p.page != nullptr) {
        u = (static_cast<float>(p.page->cropWidth) * u + static_cast<float>(p.page->x)) / p.pageWidth;
        v = (static_cast<float>(p.page->cropHeight) * v + static_cast<float>(p.page->y)) / p.pageHeight;
    }
    p.buffer[p.count++] = Vertex3D{x, y, z, nx, ny, nz, colour, u, v};
}

// Draws what is staged and keeps what a strip or fan needs to go on.
void Continue()
{
    Primitive3D& p = g_Prim3D;
    const int n = p.count;
    GR_3D_PrimitiveEnd();
    if (n == 0) return;
    // Copied by value, since the restart below writes over the first slots of the same buffer.
    const Vertex3D first = p.buffer[0];
    const Vertex3D last = p.buffer[n - 1];
    const Vertex3D secondLast = n >= 2 ? p.buffer[n - 2] : last;
    p.count = 0;
    // A strip cut at 1000 restarts with vertices 998 and 999, so vertex 1000 completes the same
    // triangle as it would have uncut. Kinds without a case here start again from an empty buffer.
    switch (p.kind) {
    case PRIM_LINESTRIP: p.buffer[p.count++] = last; break;
    case PRIM_TRIANGLESTRIP:
        // An odd count repeats the second-last so the strip's winding keeps alternating.
        p.buffer[p.count++] = secondLast;
        if (n % 2 != 0) p.buffer[p.count++] = secondLast;
        p.buffer[p.count++] = last;
        break;
    case PRIM_TRIANGLEFAN:
        // The hub must stay first: the next vertex then forms a triangle with the hub and the last
        // rim vertex.
        p.buffer[p.count++] = first;
        p.buffer[p.count++] = last;
        break;
    default: break;
    }
}

// The brackets of every shape: flushes around it with texture repeat on.
class ShapeScope {
public:
    ShapeScope() : m_repeat(GR_Texture_GetRepeat())
    {
        // What was queued earlier must be drawn under the old repeat setting before it changes.
        GraphicsFlush();
        GR_Texture_SetRepeat(true);
    }
    ~ShapeScope()
    {
        // The shape itself has to be drawn while repeat is still on, so this flush comes before
        // the setting is put back.
        GraphicsFlush();
        GR_Texture_SetRepeat(m_repeat);
    }
    // A copy would flush and restore the setting a second time.
    ShapeScope(const ShapeScope&) = delete;
    ShapeScope& operator=(const ShapeScope&) = delete;

private:
    bool m_repeat;
};

// Cosines and sines of steps + 1 angles around a full turn. The last entry repeats the first
// direction to close the ring, hence 129 slots for at most 128 steps. With 4 steps the angles are
// 0, 90, 180, 270 and 360 degrees.
struct Circle {
    float c[129], s[129];
    int steps;
    explicit Circle(int wanted) : steps(std::clamp(wanted, 3, 128))
    {
        for (int i = 0; i <= steps; ++i) {
            const float theta = static_cast<float>(i) * 2.0f * kPi / static_cast<float>(steps);
            c[i] = std::cos(theta);
            s[i] = std::sin(theta);
        }
    }
};

void ShapeVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v)
{
    Append(x, y, z, nx, ny, nz, GR_3D_DrawColourMark(), u, v, true);
}

// The closed bottom of a cylinder or cone: a fan turning the other way.
void BottomFan(const Circle& k, float rx, float ry, float cx, float cy, float z1, int64_t texture)
{
    GR_3D_PrimitiveBegin(PRIM_TRIANGLEFAN, texture);
    ShapeVertex(cx, cy, z1, 0, 0, -1, 0, 0);
    // Counting down reverses the winding against the top fan of the cylinder, so that this cap
    // faces down as its normal does.
    for (int i = k.steps; i >= 0; --i) ShapeVertex(k.c[i] * rx + cx, k.s[i] * ry + cy, z1, 0, 0, -1, 0, 0);
    GR_3D_PrimitiveEnd();
}

}  // namespace

// Clears the lowest bit of the device colour, while GR_3D_VertexColourOf sets the lowest bit of
// the script colour before converting it. Either changes one channel by at most one step.
uint32_t GR_3D_DrawColourMark() { return GR_Draw_DeviceColour() & ~1u; }
uint32_t GR_3D_VertexColourOf(uint32_t scriptColour, float alpha) { return GR_ColourAlpha(scriptColour | 1u, alpha); }

// The recorder is looked up when vertices are submitted, not when they are staged, so it has to
// stay set until GR_3D_PrimitiveEnd. Null returns to drawing through the batch.
void GR_3D_SetActiveRecorder(GraphicsRecorder* recorder) { g_Prim3D.recorder = recorder; }
GraphicsRecorder* GR_3D_ActiveRecorder() { return g_Prim3D.recorder; }

void GR_3D_PrimitiveBegin(int kind, int64_t texture)
{
    Primitive3D& p = g_Prim3D;
    p.count = 0;
    p.kind = kind;
    p.texture = -1;
    p.page = nullptr;
    // A kind outside 1..6 can still be staged, but GR_3D_PrimitiveEnd submits nothing for it.
    p.limit = kind >= 1 && kind <= 6 ? kLimits[kind] : PRIMITIVE3D_CAPACITY;
    // Small values that name an existing texture are taken as slots, and their coordinates cover
    // the whole texture. Other values are tried as page handles below.
    if (texture >= 0 && texture <= 16384 && GR_Texture_Exists(static_cast<int>(texture))) {
        p.texture = static_cast<int>(texture);
        return;
    }
    if (texture == TEXTURE_HANDLE_NONE) return;
    const TPageEntry* entry = GR_TPage_FromHandle(texture);
    const int slot = entry != nullptr ? GR_Texture_FromHandle(texture) : -1;
    const DeviceTexture* device = slot >= 0 ? GR_Texture_Get(slot) : nullptr;
    if (device == nullptr) return;  // an unknown handle draws untextured
    p.page = entry;
    p.texture = slot;
    p.pageWidth = static_cast<float>(std::max(device->width, 1));
    p.pageHeight = static_cast<float>(std::max(device->height, 1));
}

void GR_3D_Vertex(float x, float y, float z) { Append(x, y, z, 0, 0, 0, GR_3D_DrawColourMark(), 0, 0, false); }
void GR_3D_VertexColour(float x, float y, float z, uint32_t colour, float alpha)
{
    Append(x, y, z, 0, 0, 0, GR_3D_VertexColourOf(colour, alpha), 0, 0, false);
}
void GR_3D_VertexTexture(float x, float y, float z, float u, float v)
{
    Append(x, y, z, 0, 0, 0, GR_3D_DrawColourMark(), u, v, true);
}
void GR_3D_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha)
{
    Append(x, y, z, 0, 0, 0, GR_3D_VertexColourOf(colour, alpha), u, v, true);
}
void GR_3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz)
{
    Append(x, y, z, nx, ny, nz, GR_3D_DrawColourMark(), 0, 0, false);
}
void GR_3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha)
{
    Append(x, y, z, nx, ny, nz, GR_3D_VertexColourOf(colour, alpha), 0, 0, false);
}
void GR_3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v)
{
    Append(x, y, z, nx, ny, nz, GR_3D_DrawColourMark(), u, v, true);
}
void GR_3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                     uint32_t colour, float alpha)
{
    Append(x, y, z, nx, ny, nz, GR_3D_VertexColourOf(colour, alpha), u, v, true);
}

void GR_3D_PrimitiveEnd()
{
    Primitive3D& p = g_Prim3D;
    // The count is left alone here; GR_3D_PrimitiveBegin or Continue resets it.
    if (p.kind < 1 || p.kind > 6 || p.count == 0) return;
    if (p.recorder != nullptr) {
        // The recorder receives the kind and the vertices but not the texture.
        GraphicsRecorder_Add(*p.recorder, p.kind, p.count, p.buffer);
        return;
    }
    // An untextured primitive holds slot -1 and is drawn with the white texture instead.
    DeviceTexture* texture = GR_Texture_Exists(p.texture) ? GR_Texture_Get(p.texture) : GR_Texture_Get(GR_D3D_WhiteTexture());
    void* out = GR_Batch_AllocVerts(p.kind, texture, BATCH_FORMAT_NORMAL, p.count);
    // A plain copy, so the layout of Vertex3D has to match BATCH_FORMAT_NORMAL. When no room is
    // given the vertices are dropped.
    if (out != nullptr) std::memcpy(out, p.buffer, sizeof(Vertex3D) * static_cast<size_t>(p.count));
}

void GR_3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat, float vrepeat)
{
    // Flags rather than values: {0, 1, 0, 0, 1} is the point (x1, y2, z1) with u = 0 and v =
    // vrepeat.
    struct Corner {
        bool x2, y2, z2;
        bool u, v;
    };
    struct Face {
        float nx, ny, nz;
        Corner c[6];
    };
    // Per face: (x, y, z) picking the first or second coordinate, then (u, v) picking 0 or the repeat.
    constexpr Face kFaces[6] = {
        {0, 0, -1, {{0, 0, 0, 0, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 1, 1}, {1, 1, 0, 1, 1}, {1, 0, 0, 1, 0}, {0, 0, 0, 0, 0}}},
        {0, 0, 1, {{0, 0, 1, 0, 0}, {1, 0, 1, 1, 0}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {0, 1, 1, 0, 1}, {0, 0, 1, 0, 0}}},
        {0, 1, 0, {{0, 1, 0, 0, 0}, {0, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 0, 1, 0}, {0, 1, 0, 0, 0}}},
        {1, 0, 0, {{1, 1, 0, 0, 0}, {1, 1, 1, 0, 1}, {1, 0, 1, 1, 1}, {1, 0, 1, 1, 1}, {1, 0, 0, 1, 0}, {1, 1, 0, 0, 0}}},
        {0, -1, 0, {{1, 0, 0, 0, 0}, {1, 0, 1, 0, 1}, {0, 0, 1, 1, 1}, {0, 0, 1, 1, 1}, {0, 0, 0, 1, 0}, {1, 0, 0, 0, 0}}},
        {-1, 0, 0, {{0, 0, 0, 0, 0}, {0, 0, 1, 0, 1}, {0, 1, 1, 1, 1}, {0, 1, 1, 1, 1}, {0, 1, 0, 1, 0}, {0, 0, 0, 0, 0}}},
    };
    ShapeScope scope;
    GR_3D_PrimitiveBegin(PRIM_TRIANGLELIST, texture);
    // Six faces of two triangles each make 36 vertices, well within one buffer. Corners are not
    // shared between faces, as each face has its own normal.
    for (const Face& f : kFaces) {
        for (const Corner& c : f.c) {
            ShapeVertex(c.x2 ? x2 : x1, c.y2 ? y2 : y1, c.z2 ? z2 : z1, f.nx, f.ny, f.nz, c.u ? hrepeat : 0.0f,
                        c.v ? vrepeat : 0.0f);
        }
    }
    GR_3D_PrimitiveEnd();
}

void GR_3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                        float vrepeat, bool closed, int steps)
{
    const Circle k(steps);
    // Half extents and centre: x1 = 0 and x2 = 10 give rx = 5 and cx = 5. The radii differ when
    // the box is not square, which makes the section an ellipse.
    const float rx = (x2 - x1) / 2, ry = (y2 - y1) / 2, cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    ShapeScope scope;
    if (closed) {
        GR_3D_PrimitiveBegin(PRIM_TRIANGLEFAN, texture);
        ShapeVertex(cx, cy, z2, 0, 0, 1, 0, vrepeat);
        // Runs to k.steps inclusive, so the last rim vertex meets the first and closes the cap.
        for (int i = 0; i <= k.steps; ++i) ShapeVertex(k.c[i] * rx + cx, k.s[i] * ry + cy, z2, 0, 0, 1, 0, vrepeat);
        GR_3D_PrimitiveEnd();
    }
    GR_3D_PrimitiveBegin(PRIM_TRIANGLESTRIP, texture);
    // Each step adds a top and a bottom vertex. The final pair lies where the first does but has u
    // = hrepeat instead of 0, so the two cannot be shared.
    for (int i = 0; i <= k.steps; ++i) {
        const float u = static_cast<float>(i) * hrepeat / static_cast<float>(k.steps);
        ShapeVertex(k.c[i] * rx + cx, k.s[i] * ry + cy, z2, k.c[i], k.s[i], 0, u, vrepeat);
        ShapeVertex(k.c[i] * rx + cx, k.s[i] * ry + cy, z1, k.c[i], k.s[i], 0, u, 0);
    }
    GR_3D_PrimitiveEnd();
    if (closed) BottomFan(k, rx, ry, cx, cy, z1, texture);
}

void GR_3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat, float vrepeat,
                    bool closed, int steps)
{
    const Circle k(steps);
    const float rx = (x2 - x1) / 2, ry = (y2 - y1) / 2, cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    ShapeScope scope;
    GR_3D_PrimitiveBegin(PRIM_TRIANGLESTRIP, texture);
    for (int i = 0; i <= k.steps; ++i) {
        const float u = static_cast<float>(i) * hrepeat / static_cast<float>(k.steps);
        // The tip is repeated at each step to carry that step's u. Every second triangle of the
        // strip therefore has the tip twice and covers no area.
        ShapeVertex(cx, cy, z2, 0, 0, 1, u, vrepeat);
        ShapeVertex(k.c[i] * rx + cx, k.s[i] * ry + cy, z1, k.c[i], k.s[i], 0, u, 0);
    }
    GR_3D_PrimitiveEnd();
    if (closed) BottomFan(k, rx, ry, cx, cy, z1, texture);
}

void GR_3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                         float vrepeat, int steps)
{
    const Circle k(steps);
    const float rx = (x2 - x1) / 2, ry = (y2 - y1) / 2, rz = (z2 - z1) / 2;
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, cz = (z1 + z2) / 2;
    // Half as many bands as steps, rounded up: 24 steps give 12 bands of 15 degrees, and the
    // minimum of 3 gives 2.
    const int bands = (k.steps + 1) / 2;
    ShapeScope scope;
    for (int b = 0; b < bands; ++b) {
        // The angle is measured from the z2 end: 0 gives cp = 1 and so z2, and kPi gives z1. Thus
        // v is 0 at z2 and vrepeat at z1, the reverse of the cylinder.
        const float phi[2] = {static_cast<float>(b) * kPi / static_cast<float>(bands),
                              static_cast<float>(b + 1) * kPi / static_cast<float>(bands)};
        const float v[2] = {static_cast<float>(b) * vrepeat / static_cast<float>(bands),
                            static_cast<float>(b + 1) * vrepeat / static_cast<float>(bands)};
        // Each band is a strip of its own, so no triangles are needed to join one band to the
        // next.
        GR_3D_PrimitiveBegin(PRIM_TRIANGLESTRIP, texture);
        for (int i = 0; i <= k.steps; ++i) {
            const float u = static_cast<float>(i) * hrepeat / static_cast<float>(k.steps);
            for (int j = 0; j < 2; ++j) {
                const float sp = std::sin(phi[j]), cp = std::cos(phi[j]);
                const float nx = k.c[i] * sp, ny = k.s[i] * sp;
                ShapeVertex(nx * rx + cx, ny * ry + cy, cp * rz + cz, nx, ny, cp, u, v[j]);
            }
        }
        GR_3D_PrimitiveEnd();
    }
}

void GR_3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat, float vrepeat)
{
    const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // A wall with no extent in x and y has no direction to take a normal from. Leaving here avoids
    // the division by zero and the flushes of ShapeScope.
    if (length == 0.0f) return;
    // The wall's direction turned a quarter in the x-y plane: a wall from (0, 0) to (10, 0) gets
    // the normal (0, -1).
    const float nx = (y2 - y1) / length, ny = -(x2 - x1) / length;
    ShapeScope scope;
    GR_3D_PrimitiveBegin(PRIM_TRIANGLEFAN, texture);
    ShapeVertex(x1, y1, z1, nx, ny, 0, 0, 0);
    ShapeVertex(x2, y2, z1, nx, ny, 0, hrepeat, 0);
    ShapeVertex(x2, y2, z2, nx, ny, 0, hrepeat, vrepeat);
    ShapeVertex(x1, y1, z2, nx, ny, 0, 0, vrepeat);
    GR_3D_PrimitiveEnd();
}

void GR_3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat, float vrepeat)
{
    // The floor slopes along x only, with z1 on the whole x1 edge and z2 on the x2 edge, so y
    // plays no part in the length.
    const float length = std::sqrt((x2 - x1) * (x2 - x1) + (z2 - z1) * (z2 - z1));
    if (length == 0.0f) return;
    // Perpendicular to the slope: a run of 3 in x with a rise of 4 in z has length 5 and the
    // normal (-0.8, 0, 0.6). A level floor with x2 above x1 gets (0, 0, 1).
    const float nx = -(z2 - z1) / length, nz = (x2 - x1) / length;
    ShapeScope scope;
    GR_3D_PrimitiveBegin(PRIM_TRIANGLEFAN, texture);
    ShapeVertex(x1, y1, z1, nx, 0, nz, 0, 0);
    ShapeVertex(x1, y2, z1, nx, 0, nz, 0, vrepeat);
    ShapeVertex(x2, y2, z2, nx, 0, nz, hrepeat, vrepeat);
    ShapeVertex(x2, y1, z2, nx, 0, nz, hrepeat, 0);
    GR_3D_PrimitiveEnd();
}
