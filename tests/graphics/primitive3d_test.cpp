// The legacy 3-D primitive, its shapes, the light table and the model
// recorder, against the recording device: how long primitives are cut into
// pieces, how many vertices each shape makes, how vertex colours are marked,
// what the lights send, and how recorded strips become triangles.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runner/graphics/draw_state.h"
#include "runner/graphics/graphics_recorder.h"
#include "runner/graphics/lights.h"
#include "runner/graphics/primitive3d.h"
#include "tests/graphics/recording_fixture.h"

namespace {

// Gives each test a recording device with the draw state and the light table at their defaults.
// Both are global, so a colour set or a light enabled by one test would otherwise reach the next.
class Primitive3DTest : public RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        GR_Draw_ResetState();
        Light_Reset();
    }
    // The vertex counts of the draws made so far, in order.
    std::vector<size_t> DrawnVertexCounts()
    {
        // Vertices wait in the batch until a flush; without it the last draw would not be among
        // the recorded calls.
        GraphicsFlush();
        std::vector<size_t> out;
        for (const RecordedCall& call : Device().CallsOf(RecordedKind::Draw)) out.push_back(call.vertices.size() / sizeof(Vertex3D));
        return out;
    }
    // Turns the raw bytes of a recorded draw back into vertices. They are copied with memcpy
    // because a byte buffer cannot simply be read as another type. The count is the byte size
    // divided by the vertex size.
    static std::vector<Vertex3D> VerticesOf(const RecordedCall& call)
    {
        std::vector<Vertex3D> out(call.vertices.size() / sizeof(Vertex3D));
        std::memcpy(out.data(), call.vertices.data(), out.size() * sizeof(Vertex3D));
        return out;
    }
};

TEST_F(Primitive3DTest, LongPrimitivesAreCutIntoPiecesThatKeepTheirTopology)
{
    struct Case {
        int kind;
        int vertices;
        std::vector<size_t> pieces;
        const char* what;
    };
    // A piece holds at most 1000 vertices, and the next one starts with those its topology still
    // needs. A strip of 1001 carries two over and adds one, giving 3; 1002 gives 4. A fan carries
    // its centre and its last vertex, a line strip just its last, so 1001 vertices leave 3 and 2.
    // The strip is cut after an even count, so the triangle starting at vertex 998 keeps its
    // winding as the first of the new piece.
    const Case cases[] = {
        {PRIM_TRIANGLESTRIP, 1001, {1000, 3}, "an even strip keeps its last two"},
        {PRIM_TRIANGLESTRIP, 1002, {1000, 4}, "and goes on with the new ones"},
        {PRIM_TRIANGLEFAN, 1001, {1000, 3}, "a fan keeps its centre and its last"},
        {PRIM_LINESTRIP, 1001, {1000, 2}, "a line strip keeps its last"},
        // The lone 1000th vertex joins the same batch and makes no triangle.
        {PRIM_TRIANGLELIST, 1000, {999}, "a triangle list draws 999 and keeps only the 1000th"},
    };
    for (const Case& c : cases) {
        // Drops the calls of the case before, so that the counts are this case's alone.
        Device().ClearCalls();
        GR_3D_PrimitiveBegin(c.kind, -1);
        for (int i = 0; i < c.vertices; ++i) GR_3D_Vertex(static_cast<float>(i), static_cast<float>(i % 7), 0.0f);
        GR_3D_PrimitiveEnd();
        EXPECT_EQ(DrawnVertexCounts(), c.pieces) << c.what;
    }
    // The second piece of 1001: the second-last and last of the first, then the new one.
    Device().ClearCalls();
    GR_3D_PrimitiveBegin(PRIM_TRIANGLESTRIP, -1);
    // x carries the vertex's index, so the second piece tells which vertices were carried over.
    for (int i = 0; i < 1001; ++i) GR_3D_Vertex(static_cast<float>(i), 0.0f, 0.0f);
    GR_3D_PrimitiveEnd();
    GraphicsFlush();
    const std::vector<RecordedCall> draws = Device().CallsOf(RecordedKind::Draw);
    ASSERT_EQ(draws.size(), 2u);
    const std::vector<Vertex3D> second = VerticesOf(draws[1]);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0].x, 998.0f);
    EXPECT_EQ(second[1].x, 999.0f);
    EXPECT_EQ(second[2].x, 1000.0f);
}

