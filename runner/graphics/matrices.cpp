/*
 * Keeps the view, projection and world matrices with their two products in one static state, and
 * builds the matrices that go into them. The projection functions, the world transforms and the
 * stack all end in GR_D3D_SetMatrix, which flushes the batch, stores the matrix, refreshes both
 * products, and informs the device and the shader code. That order matters, because queued
 * vertices belong to the old matrices and the shader code must find the new products ready.
 * Without a device GR_D3D_SetMatrix stores nothing, so the slots keep their values.
 */
#include "runner/graphics/matrices.h"

#include <algorithm>
#include <cmath>

#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/graphics_device.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/shader.h"
#include "runner/graphics/vertex_batch.h"

namespace {

constexpr float kMatrixDegToRad = 0.017453292f;
constexpr int kStackSize = 50;

// GR_Matrices_Reset assigns a fresh MatrixState, so the initialiser of a field is also the value
// it is reset to.
struct MatrixState {
    Matrix44 slots[5] = {Matrix44::Identity(), Matrix44::Identity(), Matrix44::Identity(), Matrix44::Identity(),
                         Matrix44::Identity()};
    bool halfPixel = true;
    float offsetX = 1.0f, offsetY = 1.0f;
    bool mode3D = false;
    float drawDepth = 0.0f;
    bool layerFormat = false;
    int yFlip = 1;
    float zNear = 1.0f;
    float zFar = 32000.0f;
    bool orthographic = true;
    bool customOrtho = false;
    Matrix44 stack[kStackSize];
    // Index of the newest saved matrix; -1 means the stack is empty.
    int top = -1;
};
MatrixState g_Matrices;

void SetWorld(const Matrix44& m)
{
    GR_D3D_SetMatrix(MATRIX_WORLD, m);
    GR_Cull_Invalidate();
}

// With row vectors the current world transform acts first and m after it. After a translation by
// 10 in x, adding a scaling by 2 takes x = 1 to 11 and then to 22. The product goes to a local
// matrix because Matrix_Multiply must not write over its inputs.
void AddWorld(const Matrix44& m)
{
    Matrix44 out;
    Matrix_Multiply(out, g_Matrices.slots[MATRIX_WORLD], m);
    SetWorld(out);
}

Matrix44 Translation(float x, float y, float z)
{
    Matrix44 m = Matrix44::Identity();
    m.at(4, 1) = x;
    m.at(4, 2) = y;
    m.at(4, 3) = z;
    return m;
}

Matrix44 Scaling(float x, float y, float z)
{
    Matrix44 m = Matrix44::Identity();
    m.at(1, 1) = x;
    m.at(2, 2) = y;
    m.at(3, 3) = z;
    return m;
}

// Axis 0 is X and 1 is Y; any other value means Z.
Matrix44 Rotation(int axis, float degrees)
{
    Matrix44 m;
    if (axis == 0) Matrix_BuildRotationX(m, degrees);
    else if (axis == 1) Matrix_BuildRotationY(m, degrees);
    else Matrix_BuildRotationZ(m, degrees);
    return m;
}

Matrix44 AxisRotation(float x, float y, float z, float degrees)
{
    Vec3 axis{x, y, z};
    Matrix44 m;
    // Matrix_BuildRotationAxis turns the opposite way to the X, Y and Z builders. Negating the
    // angle makes a turn about (0, 0, 1) equal to Rotation(2, degrees): both then hold -sin in row
    // 1, column 2.
    Matrix_BuildRotationAxis(m, axis, -degrees);
    return m;
}

// Looks along +z from (cx, cy, eyeZ) at the plane z = 0, so eyeZ must be negative. The angle only
// tilts the up vector: 0 gives (0, 1, 0) and 90 gives (-1, 0, 0).
void SetLookAtView(float cx, float cy, float eyeZ, float angle)
{
    const float a = -angle * kMatrixDegToRad;
    Matrix44 view;
    Matrix_BuildLookAt(view, Vec3{cx, cy, eyeZ}, Vec3{cx, cy, 0.0f}, Vec3{std::sin(a), std::cos(a), 0.0f});
    GR_D3D_SetMatrix(MATRIX_VIEW, view);
    GR_Cull_Invalidate();
}

}  // namespace

Matrix44 Matrix44::Identity()
{
    Matrix44 m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

// out must be neither a nor b, since its elements are written while later sums still read both
// inputs. Sums are kept in double and rounded once per element.
void Matrix_Multiply(Matrix44& out, const Matrix44& a, const Matrix44& b)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += static_cast<double>(a.m[r * 4 + k]) * static_cast<double>(b.m[k * 4 + c]);
            out.m[r * 4 + c] = static_cast<float>(sum);
        }
    }
}

