/*
 * Turns 2-D shapes into vertices that are written straight into memory handed out by the shared
 * vertex batch. The public drawers settle their colours first, either the current draw colour or
 * script colours put through Vertex, then pass device colours to a common routine that adds the
 * 2-D offset and fills the vertices. Curved shapes read one shared sine and cosine table, built on
 * first use. User primitives go another way: Begin resets a global buffer, the vertex calls append
 * to it, and End copies it into the batch, so those calls must come in that order.
 */
#include "runner/graphics/draw_primitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runner/graphics/colour.h"
#include "runner/graphics/display.h"
#include "runner/graphics/draw_state.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"

namespace {

struct ColourVertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(ColourVertex) == 16);

// Capacity of the user primitive's buffer; Append drops whatever comes after vertex 1001.
constexpr int kMaxPrimitiveVerts = 1001;

struct Primitives {
    // Zero means the tables are not built yet, which the ellipse and round rectangle cores test
    // before they read them.
    int precision = 0;
    // 65 entries because the highest precision, 64, also stores the closing angle at index 64.
    float cosTable[65] = {};
    float sinTable[65] = {};
    BatchVertex buffer[kMaxPrimitiveVerts] = {};
    int count = 0;
    int kind = 0;
    int texture = -1;
    // Set only when the texture came from a page handle; AppendTextured then maps u and v into
    // that page entry.
    const TPageEntry* page = nullptr;
    float pageWidth = 1.0f, pageHeight = 1.0f;
};
Primitives g_Prim;

float OffX(float x) { return static_cast<float>(static_cast<double>(x) + GR_D3D_2DOffsetX()); }
float OffY(float y) { return static_cast<float>(static_cast<double>(y) + GR_D3D_2DOffsetY()); }
// Script colours carry no alpha of their own here: the current draw alpha byte is supplied in its
// place.
uint32_t Vertex(uint32_t scriptColour) { return GR_ColourToARGB(scriptColour, GR_Draw_GetAlphaByte()); }

// Untextured shapes are batched under the white texture, so the vertex colour alone decides what
// is seen.
DeviceTexture* White() { return GR_Texture_Get(GR_D3D_WhiteTexture()); }

// Takes room for count vertices of position and colour only. The caller has to fill every one of
// them, since the space already belongs to the batch.
ColourVertex* Colour16(int kind, int count)
{
    return static_cast<ColourVertex*>(GR_Batch_AllocVerts(kind, White(), BATCH_FORMAT_COLOUR, count));
}
// As Colour16, but in the layout with u and v, which Put leaves at zero.
BatchVertex* Colour24(int kind, int count)
{
    return static_cast<BatchVertex*>(GR_Batch_AllocVerts(kind, White(), BATCH_FORMAT_TEXTURED, count));
}

void Put(ColourVertex& v, float x, float y, uint32_t colour) { v = ColourVertex{x, y, GR_GetDrawDepth(), colour}; }
void Put(BatchVertex& v, float x, float y, uint32_t colour) { v = BatchVertex{x, y, GR_GetDrawDepth(), colour, 0.0f, 0.0f}; }

// Tells whether a far edge lies exactly on a whole coordinate, the case in which callers push it
// out by 0.01.
bool IsWhole(float v) { return std::floor(v) == v; }

}  // namespace

uint32_t GR_MakeColour(int red, int green, int blue)
{
    // Red sits in the lowest byte. Each part is masked and not clamped, so 256 becomes 0; (255,
    // 128, 0) gives 0x0080FF.
    return static_cast<uint32_t>(red & 0xFF) | static_cast<uint32_t>(green & 0xFF) << 8 | static_cast<uint32_t>(blue & 0xFF) << 16;
}

void GR_Draw_SetBlendMode(int mode) { GR_D3D_SetBlendMode(mode); }

void GR_Draw_Clear(uint32_t colour)
{
    GraphicsFlush();
    // 7 sets all three flag bits that GR_D3D_Clear tests: colour, depth and stencil.
    GR_D3D_Clear(colour, 1.0f, 0, 7);
}

