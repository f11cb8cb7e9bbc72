/*
 * Checks how vertex formats are laid out and how buffers filled through them become draw calls. A
 * format is built one element at a time between a begin and an end and is known afterwards by an
 * id; a buffer is begun with that id, takes its elements, and is ended before it is submitted. The
 * draws are read back from a recording device after a flush, so a test clears the earlier calls
 * first. Formats and buffers outlive the functions that make them, which is why the fixture frees
 * both.
 */
#include "runner/graphics/vertex_buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/vertex_format.h"
#include "tests/graphics/recording_fixture.h"

namespace {

class VertexBuffers : public RecordingTest {
protected:
    // Both tables are emptied before the base class's tear-down, so they are released while the
    // recording device is still set up.
    void TearDown() override
    {
        VertexBuffer_FreeAll();
        VertexFormat_FreeAll();
        RecordingTest::TearDown();
    }
    // position (float2), colour, texture coordinate (float2).
    int SpriteFormat()
    {
        // EXPECT and not ASSERT, because gtest's fatal macros leave through a plain return and
        // this function has to return the format id.
        EXPECT_TRUE(VertexFormat_Begin());
        VertexFormat_Add(VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION);
        VertexFormat_Add(VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR);
        VertexFormat_Add(VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD);
        return VertexFormat_End();
    }
};

TEST_F(VertexBuffers, AFormatLaysItsElementsOutInOrder)
{
    const int first = SpriteFormat();
    const VertexFormat* f = VertexFormat_Get(first);
    ASSERT_NE(f, nullptr);
    // A float2 takes 8 bytes and a colour 4, so the offsets run 0, 8, 12 and the stride is 12 + 8
    // = 20.
    EXPECT_EQ(f->elements[1].offset, 8);
    EXPECT_EQ(f->elements[2].offset, 12);
    EXPECT_EQ(f->stride, 20);
    // Three elements set the three lowest bits, 1 + 2 + 4 = 7; the usage mask 22 is 2 + 4 + 16,
    // one bit for each of the three usages.
    EXPECT_EQ(f->elementMask, 7u);
    EXPECT_EQ(f->usageMask, 22u);
    EXPECT_EQ(SpriteFormat(), first + 1) << "ids count up and are not reused";
    EXPECT_FALSE(VertexFormat_Building());
    EXPECT_EQ(VertexFormat_End(), -1) << "nothing under construction";
    ASSERT_TRUE(VertexFormat_Begin());
    EXPECT_FALSE(VertexFormat_Begin()) << "one format at a time";
    // Thirty-two elements of one type and usage are accepted, so a repeated usage is no reason for
    // a refusal. Add answers 0 on success.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(VertexFormat_Add(VERTEX_TYPE_FLOAT1, 5), 0);
    EXPECT_EQ(VertexFormat_Add(VERTEX_TYPE_FLOAT1, 5), 2) << "the 33rd element has no bit left";
    VertexFormat_End();
    VertexFormat_Delete(static_cast<uint32_t>(first));
    EXPECT_EQ(VertexFormat_Get(first), nullptr) << "deleted, even from the cache";
}

TEST_F(VertexBuffers, ElementsGoToTheirPlacesInAnyOrderAndTheBufferGrowsByHalfAndAVertex)
{
    const int format = SpriteFormat();
    VertexBuffer& b = *VertexBuffer_Get(VertexBuffer_Create(256));
    ASSERT_TRUE(VertexBuffer_Begin(b, format));
    const float uv[2] = {0.5f, 0.25f}, xy[2] = {3, 4};
    const uint32_t colour = 0xFF00FF00u;
    // The texture coordinate goes in first though the format puts it last. A second write of the
    // same usage within the open vertex is refused, and so is a usage the format lacks; neither
    // disturbs what is already written.
    EXPECT_EQ(VertexBuffer_Write(b, VERTEX_USAGE_TEXCOORD, VERTEX_TYPE_FLOAT2, uv, 8), VertexWrite::Written);
    EXPECT_EQ(VertexBuffer_Write(b, VERTEX_USAGE_TEXCOORD, VERTEX_TYPE_FLOAT2, uv, 8), VertexWrite::AlreadyWritten);
    EXPECT_EQ(VertexBuffer_Write(b, VERTEX_USAGE_NORMAL, VERTEX_TYPE_FLOAT3, uv, 12), VertexWrite::NotInFormat);
    EXPECT_FALSE(VertexBuffer_End(b)) << "a vertex is partly written";
    VertexBuffer_Write(b, VERTEX_USAGE_COLOUR, VERTEX_TYPE_COLOUR, &colour, 4);
    VertexBuffer_Write(b, VERTEX_USAGE_POSITION, VERTEX_TYPE_FLOAT2, xy, 8);
    // The vertex counts as soon as its third element arrives, whichever element that is.
    EXPECT_EQ(b.vertexCount, 1);
    float read[5];
    // Twenty bytes are five floats here: places 0 and 1 hold the position, 2 the bits of the
    // colour, 3 and 4 the texture coordinate.
    std::memcpy(read, b.data.data(), 20);
    EXPECT_EQ(read[0], 3.0f);
    EXPECT_EQ(read[3], 0.5f) << "the texture coordinate at offset 12";
    for (int i = 1; i < 100; ++i) {
        VertexBuffer_Write(b, VERTEX_USAGE_POSITION, VERTEX_TYPE_FLOAT2, xy, 8);
        VertexBuffer_Write(b, VERTEX_USAGE_COLOUR, VERTEX_TYPE_COLOUR, &colour, 4);
        VertexBuffer_Write(b, VERTEX_USAGE_TEXCOORD, VERTEX_TYPE_FLOAT2, uv, 8);
    }
    EXPECT_EQ(b.vertexCount, 100);
    // Each growth adds half the size and one stride, for example 256 + 128 + 20 = 404. A hundred
    // vertices need 2000 bytes, which 1458 cannot hold, hence the last step.
    EXPECT_EQ(b.data.size(), 2207u) << "256 -> 404 -> 626 -> 959 -> 1458 -> 2207";
    ASSERT_TRUE(VertexBuffer_End(b));

    Device().ClearCalls();
    ASSERT_TRUE(VertexBuffer_Submit(b, 4, nullptr));
    GraphicsFlush();
    const std::vector<RecordedCall> draws = Device().CallsOf(RecordedKind::Draw);
    ASSERT_EQ(draws.size(), 1u);
    // 100 / 3 gives 33 whole triangles; the hundredth vertex is left over.
    EXPECT_EQ(draws[0].b, 33u) << "a hundred vertices as a triangle list";
    EXPECT_EQ(draws[0].c, 20u) << "drawn at the format's stride";
    VertexFormat_Delete(static_cast<uint32_t>(format));
    EXPECT_FALSE(VertexBuffer_Submit(b, 4, nullptr)) << "its format is gone";
}

// The primitives a draw of `count` vertices of this kind makes, each as the
// vertices' own numbers (read from x) in the order that gives its winding.
std::vector<std::array<int, 3>> Primitives(uint32_t type, const std::vector<int>& v)
{
    std::vector<std::array<int, 3>> out;
    const size_t n = v.size();
    if (type == D3DPT_LINESTRIP) {
        // Written as i + 1 < n because n is unsigned: n - 1 would wrap round for an empty list.
        // The -1 fills the unused third place of a line.
        for (size_t i = 0; i + 1 < n; ++i) out.push_back({v[i], v[i + 1], -1});
    } else if (type == D3DPT_TRIANGLESTRIP) {
        for (size_t i = 0; i + 2 < n; ++i) {
            // Odd triangles swap their first two vertices to keep the winding: vertices 0 1 2 3
            // give (0,1,2) and (2,1,3). A continued piece that began at an odd vertex would
            // therefore come out flipped.
            out.push_back(i % 2 == 0 ? std::array<int, 3>{v[i], v[i + 1], v[i + 2]} : std::array<int, 3>{v[i + 1], v[i], v[i + 2]});
        }
    } else if (type == D3DPT_TRIANGLEFAN) {
        // Each fan triangle starts at the piece's first vertex, so a continued piece matches only
        // if it repeats the hub.
        for (size_t i = 1; i + 1 < n; ++i) out.push_back({v[0], v[i], v[i + 1]});
    }
    return out;
}

TEST_F(VertexBuffers, StripsAndFansTooLargeForOneDrawAreContinuedWithTheSameWinding)
{
    const int format = SpriteFormat();
    // More vertices than one request takes, and an odd count so the last
    // piece of a triangle strip is short.
    const int count = 150001;
    std::vector<float> bytes(static_cast<size_t>(count) * 5, 0.0f);
    // Five floats make one vertex, and its x carries its own number. A float holds whole numbers
    // of this size exactly, so the number survives the trip through the device.
    for (int i = 0; i < count; ++i) bytes[static_cast<size_t>(i) * 5] = static_cast<float>(i);
    const int index = VertexBuffer_CreateFromBytes(format, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() * 4, 0);
    const VertexBuffer& b = *VertexBuffer_Get(index);
    const struct {
        int kind;
        uint32_t type;
    } kinds[] = {{PRIM_LINESTRIP, D3DPT_LINESTRIP}, {PRIM_TRIANGLESTRIP, D3DPT_TRIANGLESTRIP}, {PRIM_TRIANGLEFAN, D3DPT_TRIANGLEFAN}};
    std::vector<int> all(count);
    for (int i = 0; i < count; ++i) all[static_cast<size_t>(i)] = i;
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        Device().ClearCalls();
        ASSERT_TRUE(VertexBuffer_Submit(b, k.kind, nullptr));
        GraphicsFlush();
        const std::vector<RecordedCall> draws = Device().CallsOf(RecordedKind::Draw);
        EXPECT_GE(draws.size(), 3u) << "split into pieces";
        std::vector<std::array<int, 3>> drawn;
        for (const RecordedCall& d : draws) {
            EXPECT_EQ(d.a, k.type);
            std::vector<int> numbers(d.vertices.size() / 20);
            for (size_t i = 0; i < numbers.size(); ++i) {
                float x;
                std::memcpy(&x, d.vertices.data() + i * 20, 4);
                numbers[i] = static_cast<int>(x);
            }
            const std::vector<std::array<int, 3>> piece = Primitives(d.a, numbers);
            drawn.insert(drawn.end(), piece.begin(), piece.end());
        }
        // 150001 vertices make 150000 lines, or 149999 triangles as a strip or a fan. Comparing
        // the joined pieces with the undivided list catches a primitive lost, doubled or flipped
        // at a join.
        EXPECT_TRUE(drawn == Primitives(k.type, all)) << "every primitive once, in order, wound as in one draw ("
                                                       << drawn.size() << " drawn)";
    }
}

}  // namespace