// v and out may be the same vector, as in Matrix_BuildRotationAxis, because the result is complete
// before it is assigned. The length must not be zero: 0 / 0 would put NaN in all three components.
void Vec3_Normalise(const Vec3& v, Vec3& out)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    out = Vec3{v.x / length, v.y / length, v.z / length};
}

void Matrix_BuildRotationX(Matrix44& out, float degrees)
{
    const float a = degrees * kMatrixDegToRad, s = std::sin(a), c = std::cos(a);
    out = Matrix44::Identity();
    out.at(2, 2) = c;
    out.at(2, 3) = -s;
    out.at(3, 2) = s;
    out.at(3, 3) = c;
}

void Matrix_BuildRotationY(Matrix44& out, float degrees)
{
    const float a = degrees * kMatrixDegToRad, s = std::sin(a), c = std::cos(a);
    out = Matrix44::Identity();
    out.at(1, 1) = c;
    out.at(1, 3) = s;
    out.at(3, 1) = -s;
    out.at(3, 3) = c;
}

// For row vectors, 90 degrees takes (1, 0, 0) to (0, -1, 0), which is a counterclockwise turn
// where y points down.
void Matrix_BuildRotationZ(Matrix44& out, float degrees)
{
    const float a = degrees * kMatrixDegToRad, s = std::sin(a), c = std::cos(a);
    out = Matrix44::Identity();
    out.at(1, 1) = c;
    out.at(1, 2) = -s;
    out.at(2, 1) = s;
    out.at(2, 2) = c;
}

// The axis is normalised in place, so the caller's vector changes; it must not have zero length.
void Matrix_BuildRotationAxis(Matrix44& out, Vec3& axis, float degrees)
{
    Vec3_Normalise(axis, axis);
    const float a = degrees * kMatrixDegToRad, s = std::sin(a), c = std::cos(a), t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    out = Matrix44{};
    out.at(1, 1) = c + t * x * x;
    out.at(1, 2) = t * x * y + s * z;
    out.at(1, 3) = t * x * z - s * y;
    out.at(2, 1) = t * x * y - s * z;
    out.at(2, 2) = c + t * y * y;
    out.at(2, 3) = t * y * z + s * x;
    out.at(3, 1) = t * x * z + s * y;
    out.at(3, 2) = t * y * z - s * x;
    out.at(3, 3) = c + t * z * z;
    out.at(4, 4) = 1.0f;
}