void GR_Draw_ClearAlpha(uint32_t colour, float alpha)
{
    // The top byte of colour is replaced by the alpha given, whatever it held.
    GR_Draw_Clear((colour & 0xFFFFFFu) | static_cast<uint32_t>(GR_AlphaToByte(alpha)) << 24);
}

void GR_Draw_SetCirclePrecision(int segments)
{
    // The multiple of 4 lets a round rectangle give each corner a whole quarter of the table: 30
    // becomes 28, or 7 steps a corner.
    const int n = std::clamp(segments, 4, 64) / 4 * 4;
    g_Prim.precision = n;
    // Runs to n inclusive, so that entry n repeats the first angle and an outline can close
    // without wrapping its index. With n = 24, entry 6 is a quarter turn.
    for (int i = 0; i <= n; ++i) {
        const float angle = static_cast<float>(2 * i) * 3.1415927f / static_cast<float>(n);
        g_Prim.cosTable[i] = std::cos(angle);
        g_Prim.sinTable[i] = std::sin(angle);
    }
}

int GR_Draw_GetCirclePrecision() { return g_Prim.precision; }
void GR_Draw_Init() { GR_Draw_SetCirclePrecision(24); }

// GR_Draw_GetColour has the alpha on top; it is cut off because PointColour adds the draw alpha
// itself.
void GR_Draw_Point(float x, float y) { GR_Draw_PointColour(x, y, GR_Draw_GetColour() & 0xFFFFFFu); }

void GR_Draw_PointColour(float x, float y, uint32_t colour)
{
    ColourVertex* v = Colour16(PRIM_POINTLIST, 1);
    Put(v[0], OffX(x), OffY(y), Vertex(colour));
}

void GR_Draw_Line(float x1, float y1, float x2, float y2)
{
    const uint32_t c = GR_Draw_DeviceColour();
    ColourVertex* v = Colour16(PRIM_LINELIST, 2);
    Put(v[0], OffX(x1), OffY(y1), c);
    Put(v[1], OffX(x2), OffY(y2), c);
}

void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2)
{
    ColourVertex* v = Colour16(PRIM_LINELIST, 2);
    Put(v[0], OffX(x1), OffY(y1), Vertex(colour1));
    Put(v[1], OffX(x2), OffY(y2), Vertex(colour2));
}

namespace {

// Builds a line as a four-cornered fan, with c1 on both corners at the start and c2 on both at the
// end, so the colour blends along its length.
void WideLine(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2)
{
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(static_cast<float>(dx * dx + dy * dy));
    // A line of no length has no direction, and the divisions below would be by zero.
    if (length == 0.0f) return;
    const float X1 = OffX(x1), Y1 = OffY(y1), X2 = OffX(x2), Y2 = OffY(y2);
    const float h = width * 0.5f;
    // The direction scaled to half the width; (-uy, ux) is then the step sideways. From (0, 0) to
    // (10, 0) at width 4, ux is 2 and uy 0, so the corners lie 2 above and 2 below the line.
    const float ux = (X2 - X1) * h / length, uy = (Y2 - Y1) * h / length;
    ColourVertex* v = Colour16(PRIM_TRIANGLEFAN, 4);
    Put(v[0], X1 - uy, Y1 + ux, c1);
    Put(v[1], X2 - uy, Y2 + ux, c2);
    Put(v[2], X2 + uy, Y2 - ux, c2);
    Put(v[3], X1 + uy, Y1 - ux, c1);
}

}  // namespace

void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width)
{
    WideLine(x1, y1, x2, y2, width, GR_Draw_DeviceColour(), GR_Draw_DeviceColour());
}

void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2)
{
    WideLine(x1, y1, x2, y2, width, Vertex(colour1), Vertex(colour2));
}

