#pragma once
// Matrices and transforms: the device's one set of matrix slots (view,
// projection, world and their products), the builders every matrix of the
// engine comes from, the d3d projection and world-transform bodies and the
// 50-entry world-matrix stack. Setting a slot flushes the batch, updates the
// products and sends the matrix; the projection is stored with the
// half-pixel offset that puts 2-D pixels on texel centres. Matrices are
// row-major for row vectors (p' = p x M; the translation in the fourth row).
// Main thread only.

#include <cstdint>

struct Matrix44 {
    float m[16];
    float& at(int row, int column) { return m[(row - 1) * 4 + (column - 1)]; }  // _rc, 1-based
    float at(int row, int column) const { return m[(row - 1) * 4 + (column - 1)]; }
    static Matrix44 Identity();
};

struct Vec3 {
    float x, y, z;
};

inline constexpr int MATRIX_VIEW = 0;
inline constexpr int MATRIX_PROJECTION = 1;
inline constexpr int MATRIX_WORLD = 2;
inline constexpr int MATRIX_WORLD_VIEW = 3;
inline constexpr int MATRIX_WORLD_VIEW_PROJECTION = 4;

// Builders.
void Matrix_Multiply(Matrix44& out, const Matrix44& a, const Matrix44& b);
void Vec3_Normalise(const Vec3& v, Vec3& out);
void Matrix_BuildRotationX(Matrix44& out, float degrees);
void Matrix_BuildRotationY(Matrix44& out, float degrees);
void Matrix_BuildRotationZ(Matrix44& out, float degrees);
void Matrix_BuildRotationAxis(Matrix44& out, Vec3& axis, float degrees);
void Matrix_BuildLookAt(Matrix44& out, const Vec3& eye, const Vec3& target, const Vec3& up);
void Matrix_BuildPerspective(Matrix44& out, float width, float height, float zNear, float zFar);
void Matrix_BuildPerspectiveFOV(Matrix44& out, float fov, float aspect, float zNear, float zFar);
void Matrix_BuildOrtho(Matrix44& out, float width, float height, float zNear, float zFar);
bool Matrix_Invert(Matrix44& out, const Matrix44& in);

// Slots.
void GR_D3D_GetMatrix(int slot, Matrix44& out);
void GR_D3D_SetMatrix(int slot, const Matrix44& m);
// The half-pixel offset (on except around drawing in device coordinates).
void GR_D3D_SetHalfPixelOffset(bool on);
bool GR_D3D_GetHalfPixelOffset();
// The 2-D offsets the primitives add to their far edges (1.0 each).
float GR_D3D_2DOffsetX();
float GR_D3D_2DOffsetY();

// Modes and depth.
bool GR_D3D_Set3DMode(bool on);
bool GR_D3D_Get3DMode();
void GR_SetDrawDepth(float z);
float GR_GetDrawDepth();
// Layer-format data clamps the draw depth instead of zeroing it in 2-D.
void GR_SetLayerFormat(bool on);
int GR_D3D_GetYFlip();
void GR_D3D_SetYFlip(int sign);
void GR_D3D_SetZRange(float zNear, float zFar);
void GR_D3D_GetZRange(float& zNear, float& zFar);
bool GR_D3D_IsOrthographic();
void GR_D3D_SetOrthographic(bool on);
bool GR_D3D_GetCustomOrtho();
void GR_D3D_SetCustomOrtho(bool on);

// The d3d projections.
void GR_D3D_SetViewLookAt(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp, float yUp, float zUp);
void GR_D3D_SetProjectionExt(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp, float yUp,
                             float zUp, float angle, float aspect, float zNear, float zFar);
void GR_D3D_SetProjectionOrtho(float x, float y, float w, float h, float angle);
void GR_D3D_SetProjectionPerspective(float x, float y, float w, float h, float angle);

// World transforms.
void GR_Transform_SetIdentity();
void GR_Transform_SetTranslation(float x, float y, float z);
void GR_Transform_SetScaling(float x, float y, float z);
void GR_Transform_SetRotationX(float degrees);
void GR_Transform_SetRotationY(float degrees);
void GR_Transform_SetRotationZ(float degrees);
void GR_Transform_SetRotationAxis(float x, float y, float z, float degrees);
void GR_Transform_AddTranslation(float x, float y, float z);
void GR_Transform_AddScaling(float x, float y, float z);
void GR_Transform_AddRotationX(float degrees);
void GR_Transform_AddRotationY(float degrees);
void GR_Transform_AddRotationZ(float degrees);
void GR_Transform_AddRotationAxis(float x, float y, float z, float degrees);
void GR_Transform_Vertex(float x, float y, float z, float& outX, float& outY, float& outZ);
void GR_TransformStack_Clear();
bool GR_TransformStack_Empty();
bool GR_TransformStack_Push();
bool GR_TransformStack_Pop();
bool GR_TransformStack_Top();
bool GR_TransformStack_Discard();

// Back to the start state (identity slots, 2-D, empty stack).
void GR_Matrices_Reset();
