/*
 * Draws loaded vector shapes through the vertex batch, either a whole frame or one shape at a
 * time. In both cases a DrawContext is built with the matrix, colours and fringe width, and
 * DrawCharacter passes it through DrawList to Emit, which writes the vertices. Clips use the
 * stencil as a counter: BeginMaskDraw and EndMaskDraw bracket each mask, and removing one draws
 * the same triangles again with a decrement. A frame keeps its clips in a local stack and removes
 * them before it returns, whereas DrawShape keeps its masks in g_ShapeGroup from call to call.
 * Textures are created at first use and remembered in the sprite's data.
 */
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "runner/asset/sprite.h"
#include "runner/asset/vector_sprite.h"
#include "runner/core/console.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/display.h"
#include "runner/graphics/display_modes.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/shader.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"

// Drawing a vector frame: each placed object's matrix is combined with the
// sprite's placement and its shape's pre-tessellated triangles go into the
// vertex batch as they are, with optional anti-aliasing fringes (a quad
// along every outer edge fading to transparent). Clip objects are drawn into
// the stencil only (incrementing it) and the objects they cover are drawn
// where the stencil equals the number of open clips; a clip is taken off by
// drawing it again with decrement. draw_shape keeps such a stack of masks
// across calls, between the -1 that opens a masked group and the -2 that
// closes it.