namespace {

// Shared by both triangle drawers, with colours already in device form. An outline needs a fourth
// vertex, a repeat of the first, to draw the third side.
void Triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3, bool outline)
{
    const float X1 = OffX(x1), Y1 = OffY(y1), X2 = OffX(x2), Y2 = OffY(y2), X3 = OffX(x3), Y3 = OffY(y3);
    BatchVertex* v = Colour24(outline ? PRIM_LINESTRIP : PRIM_TRIANGLELIST, outline ? 4 : 3);
    Put(v[0], X1, Y1, c1);
    Put(v[1], X2, Y2, c2);
    Put(v[2], X3, Y3, c3);
    if (outline) Put(v[3], X1, Y1, c1);
}

}  // namespace

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline)
{
    const uint32_t c = GR_Draw_DeviceColour();
    Triangle(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}

void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, bool outline)
{
    Triangle(x1, y1, x2, y2, x3, y3, Vertex(colour1), Vertex(colour2), Vertex(colour3), outline);
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline)
{
    // Ordering the corners before the offset is added makes sure that it lands on the larger edge.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const uint32_t c = GR_Draw_DeviceColour();
    const float X2 = OffX(x2), Y2 = OffY(y2);
    if (outline) {
        const float X1 = OffX(x1), Y1 = OffY(y1);
        // Walks round the four corners and back to the first; the points below use only the first
        // four entries.
        const float xs[5] = {X1, X2, X2, X1, X1}, ys[5] = {Y1, Y1, Y2, Y2, Y1};
        BatchVertex* strip = Colour24(PRIM_LINESTRIP, 5);
        for (int i = 0; i < 5; ++i) Put(strip[i], xs[i], ys[i], c);
        // The strip's ends leave corner pixels unlit; points fill them.
        BatchVertex* points = Colour24(PRIM_POINTLIST, 4);
        for (int i = 0; i < 4; ++i) Put(points[i], xs[i], ys[i], c);
        return;
    }
    // The fill shifts only X2 and Y2 and keeps x1 and y1 as passed. Its two triangles share the
    // diagonal from (x1, y1) to (X2, Y2).
    BatchVertex* v = Colour24(PRIM_TRIANGLELIST, 6);
    Put(v[0], x1, y1, c);
    Put(v[1], X2, y1, c);
    Put(v[2], X2, Y2, c);
    Put(v[3], X2, Y2, c);
    Put(v[4], x1, Y2, c);
    Put(v[5], x1, y1, c);
}

void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                             uint32_t colour4, bool outline)
{
    x2 = OffX(x2);
    y2 = OffY(y2);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Moves a far edge off an exact whole coordinate: 10 becomes 10.01, while 10.5 stays.
    if (IsWhole(x2)) x2 += 0.01f;
    if (IsWhole(y2)) y2 += 0.01f;
    const uint32_t c1 = Vertex(colour1), c2 = Vertex(colour2), c3 = Vertex(colour3), c4 = Vertex(colour4);
    // Five vertices serve both kinds: the repeated first corner closes the strip, and in the fan
    // it only adds a triangle of no area. The colours go round from (x1, y1) through (x2, y1) and
    // (x2, y2) to (x1, y2).
    BatchVertex* v = Colour24(outline ? PRIM_LINESTRIP : PRIM_TRIANGLEFAN, 5);
    Put(v[0], x1, y1, c1);
    Put(v[1], x2, y1, c2);
    Put(v[2], x2, y2, c3);
    Put(v[3], x1, y2, c4);
    Put(v[4], x1, y1, c1);
}

// Draws the ellipse inside the given box, and serves circles too, as boxes of twice the radius.
// The colours must be device colours, as no conversion happens here.
void GR_Draw_EllipseCore(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline)
{
    const float X1 = OffX(x1), Y1 = OffY(y1), X2 = OffX(x2), Y2 = OffY(y2);
    const float cx = (X1 + X2) * 0.5f, cy = (Y1 + Y2) * 0.5f;
    // The absolute value lets the corners come in either order.
    const float rx = std::fabs((X1 - X2) * 0.5f), ry = std::fabs((Y1 - Y2) * 0.5f);
    if (g_Prim.precision == 0) GR_Draw_Init();
    const int n = g_Prim.precision;
    auto px = [&](int i) { return cx + g_Prim.cosTable[i] * rx; };
    auto py = [&](int i) { return cy + g_Prim.sinTable[i] * ry; };
    if (outline) {
        // The outline takes n + 1 points, the last on top of the first, and ignores the centre
        // colour.
        ColourVertex* v = Colour16(PRIM_LINESTRIP, n + 1);
        for (int i = 0; i <= n; ++i) Put(v[i], px(i), py(i), edge);
        return;
    }
    // The fill is n separate triangles, each from the centre to two neighbouring rim points: 72
    // vertices at precision 24. Index i + 1 reaches n at the end, which the extra table entry
    // covers.
    ColourVertex* v = Colour16(PRIM_TRIANGLELIST, 3 * n);
    for (int i = 0; i < n; ++i) {
        Put(v[3 * i], cx, cy, centre);
        Put(v[3 * i + 1], px(i), py(i), edge);
        Put(v[3 * i + 2], px(i + 1), py(i + 1), edge);
    }
}

