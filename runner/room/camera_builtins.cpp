/*
 * Exposes cameras and views to scripts as the camera_* and view_* functions, each a small callback
 * that reads its arguments and writes its answer into a result value. Most camera callbacks go
 * through one helper that checks the argument count and turns the id in argument 0 into a camera
 * object, then read or write that object's fields directly. The view callbacks hold no state of
 * their own and forward to the getter or setter of a built-in variable found by name. Macros
 * generate the repetitive callbacks, and a table pairs each script name with its function. Nothing
 * here is reachable from scripts until the registration function at the end has handed that table
 * over.
 */
#include "runner/room/camera_builtins.h"

#include <string>

#include "runner/graphics/camera.h"
#include "runner/object/builtin_variables.h"
#include "runner/room/views.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_array.h"
#include "runner/script/value.h"

namespace {

// Gives every callback the one signature the function table stores. The two instance parameters
// are unnamed because no callback here depends on which instance is calling, and argc and args are
// marked since some bodies ignore them.
#define CAMERA_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// Releases whatever the result held before overwriting it, so it can be called repeatedly on one
// result: CameraArg stores -1 first and a getter then replaces it with the real answer.
void SetResult(RValue& result, double value)
{
    RValue_Release(&result);
    result = RValue_MakeReal(value);
}

// The result starts as -1; a wrong count is reported and ends the call, an
// unknown id ends it quietly.
CCamera* CameraArg(RValue& result, int argc, int wanted, const char* name, RValue* args)
{
    // Set before any check, so both failure paths already have their answer. A setter that never
    // touches the result again therefore returns -1 even when it succeeds.
    SetResult(result, -1);
    if (argc != wanted) {
        Show_Error((std::string(name) + "() - wrong number of arguments").c_str(), false);
        return nullptr;
    }
    // Argument 0 is read only once the count has matched, and every caller asks for at least one
    // argument. Callers must test the returned pointer for null.
    return Camera_Manager().GetCamera(Code_GetArgInt32(args, 0));
}

// Returns the new camera's id, the handle that scripts pass to the other camera functions, or -1
// when arguments were given.
CAMERA_BUILTIN(F_CameraCreate)
{
    if (argc != 0) {
        Show_Error("camera_create() - doesn't take any arguments", false);
        SetResult(result, -1);
        return;
    }
    SetResult(result, Camera_Manager().CreateCamera()->m_id);
}

// Arguments 0 to 3 are the required position and size, and 4 to 9 are optional. The camera is
// created only after the count check, so a rejected call leaves no camera behind.
CAMERA_BUILTIN(F_CameraCreateView)
{
    if (argc < 4) {
        Show_Error("camera_create_view() - must have at least 4 arguments", false);
        SetResult(result, -1);
        return;
    }
    CCamera* camera = Camera_Manager().CreateCamera();
    camera->m_viewX = Code_GetArgFloat(args, 0);
    camera->m_viewY = Code_GetArgFloat(args, 1);
    camera->m_viewWidth = Code_GetArgFloat(args, 2);
    camera->m_viewHeight = Code_GetArgFloat(args, 3);
    // Argument n exists only when argc is greater than n, so each optional one is tested before it
    // is read. With six arguments, angle and target come from the call, both speeds become -1 and
    // both borders 0.
    camera->m_angle = argc > 4 ? Code_GetArgFloat(args, 4) : 0.0f;
    camera->m_target = argc > 5 ? Code_GetArgInt32(args, 5) : -1;
    camera->m_speedX = argc > 6 ? Code_GetArgFloat(args, 6) : -1.0f;
    camera->m_speedY = argc > 7 ? Code_GetArgFloat(args, 7) : -1.0f;
    camera->m_borderX = argc > 8 ? Code_GetArgFloat(args, 8) : 0.0f;
    camera->m_borderY = argc > 9 ? Code_GetArgFloat(args, 9) : 0.0f;
    // The build functions take the centre of the view, while the stored position is its corner: x
    // 100 with width 640 gives a centre of 420.
    const float cx = camera->m_viewX + camera->m_viewWidth / 2.0f, cy = camera->m_viewY + camera->m_viewHeight / 2.0f;
    // The matrices are built here at once, after all the fields are filled in, rather than by
    // raising m_viewChanged as the later setters do.
    if (camera->IsPerspective()) camera->Build3DView(cx, cy);
    else camera->Build2DView(cx, cy);
    SetResult(result, camera->m_id);
}

// The result stays -1 whether or not a camera was destroyed.
CAMERA_BUILTIN(F_CameraDestroy)
{
    CCamera* camera = CameraArg(result, argc, 1, "camera_destroy", args);
    if (camera == nullptr) return;
    CCameraManager& manager = Camera_Manager();
    // Must come before DestroyCamera: the test compares against a camera that still exists, and
    // afterwards the manager could be left with a destroyed camera as its active one.
    if (manager.GetActiveCamera() == camera) manager.SetActiveCamera(-1);
    manager.DestroyCamera(camera->m_id);
}

CAMERA_BUILTIN(F_CameraApply)
{
    if (CCamera* camera = CameraArg(result, argc, 1, "camera_apply", args)) Camera_Apply(camera);
}

// Returns an id rather than a pointer, with -1 standing for no active camera.
CAMERA_BUILTIN(F_CameraGetActive)
{
    (void)args;
    const CCamera* camera = Camera_Manager().GetActiveCamera();
    SetResult(result, camera != nullptr ? camera->m_id : -1);
}

// Looks the stored id up on each call, so a default whose camera can no longer be found reads as
// -1, while g_DefaultCameraId itself is left alone.
CAMERA_BUILTIN(F_CameraGetDefault)
{
    (void)args;
    SetResult(result, Camera_Manager().GetCamera(g_DefaultCameraId) != nullptr ? g_DefaultCameraId : -1);
}

// An id with no camera is ignored and the previous default stays in force. The result is not
// written.
CAMERA_BUILTIN(F_CameraSetDefault)
{
    (void)result;
    const int id = Code_GetArgInt32(args, 0);
    if (Camera_Manager().GetCamera(id) != nullptr) g_DefaultCameraId = id;
}

// The 16 entries of the first row of argument 1; false after the error.
bool MatrixArg(RValue* args, const char* name, Matrix44& out)
{
    // Callers check for exactly two arguments first, through CameraArg, which is what makes
    // args[1] valid here.
    RValue* value = &args[1];
    // Only the low 24 bits of kind are compared, so bits set above them do not stop a value from
    // counting as an array. The pointer is tested as well because the next step dereferences it.
    if ((value->kind & 0xFFFFFF) != KIND_ARRAY || value->pRefArray == nullptr) {
        Runtime_Error((std::string(name) + "() - array invalid (has it been created properly?)").c_str(), false);
        return false;
    }
    const SharedArray* array = value->pRefArray;
    // The row count is tested first so that row 0 is touched only when it exists. The length must
    // be exactly 16; longer rows are refused, not cut short.
    if (array->m_rowCount < 1 || array->m_rows[0].m_length != 16) {
        Runtime_Error((std::string(name) + "() - must be 16 entries in array").c_str(), false);
        return false;
    }
    // A row's items are read as if they were an argument list, so elements convert to float just
    // as arguments do. Order is kept: element 5 lands in out.m[5].
    for (int i = 0; i < 16; ++i) out.m[i] = Code_GetArgFloat(array->m_rows[0].m_items, i);
    return true;
}

// The matrix starts uninitialised and is used only when MatrixArg returns true, having filled all
// 16 entries. The camera test comes first, so a wrong count or unknown id never reaches the array.
CAMERA_BUILTIN(F_CameraSetViewMat)
{
    CCamera* camera = CameraArg(result, argc, 2, "camera_set_view_mat", args);
    Matrix44 m;
    if (camera != nullptr && MatrixArg(args, "camera_set_view_mat", m)) camera->SetViewMat(m);
}

// Follows the same order of checks as the view matrix setter, and leaves the camera's projection
// unchanged on any failure.
CAMERA_BUILTIN(F_CameraSetProjMat)
{
    CCamera* camera = CameraArg(result, argc, 2, "camera_set_proj_mat", args);
    Matrix44 m;
    if (camera != nullptr && MatrixArg(args, "camera_set_proj_mat", m)) camera->SetProjMat(m);
}

// Widens the 16 floats to doubles in the same order MatrixArg reads them, so an array from a
// matrix getter has the layout the matrix setters accept.
void MakeMatrixArray(RValue& result, const Matrix44& m)
{
    double values[16];
    for (int i = 0; i < 16; ++i) values[i] = m.m[i];
    RValue_SetRealArray(&result, values);
}

// On failure the script receives the number -1 instead of an array, so the kind of the result
// tells the two apart.
CAMERA_BUILTIN(F_CameraGetViewMat)
{
    if (CCamera* camera = CameraArg(result, argc, 1, "camera_get_view_mat", args)) MakeMatrixArray(result, camera->m_view);
}

CAMERA_BUILTIN(F_CameraGetProjMat)
{
    if (CCamera* camera = CameraArg(result, argc, 1, "camera_get_proj_mat", args))
        MakeMatrixArray(result, camera->m_projection);
}

// Generates a setter for one field. The read parameter names the argument reader and so picks
// integer or float conversion; changed is a literal saying whether the write must also raise
// m_viewChanged.
#define CAMERA_SET1(fn, name, field, read, changed)                                              \
    CAMERA_BUILTIN(fn)                                                                           \
    {                                                                                            \
        if (CCamera* camera = CameraArg(result, argc, 2, name, args)) {                          \
            camera->field = read(args, 1);                                                       \
            if (changed) camera->m_viewChanged = true;                                           \
        }                                                                                        \
    }
// Generates a setter for a pair of float fields, taking three arguments with the id. Both fields
// are written before the flag is raised.
#define CAMERA_SET2(fn, name, first, second, changed)                                            \
    CAMERA_BUILTIN(fn)                                                                           \
    {                                                                                            \
        if (CCamera* camera = CameraArg(result, argc, 3, name, args)) {                          \
            camera->first = Code_GetArgFloat(args, 1);                                           \
            camera->second = Code_GetArgFloat(args, 2);                                          \
            if (changed) camera->m_viewChanged = true;                                           \
        }                                                                                        \
    }
// Generates a getter for one field. A -1 may mean failure or be the field's own value, as with the
// target of a camera created without one.
#define CAMERA_GET(fn, name, field)                                                              \
    CAMERA_BUILTIN(fn)                                                                           \
    {                                                                                            \
        if (CCamera* camera = CameraArg(result, argc, 1, name, args)) SetResult(result, camera->field); \
    }

// Position, size and angle pass true because they alter the view itself; scripts, speed, border
// and target pass false. For example, camera_set_view_pos(3, 100, 50) sets m_viewX to 100 and
// m_viewY to 50 on camera 3 and raises m_viewChanged.
CAMERA_SET1(F_CameraSetUpdateScript, "camera_set_update_script", m_updateScript, Code_GetArgInt32, false)
CAMERA_SET1(F_CameraSetBeginScript, "camera_set_begin_script", m_beginScript, Code_GetArgInt32, false)
CAMERA_SET1(F_CameraSetEndScript, "camera_set_end_script", m_endScript, Code_GetArgInt32, false)
CAMERA_SET2(F_CameraSetViewPos, "camera_set_view_pos", m_viewX, m_viewY, true)
CAMERA_SET2(F_CameraSetViewSize, "camera_set_view_size", m_viewWidth, m_viewHeight, true)
CAMERA_SET2(F_CameraSetViewSpeed, "camera_set_view_speed", m_speedX, m_speedY, false)
CAMERA_SET2(F_CameraSetViewBorder, "camera_set_view_border", m_borderX, m_borderY, false)
CAMERA_SET1(F_CameraSetViewAngle, "camera_set_view_angle", m_angle, Code_GetArgFloat, true)
CAMERA_SET1(F_CameraSetViewTarget, "camera_set_view_target", m_target, Code_GetArgInt32, false)
CAMERA_GET(F_CameraGetUpdateScript, "camera_get_update_script", m_updateScript)
CAMERA_GET(F_CameraGetBeginScript, "camera_get_begin_script", m_beginScript)
CAMERA_GET(F_CameraGetEndScript, "camera_get_end_script", m_endScript)
CAMERA_GET(F_CameraGetViewX, "camera_get_view_x", m_viewX)
CAMERA_GET(F_CameraGetViewY, "camera_get_view_y", m_viewY)
CAMERA_GET(F_CameraGetViewWidth, "camera_get_view_width", m_viewWidth)
CAMERA_GET(F_CameraGetViewHeight, "camera_get_view_height", m_viewHeight)
CAMERA_GET(F_CameraGetViewSpeedX, "camera_get_view_speed_x", m_speedX)
CAMERA_GET(F_CameraGetViewSpeedY, "camera_get_view_speed_y", m_speedY)
CAMERA_GET(F_CameraGetViewBorderX, "camera_get_view_border_x", m_borderX)
CAMERA_GET(F_CameraGetViewBorderY, "camera_get_view_border_y", m_borderY)
CAMERA_GET(F_CameraGetViewAngle, "camera_get_view_angle", m_angle)
CAMERA_GET(F_CameraGetViewTarget, "camera_get_view_target", m_target)

// The view_* built-ins go through the view_* variables of the same name, so
// the index and value rules are theirs.
const BuiltinVariable* ViewVariable(const char* name)
{
    // A negative index means the name is not registered and becomes null, which both callers test
    // for.
    const int index = Variable_BuiltIn_Find(name);
    return index >= 0 ? Variable_BuiltIn_Entry(index) : nullptr;
}

// Argument 0 is the view index, handed to the variable's getter with no instance. A missing
// variable or getter yields 0, unlike the camera functions' -1.
void ViewGet(RValue& result, RValue* args, const char* name)
{
    const BuiltinVariable* variable = ViewVariable(name);
    RValue value = RValue_MakeReal(0);
    if (variable != nullptr && variable->getter != nullptr) variable->getter(nullptr, Code_GetArgInt32(args, 0), &value);
    RValue_Release(&result);
    result = value;
}

// Passes the script's value on by address without converting it, leaving that to the setter. A
// variable with no setter makes the call do nothing.
void ViewSet(RValue* args, const char* name)
{
    const BuiltinVariable* variable = ViewVariable(name);
    if (variable != nullptr && variable->setter != nullptr) variable->setter(nullptr, Code_GetArgInt32(args, 0), &args[1]);
}

// These wrappers add only the variable's name, which must match a registered built-in variable,
// not the script function: view_get_xport uses "view_xport".
#define VIEW_GET(fn, name) \
    CAMERA_BUILTIN(fn) { ViewGet(result, args, name); }
#define VIEW_SET(fn, name) \
    CAMERA_BUILTIN(fn) { (void)result; ViewSet(args, name); }

VIEW_GET(F_ViewGetCamera, "view_camera")
VIEW_GET(F_ViewGetVisible, "view_visible")
VIEW_GET(F_ViewGetXPort, "view_xport")
VIEW_GET(F_ViewGetYPort, "view_yport")
VIEW_GET(F_ViewGetWPort, "view_wport")
VIEW_GET(F_ViewGetHPort, "view_hport")
VIEW_GET(F_ViewGetSurfaceId, "view_surface_id")
VIEW_SET(F_ViewSetCamera, "view_camera")
VIEW_SET(F_ViewSetVisible, "view_visible")
VIEW_SET(F_ViewSetXPort, "view_xport")
VIEW_SET(F_ViewSetYPort, "view_yport")
VIEW_SET(F_ViewSetWPort, "view_wport")
VIEW_SET(F_ViewSetHPort, "view_hport")
VIEW_SET(F_ViewSetSurfaceId, "view_surface_id")

constexpr FunctionRegistration kCameraBuiltins[] = {
    {"camera_create", F_CameraCreate, 0, 1},
    // Four to ten arguments; the body checks the least.
    {"camera_create_view", F_CameraCreateView, 4, 1},
    {"camera_destroy", F_CameraDestroy, 1, 1},
    {"camera_apply", F_CameraApply, 1, 1},
    {"camera_get_active", F_CameraGetActive, 0, 1},
    {"camera_get_default", F_CameraGetDefault, 0, 1},
    {"camera_set_default", F_CameraSetDefault, 1, 1},
    {"camera_set_view_mat", F_CameraSetViewMat, 2, 1},
    {"camera_set_proj_mat", F_CameraSetProjMat, 2, 1},
    {"camera_set_update_script", F_CameraSetUpdateScript, 2, 1},
    {"camera_set_begin_script", F_CameraSetBeginScript, 2, 1},
    {"camera_set_end_script", F_CameraSetEndScript, 2, 1},
    {"camera_set_view_pos", F_CameraSetViewPos, 3, 1},
    {"camera_set_view_size", F_CameraSetViewSize, 3, 1},
    {"camera_set_view_speed", F_CameraSetViewSpeed, 3, 1},
    {"camera_set_view_border", F_CameraSetViewBorder, 3, 1},
    {"camera_set_view_angle", F_CameraSetViewAngle, 2, 1},
    {"camera_set_view_target", F_CameraSetViewTarget, 2, 1},
    {"camera_get_view_mat", F_CameraGetViewMat, 1, 1},
    {"camera_get_proj_mat", F_CameraGetProjMat, 1, 1},
    {"camera_get_update_script", F_CameraGetUpdateScript, 1, 1},
    {"camera_get_begin_script", F_CameraGetBeginScript, 1, 1},
    {"camera_get_end_script", F_CameraGetEndScript, 1, 1},
    {"camera_get_view_x", F_CameraGetViewX, 1, 1},
    {"camera_get_view_y", F_CameraGetViewY, 1, 1},
    {"camera_get_view_width", F_CameraGetViewWidth, 1, 1},
    {"camera_get_view_height", F_CameraGetViewHeight, 1, 1},
    {"camera_get_view_speed_x", F_CameraGetViewSpeedX, 1, 1},
    {"camera_get_view_speed_y", F_CameraGetViewSpeedY, 1, 1},
    {"camera_get_view_border_x", F_CameraGetViewBorderX, 1, 1},
    {"camera_get_view_border_y", F_CameraGetViewBorderY, 1, 1},
    {"camera_get_view_angle", F_CameraGetViewAngle, 1, 1},
    {"camera_get_view_target", F_CameraGetViewTarget, 1, 1},
    {"view_get_camera", F_ViewGetCamera, 1, 1},
    {"view_get_visible", F_ViewGetVisible, 1, 1},
    {"view_get_xport", F_ViewGetXPort, 1, 1},
    {"view_get_yport", F_ViewGetYPort, 1, 1},
    {"view_get_wport", F_ViewGetWPort, 1, 1},
    {"view_get_hport", F_ViewGetHPort, 1, 1},
    {"view_get_surface_id", F_ViewGetSurfaceId, 1, 1},
    {"view_set_camera", F_ViewSetCamera, 2, 1},
    {"view_set_visible", F_ViewSetVisible, 2, 1},
    {"view_set_xport", F_ViewSetXPort, 2, 1},
    {"view_set_yport", F_ViewSetYPort, 2, 1},
    {"view_set_wport", F_ViewSetWPort, 2, 1},
    {"view_set_hport", F_ViewSetHPort, 2, 1},
    {"view_set_surface_id", F_ViewSetSurfaceId, 2, 1},
};

}  // namespace

// The callbacks and their table are local to this file, so this call is the only way in. A new
// built-in needs both a function above and a row in the table.
void Camera_RegisterFunctions() { FunctionTable_AddAll(kCameraBuiltins); }

#undef CAMERA_BUILTIN
#undef CAMERA_SET1
#undef CAMERA_SET2
#undef CAMERA_GET
#undef VIEW_GET
#undef VIEW_SET