namespace {

// Vertex indices are 16 bits wide, so a list can address no more than this many vertices.
constexpr int kMaxVerts = 65536;

// x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    VectorPoint Apply(VectorPoint p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Leaves out the translation, for offsets and directions that are added to a point already
    // placed.
    VectorPoint Linear(VectorPoint p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
};

// First `first`, then `second`.
Affine Then(const Affine& first, const Affine& second)
{
    // The second transform also acts on the first one's translation, so the order matters: moving
    // by 10 and then scaling by 2 gives a translation of 20.
    return {first.a * second.a + first.b * second.c,
            first.a * second.b + first.b * second.d,
            first.c * second.a + first.d * second.c,
            first.c * second.b + first.d * second.d,
            first.tx * second.a + first.ty * second.c + second.tx,
            first.tx * second.b + first.ty * second.d + second.ty};
}

// translate(-origin / s), scale(s x scale), rotate(angle), translate(x, y).
Affine Placement(float xOrigin, float yOrigin, float x, float y, float xscale, float yscale, float angle)
{
    const float radians = angle * 3.14159265f / 180.0f;
    const float s = std::sin(radians), c = std::cos(radians);
    const float sx = VECTOR_SCALE * xscale, sy = VECTOR_SCALE * yscale;
    // The origin is given in pixels but is taken off before scaling, so it is converted to shape
    // units first. An origin of 16 becomes -320 units, which the scale of 0.05 turns back into 16
    // pixels.
    const Affine origin{1, 0, 0, 1, -xOrigin / VECTOR_SCALE, -yOrigin / VECTOR_SCALE};
    // Rotation as the quad drawers turn: x' = x c + y s, y' = -x s + y c.
    const Affine place{sx * c, -sx * s, sy * s, sy * c, x, y};
    return Then(origin, place);
}

// The stored matrix is row by row, while Affine lists its terms by input axis, so elements 1 and 3
// change places.
Affine ObjectMatrix(const VectorObject& o) { return {o.matrix[0], o.matrix[3], o.matrix[1], o.matrix[4], o.matrix[2], o.matrix[5]}; }

// Four channels in the stored order blue, green, red, alpha.
struct Channels {
    int32_t v[4] = {};
    // 0x80FF4020 gives v = {0x20, 0x40, 0xFF, 0x80}, the order in which the multiply and add terms
    // are kept, so one loop index serves all of them.
    static Channels Of(uint32_t argb)
    {
        return {{static_cast<int32_t>(argb & 0xFF), static_cast<int32_t>(argb >> 8 & 0xFF), static_cast<int32_t>(argb >> 16 & 0xFF),
                 static_cast<int32_t>(argb >> 24)}};
    }
    uint32_t Pack() const
    {
        // Nothing is masked here, so each channel must already lie in 0..255. Both colour
        // functions clamp before they pack.
        return static_cast<uint32_t>(v[3]) << 24 | static_cast<uint32_t>(v[2]) << 16 | static_cast<uint32_t>(v[1]) << 8 |
               static_cast<uint32_t>(v[0]);
    }
};

// Fringe vertices share the multiply terms with the inner ones but have add terms of their own.
struct ColourTransform {
    int32_t multiply[4] = {256, 256, 256, 256};
    int32_t add[4] = {};
    int32_t fringeAdd[4] = {};
};

// A solid style through the draw colour and the colour transform.
uint32_t SolidColour(uint32_t style, const Channels& draw, const int32_t (&multiply)[4], const int32_t (&add)[4])
{
    const Channels s = Channels::Of(style);
    Channels out;
    for (int i = 0; i < 4; ++i) {
        // With a style of 200, a draw colour of 128, a multiply of 256 and an add of 10, the
        // product is 100, the multiply keeps it at 100 and the result is 110. The terms come from
        // the file unchecked, so the product is taken in 64 bits.
        const int64_t scaled = (int64_t{multiply[i]} * (int64_t{s.v[i]} * draw.v[i] / 256)) >> 8;
        out.v[i] = static_cast<int32_t>(std::clamp<int64_t>(scaled + add[i], 0, 255));
    }
    return out.Pack();
}

// A textured style: the draw colour through the colour transform.
uint32_t TexturedColour(const Channels& draw, const int32_t (&multiply)[4], const int32_t (&add)[4])
{
    Channels out;
    for (int i = 0; i < 4; ++i) {
        // The style's own colour is absent because the texture supplies it. A draw colour of 200
        // with a multiply of 128 and an add of 5 gives 105.
        out.v[i] = static_cast<int32_t>(std::clamp<int64_t>(add[i] + int64_t{multiply[i]} * draw.v[i] / 256, 0, 255));
    }
    return out.Pack();
}

// Holds all that a character's drawing depends on besides the sprite data. It is copied whole into
// a ShapeMask, so that a mask can be drawn again exactly as before.
struct DrawContext {
    // Under a shader solid fills are drawn from one texel of the sprite's
    // first page entry, so the shader has a texture to sample.
    DeviceTexture* solidTexture = nullptr;
    VectorPoint solidUV;
    Affine matrix;
    float fringeWidth = 0.0f;
    bool antiAlias = false;
    Channels inner;
    Channels fringe;
    ColourTransform transform;
};

// The texture of a style, made from its pixels on first use (null: none).
DeviceTexture* PixelTexture(int32_t& slot, int32_t width, int32_t height, const std::vector<uint32_t>& pixels)
{
    // The slot belongs to the fill or bitmap and is written back, so later draws reuse the
    // texture. While it is negative, each draw tries again to create one, provided there are
    // pixels.
    if (slot < 0 && width > 0 && height > 0 && !pixels.empty()) {
        slot = GR_Texture_CreateFromData(width, height, pixels.data(), pixels.size() * 4);
    }
    return slot >= 0 ? GR_Texture_Get(slot) : nullptr;
}

// A page entry's texture with the rectangle it covers in texture units.
struct EntryTexture {
    DeviceTexture* texture = nullptr;
    float u0 = 0, v0 = 0, du = 1, dv = 1;
};

EntryTexture PageEntryTexture(const VectorData& data, int32_t index)
{
    EntryTexture out;
    // A bad index, an unknown entry or a missing texture slot returns the defaults with a null
    // texture, which callers must test.
    if (index < 0 || static_cast<size_t>(index) >= data.pageEntries.size()) return out;
    const TPageEntry* entry = GR_TPage_FromOffset(data.pageEntries[static_cast<size_t>(index)]);
    if (entry == nullptr) return out;
    const int slot = GR_Texture_FromHandle(GR_TPage_Handle(entry));
    const TextureSlot* s = GR_Texture_Slot(slot);
    if (s == nullptr) return out;
    out.texture = GR_Texture_Get(slot);
    // The entry's pixel rectangle becomes texture units: x = 64 with a texel width of 1/256 gives
    // u0 = 0.25.
    out.u0 = static_cast<float>(entry->x) * s->texelWidth;
    out.v0 = static_cast<float>(entry->y) * s->texelHeight;
    out.du = static_cast<float>(entry->width) * s->texelWidth;
    out.dv = static_cast<float>(entry->height) * s->texelHeight;
    return out;
}

// With a shader current, solid fills take the texture of the sprite's first
// page entry at the entry's corner; without one (or without a usable
// entry) they are untextured.
void SetSolidTexture(const VectorData& data, DrawContext& ctx)
{
    // Cleared first, so every early return leaves DrawList to use the white texture.
    ctx.solidTexture = nullptr;
    ctx.solidUV = {0, 0};
    if (Shader_Pending() == nullptr || data.pageEntries.empty()) return;
    const EntryTexture page = PageEntryTexture(data, 0);
    if (page.texture == nullptr) return;
    ctx.solidTexture = page.texture;
    ctx.solidUV = {page.u0, page.v0};
}

// Emits triangles (and fringe quads) of one vertex array; uv gives each
// vertex's texture coordinates from its untransformed position.
template <typename UV>
void Emit(DeviceTexture* texture, const std::vector<VectorPoint>& vertices, const std::vector<uint16_t>& triangles,
          const std::vector<uint16_t>& fringeEdges, const std::vector<VectorPoint>& fringeOffsets, const DrawContext& ctx,
          uint32_t inner, uint32_t fringe, UV uv)
{
    // Vertices are placed once up front because triangles and fringe quads share them.
    std::vector<VectorPoint> placed(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) placed[i] = ctx.matrix.Apply(vertices[i]);
    const float z = GR_GetDrawDepth();
    // Rounded down to a multiple of three so that no triangle is split between two allocations:
    // 1000 becomes 999.
    const int batchMax = std::max(3, GR_Batch_MaxVerts() / 3 * 3);
    // The texture coordinate comes from the shape-space point, not the placed one, so the fill
    // stays fixed to the shape however it is moved or turned.
    auto put = [&](BatchVertex* out, const VectorPoint& p, uint32_t colour, VectorPoint source) {
        const VectorPoint t = uv(source);
        *out = BatchVertex{p.x, p.y, z, colour, t.x, t.y};
    };
    for (size_t at = 0; at < triangles.size();) {
        const size_t run = std::min(triangles.size() - at, static_cast<size_t>(batchMax));
        auto* out = static_cast<BatchVertex*>(GR_Batch_AllocVerts(PRIM_TRIANGLELIST, texture, BATCH_FORMAT_TEXTURED, static_cast<int>(run)));
        for (size_t i = 0; i < run; ++i) put(out + i, placed[triangles[at + i]], inner, vertices[triangles[at + i]]);
        at += run;
    }
    // Fringes need one offset for each vertex; lists from blocks without fringe data stop here
    // with hard edges.
    if (!ctx.antiAlias || fringeOffsets.size() != vertices.size() || fringeEdges.empty()) return;
    if (fringeOffsets.size() > static_cast<size_t>(kMaxVerts)) {
        if (DebugConsole != nullptr) DebugConsole->Output("SWF subshape has too many aa verts!!\n");
        return;
    }
    std::vector<VectorPoint> outer(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        // The offset is in shape units and goes through Linear, since placed[i] already contains
        // the translation and it must not be added twice.
        const VectorPoint o = ctx.matrix.Linear({fringeOffsets[i].x * ctx.fringeWidth, fringeOffsets[i].y * ctx.fringeWidth});
        outer[i] = {placed[i].x + o.x, placed[i].y + o.y};
    }
    // A quad is six vertices, so a limit of 1000 gives runs of 166 quads and none is cut in two.
    const size_t quadsPerRun = std::max<size_t>(1, static_cast<size_t>(GR_Batch_MaxVerts() / 6));
    for (size_t at = 0; at + 1 < fringeEdges.size();) {
        const size_t quads = std::min((fringeEdges.size() - at) / 2, quadsPerRun);
        auto* out = static_cast<BatchVertex*>(GR_Batch_AllocVerts(PRIM_TRIANGLELIST, texture, BATCH_FORMAT_TEXTURED, static_cast<int>(quads * 6)));
        for (size_t q = 0; q < quads; ++q, at += 2) {
            const uint16_t a = fringeEdges[at], b = fringeEdges[at + 1];
            // (a, b, a') and (a', b, b').
            put(out++, placed[a], inner, vertices[a]);
            put(out++, placed[b], inner, vertices[b]);
            // The outer corner uses its inner vertex for the texture coordinate, so the fringe
            // repeats the edge's colour as it fades and does not sample beyond the shape.
            put(out++, outer[a], fringe, vertices[a]);
            put(out++, outer[a], fringe, vertices[a]);
            put(out++, placed[b], inner, vertices[b]);
            put(out++, outer[b], fringe, vertices[b]);
        }
    }
}

void SetAddress(bool clamp)
{
    // This changes the sampler for whatever is drawn next. DrawVectorFrame saves both values
    // before its first shape and puts them back at the end.
    g_RenderStateManager.SetSamplerState(0, SS_CLAMPU, clamp ? 1 : 0);
    g_RenderStateManager.SetSamplerState(0, SS_CLAMPV, clamp ? 1 : 0);
}

void DrawList(const VectorData& data, const VectorSubshape& sub, const VectorTriangleList& list, const DrawContext& ctx)
{
    const ColourTransform& t = ctx.transform;
    DeviceTexture* white = GR_Texture_Get(GR_D3D_WhiteTexture());
    const auto none = [](VectorPoint) { return VectorPoint{0, 0}; };
    if (list.fillStyle >= 0 && !list.triangles.empty()) {
        // Only the fill is dropped when there are too many vertices; the lines below are still
        // drawn, over the fill if there was one.
        if (list.vertices.size() > static_cast<size_t>(kMaxVerts)) {
            if (DebugConsole != nullptr) DebugConsole->Output("SWF subshape has too many verts!!\n");
        } else {
            // The const is cast away because PixelTexture stores the new texture's slot in the
            // fill. The index is in range, as loading checked it against this subshape's fills.
            VectorFill& fill = const_cast<VectorFill&>(sub.fills[static_cast<size_t>(list.fillStyle)]);
            const Affine style{fill.matrix[0], fill.matrix[3], fill.matrix[1], fill.matrix[4], fill.matrix[2], fill.matrix[5]};
            if (fill.kind == 1) {
                // Every vertex gets the same coordinate, so the whole fill samples a single point
                // of the texture.
                const VectorPoint at = ctx.solidUV;
                const auto solidUV = [at](VectorPoint) { return at; };
                Emit(ctx.solidTexture != nullptr ? ctx.solidTexture : white, list.vertices, list.triangles, list.fringeEdges, list.fringeOffsets, ctx,
                     SolidColour(fill.colour, ctx.inner, t.multiply, t.add), SolidColour(fill.colour, ctx.fringe, t.multiply, t.fringeAdd),
                     solidUV);
            } else if (fill.kind == 2) {
                const EntryTexture page = PageEntryTexture(data, fill.pageEntry);
                // A gradient on a page entry has no pixels of its own, so if the entry cannot be
                // resolved the texture is null and the fill is skipped.
                DeviceTexture* texture = fill.pageEntry >= 0 ? page.texture
                                                             : PixelTexture(fill.texture, fill.textureWidth, fill.textureHeight, fill.pixels);
                if (texture != nullptr) {
                    // Clamping keeps filtering at the ends of the ramp from mixing the last colour
                    // with the first.
                    SetAddress(true);
                    // The gradient square -16384..16384 onto 0..1, then into the entry.
                    const auto uv = [&](VectorPoint p) {
                        const VectorPoint g = style.Apply(p);
                        // A gradient coordinate of 0 maps to 0.5 and 8192 maps to 0.75.
                        const VectorPoint unit{g.x / 32768.0f + 0.5f, g.y / 32768.0f + 0.5f};
                        return fill.pageEntry >= 0 ? VectorPoint{page.u0 + unit.x * page.du, page.v0 + unit.y * page.dv} : unit;
                    };
                    Emit(texture, list.vertices, list.triangles, list.fringeEdges, list.fringeOffsets, ctx,
                         TexturedColour(ctx.inner, t.multiply, t.add), TexturedColour(ctx.fringe, t.multiply, t.fringeAdd), uv);
                }
            } else if (fill.kind == 3 && fill.bitmapCharacter >= 0) {
                // Cast for the same reason as the fill: the texture slot is kept in the bitmap
                // character, so all fills that use it share one texture.
                VectorCharacter& bitmap = const_cast<VectorCharacter&>(data.characters[static_cast<size_t>(fill.bitmapCharacter)]);
                const EntryTexture page = PageEntryTexture(data, bitmap.pageEntry);
                DeviceTexture* texture = bitmap.pageEntry >= 0 ? page.texture
                                                               : PixelTexture(bitmap.texture, bitmap.width, bitmap.height, bitmap.pixels);
                if (texture != nullptr) {
                    SetAddress(fill.bitmapFillKind != 0 && fill.bitmapFillKind != 2);
                    // At least 1, so that the division below is defined. Bitmaps on a page entry
                    // keep a size of 0 and take the other branch.
                    const float w = static_cast<float>(std::max(1, bitmap.width)), h = static_cast<float>(std::max(1, bitmap.height));
                    const auto uv = [&](VectorPoint p) {
                        const VectorPoint g = style.Apply(p);
                        // On a page entry the fill matrix's result is taken as a fraction of the
                        // entry. For decoded pixels it is a pixel position, so 32 in a bitmap 64
                        // wide gives 0.5.
                        if (bitmap.pageEntry >= 0) return VectorPoint{page.u0 + g.x * page.du, page.v0 + g.y * page.dv};
                        return VectorPoint{g.x / w, g.y / h};
                    };
                    Emit(texture, list.vertices, list.triangles, list.fringeEdges, list.fringeOffsets, ctx,
                         TexturedColour(ctx.inner, t.multiply, t.add), TexturedColour(ctx.fringe, t.multiply, t.fringeAdd), uv);
                }
            }
        }
    }
    if (list.lineColour >= 0 && !list.lineTriangles.empty()) {
        const uint32_t colour = sub.lineColours[static_cast<size_t>(list.lineColour)];
        // Lines take the white texture even when a shader has given solid fills a texel of the
        // sprite's page.
        Emit(white, list.lineVertices, list.lineTriangles, list.lineFringeEdges, list.lineFringeOffsets, ctx,
             SolidColour(colour, ctx.inner, t.multiply, t.add), SolidColour(colour, ctx.fringe, t.multiply, t.fringeAdd), none);
    }
}

void DrawCharacter(const VectorData& data, int32_t index, const DrawContext& ctx)
{
    if (index < 0 || static_cast<size_t>(index) >= data.characters.size()) return;
    const VectorCharacter& ch = data.characters[static_cast<size_t>(index)];
    // Bitmap characters are not drawn on their own; they appear only through the fills of shapes.
    if (ch.type != VECTOR_CHARACTER_SHAPE) return;
    for (const VectorSubshape& sub : ch.subshapes) {
        for (const VectorTriangleList& list : sub.lists) DrawList(data, sub, list, ctx);
    }
}

// About `level` screen pixels in shape units, from how far the matrix's unit
// vectors reach on screen.
float FringeWidth(const Affine& m)
{
    const float level = GR_Display_GetVectorAALevel();
    const float lx = std::sqrt(m.a * m.a + m.b * m.b), ly = std::sqrt(m.c * m.c + m.d * m.d);
    const float l = std::max(lx, ly);
    // With a matrix that scales by 0.05 and a level of 1, the width is 20 units, which Emit's
    // matrix turns back into one pixel. The longer axis is used, so a stretched shape's fringe
    // does not exceed the level, and a collapsed matrix avoids the division.
    return l == 0.0f ? level : level / l;
}

// The stencil states the clips change, saved around a frame or a group.
constexpr int kClipStates[] = {RS_STENCILREF, RS_STENCILENABLE, RS_STENCILFUNC, RS_STENCILPASS, RS_COLORWRITEENABLE, RS_ZWRITEENABLE};
constexpr uint32_t kStencilEqual = 3, kStencilAlways = 8, kStencilKeep = 1, kStencilIncrement = 7, kStencilDecrement = 8;

struct SavedStates {
    uint32_t states[std::size(kClipStates)] = {};
    uint32_t colourWrite = 0xF, zWrite = 0;
    void Save()
    {
        for (size_t i = 0; i < std::size(kClipStates); ++i) states[i] = g_RenderStateManager.GetRenderState(kClipStates[i]);
        // These take positions 4 and 5 of kClipStates, so reordering that list means changing them
        // too. EndMaskDraw needs the two values on their own each time it turns drawing back on.
        colourWrite = states[4];
        zWrite = states[5];
    }
    void Restore() const
    {
        for (size_t i = 0; i < std::size(kClipStates); ++i) g_RenderStateManager.SetRenderState(kClipStates[i], states[i]);
    }
};

void BeginMaskDraw(uint32_t pass)
{
    g_RenderStateManager.SetRenderState(RS_STENCILENABLE, 1);
    // The test always passes and colour and depth writes are off, so the triangles that follow
    // change nothing but the stencil.
    g_RenderStateManager.SetRenderState(RS_STENCILFUNC, kStencilAlways);
    g_RenderStateManager.SetRenderState(RS_STENCILPASS, pass);
    g_RenderStateManager.SetRenderState(RS_COLORWRITEENABLE, 0);
    g_RenderStateManager.SetRenderState(RS_ZWRITEENABLE, 0);
}

void EndMaskDraw(const SavedStates& saved, size_t depth)
{
    // Each open clip added one, so only pixels covered by all of them hold the value `depth`. With
    // two clips, a pixel inside just one holds 1 and fails against 2. At depth 0 the test is
    // switched off below.
    g_RenderStateManager.SetRenderState(RS_STENCILREF, static_cast<uint32_t>(depth));
    g_RenderStateManager.SetRenderState(RS_STENCILFUNC, kStencilEqual);
    g_RenderStateManager.SetRenderState(RS_STENCILPASS, kStencilKeep);
    g_RenderStateManager.SetRenderState(RS_COLORWRITEENABLE, saved.colourWrite);
    g_RenderStateManager.SetRenderState(RS_ZWRITEENABLE, saved.zWrite);
    if (depth == 0) g_RenderStateManager.SetRenderState(RS_STENCILENABLE, 0);
}

// A mask of draw_shape's stack: what is needed to draw it again.
struct ShapeMask {
    // Borrowed, not owned: VectorShapes_Forget has to remove the mask before the data is
    // destroyed.
    const VectorData* data = nullptr;
    int32_t character = -1;
    int32_t clipDepth = 0;
    DrawContext ctx;
};

// The masks are bounded: a group deeper than this draws its further masks
// as plain shapes.
constexpr size_t kMaxShapeMasks = 256;

struct ShapeGroup {
    bool open = false;
    SavedStates saved;
    std::vector<ShapeMask> masks;
};
// Lives across calls, because a mask set by one DrawShape call clips the shapes of later ones.
ShapeGroup g_ShapeGroup;

void PopShapeMasks(int32_t depth, bool all)
{
    std::vector<ShapeMask>& masks = g_ShapeGroup.masks;
    // A mask with clip depth 5 still covers a shape at depth 5 and is removed by one at depth 6.
    // When `all` is set, the depth is ignored.
    while (!masks.empty() && (all || masks.back().clipDepth < depth)) {
        BeginMaskDraw(kStencilDecrement);
        DrawCharacter(*masks.back().data, masks.back().character, masks.back().ctx);
        // Popped after the redraw, which still needs the entry, and before EndMaskDraw, which
        // needs the count of masks that remain.
        masks.pop_back();
        EndMaskDraw(g_ShapeGroup.saved, masks.size());
    }
}

}  // namespace