TEST_F(Primitive3DTest, ShapesMakeTheirVertexCountsAndClampTheirSteps)
{
    struct Case {
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*draw)();
        std::vector<size_t> pieces;
        const char* what;
    };
    // With n steps a side strip has 2 * (n + 1) vertices, the first pair repeated to close it, and
    // a cap fan has n + 2: the centre, n rim points and the first rim point again. For 4 steps
    // that is 10 and 6; for the upper limit of 128 the side has 258. An empty list means that no
    // draw may reach the device at all.
    const Case cases[] = {
        {[] { GR_3D_DrawBlock(0, 0, 0, 1, 1, 1, -1, 1, 1); }, {36}, "a block: six faces of two triangles"},
        {[] { GR_3D_DrawCylinder(0, 0, 0, 1, 1, 1, -1, 1, 1, false, 2); }, {8}, "steps 2 become 3: a side strip of 2 x 4"},
        {[] { GR_3D_DrawCylinder(0, 0, 0, 1, 1, 1, -1, 1, 1, false, 500); }, {258}, "steps 500 become 128"},
        {[] { GR_3D_DrawCylinder(0, 0, 0, 1, 1, 1, -1, 1, 1, true, 4); }, {6, 10, 6}, "closed: top fan, side, bottom fan"},
        {[] { GR_3D_DrawCone(0, 0, 0, 1, 1, 1, -1, 1, 1, true, 4); }, {10, 6}, "a cone has no top"},
        {[] { GR_3D_DrawEllipsoid(0, 0, 0, 1, 1, 1, -1, 1, 1, 3); }, {8, 8}, "steps 3: two bands of 8"},
        {[] { GR_3D_DrawWall(0, 0, 0, 4, 0, 4, -1, 1, 1); }, {4}, "a wall is one fan of four"},
        {[] { GR_3D_DrawFloor(0, 0, 0, 4, 4, 4, -1, 1, 1); }, {4}, "a floor is one fan of four"},
        {[] { GR_3D_DrawWall(3, 3, 0, 3, 3, 9, -1, 1, 1); }, {}, "a wall of no length draws nothing"},
    };
    for (const Case& c : cases) {
        Device().ClearCalls();
        c.draw();
        EXPECT_EQ(DrawnVertexCounts(), c.pieces) << c.what;
    }
    Device().ClearCalls();
    // The bands follow half the steps, rounded up: 3 steps give 2 bands, 128 give 64. Each band is
    // a strip of its own with 2 * (128 + 1) = 258 vertices, and the bands are not joined into one
    // draw.
    GR_3D_DrawEllipsoid(0, 0, 0, 1, 1, 1, -1, 1, 1, 128);
    const std::vector<size_t> bands = DrawnVertexCounts();
    EXPECT_EQ(bands.size(), 64u);
    EXPECT_EQ(bands.front(), 258u) << "steps 128: 64 bands of 258";
}