void GR_Draw_Circle(float x, float y, float radius, bool outline)
{
    const uint32_t c = GR_Draw_DeviceColour();
    GR_Draw_EllipseCore(x - radius, y - radius, x + radius, y + radius, c, c, outline);
}

void GR_Draw_CircleColour(float x, float y, float radius, uint32_t centre, uint32_t edge, bool outline)
{
    GR_Draw_EllipseCore(x - radius, y - radius, x + radius, y + radius, Vertex(centre), Vertex(edge), outline);
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline)
{
    const uint32_t c = GR_Draw_DeviceColour();
    GR_Draw_EllipseCore(x1, y1, x2, y2, c, c, outline);
}

void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline)
{
    GR_Draw_EllipseCore(x1, y1, x2, y2, Vertex(centre), Vertex(edge), outline);
}

// Walks four quarter arcs round the rectangle, and the straight sides appear by themselves between
// the end of one arc and the start of the next. cornerWidth and cornerHeight are full diameters,
// not radii.
void GR_Draw_RoundRectCore(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, uint32_t centre,
                           uint32_t edge, bool outline)
{
    const float X1 = OffX(x1), Y1 = OffY(y1), X2 = OffX(x2), Y2 = OffY(y2);
    const float w = std::fabs(X2 - X1), h = std::fabs(Y2 - Y1);
    // A corner no larger than the box keeps hx and hy from going negative; at the full width and
    // height the shape becomes an ellipse.
    cornerWidth = std::min(cornerWidth, w);
    cornerHeight = std::min(cornerHeight, h);
    const float cx = (X1 + X2) * 0.5f, cy = (Y1 + Y2) * 0.5f;
    // Distance from the middle to the arc centres: a box 100 wide with corners 20 wide gives hx =
    // 40, and arcs of radius 10 reach the edge at 50.
    const float hx = w * 0.5f - cornerWidth * 0.5f, hy = h * 0.5f - cornerHeight * 0.5f;
    if (g_Prim.precision == 0) GR_Draw_Init();
    const int n = g_Prim.precision;
    // One centre, four arcs of n / 4 + 1 points and one closing point make n + 6, or 30 at
    // precision 24. Changing the loop below means changing this count too.
    BatchVertex* v = Colour24(outline ? PRIM_LINESTRIP : PRIM_TRIANGLEFAN, n + 6);
    int k = 0;
    Put(v[k++], cx, cy, centre);
    // The arc centres are listed in the order in which the table's quarters run, starting towards
    // larger x and larger y.
    const float ax[4] = {cx + hx, cx - hx, cx - hx, cx + hx}, ay[4] = {cy + hy, cy + hy, cy - hy, cy - hy};
    // Both ends of a quarter are included, so the angle shared by two quarters is written twice,
    // once about each centre; that pair spans a straight side.
    for (int q = 0; q < 4; ++q)
        for (int i = q * n / 4; i <= (q + 1) * n / 4; ++i)
            Put(v[k++], ax[q] + g_Prim.cosTable[i] * cornerWidth * 0.5f, ay[q] + g_Prim.sinTable[i] * cornerHeight * 0.5f, edge);
    v[k++] = v[1];
    // An outline has no use for the centre, so its slot is overwritten with the first rim point;
    // the strip then starts with a segment of no length.
    if (outline) v[0] = v[1];
}

