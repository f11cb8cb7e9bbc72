/*
 * Checks how vertex requests are gathered into batches and when these reach the device as draws. A
 * request joins the open batch if it continues it; otherwise the open batch is drawn and a new one
 * begins, and a flush or the frame's end draws what is left. That open batch is shared by all the
 * calls, so the tests flush and clear the recorded calls before they count. In a recorded draw, a
 * is the primitive type and b the number of primitives, not of vertices.
 */
#include "runner/graphics/vertex_batch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runner/graphics/device_texture.h"
#include "runner/graphics/draw_state.h"
#include "runner/graphics/tpage_draw.h"
#include "tests/graphics/recording_fixture.h"

namespace {

using VertexBatch = RecordingTest;

// Reserves and fills n vertices of a kind and format.
void Reserve(int kind, DeviceTexture* texture, uint32_t key, int n)
{
    // The pointer leads into the batch's own array, so the vertices are written in place. The
    // stride comes from the format key, and exactly n vertices are filled.
    auto* bytes = static_cast<uint8_t*>(GR_Batch_AllocVerts(kind, texture, key, n));
    std::fill(bytes, bytes + static_cast<size_t>(n) * static_cast<size_t>(GR_FVF_GetStride(GR_Batch_FormatFvf(key))), uint8_t{0});
}

TEST_F(VertexBatch, TwoQuadsOfOnePageShareADrawUntilAStateTextureKindOrFormatChanges)
{
    // 16 pixels of 4 bytes are the 64 bytes passed below, exactly 4 x 4 x 4, so they are taken as
    // raw pixels.
    const std::vector<uint32_t> pixels(16, 0xFFFFFFFFu);
    const int page = GR_Texture_CreateFromData(4, 4, pixels.data(), 64);
    const int other = GR_Texture_CreateFromData(4, 4, pixels.data(), 64);
    Device().ClearCalls();

    ASSERT_TRUE(GR_Texture_Draw(page, 0, 0));
    ASSERT_TRUE(GR_Texture_Draw(page, 10, 0));
    EXPECT_TRUE(Device().CallsOf(RecordedKind::Draw).empty()) << "nothing is drawn before a flush";
    GraphicsFlush();
    std::vector<RecordedCall> draws = Device().CallsOf(RecordedKind::Draw);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].a, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draws[0].b, 4u) << "two quads, four triangles, one draw";
    EXPECT_EQ(draws[0].c, 24u);
    EXPECT_EQ(Device().BoundTexture(0), GR_Texture_Get(page)->texture) << "the batch's texture is bound before the draw";

    // Each change happens between two quads of one page. A blend change draws nothing itself,
    // which leaves 2 draws; the others add their own, which makes 3. The lambdas capture nothing,
    // as a plain function pointer requires, so the other texture's id is passed in.
    struct Case {
        const char* what;
        void (*between)(int other);
        size_t draws;
    } const cases[] = {
        {"a blend change", [](int) { GR_D3D_SetBlendMode(1); }, 2},
        {"another texture", [](int id) { GR_Texture_Draw(id, 20, 0); }, 3},
        {"another primitive", [](int) { Reserve(PRIM_LINELIST, nullptr, BATCH_FORMAT_TEXTURED, 2); }, 3},
        {"another format", [](int) { Reserve(PRIM_TRIANGLELIST, nullptr, BATCH_FORMAT_COLOUR, 3); }, 3},
    };
    for (const Case& c : cases) {
        // Undoes the first case's blend mode and empties the batch before the calls are cleared,
        // so that nothing left over is counted.
        GR_D3D_SetBlendMode(0);
        GraphicsFlush();
        Device().ClearCalls();
        GR_Texture_Draw(page, 0, 0);
        c.between(other);
        GR_Texture_Draw(page, 10, 0);
        GraphicsFlush();
        EXPECT_EQ(Device().CallsOf(RecordedKind::Draw).size(), c.draws) << c.what;
    }

    Device().ClearCalls();
    GR_Texture_Draw(page, 0, 0);
    End_Frame(false);
    EXPECT_EQ(Device().CallsOf(RecordedKind::Draw).size(), 1u) << "the frame's end draws the open batch";
    // End_Frame closed a frame that this test did not open, so another is opened before it leaves.
    Start_Frame();
}