// Builds a left-handed view: z runs from eye to target, x is up cross z, and y is derived again
// from those two, so up need not be perpendicular to the line of sight. It must not be parallel to
// it, though, and eye and target must differ, or a zero vector is normalised.
void Matrix_BuildLookAt(Matrix44& out, const Vec3& eye, const Vec3& target, const Vec3& up)
{
    auto cross = [](const Vec3& a, const Vec3& b) { return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; };
    auto dot = [](const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    Vec3 z, u, x, y;
    Vec3_Normalise(Vec3{target.x - eye.x, target.y - eye.y, target.z - eye.z}, z);
    Vec3_Normalise(up, u);
    Vec3_Normalise(cross(u, z), x);
    Vec3_Normalise(cross(z, x), y);
    // The axes form the columns, and the negated dot products in the fourth row bring the eye to
    // the origin.
    out = Matrix44{{x.x, y.x, z.x, 0.0f, x.y, y.y, z.y, 0.0f, x.z, y.z, z.z, 0.0f, -dot(x, eye), -dot(y, eye), -dot(z, eye), 1.0f}};
}

// Width and height are the size of the view at the near plane. After the division by w, which is
// the view z, depth is 0 at zNear and 1 at zFar. Sizes that would divide by zero give the identity
// instead.
void Matrix_BuildPerspective(Matrix44& out, float width, float height, float zNear, float zFar)
{
    if (width == 0.0f || height == 0.0f || zNear == zFar) {
        out = Matrix44::Identity();
        return;
    }
    out = Matrix44{};
    out.at(1, 1) = 2.0f * zNear / width;
    out.at(2, 2) = 2.0f * zNear / height;
    out.at(3, 3) = zFar / (zFar - zNear);
    out.at(3, 4) = 1.0f;
    out.at(4, 3) = zNear * zFar / (zNear - zFar);
}

// The vertical angle fov is in radians, unlike the degrees of the rotation builders. A fov of pi /
// 2 with aspect 2 gives y = 1, so the x scale is 0.5 and the y scale 1.
void Matrix_BuildPerspectiveFOV(Matrix44& out, float fov, float aspect, float zNear, float zFar)
{
    if (fov == 0.0f || aspect == 0.0f || zNear == zFar) {
        out = Matrix44::Identity();
        return;
    }
    const float y = 1.0f / std::tan(fov / 2.0f);
    out = Matrix44{};
    out.at(1, 1) = y / aspect;
    out.at(2, 2) = y;
    out.at(3, 3) = zFar / (zFar - zNear);
    out.at(3, 4) = 1.0f;
    out.at(4, 3) = -zNear * zFar / (zFar - zNear);
}

// The volume is centred on the view axis, with depth running linearly from 0 at zNear to 1 at
// zFar. A negative height is allowed and turns y over, which GR_D3D_SetProjectionOrtho relies on.
void Matrix_BuildOrtho(Matrix44& out, float width, float height, float zNear, float zFar)
{
    if (width == 0.0f || height == 0.0f || zNear == zFar) {
        out = Matrix44::Identity();
        return;
    }
    out = Matrix44{};
    out.at(1, 1) = 2.0f / width;
    out.at(2, 2) = 2.0f / height;
    out.at(3, 3) = 1.0f / (zFar - zNear);
    out.at(4, 3) = zNear / (zNear - zFar);
    out.at(4, 4) = 1.0f;
}

// The left half of a starts as the input and the right half as the identity; reducing the left to
// the identity leaves the inverse on the right. out is written only at the end, so it may be the
// input itself and is untouched when the result is false.
bool Matrix_Invert(Matrix44& out, const Matrix44& in)
{
    // Gauss-Jordan elimination with partial pivoting, in double.
    double a[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = in.m[r * 4 + c];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        }
        // The threshold is absolute, so a matrix whose elements are all tiny counts as singular
        // too.
        if (std::fabs(a[pivot][col]) < 1e-12) return false;
        if (pivot != col) {
            for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
        }
        // The divisor is copied first, because the loop turns a[col][col] itself into 1 on the
        // way; f below is copied for the same reason.
        const double d = a[col][col];
        for (int c = 0; c < 8; ++c) a[col][c] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double f = a[r][col];
            for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out.m[r * 4 + c] = static_cast<float>(a[r][c + 4]);
    }
    return true;
}

// A slot outside 0 to 4 leaves out unchanged. The projection comes back with its half-pixel shift
// included, so setting it again with the offset on shifts it once more.
void GR_D3D_GetMatrix(int slot, Matrix44& out)
{
    if (slot >= 0 && slot <= 4) out = g_Matrices.slots[slot];
}

void GR_D3D_SetMatrix(int slot, const Matrix44& m)
{
    GraphicsDevice* device = GR_Device();
    // Slots 3 and 4 are products and cannot be set directly.
    if (device == nullptr || slot < 0 || slot > 2) return;
    GraphicsFlush();
    Matrix44& stored = g_Matrices.slots[slot];
    stored = m;
    if (slot == MATRIX_PROJECTION && g_Matrices.halfPixel) {
        g_Matrices.offsetX = g_Matrices.offsetY = 1.0f;
        // Clip space is 2 units wide, so on an 800 x 600 viewport 1 / 800 and 1 / 600 are half a
        // pixel where w is 1. The viewport is read now; a later change of its size does not
        // correct a projection already stored.
        const DeviceViewport viewport = GR_D3D_GetViewport();
        if (viewport.width > 0 && viewport.height > 0) {
            stored.at(4, 1) = static_cast<float>(static_cast<double>(stored.at(4, 1)) - 1.0 / viewport.width);
            stored.at(4, 2) = static_cast<float>(static_cast<double>(stored.at(4, 2)) + 1.0 / viewport.height);
        }
    }
    // World-view has to come first, as the full product is built from it.
    Matrix_Multiply(g_Matrices.slots[MATRIX_WORLD_VIEW], g_Matrices.slots[MATRIX_WORLD], g_Matrices.slots[MATRIX_VIEW]);
    Matrix_Multiply(g_Matrices.slots[MATRIX_WORLD_VIEW_PROJECTION], g_Matrices.slots[MATRIX_WORLD_VIEW],
                    g_Matrices.slots[MATRIX_PROJECTION]);
    // Indexed by slot, so the order must match MATRIX_VIEW, MATRIX_PROJECTION and MATRIX_WORLD.
    constexpr uint32_t kKinds[3] = {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_WORLD};
    device->SetTransform(kKinds[slot], stored.m);
    if (slot == MATRIX_PROJECTION) GR_D3D_UpdateFogRange();
    GR_Shader_MatricesChanged();
}

