/*
 * Gives scripts matrices as arrays of 16 numbers: building, multiplying and applying them, and
 * getting or setting the engine's current ones. Array arguments are measured with RowLength before
 * ReadMatrix copies them into a Matrix44, and results go back as new arrays. The script matrix
 * stack and the frustum planes live in the shared g_State, so a frustum test depends on the last
 * frustum_build call. The d3d_transform functions work on the graphics layer's own transform and
 * stack and leave g_State alone. Registration comes in three groups, and the stack group also
 * resets the stack.
 */
#include "runner/draw/matrix_builtins.h"

#include <cmath>
#include <initializer_list>
#include <vector>

#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_array.h"
#include "runner/script/value_convert.h"
#include "runner/script/vm_error.h"

namespace {

#define BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
// Covers argc too, so the functions that check the argument count cast self and other away by
// hand.
#define UNUSED (void)self, (void)other, (void)argc

constexpr float kPi180 = 0.017453292f;
constexpr int kStackSize = 50;

// The stack has one slot more than kStackSize, because slot 0 is a base that exists without any
// push. count is the index of the top slot and runs from 0 to 50.
struct MatrixState {
    Matrix44 stack[kStackSize + 1];
    int count = 0;
    // Each plane is a, b, c, d. With these starting values a sphere at (1, 1, 1) with radius 1
    // gives -299997 + 0 + 1, below zero, so it tests as outside before any frustum_build.
    float planes[6][4] = {{-99999, -99999, -99999, 0}, {-99999, -99999, -99999, 0}, {-99999, -99999, -99999, 0},
                          {-99999, -99999, -99999, 0}, {-99999, -99999, -99999, 0}, {-99999, -99999, -99999, 0}};
};
MatrixState g_State;

void SetReal(RValue& result, double d)
{
    RValue_Release(&result);
    result = RValue_MakeReal(d);
}

void MakeRealArray(RValue& result, const float* values, int count)
{
    std::vector<double> reals(values, values + count);
    RValue_SetRealArray(&result, reals);
}

void MakeMatrix(RValue& result, const Matrix44& m) { MakeRealArray(result, m.m, 16); }

// The first row of an array argument; -1 when the argument is no array.
int RowLength(const RValue& value)
{
    if (RValue_Kind(value) != KIND_ARRAY) return -1;
    const SharedArray* array = value.pRefArray;
    // An array without a usable row answers 0, not -1, which lets callers report a wrong type and
    // a wrong size as different errors.
    return array != nullptr && array->m_rowCount > 0 && array->m_rows != nullptr ? array->m_rows[0].m_length : 0;
}

// Does no checking of its own: the caller must have seen a RowLength of at least 16. Further items
// are ignored.
Matrix44 ReadMatrix(const RValue& value)
{
    Matrix44 m{};
    const SharedArrayRow& row = value.pRefArray->m_rows[0];
    for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(RValue_ToReal(&row.m_items[i]));
    return m;
}

// Accepts the three types 0 to 2. On false the error is already raised, and the caller just
// returns without touching the result.
bool MatrixType(RValue* args, int& type)
{
    type = Code_GetArgInt32(args, 0);
    if (type >= 0 && type <= 2) return true;
    VM_RuntimeError("%s", "Illegal matrix type");
    return false;
}

BUILTIN(F_MatrixGet)
{
    UNUSED;
    int type = 0;
    if (!MatrixType(args, type)) return;
    Matrix44 m;
    GR_D3D_GetMatrix(type, m);
    MakeMatrix(result, m);
}

BUILTIN(F_MatrixSet)
{
    UNUSED;
    (void)result;
    int type = 0;
    if (!MatrixType(args, type)) return;
    // Checked before anything is set, so a bad array leaves the current matrix unchanged.
    if (RowLength(args[1]) != 16) {
        VM_RuntimeError("%s", "Illegal matrix");
        return;
    }
    GR_D3D_SetMatrix(type, ReadMatrix(args[1]));
    // Done after the new matrix is in place, and only for the world type; setting the view or
    // projection skips it.
    if (type == MATRIX_WORLD) GR_Cull_Invalidate();
}

BUILTIN(F_MatrixBuildIdentity)
{
    UNUSED;
    (void)args;
    MakeMatrix(result, Matrix44::Identity());
}

// Arguments are position, rotation in degrees and scale, three each. The scale multiplies whole
// columns, so it acts along the final axes, after the rotation and before the translation. With a
// z angle of 90 and scale (2, 3, 1) the point (1, 0, 0) ends at (0, -3, 0): it is stretched by the
// y scale, because it lies on that axis once turned.
BUILTIN(F_MatrixBuild)
{
    (void)self, (void)other;
    if (argc != 9) {
        VM_RuntimeError("%s", "Illegal argument count or type");
        return;
    }
    float v[9];
    for (int i = 0; i < 9; ++i) v[i] = Code_GetArgFloat(args, i);
    // The angles are negated here, which fixes the direction of turning for the whole matrix.
    const double a = -v[3] * kPi180, b = -v[4] * kPi180, c = -v[5] * kPi180;
    const double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c), cc = std::cos(c);
    const double xs = v[6], ys = v[7], zs = v[8];
    Matrix44 m{};
    const double e[16] = {(cb * cc - sa * sb * sc) * xs, (cb * sc + sa * sb * cc) * ys, -sb * ca * zs, 0,
                          -sc * ca * xs, cc * ca * ys, sa * zs, 0,
                          (sb * cc + sa * sc * cb) * xs, (sb * sc - sa * cb * cc) * ys, cb * ca * zs, 0,
                          v[0], v[1], v[2], 1};
    for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(e[i]);
    MakeMatrix(result, m);
}