TEST_F(VertexBatch, StripsStandAloneAndShortPrimitivesDrawNothing)
{
    // Four vertices are a strip of two triangles. Appending the next strip would add triangles
    // joining the two, so equal requests still have to stay apart.
    Reserve(PRIM_TRIANGLESTRIP, nullptr, BATCH_FORMAT_COLOUR, 4);
    Reserve(PRIM_TRIANGLESTRIP, nullptr, BATCH_FORMAT_COLOUR, 4);
    Reserve(PRIM_TRIANGLESTRIP, nullptr, BATCH_FORMAT_COLOUR, 4);
    GraphicsFlush();
    EXPECT_EQ(Device().CallsOf(RecordedKind::Draw).size(), 3u) << "a strip request always starts its own batch";

    Device().ClearCalls();
    // Each is one vertex short: a line strip needs 2, a triangle list and a triangle strip 3.
    Reserve(PRIM_LINESTRIP, nullptr, BATCH_FORMAT_COLOUR, 1);
    Reserve(PRIM_TRIANGLELIST, nullptr, BATCH_FORMAT_COLOUR, 2);
    Reserve(PRIM_TRIANGLESTRIP, nullptr, BATCH_FORMAT_COLOUR, 2);
    GraphicsFlush();
    EXPECT_TRUE(Device().CallsOf(RecordedKind::Draw).empty());

    Reserve(PRIM_POINTLIST, nullptr, BATCH_FORMAT_COLOUR, 6);
    // Takes back the last two of the vertices just reserved, for callers that reserve more than
    // they use.
    GR_Batch_ReturnVerts(2);
    GraphicsFlush();
    const std::vector<RecordedCall> draws = Device().CallsOf(RecordedKind::Draw);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].b, 4u) << "6 reserved, 2 given back: 4 points";
}

TEST_F(VertexBatch, ARequestLargerThanTheArrayGrowsIt)
{
    Reserve(PRIM_POINTLIST, nullptr, BATCH_FORMAT_NORMAL, GR_Batch_MaxVerts());
    GraphicsFlush();
    const std::vector<RecordedCall> draws = Device().CallsOf(RecordedKind::Draw);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].b, static_cast<uint32_t>(GR_Batch_MaxVerts()));
    // MaxBytes is read after the request, so it is the size of the array as grown, and the draw
    // must fill it completely.
    EXPECT_EQ(draws[0].vertices.size(), static_cast<size_t>(GR_Batch_MaxBytes()));
    EXPECT_EQ(draws[0].d, 0x152u);
    EXPECT_EQ(GR_Batch_Last3DFormat(), 0x152u);
}