void VectorShapes_Forget(const VectorData* data)
{
    // PopShapeMasks reads the data of every mask it removes, so an entry left behind would point
    // at freed memory.
    std::erase_if(g_ShapeGroup.masks, [data](const ShapeMask& m) { return m.data == data; });
}

void CSprite::DrawVectorFrame(int32_t frame, float xOrigin, float yOrigin, float x, float y, float xscale, float yscale,
                              float angle, uint32_t colour, float alpha) const
{
    // Returns before any state is touched; past this point there is at least one frame to divide
    // by.
    if (m_vector == nullptr || m_vector->characters.empty() || m_vector->frames.empty()) return;
    const uint32_t savedClampU = g_RenderStateManager.GetSamplerState(0, SS_CLAMPU);
    const uint32_t savedClampV = g_RenderStateManager.GetSamplerState(0, SS_CLAMPV);
    SavedStates saved;
    saved.Save();
    const auto count = static_cast<int32_t>(m_vector->frames.size());
    // The frame number wraps both ways: with 10 frames, 12 shows frame 2 and -1 shows frame 9.
    int32_t f = frame % count;
    if (f < 0) f += count;
    const VectorFrame& vf = m_vector->frames[static_cast<size_t>(f)];
    DrawContext base;
    base.inner = Channels::Of(GR_ColourAlpha(colour, alpha));
    base.fringe = base.inner;
    // The outer edge keeps the colour but has no alpha, so the fringe fades out without a dark
    // rim.
    base.fringe.v[3] = 0;
    SetSolidTexture(*m_vector, base);
    const Affine placement = Placement(xOrigin, yOrigin, x, y, xscale, yscale, angle);
    const bool antiAlias = GR_Display_GetVectorAA();
    auto contextOf = [&](const VectorObject& o, bool fringes) {
        DrawContext ctx = base;
        // The object's matrix works in shape units and so comes first; the sprite's placement then
        // converts to pixels.
        ctx.matrix = Then(ObjectMatrix(o), placement);
        ctx.antiAlias = fringes;
        if (fringes) ctx.fringeWidth = FringeWidth(ctx.matrix);
        std::copy(std::begin(o.multiply), std::end(o.multiply), ctx.transform.multiply);
        std::copy(std::begin(o.add), std::end(o.add), ctx.transform.add);
        std::copy(std::begin(o.fringeAdd), std::end(o.fringeAdd), ctx.transform.fringeAdd);
        return ctx;
    };
    // Points into the frame's object list, which does not change while it is drawn.
    std::vector<const VectorObject*> clips;
    auto popClip = [&] {
        BeginMaskDraw(kStencilDecrement);
        const VectorObject* clip = clips.back();
        // The redraw must cover just what the first draw covered, so it has no fringes and skips a
        // clip that was not drawn. Such a clip added nothing to the stencil, so the objects under
        // it fail the test and stay hidden.
        if (clip->drawn) DrawCharacter(*m_vector, clip->character, contextOf(*clip, false));
        clips.pop_back();
        EndMaskDraw(saved, clips.size());
    };
    for (const VectorObject& o : vf.objects) {
        while (!clips.empty() && clips.back()->clipDepth < o.depth) popClip();
        const bool isClip = o.clipDepth > 0;
        if (isClip) {
            // Pushed before EndMaskDraw runs, so that the clip counts itself: the first one makes
            // the reference value 1.
            clips.push_back(&o);
            BeginMaskDraw(kStencilIncrement);
        } else if (clips.empty()) {
            g_RenderStateManager.SetRenderState(RS_STENCILENABLE, 0);
        }
        if (o.drawn) DrawCharacter(*m_vector, o.character, contextOf(o, antiAlias && !isClip));
        if (isClip) EndMaskDraw(saved, clips.size());
    }
    while (!clips.empty()) popClip();
    // The states go back only after the last clip has been popped, because popping changes the
    // stencil, colour write and depth write states again.
    g_RenderStateManager.SetSamplerState(0, SS_CLAMPU, savedClampU);
    g_RenderStateManager.SetSamplerState(0, SS_CLAMPV, savedClampV);
    saved.Restore();
}