TEST_F(Primitive3DTest, ShapesTileWithRepeatAndRestoreIt)
{
    // Every coordinate and repeat its own value, so that a corner or a
    // texture coordinate taken from the wrong place shows.
    constexpr float x1 = 1, y1 = 2, z1 = 3, x2 = 4, y2 = 6, z2 = 8, H = 2, V = 5;
    // Repeat starts off, so both the switch to wrapping during the draw and the return to the old
    // setting can be seen.
    GR_Texture_SetRepeat(false);
    GR_3D_DrawBlock(x1, y1, z1, x2, y2, z2, -1, H, V);
    EXPECT_FALSE(GR_Texture_GetRepeat()) << "the repeat setting is restored";
    // Read without a flush: the block must already have reached the device, as one draw, when the
    // shape call returns.
    const std::vector<RecordedCall> draws = Device().CallsOf(RecordedKind::Draw);
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<Vertex3D> v = VerticesOf(draws[0]);
    // The six faces of two triangles each: normal, then each vertex's
    // position and (u, v), corner by corner.
    struct Corner {
        float x, y, z, u, v;
    };
    struct Face {
        float nx, ny, nz;
        Corner corners[6];
    };
    // Each face runs through its corners as 1, 2, 3 and 3, 4, 1, so its two triangles share the
    // diagonal from corner 1 to corner 3. That diagonal goes from (0, 0) to (H, V) in texture
    // space, which makes the texture repeat H by V times on every face whatever the size of the
    // block. The order of the rows is the order in which the faces must be drawn.
    const Face faces[] = {
        {0, 0, -1, {{x1, y1, z1, 0, 0}, {x1, y2, z1, 0, V}, {x2, y2, z1, H, V}, {x2, y2, z1, H, V}, {x2, y1, z1, H, 0}, {x1, y1, z1, 0, 0}}},
        {0, 0, 1, {{x1, y1, z2, 0, 0}, {x2, y1, z2, H, 0}, {x2, y2, z2, H, V}, {x2, y2, z2, H, V}, {x1, y2, z2, 0, V}, {x1, y1, z2, 0, 0}}},
        {0, 1, 0, {{x1, y2, z1, 0, 0}, {x1, y2, z2, 0, V}, {x2, y2, z2, H, V}, {x2, y2, z2, H, V}, {x2, y2, z1, H, 0}, {x1, y2, z1, 0, 0}}},
        {1, 0, 0, {{x2, y2, z1, 0, 0}, {x2, y2, z2, 0, V}, {x2, y1, z2, H, V}, {x2, y1, z2, H, V}, {x2, y1, z1, H, 0}, {x2, y2, z1, 0, 0}}},
        {0, -1, 0, {{x2, y1, z1, 0, 0}, {x2, y1, z2, 0, V}, {x1, y1, z2, H, V}, {x1, y1, z2, H, V}, {x1, y1, z1, H, 0}, {x2, y1, z1, 0, 0}}},
        {-1, 0, 0, {{x1, y1, z1, 0, 0}, {x1, y1, z2, 0, V}, {x1, y2, z2, H, V}, {x1, y2, z2, H, V}, {x1, y2, z1, H, 0}, {x1, y1, z1, 0, 0}}},
    };
    ASSERT_EQ(v.size(), 36u);
    for (int f = 0; f < 6; ++f) {
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE("face " + std::to_string(f + 1) + ", vertex " + std::to_string(k + 1));
            // Faces follow each other without gaps, six vertices apiece: the second vertex of the
            // fourth face is v[3 * 6 + 1], that is v[19].
            const Vertex3D& got = v[static_cast<size_t>(f * 6 + k)];
            const Corner& want = faces[f].corners[k];
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.y, want.y);
            EXPECT_EQ(got.z, want.z);
            EXPECT_EQ(got.nx, faces[f].nx);
            EXPECT_EQ(got.ny, faces[f].ny);
            EXPECT_EQ(got.nz, faces[f].nz);
            EXPECT_EQ(got.u, want.u);
            EXPECT_EQ(got.v, want.v);
            EXPECT_EQ(got.colour, v[0].colour) << "every vertex takes the one draw colour";
        }
    }
    // While the shape drew, repeat (wrap) was sent for stage 0.
    bool wrapped = false;
    for (const RecordedCall& call : Device().CallsOf(RecordedKind::SetSamplerState)) {
        // For a sampler call a is the stage, b the state and c its value.
        if (call.a == 0 && call.b == d3dsamp::ADDRESSU && call.c == d3dsamp::TADDRESS_WRAP) wrapped = true;
    }
    EXPECT_TRUE(wrapped);
}

