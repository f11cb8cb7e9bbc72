/*
 * Checks the matrix code by the values it hands back and the calls it makes on a recording device:
 * a projection on its way through, the combined two-dimensional view, the culling rectangle, the
 * world transform with its stack, and the matrix builders. Points are row vectors, so translation
 * sits in row 4. Each test sets shared graphics state and reads it back in later steps, so the
 * order of calls inside a test matters.
 */
#include "runner/graphics/matrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/graphics/recording_fixture.h"

namespace {

using Matrices = RecordingTest;

// A point through a row-vector matrix, divided by w.
Vec3 Apply(const Matrix44& m, float x, float y, float z)
{
    // Rows and columns count from 1. Column 4 gives w, which is 1 for an orthographic view, so the
    // division matters just for perspective.
    const float w = x * m.at(1, 4) + y * m.at(2, 4) + z * m.at(3, 4) + m.at(4, 4);
    return Vec3{(x * m.at(1, 1) + y * m.at(2, 1) + z * m.at(3, 1) + m.at(4, 1)) / w,
                (x * m.at(1, 2) + y * m.at(2, 2) + z * m.at(3, 2) + m.at(4, 2)) / w,
                (x * m.at(1, 3) + y * m.at(2, 3) + z * m.at(3, 3) + m.at(4, 3)) / w};
}

TEST_F(Matrices, TheProjectionIsStoredAndSentWithTheHalfPixelOffset)
{
    Matrix44 ortho = Matrix44::Identity();
    ortho.at(4, 1) = -1.0f;
    GR_D3D_SetMatrix(MATRIX_PROJECTION, ortho);
    Matrix44 stored;
    GR_D3D_GetMatrix(MATRIX_PROJECTION, stored);
    // Clip space spans 2 units over 640 pixels, so half a pixel is 1/640. Its y axis points up, so
    // a shift up the screen is +1/480.
    EXPECT_FLOAT_EQ(stored.at(4, 1), static_cast<float>(-1.0 - 1.0 / 640));
    EXPECT_FLOAT_EQ(stored.at(4, 2), static_cast<float>(1.0 / 480));
    const std::vector<RecordedCall> sent = Device().CallsOf(RecordedKind::SetTransform);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].a, D3DTS_PROJECTION);
    // Row 4, column 1 is element 3 * 4 + 0 = 12 of the flat array.
    EXPECT_FLOAT_EQ(sent[0].matrix[12], stored.at(4, 1));
}

TEST_F(Matrices, TheTwoDimensionalViewMapsTheRoomRectangleOntoTheViewport)
{
    GR_D3D_SetView(100.0f, 50.0f, 640.0f, 480.0f, 0.0f);
    Matrix44 all;
    GR_D3D_GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, all);
    // With the half-pixel offset the corners land half a pixel up and left.
    const Vec3 topLeft = Apply(all, 100.0f, 50.0f, 0.0f);
    EXPECT_NEAR(topLeft.x, -1.0f - 1.0f / 640, 1e-5);
    EXPECT_NEAR(topLeft.y, 1.0f + 1.0f / 480, 1e-5);
    const Vec3 bottomRight = Apply(all, 740.0f, 530.0f, 0.0f);
    EXPECT_NEAR(bottomRight.x, 1.0f - 1.0f / 640, 1e-5);
    EXPECT_NEAR(bottomRight.y, -1.0f + 1.0f / 480, 1e-5);
    EXPECT_TRUE(GR_D3D_IsOrthographic());
    const CullRect cull = GR_Cull_ViewRect();
    EXPECT_EQ(cull.left, 99);
    EXPECT_EQ(cull.top, 49);
    EXPECT_EQ(cull.right, 740);
    EXPECT_EQ(cull.bottom, 530);
    // The centre is (100, 50), so the turned rectangle runs from about 50 to 150 across and from
    // -50 to 150 down.
    GR_Cull_SetView(0.0f, 0.0f, 200.0f, 100.0f, 90.0f);
    const CullRect turned = GR_Cull_ViewRect();
    // Truncation of single-precision sines may widen a side by one.
    EXPECT_NEAR(turned.right - turned.left, 100, 1) << "a quarter turn swaps width and height about the centre";
    EXPECT_NEAR(turned.bottom - turned.top, 200, 1);
    EXPECT_NEAR((turned.left + turned.right) / 2, 100, 1);
    EXPECT_NEAR((turned.top + turned.bottom) / 2, 50, 1);
}

TEST_F(Matrices, WorldTransformsRotateThenTranslateAndStack)
{
    GR_Transform_SetRotationZ(90.0f);
    float x = 0, y = 0, z = 0;
    GR_Transform_Vertex(1.0f, 0.0f, 0.0f, x, y, z);
    EXPECT_NEAR(x, 0.0f, 1e-6);
    EXPECT_NEAR(y, -1.0f, 1e-6);
    // The rotation has taken (1, 0) to (0, -1), and the move makes it (10, -1). Moving first would
    // give (11, 0) and then (0, -11).
    GR_Transform_AddTranslation(10.0f, 0.0f, 0.0f);
    GR_Transform_Vertex(1.0f, 0.0f, 0.0f, x, y, z);
    EXPECT_NEAR(x, 10.0f, 1e-5) << "rotated first, then moved";
    EXPECT_NEAR(y, -1.0f, 1e-5);

    GR_TransformStack_Clear();
    EXPECT_FALSE(GR_TransformStack_Pop()) << "a pop on an empty stack answers false";
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(GR_TransformStack_Push());
    EXPECT_FALSE(GR_TransformStack_Push()) << "the 51st push";
    // Overwriting the current matrix means the 10 seen below must come from the stack. Top leaves
    // its entry in place, so 50 discards still succeed afterwards.
    GR_Transform_SetIdentity();
    EXPECT_TRUE(GR_TransformStack_Top());
    EXPECT_TRUE(GR_TransformStack_Top());
    GR_Transform_Vertex(1.0f, 0.0f, 0.0f, x, y, z);
    EXPECT_NEAR(x, 10.0f, 1e-5) << "two tops restore the same matrix";
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(GR_TransformStack_Discard());
    EXPECT_TRUE(GR_TransformStack_Empty());
}

TEST_F(Matrices, BuildersGiveTheIdentityForAnEmptyDepthRangeAndDepthIsClamped)
{
    Matrix44 m;
    // Near and far are both 5, a range of zero that a depth scale cannot be divided by. The
    // comparison is by bytes, so even a negative zero would fail it.
    Matrix_BuildOrtho(m, 640, 480, 5, 5);
    EXPECT_EQ(std::memcmp(m.m, Matrix44::Identity().m, sizeof m.m), 0);
    Matrix_BuildPerspective(m, 1, 1, 5, 5);
    EXPECT_EQ(std::memcmp(m.m, Matrix44::Identity().m, sizeof m.m), 0);
    Matrix_BuildPerspectiveFOV(m, 1, 1, 5, 5);
    EXPECT_EQ(std::memcmp(m.m, Matrix44::Identity().m, sizeof m.m), 0);

    GR_SetDrawDepth(20000.0f);
    EXPECT_EQ(GR_GetDrawDepth(), 0.0f) << "2-D, not layer-format data";
    GR_D3D_Set3DMode(true);
    GR_SetDrawDepth(20000.0f);
    EXPECT_EQ(GR_GetDrawDepth(), 16000.0f);
    GR_D3D_Set3DMode(false);
}

}  // namespace