void GR_D3D_SetHalfPixelOffset(bool on) { g_Matrices.halfPixel = on; }
bool GR_D3D_GetHalfPixelOffset() { return g_Matrices.halfPixel; }
float GR_D3D_2DOffsetX() { return g_Matrices.offsetX; }
float GR_D3D_2DOffsetY() { return g_Matrices.offsetY; }

// Switches perspective and hidden-surface state along with the mode, and only on a real change, so
// repeated calls cost no flush.
bool GR_D3D_Set3DMode(bool on)
{
    if (on != g_Matrices.mode3D) {
        GraphicsFlush();
        g_Matrices.mode3D = on;
        GR_D3D_SetPerspective(on);
        GR_D3D_SetHidden(on);
    }
    return true;
}

bool GR_D3D_Get3DMode() { return g_Matrices.mode3D; }

void GR_SetDrawDepth(float z)
{
    // The mode counts at the time of the call: with layer format or 3-D on, 20000 is stored as
    // 16000, otherwise as 0. A later mode change leaves the stored depth alone.
    g_Matrices.drawDepth = g_Matrices.layerFormat || g_Matrices.mode3D ? std::clamp(z, -16000.0f, 16000.0f) : 0.0f;
}

float GR_GetDrawDepth() { return g_Matrices.drawDepth; }
void GR_SetLayerFormat(bool on) { g_Matrices.layerFormat = on; }
int GR_D3D_GetYFlip() { return g_Matrices.yFlip; }
void GR_D3D_SetYFlip(int sign) { g_Matrices.yFlip = sign; }

// Only records the range; the projection in its slot is not rebuilt.
void GR_D3D_SetZRange(float zNear, float zFar)
{
    g_Matrices.zNear = zNear;
    g_Matrices.zFar = zFar;
}

void GR_D3D_GetZRange(float& zNear, float& zFar)
{
    zNear = g_Matrices.zNear;
    zFar = g_Matrices.zFar;
}

bool GR_D3D_IsOrthographic() { return g_Matrices.orthographic; }
void GR_D3D_SetOrthographic(bool on) { g_Matrices.orthographic = on; }
bool GR_D3D_GetCustomOrtho() { return g_Matrices.customOrtho; }
void GR_D3D_SetCustomOrtho(bool on) { g_Matrices.customOrtho = on; }

void GR_D3D_SetViewLookAt(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp, float yUp, float zUp)
{
    Matrix44 view;
    Matrix_BuildLookAt(view, Vec3{xFrom, yFrom, zFrom}, Vec3{xTo, yTo, zTo}, Vec3{xUp, yUp, zUp});
    GR_D3D_SetMatrix(MATRIX_VIEW, view);
    GR_Cull_Invalidate();
}

void GR_D3D_SetProjectionExt(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp, float yUp,
                             float zUp, float angle, float aspect, float zNear, float zFar)
{
    GR_D3D_SetViewLookAt(xFrom, yFrom, zFrom, xTo, yTo, zTo, xUp, yUp, zUp);
    // The range and the orthographic flag are set before the projection, whose storing calls
    // GR_D3D_UpdateFogRange.
    GR_D3D_SetZRange(zNear, zFar);
    const auto sign = static_cast<float>(g_Matrices.yFlip);
    Matrix44 projection;
    // The sign goes into both angle and aspect so that only y turns over. With 90 degrees, aspect
    // 2 and a flip of -1, the y scale is -1 while the x scale is -1 / -2 = 0.5.
    Matrix_BuildPerspectiveFOV(projection, angle * kMatrixDegToRad * sign, aspect * sign, zNear, zFar);
    g_Matrices.orthographic = false;
    GR_D3D_SetMatrix(MATRIX_PROJECTION, projection);
    GR_Cull_Invalidate();
    g_Matrices.customOrtho = false;
}

void GR_D3D_SetProjectionOrtho(float x, float y, float w, float h, float angle)
{
    // From an eye at z = -16000, the range 1 to 32000 covers world z from -15999 to 16000, which
    // nearly matches the limits of GR_SetDrawDepth.
    SetLookAtView(x + w / 2.0f, y + h / 2.0f, -16000.0f, angle);
    GR_D3D_SetZRange(1.0f, 32000.0f);
    Matrix44 projection;
    // The negated height makes y grow downwards when the flip is 1.
    Matrix_BuildOrtho(projection, w, -h * static_cast<float>(g_Matrices.yFlip), 1.0f, 32000.0f);
    g_Matrices.orthographic = true;
    GR_D3D_SetMatrix(MATRIX_PROJECTION, projection);
    GR_Cull_Invalidate();
    g_Matrices.customOrtho = true;
}