TEST_F(Primitive3DTest, VertexColoursMarkWhetherTheyTookTheDrawColour)
{
    // Pure green reads the same in script order and device order, so the first vertex shows the
    // alpha and the cleared mark alone.
    GR_Draw_SetColour(0x00FF00);
    GR_3D_PrimitiveBegin(PRIM_POINTLIST, -1);
    GR_3D_Vertex(0, 0, 0);
    GR_3D_VertexColour(0, 0, 0, 255, 0.5f);
    // The mark is set on the script colour, where bit 0 is the lowest bit of red. 16 becomes 17,
    // and after red and blue change places that is 0x110000, so in the device colour the mark sits
    // at bit 16. The 255 above is odd already and keeps its value.
    GR_3D_VertexColour(0, 0, 0, 16, 1.0f);
    GR_3D_VertexNormalColour(0, 0, 0, 0, 0, 1, 0xFF, 2.0f);
    GR_3D_PrimitiveEnd();
    GraphicsFlush();
    const std::vector<RecordedCall> draws = Device().CallsOf(RecordedKind::Draw);
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<Vertex3D> v = VerticesOf(draws[0]);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].colour, 0xFF00FF00u) << "the draw colour, bit 0 clear";
    EXPECT_EQ(v[1].colour, 0x7FFF0000u) << "red under alpha 0.5 (127); red already odd";
    EXPECT_EQ(v[2].colour, 0xFF110000u) << "script colour 16 gets bit 0: red byte 17";
    EXPECT_EQ(v[3].colour, 0xFFFF0000u) << "alpha above 1 gives 255";
}

TEST_F(Primitive3DTest, LightsFillTheTableAndTheDeviceLights)
{
    // The direction is given with length 10 and along +z. The table holds it normalised and turned
    // round, pointing towards the light, which gives -1 in z; the device gets it normalised but
    // not turned. 0x0000FF is red in script order and so fills colour[0].
    ASSERT_TRUE(GR_Light_DefineDirection(0, 0, 0, 10, 0x0000FF));
    const LightEntry& d = Light_GetState().lights[0];
    EXPECT_EQ(d.type, 0);
    EXPECT_FLOAT_EQ(d.direction[2], -1.0f);
    EXPECT_FLOAT_EQ(d.direction[3], 1.0f);
    EXPECT_FLOAT_EQ(d.colour[0], 1.0f);
    EXPECT_FLOAT_EQ(d.colour[3], 1.0f);
    EXPECT_EQ(d.enable, 0.0f) << "defined lights are off until enabled";
    EXPECT_EQ(Device().Light(0).type, DEVICE_LIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(Device().Light(0).direction[2], 1.0f) << "the device takes the way the light travels";

    ASSERT_TRUE(GR_Light_DefinePoint(1, 10, 20, 30, 0, 0xFFFFFF));
    EXPECT_FLOAT_EQ(Light_GetState().lights[1].positionRange[3], 0.0f);
    EXPECT_EQ(Device().Light(1).type, DEVICE_LIGHT_POINT);
    EXPECT_EQ(Device().Light(1).attenuation1, 0.0f) << "range 0: no linear attenuation";
    ASSERT_TRUE(GR_Light_DefinePoint(2, 0, 0, 0, 50, 0xFFFFFF));
    // Linear attenuation is one over the range, 0.02 for 50. Range 0 has no such quotient, which
    // is why the light above must hold 0 instead.
    EXPECT_FLOAT_EQ(Device().Light(2).attenuation1, 1.0f / 50.0f);

    // Enabling is stored as a factor of 0 or 1 beside the light's other values, so a new
    // definition has to leave that field alone.
    ASSERT_TRUE(GR_Light_SetEnable(0, true));
    ASSERT_TRUE(GR_Light_DefineDirection(0, 1, 0, 0, 0xFFFFFF));
    EXPECT_EQ(Light_GetState().lights[0].enable, 1.0f) << "redefining keeps the enable factor";

    // Taken by value, because Light_GetState returns the live table and a reference would compare
    // it with itself.
    const LightState before = Light_GetState();
    for (int index : {8, -1}) {
        EXPECT_FALSE(GR_Light_DefineDirection(index, 1, 0, 0, 0)) << index;
        EXPECT_FALSE(GR_Light_DefinePoint(index, 1, 0, 0, 1, 0)) << index;
        EXPECT_FALSE(GR_Light_SetEnable(index, true)) << index;
    }
    EXPECT_EQ(std::memcmp(&before, &Light_GetState(), sizeof before), 0) << "out-of-range indices change nothing";

    // A zero-length direction lights nothing instead of holding NaNs.
    ASSERT_TRUE(GR_Light_DefineDirection(3, 0, 0, 0, 0xFFFFFF));
    // Normalising (0, 0, 0) divides by a length of zero, and a NaN from it would spread through
    // all later lighting sums.
    for (float v : Light_GetState().lights[3].direction) EXPECT_FALSE(std::isnan(v));

    // Alpha and green keep their places: 80 40 20 10 becomes 80 10 20 40. The state must be the
    // last one sent, so nothing may follow it.
    GR_Light_DefineAmbient(0x80402010u);
    const auto sent = SentStates();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), (std::pair<uint32_t, uint32_t>{d3drs::AMBIENT, 0x80102040u})) << "red and blue bytes swapped";
}