BUILTIN(F_MatrixBuildLookAt)
{
    UNUSED;
    float v[9];
    for (int i = 0; i < 9; ++i) v[i] = Code_GetArgFloat(args, i);
    Matrix44 m;
    // The nine numbers are grouped in argument order into three vectors.
    Matrix_BuildLookAt(m, Vec3{v[0], v[1], v[2]}, Vec3{v[3], v[4], v[5]}, Vec3{v[6], v[7], v[8]});
    MakeMatrix(result, m);
}

// Kind 0 is orthographic, 1 is perspective by width and height, 2 is perspective by field of view
// and aspect. The two perspective forms refuse a zero in either of the first two arguments and
// then leave the result unset.
template <int Kind>
BUILTIN(F_MatrixBuildProjection)
{
    UNUSED;
    const float a = Code_GetArgFloat(args, 0), b = Code_GetArgFloat(args, 1);
    const float zNear = Code_GetArgFloat(args, 2), zFar = Code_GetArgFloat(args, 3);
    Matrix44 m;
    if (Kind == 0) {
        Matrix_BuildOrtho(m, a, b, zNear, zFar);
    } else if (Kind == 1) {
        if (a == 0 || b == 0) {
            VM_RuntimeError("%s", "matrix_build_projection_perspective() - can't have width or height of zero");
            return;
        }
        Matrix_BuildPerspective(m, a, b, zNear, zFar);
    } else {
        if (a == 0 || b == 0) {
            VM_RuntimeError("%s", "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
            return;
        }
        // The script's angle is in degrees and is converted here, so 60 is passed on as about
        // 1.047.
        Matrix_BuildPerspectiveFOV(m, a * kPi180, b, zNear, zFar);
    }
    MakeMatrix(result, m);
}

BUILTIN(F_MatrixMultiply)
{
    (void)self, (void)other;
    if (argc != 2) {
        VM_RuntimeError("Illegal argument count expected 2 got %d", argc);
        return;
    }
    const int a = RowLength(args[0]), b = RowLength(args[1]);
    // A non-array gives -1 and gets the type error; an array of the wrong size, an empty one
    // included, falls to the check below.
    if (a < 0 || b < 0) {
        VM_RuntimeError("Illegal argument type expected array");
        return;
    }
    if (a != 16 || b != 16) {
        VM_RuntimeError("Illegal matrix expected array with 16 elements");
        return;
    }
    Matrix44 m;
    Matrix_Multiply(m, ReadMatrix(args[0]), ReadMatrix(args[1]));
    MakeMatrix(result, m);
}

// Treats the point as a row vector with an implied 1 in fourth place, so the translation sits in
// elements 12 to 14. The fourth column is ignored and there is no perspective divide. An identity
// with 5 in element 12 takes (1, 2, 3) to (6, 2, 3).
void Transform(const Matrix44& m, float x, float y, float z, float out[3])
{
    for (int c = 0; c < 3; ++c) out[c] = x * m.m[c] + y * m.m[4 + c] + z * m.m[8 + c] + m.m[12 + c];
}

BUILTIN(F_MatrixTransformVertex)
{
    UNUSED;
    const int length = RowLength(args[0]);
    if (length < 0) {
        VM_RuntimeError("%s", "Illegal argument type");
        return;
    }
    // An array longer than 16 is accepted here and its first 16 items are used, while
    // matrix_multiply insists on exactly 16.
    if (length < 16) {  // never read past the array
        VM_RuntimeError("%s", "Illegal matrix");
        return;
    }
    float out[3];
    Transform(ReadMatrix(args[0]), Code_GetArgFloat(args, 1), Code_GetArgFloat(args, 2), Code_GetArgFloat(args, 3), out);
    MakeRealArray(result, out, 3);
}

// Takes a snapshot of the view and projection matrices of the moment. The planes don't follow
// later changes, so a script has to call it again after moving the camera.
BUILTIN(F_FrustumBuild)
{
    UNUSED;
    (void)args;
    Matrix44 view, projection, m;
    GR_D3D_GetMatrix(MATRIX_VIEW, view);
    GR_D3D_GetMatrix(MATRIX_PROJECTION, projection);
    Matrix_Multiply(m, view, projection);
    // The dot product of (x, y, z, 1) with column j is component j of the transformed point, so
    // sums of columns give the clipping conditions directly.
    auto column = [&](int j, int k) { return m.m[k * 4 + j]; };
    // (column, sign of the added column, added column or -1 for none)
    const struct {
        // Row {3, -1, 0} is column 3 minus column 0, that is w - x >= 0 for points inside. The
        // fifth row uses column 2 alone, as z >= 0, because depth here starts at 0 and not at -w.
        int base, sign, other;
    } kPlanes[6] = {{3, 1, 0}, {3, -1, 0}, {3, -1, 1}, {3, 1, 1}, {2, 0, -1}, {3, -1, 2}};
    for (int p = 0; p < 6; ++p) {
        for (int k = 0; k < 4; ++k) {
            float value = column(kPlanes[p].base, k);
            if (kPlanes[p].other >= 0) value += static_cast<float>(kPlanes[p].sign) * column(kPlanes[p].other, k);
            g_State.planes[p][k] = value;
        }
        float* plane = g_State.planes[p];
        const float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        if (length != 0.0f) {
            for (int k = 0; k < 3; ++k) plane[k] /= length;
        }
    }
    SetReal(result, 0);
}

// One plane with a negative sum is enough to answer 0. A sum of exactly zero passes.
BUILTIN(F_FrustumTestSphere)
{
    UNUSED;
    const float x = Code_GetArgFloat(args, 0), y = Code_GetArgFloat(args, 1), z = Code_GetArgFloat(args, 2);
    const float radius = Code_GetArgFloat(args, 3);
    for (const auto& p : g_State.planes) {
        if (p[0] * x + p[1] * y + p[2] * z + p[3] + radius < 0.0f) {
            SetReal(result, 0);
            return;
        }
    }
    SetReal(result, 1);
}

// The script matrix stack.
BUILTIN(F_MatrixStackPush)
{
    (void)self, (void)other, (void)result;
    // Starts from a copy of the top, so a push without an argument duplicates it. With a matrix,
    // the argument goes on the left of the product and thus acts on a point before the transforms
    // already stacked.
    Matrix44 top = g_State.stack[g_State.count];
    if (argc >= 1) {
        const int length = RowLength(args[0]);
        if (length < 0) {
            Runtime_Error("matrix_stack_push() - argument must be matrix", false);
            return;
        }
        if (length != 16) {
            VM_RuntimeError("%s", "matrix_stack_multiply() - matrix not valid");
            return;
        }
        Matrix_Multiply(top, ReadMatrix(args[0]), g_State.stack[g_State.count]);
    }
    // The stack is written only after this check, so neither a bad argument nor a full stack
    // changes it. At a count of 49 the push fills slot 50, the last one; at 50 it is refused.
    if (g_State.count >= kStackSize) {
        VM_RuntimeError("%s", "matrix_stack_push() - stack is full");
        return;
    }
    g_State.stack[++g_State.count] = top;
}

BUILTIN(F_MatrixStackPop)
{
    UNUSED;
    (void)args, (void)result;
    // Popping with nothing pushed isn't an error. It resets the base to identity, which also
    // undoes a matrix_stack_set made on the base.
    if (g_State.count == 0) g_State.stack[0] = Matrix44::Identity();
    else --g_State.count;
}

BUILTIN(F_MatrixStackSet)
{
    (void)self, (void)other, (void)result;
    const int length = argc == 1 ? RowLength(args[0]) : -1;
    if (length < 0) {
        Runtime_Error("matrix_stack_set() - expects matrix", false);
        return;
    }
    if (length != 16) {
        VM_RuntimeError("%s", "matrix_stack_set() - Illegal matrix");
        return;
    }
    // Replaces the top in place. With nothing pushed this changes the base, and
    // matrix_stack_is_empty still answers 1.
    g_State.stack[g_State.count] = ReadMatrix(args[0]);
}

BUILTIN(F_MatrixStackClear)
{
    UNUSED;
    (void)args, (void)result;
    g_State.count = 0;
    g_State.stack[0] = Matrix44::Identity();
}

// Works on an empty stack as well, where it answers the base matrix.
BUILTIN(F_MatrixStackTop)
{
    UNUSED;
    (void)args;
    MakeMatrix(result, g_State.stack[g_State.count]);
}

BUILTIN(F_MatrixStackIsEmpty)
{
    UNUSED;
    (void)args;
    SetReal(result, g_State.count == 0 ? 1 : 0);
}

// d3d_transform_*: the world-matrix operations.
template <void (*Op)(float, float, float)>
BUILTIN(F_Transform3)
{
    UNUSED;
    (void)result;
    Op(Code_GetArgFloat(args, 0), Code_GetArgFloat(args, 1), Code_GetArgFloat(args, 2));
}
template <void (*Op)(float)>
BUILTIN(F_Transform1)
{
    UNUSED;
    (void)result;
    Op(Code_GetArgFloat(args, 0));
}
template <void (*Op)(float, float, float, float)>
BUILTIN(F_Transform4)
{
    UNUSED;
    (void)result;
    Op(Code_GetArgFloat(args, 0), Code_GetArgFloat(args, 1), Code_GetArgFloat(args, 2), Code_GetArgFloat(args, 3));
}
BUILTIN(F_TransformSetIdentity)
{
    UNUSED;
    (void)args, (void)result;
    GR_Transform_SetIdentity();
}
// Shared by the stack operations that report a bool, which scripts receive as 1 or 0.
template <bool (*Op)()>
BUILTIN(F_TransformStack)
{
    UNUSED;
    (void)args;
    SetReal(result, Op() ? 1 : 0);
}
BUILTIN(F_TransformStackClear)
{
    UNUSED;
    (void)args, (void)result;
    GR_TransformStack_Clear();
}
// Uses the graphics layer's current transform, where matrix_transform_vertex takes its matrix as
// an argument.
BUILTIN(F_TransformVertex)
{
    UNUSED;
    float out[3];
    GR_Transform_Vertex(Code_GetArgFloat(args, 0), Code_GetArgFloat(args, 1), Code_GetArgFloat(args, 2), out[0], out[1], out[2]);
    MakeRealArray(result, out, 3);
}

constexpr FunctionRegistration kMatrixBuiltins[] = {
    {"matrix_get", F_MatrixGet, 1, 0},
    {"matrix_set", F_MatrixSet, 2, 0},
    {"matrix_build_identity", F_MatrixBuildIdentity, 0, 0},
    {"matrix_build", F_MatrixBuild, 9, 0},
    {"matrix_build_lookat", F_MatrixBuildLookAt, 9, 0},
    {"matrix_build_projection_ortho", F_MatrixBuildProjection<0>, 4, 0},
    {"matrix_build_projection_perspective", F_MatrixBuildProjection<1>, 4, 0},
    {"matrix_build_projection_perspective_fov", F_MatrixBuildProjection<2>, 4, 0},
    {"matrix_multiply", F_MatrixMultiply, 2, 0},
    {"matrix_transform_vertex", F_MatrixTransformVertex, 4, 0},
    {"frustum_build", F_FrustumBuild, 0, 0},
    {"frustum_test_sphere", F_FrustumTestSphere, 4, 0},
};

constexpr FunctionRegistration kTransformBuiltins[] = {
    {"d3d_transform_set_identity", F_TransformSetIdentity, 0, 0},
    {"d3d_transform_set_translation", F_Transform3<GR_Transform_SetTranslation>, 3, 0},
    {"d3d_transform_set_scaling", F_Transform3<GR_Transform_SetScaling>, 3, 0},
    {"d3d_transform_set_rotation_x", F_Transform1<GR_Transform_SetRotationX>, 1, 0},
    {"d3d_transform_set_rotation_y", F_Transform1<GR_Transform_SetRotationY>, 1, 0},
    {"d3d_transform_set_rotation_z", F_Transform1<GR_Transform_SetRotationZ>, 1, 0},
    {"d3d_transform_set_rotation_axis", F_Transform4<GR_Transform_SetRotationAxis>, 4, 0},
    {"d3d_transform_add_translation", F_Transform3<GR_Transform_AddTranslation>, 3, 0},
    {"d3d_transform_add_scaling", F_Transform3<GR_Transform_AddScaling>, 3, 0},
    {"d3d_transform_add_rotation_x", F_Transform1<GR_Transform_AddRotationX>, 1, 0},
    {"d3d_transform_add_rotation_y", F_Transform1<GR_Transform_AddRotationY>, 1, 0},
    {"d3d_transform_add_rotation_z", F_Transform1<GR_Transform_AddRotationZ>, 1, 0},
    {"d3d_transform_add_rotation_axis", F_Transform4<GR_Transform_AddRotationAxis>, 4, 0},
    {"d3d_transform_stack_clear", F_TransformStackClear, 0, 0},
    {"d3d_transform_stack_empty", F_TransformStack<GR_TransformStack_Empty>, 0, 0},
    {"d3d_transform_stack_push", F_TransformStack<GR_TransformStack_Push>, 0, 0},
    {"d3d_transform_stack_pop", F_TransformStack<GR_TransformStack_Pop>, 0, 0},
    {"d3d_transform_stack_top", F_TransformStack<GR_TransformStack_Top>, 0, 0},
    {"d3d_transform_stack_discard", F_TransformStack<GR_TransformStack_Discard>, 0, 0},
    {"d3d_transform_vertex", F_TransformVertex, 3, 0},
};

constexpr FunctionRegistration kStackBuiltins[] = {
    {"matrix_stack_push", F_MatrixStackPush, 0, 1},
    {"matrix_stack_pop", F_MatrixStackPop, 0, 1},
    {"matrix_stack_set", F_MatrixStackSet, 1, 1},
    {"matrix_stack_clear", F_MatrixStackClear, 0, 1},
    {"matrix_stack_top", F_MatrixStackTop, 0, 1},
    {"matrix_stack_is_empty", F_MatrixStackIsEmpty, 0, 1},
};

}  // namespace

void Matrix_RegisterFunctions() { FunctionTable_AddAll(kMatrixBuiltins); }
void Matrix_RegisterTransformFunctions() { FunctionTable_AddAll(kTransformBuiltins); }
// Sets the base slot before any script can read it. Calling this again drops whatever was pushed,
// but the frustum planes stay as they are.
void Matrix_RegisterStackFunctions()
{
    g_State.count = 0;
    g_State.stack[0] = Matrix44::Identity();
    FunctionTable_AddAll(kStackBuiltins);
}

#undef BUILTIN
#undef UNUSED