void GR_D3D_SetProjectionPerspective(float x, float y, float w, float h, float angle)
{
    // The eye stands w away from z = 0 and the near plane, at distance 1, is 1 wide and h / w
    // high. The view therefore measures exactly w x h at z = 0: for 640 x 480 it is 1 x 0.75 at
    // the near plane, times 640.
    SetLookAtView(x + w / 2.0f, y + h / 2.0f, -w, angle);
    GR_D3D_SetZRange(1.0f, 32000.0f);
    Matrix44 projection;
    Matrix_BuildPerspective(projection, w / w, (h / w) * static_cast<float>(g_Matrices.yFlip), 1.0f, 32000.0f);
    g_Matrices.orthographic = false;
    GR_D3D_SetMatrix(MATRIX_PROJECTION, projection);
    GR_Cull_Invalidate();
    g_Matrices.customOrtho = false;
}

void GR_Transform_SetIdentity() { SetWorld(Matrix44::Identity()); }
void GR_Transform_SetTranslation(float x, float y, float z) { SetWorld(Translation(x, y, z)); }
void GR_Transform_SetScaling(float x, float y, float z) { SetWorld(Scaling(x, y, z)); }
void GR_Transform_SetRotationX(float degrees) { SetWorld(Rotation(0, degrees)); }
void GR_Transform_SetRotationY(float degrees) { SetWorld(Rotation(1, degrees)); }
void GR_Transform_SetRotationZ(float degrees) { SetWorld(Rotation(2, degrees)); }
void GR_Transform_SetRotationAxis(float x, float y, float z, float degrees) { SetWorld(AxisRotation(x, y, z, degrees)); }
void GR_Transform_AddTranslation(float x, float y, float z) { AddWorld(Translation(x, y, z)); }
void GR_Transform_AddScaling(float x, float y, float z) { AddWorld(Scaling(x, y, z)); }
void GR_Transform_AddRotationX(float degrees) { AddWorld(Rotation(0, degrees)); }
void GR_Transform_AddRotationY(float degrees) { AddWorld(Rotation(1, degrees)); }
void GR_Transform_AddRotationZ(float degrees) { AddWorld(Rotation(2, degrees)); }
void GR_Transform_AddRotationAxis(float x, float y, float z, float degrees) { AddWorld(AxisRotation(x, y, z, degrees)); }

// Applies the world matrix to a point with w taken as 1, on the CPU alone; view and projection
// play no part.
void GR_Transform_Vertex(float x, float y, float z, float& outX, float& outY, float& outZ)
{
    const Matrix44& w = g_Matrices.slots[MATRIX_WORLD];
    outX = x * w.at(1, 1) + y * w.at(2, 1) + z * w.at(3, 1) + w.at(4, 1);
    outY = x * w.at(1, 2) + y * w.at(2, 2) + z * w.at(3, 2) + w.at(4, 2);
    outZ = x * w.at(1, 3) + y * w.at(2, 3) + z * w.at(3, 3) + w.at(4, 3);
}

void GR_TransformStack_Clear() { g_Matrices.top = -1; }
bool GR_TransformStack_Empty() { return g_Matrices.top < 0; }

// Saves the world matrix without changing it. With 50 entries held, a further push is refused and
// nothing is overwritten.
bool GR_TransformStack_Push()
{
    if (g_Matrices.top + 1 >= kStackSize) return false;
    ++g_Matrices.top;
    g_Matrices.stack[g_Matrices.top] = g_Matrices.slots[MATRIX_WORLD];
    return true;
}

// Restores through SetWorld, so the products and the device follow. GR_TransformStack_Top restores
// but keeps the entry, and GR_TransformStack_Discard drops it without restoring.
bool GR_TransformStack_Pop()
{
    if (g_Matrices.top < 0) return false;
    SetWorld(g_Matrices.stack[g_Matrices.top]);
    --g_Matrices.top;
    return true;
}

bool GR_TransformStack_Top()
{
    if (g_Matrices.top < 0) return false;
    SetWorld(g_Matrices.stack[g_Matrices.top]);
    return true;
}

bool GR_TransformStack_Discard()
{
    if (g_Matrices.top < 0) return false;
    --g_Matrices.top;
    return true;
}

// The layer format is carried over the reset. The slots are replaced directly, so neither the
// device nor the shader code hears of it until the next GR_D3D_SetMatrix.
void GR_Matrices_Reset()
{
    const bool layerFormat = g_Matrices.layerFormat;
    g_Matrices = MatrixState{};
    g_Matrices.layerFormat = layerFormat;
}