namespace {

void RoundRect(float x1, float y1, float x2, float y2, float cw, float ch, uint32_t centre, uint32_t edge, bool outline)
{
    // The corners are ordered first so that the 0.01 goes to the far edges. The core adds the 2-D
    // offset only after this.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (IsWhole(x2)) x2 += 0.01f;
    if (IsWhole(y2)) y2 += 0.01f;
    GR_Draw_RoundRectCore(x1, y1, x2, y2, cw, ch, centre, edge, outline);
}

}  // namespace

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, bool outline)
{
    RoundRect(x1, y1, x2, y2, cornerWidth, cornerHeight, GR_Draw_DeviceColour(), GR_Draw_DeviceColour(), outline);
}

void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, uint32_t centre,
                             uint32_t edge, bool outline)
{
    RoundRect(x1, y1, x2, y2, cornerWidth, cornerHeight, Vertex(centre), Vertex(edge), outline);
}

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size)
{
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(static_cast<float>(dx * dx + dy * dy));
    if (length == 0.0f) return;
    // The head is never longer than the line itself.
    size = std::min(size, length);
    GR_Draw_Line(x1, y1, x2, y2);
    // The head's length along the line. Its base lies this far back from the tip and a third of it
    // to each side: from (0, 0) to (10, 0) with size 6, the base corners are (4, 2) and (4, -2).
    const float ux = size * dx / length, uy = size * dy / length;
    const uint32_t c = GR_Draw_DeviceColour();
    BatchVertex* v = Colour24(PRIM_TRIANGLELIST, 3);
    Put(v[0], OffX(x2 - ux - uy / 3.0f), OffY(y2 - uy + ux / 3.0f), c);
    Put(v[1], OffX(x2), OffY(y2), c);
    Put(v[2], OffX(x2 - ux + uy / 3.0f), OffY(y2 - uy - ux / 3.0f), c);
}

void GR_Draw_Button(float x1, float y1, float x2, float y2, bool raised)
{
    // Both greys have equal bytes, so they read the same in script and device order.
    const uint32_t light = 0xFFFFFF, dark = 0x808080;
    const uint32_t upper = raised ? light : dark, lower = raised ? dark : light;
    // Two triangles cover the whole box, split along a diagonal into the upper and lower shade.
    // The face, in the draw colour, must come last: inset by 2, it leaves only a rim of the shades
    // showing.
    GR_Draw_TriangleColour(x1, y1, x2, y1, x1, y2, upper, upper, upper, false);
    GR_Draw_TriangleColour(x1, y2, x2, y1, x2, y2, lower, lower, lower, false);
    GR_Draw_Rectangle(x1 + 2.0f, y1 + 2.0f, x2 - 2.0f, y2 - 2.0f, false);
}

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minimum, uint32_t middle,
                       uint32_t maximum, int direction, bool showBack, bool showBorder)
{
    if (showBack) {
        GR_Draw_RectangleColour(x1, y1, x2, y2, back, back, back, back, false);
        // This border surrounds the whole bar; the one at the end surrounds only the filled part.
        if (showBorder) GR_Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
    }
    amount = std::min(std::max(amount, 0.0f), 100.0f);
    // An empty bar shows its background at most, with no sliver of fill.
    if (amount == 0.0f) return;
    const float t = amount / 100.0f;
    // The edge that moves decides where the bar is anchored: 1 fills from x2, 2 from y1, 3 from y2
    // and any other value from x1.
    switch (direction) {
        case 1: x1 = x2 - (x2 - x1) * t; break;
        case 2: y2 = y1 + (y2 - y1) * t; break;
        case 3: y1 = y2 - (y2 - y1) * t; break;
        default: x2 = x1 + (x2 - x1) * t; break;
    }
    // Two blends meet at 50, where the colour is middle. An amount of 75 lies halfway from middle
    // to maximum, and 25 halfway from minimum to middle.
    const uint32_t c =
        amount > 50.0f ? GR_LerpColour(middle, maximum, (amount - 50.0f) / 50.0f) : GR_LerpColour(minimum, middle, amount / 50.0f);
    GR_Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, false);
    if (showBorder) GR_Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
}