// A request for up to n vertices takes what the open batch has room for and
// starts a new batch for the rest, as n requests of one vertex would; a
// new batch gives no more than its array holds.
TEST_F(VertexBatch, ARequestForUpToNVerticesSplitsTheBatchWhereRequestsOfOneWould)
{
    constexpr int kStride = 16;  // position and colour
    auto fill = [](void* at, int n) { std::memset(at, 0x5A, static_cast<size_t>(n) * kStride); };
    // For points the primitive count is the vertex count; for a line list it is half of that.
    auto drawnCounts = [this] {
        std::vector<uint32_t> counts;
        for (const RecordedCall& call : Device().CallsOf(RecordedKind::Draw)) counts.push_back(call.b);
        return counts;
    };
    GraphicsFlush();
    Device().ClearCalls();
    int got = 0;
    // Asks for far more than an array holds, so got reports the capacity. It is kept in holds
    // because later requests overwrite got.
    auto* array = static_cast<uint8_t*>(GR_Batch_AllocVertsUpTo(PRIM_POINTLIST, nullptr, BATCH_FORMAT_COLOUR, 1 << 30, &got));
    const int holds = got;
    ASSERT_GT(holds, 8);
    fill(array, holds);
    // Makes room for two. The request for 5 then gets 2, starting at vertex holds - 2, and the
    // caller must ask again for the other 3, which no longer fit and start a new batch.
    GR_Batch_ReturnVerts(2);
    uint8_t* at = static_cast<uint8_t*>(GR_Batch_AllocVertsUpTo(PRIM_POINTLIST, nullptr, BATCH_FORMAT_COLOUR, 5, &got));
    EXPECT_EQ(got, 2) << "the room left in the open batch";
    EXPECT_EQ(at, array + static_cast<size_t>(holds - 2) * kStride) << "appended to it";
    fill(at, got);
    at = static_cast<uint8_t*>(GR_Batch_AllocVertsUpTo(PRIM_POINTLIST, nullptr, BATCH_FORMAT_COLOUR, 3, &got));
    EXPECT_EQ(got, 3);
    fill(at, got);
    EXPECT_EQ(drawnCounts(), std::vector<uint32_t>{static_cast<uint32_t>(holds)}) << "the full batch drawn before the next starts";
    GraphicsFlush();
    const std::vector<uint32_t> upTo = drawnCounts();

    Device().ClearCalls();
    // The same holds + 3 points as above, the last five requested singly; they must split at the
    // same place, into holds and 3.
    Reserve(PRIM_POINTLIST, nullptr, BATCH_FORMAT_COLOUR, holds - 2);
    for (int i = 0; i < 5; ++i) Reserve(PRIM_POINTLIST, nullptr, BATCH_FORMAT_COLOUR, 1);
    GraphicsFlush();
    EXPECT_EQ(upTo, drawnCounts()) << "the same draws as one vertex at a time";
    EXPECT_EQ(upTo, (std::vector<uint32_t>{static_cast<uint32_t>(holds), 3u}));

    // A request that does not continue the open batch draws it first.
    Device().ClearCalls();
    Reserve(PRIM_POINTLIST, nullptr, BATCH_FORMAT_COLOUR, 4);
    // The count is the literal 6, not got: the order in which arguments are evaluated is not
    // fixed, so got might be read before the call sets it.
    fill(GR_Batch_AllocVertsUpTo(PRIM_LINELIST, nullptr, BATCH_FORMAT_COLOUR, 6, &got), 6);
    EXPECT_EQ(got, 6);
    GraphicsFlush();
    EXPECT_EQ(drawnCounts(), (std::vector<uint32_t>{4u, 3u})) << "four points, then three lines";
}

TEST_F(VertexBatch, CornerIdsMarkEachVertexOfASimpleDraw)
{
    GR_Draw_SetCornerIds(true);
    const std::vector<uint32_t> pixels(16, 0xFFFFFFFFu);
    const int page = GR_Texture_CreateFromData(4, 4, pixels.data(), 64);
    const TPageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)};
    // Registers the address of a local, so the entry has to be removed before it goes out of
    // scope. That and switching the corner ids off come before the size check, which can leave the
    // test early.
    GR_TPage_AddRuntime(&entry);
    ASSERT_TRUE(GR_TPage_DrawSimple(GR_TPage_FromHandle(GR_TPage_Handle(&entry)), 0, 0));
    GraphicsFlush();
    GR_Draw_SetCornerIds(false);
    GR_TPage_RemoveRuntime(&entry);
    const std::vector<RecordedCall> draws = Device().CallsOf(RecordedKind::Draw);
    ASSERT_EQ(draws.size(), 1u);
    const auto* v = reinterpret_cast<const BatchVertex*>(draws[0].vertices.data());
    // The lowest bits of red and blue carry the corner: 254 is a 0 and 255 a 1, so the vertices
    // read 00, 01, 10, 10, 11, 00. The two triangles share corners 00 and 10. Alpha must stay at
    // 255.
    const uint32_t expected[6][2] = {{254, 254}, {254, 255}, {255, 254}, {255, 254}, {255, 255}, {254, 254}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ((v[i].colour >> 16) & 0xFF, expected[i][0]) << "red of vertex " << i;
        EXPECT_EQ(v[i].colour & 0xFF, expected[i][1]) << "blue of vertex " << i;
        EXPECT_EQ(v[i].colour >> 24, 255u);
    }
}

}  // namespace