void CSprite::DrawShape(int32_t shapeId, int32_t depth, int32_t clipDepth, float x, float y, float xscale, float yscale,
                        float angle, uint32_t colour, uint32_t colour2, float alpha) const
{
    // The ids -1 and -2 are commands, handled before the sprite's data is looked at, so they also
    // work on a sprite that has no vector data.
    if (shapeId == -1) {
        g_ShapeGroup.saved.Save();
        g_ShapeGroup.open = true;
        return;
    }
    if (shapeId == -2) {
        // A close without an open group has nothing saved to restore.
        if (!g_ShapeGroup.open) return;
        // The masks come off first, since each removal sets the states that are then restored.
        PopShapeMasks(0, true);
        g_ShapeGroup.saved.Restore();
        g_ShapeGroup.open = false;
        return;
    }
    if (m_vector == nullptr) return;
    const int32_t character = VectorData_FindCharacter(*m_vector, shapeId);
    if (character < 0) return;
    // Masks whose range ended before this depth are removed before the new shape is drawn. An
    // unknown shape id has returned by now and leaves the stack as it is.
    PopShapeMasks(depth, false);
    DrawContext ctx;
    // With a zero origin, the shape's own (0, 0) lands on (x, y).
    ctx.matrix = Placement(0.0f, 0.0f, x, y, xscale, yscale, angle);
    ctx.inner = Channels::Of(GR_ColourAlpha(colour, alpha));
    ctx.fringe = ctx.inner;
    ctx.fringe.v[3] = 0;
    SetSolidTexture(*m_vector, ctx);
    // The second colour with the alpha is added; every multiply term is 255.
    const Channels add = Channels::Of(GR_ColourAlpha(colour2, alpha));
    for (int i = 0; i < 4; ++i) {
        ctx.transform.multiply[i] = 255;
        ctx.transform.add[i] = add.v[i];
        ctx.transform.fringeAdd[i] = add.v[i];
    }
    const bool mask = clipDepth >= 1 && g_ShapeGroup.masks.size() < kMaxShapeMasks;
    // Masks have no fringes, so their later removal covers the same pixels. A mask beyond the
    // limit is an ordinary shape here and may have them.
    ctx.antiAlias = GR_Display_GetVectorAA() && !mask;
    if (ctx.antiAlias) ctx.fringeWidth = FringeWidth(ctx.matrix);
    // Outside a group each call takes the current states as the saved ones, so EndMaskDraw puts
    // back the colour and depth writes in force at this call.
    if (!g_ShapeGroup.open) g_ShapeGroup.saved.Save();
    if (mask) {
        // The context is stored by value, so the mask can be drawn again later whatever arguments
        // the following calls use.
        g_ShapeGroup.masks.push_back({m_vector, character, clipDepth, ctx});
        BeginMaskDraw(kStencilIncrement);
        DrawCharacter(*m_vector, character, ctx);
        EndMaskDraw(g_ShapeGroup.saved, g_ShapeGroup.masks.size());
        return;
    }
    // With masks open, the equality test set by the last EndMaskDraw stays on and clips this
    // shape.
    if (g_ShapeGroup.masks.empty()) g_RenderStateManager.SetRenderState(RS_STENCILENABLE, 0);
    DrawCharacter(*m_vector, character, ctx);
}