bool GR_Draw_PrimitiveBegin(int kind, int64_t texture)
{
    g_Prim.count = 0;
    g_Prim.kind = kind;
    g_Prim.page = nullptr;
    // A number that is a live texture slot is taken as such; one that is not goes on to be tried
    // as a page handle.
    if (texture >= 0 && texture <= 16384 && GR_Texture_Exists(static_cast<int>(texture))) {
        g_Prim.texture = static_cast<int>(texture);
        return true;
    }
    if (texture == -1) {
        g_Prim.texture = -1;
        return true;
    }
    const TPageEntry* entry = GR_TPage_FromHandle(texture);
    const int slot = entry != nullptr ? GR_Texture_FromHandle(texture) : -1;
    const DeviceTexture* device = slot >= 0 ? GR_Texture_Get(slot) : nullptr;
    if (device == nullptr) {
        g_Prim.texture = -1;
        return false;
    }
    g_Prim.page = entry;
    g_Prim.texture = slot;
    // The page size is kept here so that AppendTextured can divide by it for each vertex.
    g_Prim.pageWidth = static_cast<float>(device->width);
    g_Prim.pageHeight = static_cast<float>(device->height);
    return true;
}

namespace {

// The depth is read as each vertex is appended, so a change of draw depth between two calls shows
// within one primitive.
void Append(float x, float y, uint32_t colour, float u, float v)
{
    if (g_Prim.count >= kMaxPrimitiveVerts) return;
    g_Prim.buffer[g_Prim.count++] = BatchVertex{x, y, GR_GetDrawDepth(), colour, u, v};
}

void AppendTextured(float x, float y, float u, float v, uint32_t colour)
{
    if (const TPageEntry* e = g_Prim.page) {
        // Turns 0..1 across the entry into 0..1 across its page. With x = 128, a crop width of 64
        // and a page 256 wide, u = 0.5 gives (32 + 128) / 256 = 0.625. Without a page entry, u and
        // v pass unchanged.
        u = (static_cast<float>(e->cropWidth) * u + static_cast<float>(e->x)) / g_Prim.pageWidth;
        v = (static_cast<float>(e->cropHeight) * v + static_cast<float>(e->y)) / g_Prim.pageHeight;
    }
    Append(x, y, colour, u, v);
}

}  // namespace

void GR_Draw_Vertex(float x, float y) { Append(x, y, GR_Draw_DeviceColour(), 0.0f, 0.0f); }

void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha)
{
    Append(x, y, GR_ColourToARGB(colour, GR_AlphaToByte(alpha)), 0.0f, 0.0f);
}

void GR_Draw_VertexTexture(float x, float y, float u, float v) { AppendTextured(x, y, u, v, GR_Draw_DeviceColour()); }

void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha)
{
    AppendTextured(x, y, u, v, GR_ColourToARGB(colour, GR_AlphaToByte(alpha)));
}

// Works out how many whole shapes the buffer holds and hands it to the batch if there is at least
// one. The buffer is not emptied here; the next Begin does that.
void GR_Draw_PrimitiveEnd()
{
    const int n = g_Prim.count;
    int whole = 0;
    switch (g_Prim.kind) {
        case PRIM_POINTLIST: whole = n; break;
        case PRIM_LINELIST: whole = n / 2; break;
        // Strips and fans share vertices, so each one after the first shape adds another: 5 points
        // make 4 lines or 3 triangles. With too few vertices the result falls below 1 and nothing
        // is drawn.
        case PRIM_LINESTRIP: whole = n - 1; break;
        case PRIM_TRIANGLELIST: whole = n / 3; break;
        case PRIM_TRIANGLESTRIP:
        case PRIM_TRIANGLEFAN: whole = n - 2; break;
        default: return;
    }
    if (whole < 1) return;
    DeviceTexture* texture = GR_Texture_Exists(g_Prim.texture) ? GR_Texture_Get(g_Prim.texture) : White();
    void* out = GR_Batch_AllocVerts(g_Prim.kind, texture, BATCH_FORMAT_TEXTURED, n);
    std::memcpy(out, g_Prim.buffer, sizeof(BatchVertex) * static_cast<size_t>(n));
}