TEST(GraphicsRecorder, PrimitivesBecomeWholeTrianglesLinesAndPoints)
{
    std::vector<Vertex3D> p(6);
    // x is the vertex's index, so the lists below can be read as index lists.
    for (size_t i = 0; i < p.size(); ++i) p[i] = Vertex3D{static_cast<float>(i), 0, 0, 0, 0, 0, 0, 0, 0};
    auto xs = [](const std::vector<Vertex3D>& v) {
        std::vector<float> out;
        for (const Vertex3D& e : v) out.push_back(e.x);
        return out;
    };
    GraphicsRecorder r;
    GraphicsRecorder_Add(r, PRIM_TRIANGLESTRIP, 5, p.data());
    // Five strip vertices make three triangles. The middle one, 1 2 3, is stored as 3 2 1, since
    // every second triangle of a strip winds the other way and a plain list has nothing to make up
    // for that.
    EXPECT_EQ(xs(r.triangles), (std::vector<float>{0, 1, 2, 3, 2, 1, 2, 3, 4})) << "odd triangles turned round";
    // Strips and fans add to the same list, so it is emptied before the fan is counted.
    r.triangles.clear();
    GraphicsRecorder_Add(r, PRIM_TRIANGLEFAN, 4, p.data());
    EXPECT_EQ(xs(r.triangles), (std::vector<float>{0, 1, 2, 0, 2, 3}));
    GraphicsRecorder_Add(r, PRIM_LINESTRIP, 1, p.data());
    EXPECT_TRUE(r.lines.empty()) << "a line strip of one vertex adds nothing";
    GraphicsRecorder_Add(r, PRIM_LINESTRIP, 3, p.data());
    // Each inner vertex is stored twice, as the end of one segment and the start of the next.
    EXPECT_EQ(xs(r.lines), (std::vector<float>{0, 1, 1, 2}));
    GraphicsRecorder_Add(r, 9, 2, p.data());
    EXPECT_EQ(r.points.size(), 2u) << "an unknown kind lands in the points";
}

TEST(GraphicsRecorder, RecolouringTouchesOnlyVerticesThatTookTheDrawColour)
{
    GraphicsRecorder r;
    r.colourMark = 0xFF0000FEu;
    const Vertex3D drawn{0, 0, 0, 0, 0, 0, 0xFF0000FEu, 0, 0};
    // Differs from the mark in bit 0 alone, so near equality is not enough for a vertex to be
    // recoloured.
    const Vertex3D own{0, 0, 0, 0, 0, 0, 0xFF0000FFu, 0, 0};
    r.triangles = {drawn, own, drawn};
    GraphicsRecorder_Recolour(r, 0xFF00FF00u);
    EXPECT_EQ(r.triangles[0].colour, 0xFF00FF00u);
    EXPECT_EQ(r.triangles[1].colour, 0xFF0000FFu) << "a vertex with its own colour stays";
    // The mark moves on to the new colour; otherwise a second recolouring would no longer find the
    // vertices changed by the first.
    EXPECT_EQ(r.colourMark, 0xFF00FF00u);
    r.colourMark = 1;
    GraphicsRecorder_Recolour(r, 0xFFFFFFFFu);
    EXPECT_EQ(r.triangles[0].colour, 0xFF00FF00u) << "a mark with bit 0 set never recolours";
}

}  // namespace
