// The release-mode vertex writers: the switch swaps the registered routines,
// the unchecked ones append each element in the order written (a repeated
// element is stored, not refused), grow the buffer as the checked ones do,
// and write nothing into a buffer that is missing, frozen or not begun.

#include <gtest/gtest.h>

#include <cstring>

#include "runner/draw/vertex_builtins.h"
#include "runner/graphics/vertex_buffer.h"
#include "runner/graphics/vertex_format.h"
#include "runner/script/function_table.h"
#include "tests/script/builtin_call.h"

namespace {

class VertexReleaseMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        FunctionTable_Free();
        InitVertexFormatFunctions();
        InitVertexBufferFunctions();
        checkedPosition = RegisteredRoutine("vertex_position");
        ASSERT_TRUE(VertexFormat_Begin());
        VertexFormat_Add(VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION);
        VertexFormat_Add(VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR);
        format = VertexFormat_End();
        buffer = VertexBuffer_Create(16);
        SetReleaseMode(true);
    }
    void TearDown() override
    {
        SetReleaseMode(false);
        VertexBuffer_FreeAll();
        VertexFormat_FreeAll();
        FunctionTable_Free();
    }
    float FloatAt(size_t offset) const
    {
        float f = 0;
        std::memcpy(&f, VertexBuffer_Get(buffer)->data.data() + offset, 4);
        return f;
    }

    TRoutine checkedPosition = nullptr;
    int format = -1;
    int buffer = -1;
};

TEST_F(VertexReleaseMode, TheSwitchSwapsTheRoutinesBothWays)
{
    EXPECT_NE(RegisteredRoutine("vertex_position"), checkedPosition);
    SetReleaseMode(false);
    EXPECT_EQ(RegisteredRoutine("vertex_position"), checkedPosition);
}

TEST_F(VertexReleaseMode, UncheckedWritersAppendInWriteOrderAndGrowTheBuffer)
{
    VertexBuffer& b = *VertexBuffer_Get(buffer);
    ASSERT_TRUE(VertexBuffer_Begin(b, format));
    const TRoutine position = RegisteredRoutine("vertex_position");
    const TRoutine argb = RegisteredRoutine("vertex_argb");
    // The same element twice is stored as written: the second counts as the vertex's second element.
    BuiltinCall(position, {buffer, 1.0, 2.0}).Run();
    BuiltinCall(position, {buffer, 3.0, 4.0}).Run();
    EXPECT_EQ(b.vertexCount, 1);
    EXPECT_EQ(b.used, 16u);
    EXPECT_EQ(FloatAt(8), 3.0f);
    // Seven more vertices of 12 bytes outgrow the 16 bytes.
    for (int i = 0; i < 7; ++i) {
        BuiltinCall(position, {buffer, static_cast<double>(i), 0.0}).Run();
        BuiltinCall(argb, {buffer, static_cast<double>(0xFF00FF00u)}).Run();
    }
    EXPECT_EQ(b.vertexCount, 8);
    EXPECT_EQ(b.used, 16u + 7u * 12u);
    EXPECT_GE(b.data.size(), b.used);
    uint32_t colour = 0;
    std::memcpy(&colour, b.data.data() + 16 + 6 * 12 + 8, 4);
    EXPECT_EQ(colour, 0xFF00FF00u);
    EXPECT_TRUE(VertexBuffer_End(b));
}

TEST_F(VertexReleaseMode, NothingIsWrittenWithoutABegunUnfrozenBuffer)
{
    const TRoutine position = RegisteredRoutine("vertex_position");
    const TRoutine submit = RegisteredRoutine("vertex_submit");
    const TRoutine freeze = RegisteredRoutine("vertex_freeze");
    VertexBuffer& b = *VertexBuffer_Get(buffer);
    BuiltinCall(position, {buffer, 1.0, 2.0}).Run();
    EXPECT_EQ(b.used, 0u) << "no vertex_begin";
    BuiltinCall(position, {77, 1.0, 2.0}).Run();
    BuiltinCall(submit, {77, 4, -1}).Run();
    BuiltinCall(freeze, {77}).Run();
    BuiltinCall(submit, {buffer, 4, -1}).Run();  // no contents: nothing to draw
    ASSERT_TRUE(VertexBuffer_Begin(b, format));
    BuiltinCall(freeze, {buffer}).Run();
    BuiltinCall(position, {buffer, 1.0, 2.0}).Run();
    EXPECT_TRUE(b.frozen);
    EXPECT_EQ(b.used, 0u) << "a frozen buffer takes no writes";
}

}  // namespace
