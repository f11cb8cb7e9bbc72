/*
 * Lets scripts make, read, change and draw paths by index. Plain queries and changes go through
 * two templates that look the path up from argument 0 and hand it to a small adapter, which reads
 * the remaining arguments and calls CPath. Functions that work on the table itself, take two paths
 * or can add points are written out, as several of them report errors or check the point cap
 * first. The constant table binds the handlers to script names, and registration passes it on
 * whole; drawing stands apart, outside that table.
 */
#include "runner/asset/path_builtins.h"

#include <cstdint>

#include "runner/asset/path.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/arg_readers.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"

namespace {

// The most control points a path takes from the path built-ins: far past
// what a game follows or draws, and well inside 32-bit counts and memory.
constexpr int32_t kPathMaxPoints = 1 << 24;
// Spells out the value of kPathMaxPoints, 1 << 24 = 16777216, by hand, so the two have to change
// together.
constexpr const char* kTooManyPoints = "A path holds at most 16777216 points.";

// Null for a negative, too large or deleted index; callers test it before use.
CPath* PathArg(RValue* args) { return Path_Data(Code_GetArgInt32(args, 0)); }

// Queries: the value of an existing path, else the missing value.
template <double (*Query)(const CPath& path, RValue* args), int Missing>
void F_PathQuery(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CPath* path = PathArg(args);
    // The adapter runs only when the path exists, so for a missing path the other arguments are
    // not read. Missing is chosen per entry: path_get_length(-1) gives -1, while
    // path_get_closed(-1) gives 0, the same answer as an open path.
    RValue_SetReal(&result, path != nullptr ? Query(*path, args) : Missing);
}

// The query adapters share one signature so that they can be template arguments of F_PathQuery;
// int and float values widen to double on return.
double Length(const CPath& p, RValue*) { return p.GetLength(); }
double Time(const CPath& p, RValue* args) { return p.GetTime() * Code_GetArgReal(args, 1); }
double Kind(const CPath& p, RValue*) { return p.GetKind(); }
double Closed(const CPath& p, RValue*) { return p.GetClosed() ? 1.0 : 0.0; }
double Precision(const CPath& p, RValue*) { return p.GetPrecision(); }
double Number(const CPath& p, RValue*) { return p.GetCount(); }
// Argument 1 is a control point's index here, not a position along the path.
double PointX(const CPath& p, RValue* args) { return p.GetPoint(Code_GetArgInt32(args, 1)).x; }
double PointY(const CPath& p, RValue* args) { return p.GetPoint(Code_GetArgInt32(args, 1)).y; }
double PointSpeed(const CPath& p, RValue* args) { return p.GetPoint(Code_GetArgInt32(args, 1)).speed; }
// Argument 1 is a fraction of the length here: on a path 200 long, 0.25 asks for the position 50
// along it.
double X(const CPath& p, RValue* args) { return p.GetX(Code_GetArgFloat(args, 1)); }
double Y(const CPath& p, RValue* args) { return p.GetY(Code_GetArgFloat(args, 1)); }
double Speed(const CPath& p, RValue* args) { return p.GetSpeed(Code_GetArgFloat(args, 1)); }

// Changes: made on an existing path only.
template <void (*Change)(CPath& path, RValue* args)>
void F_PathChange(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // A missing path is skipped without a runtime error, and the result is not written in either
    // case.
    if (CPath* path = PathArg(args)) Change(*path, args);
}

// CPath derives its polyline again within these calls, so the adapters need no follow-up step.
void SetKind(CPath& p, RValue* args) { p.SetKind(Code_GetArgInt32(args, 1)); }
void SetClosed(CPath& p, RValue* args) { p.SetClosed(Code_GetArgBool(args, 1)); }
void SetPrecision(CPath& p, RValue* args) { p.SetPrecision(Code_GetArgInt32(args, 1)); }
void ChangePoint(CPath& p, RValue* args)
{
    p.ChangePoint(Code_GetArgInt32(args, 1), Code_GetArgFloat(args, 2), Code_GetArgFloat(args, 3),
                  Code_GetArgFloat(args, 4));
}
void DeletePoint(CPath& p, RValue* args) { p.DeletePoint(Code_GetArgInt32(args, 1)); }
void ClearPoints(CPath& p, RValue*) { p.Clear(); }
void Reverse(CPath& p, RValue*) { p.Reverse(); }
void Mirror(CPath& p, RValue*) { p.Mirror(); }
void Flip(CPath& p, RValue*) { p.Flip(); }
void Rotate(CPath& p, RValue* args) { p.Rotate(Code_GetArgFloat(args, 1)); }
void Rescale(CPath& p, RValue* args) { p.Rescale(Code_GetArgFloat(args, 1), Code_GetArgFloat(args, 2)); }
void Shift(CPath& p, RValue* args) { p.Shift(Code_GetArgFloat(args, 1), Code_GetArgFloat(args, 2)); }

void F_PathExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, Path_Exists(Code_GetArgInt32(args, 0)) ? 1.0 : 0.0);
}

// Serves both path_name and path_get_name; a missing path gives the text "<undefined>".
void F_PathGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetString(&result, Path_Name(Code_GetArgInt32(args, 0)));
}

void F_PathAdd(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, Path_Add()); }

void F_PathDuplicate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t path = Code_GetArgInt32(args, 0);
    // Tested here because Path_Duplicate answers -1 for a missing path without reporting it.
    if (!Path_Exists(path)) {
        Runtime_Error("Trying to duplicate non-existing path.", false);
        RValue_SetReal(&result, -1.0);
        return;
    }
    RValue_SetReal(&result, Path_Duplicate(path));
}

void F_PathAssign(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // False for a missing source, a target outside the table or a path assigned to itself; a
    // deleted target inside the table is accepted.
    if (!Path_Assign(Code_GetArgInt32(args, 0), Code_GetArgInt32(args, 1))) {
        Runtime_Error("Error assigning a path.", false);
    }
}

void F_PathAppend(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPath* target = Path_Data(Code_GetArgInt32(args, 0));
    const CPath* source = Path_Data(Code_GetArgInt32(args, 1));
    // The target is tested first, so when both paths are missing only its message is raised.
    if (target == nullptr) {
        Runtime_Error("Appending to non-existing path.", false);
    } else if (source == nullptr) {
        Runtime_Error("Appending a non-existing path.", false);
    } else if (int64_t{target->GetCount()} + source->GetCount() > kPathMaxPoints) {
        // Appending a path to itself doubles it: refused before the memory
        // for billions of points is asked for.
        Runtime_Error(kTooManyPoints, false);
    } else {
        // The source may be the target itself: 8388608 points doubled make exactly 16777216 and
        // pass, while 8388609 are refused above.
        target->Append(source);
    }
}

void F_PathDelete(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t path = Code_GetArgInt32(args, 0);
    if (!Path_Exists(path)) {
        Runtime_Error("Trying to delete non-existing path.", false);
        RValue_SetReal(&result, 0.0);
        return;
    }
    RValue_SetReal(&result, Path_Delete(path) ? 1.0 : 0.0);
}

// A path full to its cap takes no point more, added or inserted: a runtime
// error, and -1 for an answer.
bool RefusedAnotherPoint(const CPath& path, RValue& result)
{
    // At 16777215 points one more still fits and fills the path. A true answer means the result is
    // already set and the caller must return at once.
    if (path.GetCount() < kPathMaxPoints) return false;
    Runtime_Error(kTooManyPoints, false);
    RValue_SetReal(&result, -1);
    return true;
}

void F_PathAddPoint(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CPath* path = PathArg(args);
    // The null test must stay first, since the cap check dereferences the path. A missing path
    // leaves the result unwritten.
    if (path == nullptr || RefusedAnotherPoint(*path, result)) return;
    RValue_SetReal(&result, path->AddPoint(Code_GetArgFloat(args, 1), Code_GetArgFloat(args, 2), Code_GetArgFloat(args, 3)));
}

void F_PathInsertPoint(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CPath* path = PathArg(args);
    // The result is written only on a refusal; a successful insertion sets none.
    if (path == nullptr || RefusedAnotherPoint(*path, result)) return;
    path->InsertPoint(Code_GetArgInt32(args, 1), Code_GetArgFloat(args, 2), Code_GetArgFloat(args, 3), Code_GetArgFloat(args, 4));
}

// Indices of these entries are part of the interface compiled code is built
// against: one line per entry, in the family's fixed order.
constexpr FunctionRegistration PATH_BUILTINS[] = {
    {"path_name", F_PathGetName, 1, 0},
    {"path_exists", F_PathExists, 1, 0},
    {"path_get_name", F_PathGetName, 1, 0},
    {"path_get_length", F_PathQuery<Length, -1>, 1, 0},
    {"path_get_time", F_PathQuery<Time, -1>, 2, 0},
    {"path_get_kind", F_PathQuery<Kind, -1>, 1, 0},
    {"path_get_closed", F_PathQuery<Closed, 0>, 1, 0},
    {"path_get_precision", F_PathQuery<Precision, -1>, 1, 0},
    {"path_get_number", F_PathQuery<Number, -1>, 1, 0},
    {"path_get_point_x", F_PathQuery<PointX, -1>, 2, 0},
    {"path_get_point_y", F_PathQuery<PointY, -1>, 2, 0},
    {"path_get_point_speed", F_PathQuery<PointSpeed, -1>, 2, 0},
    {"path_get_x", F_PathQuery<X, -1>, 2, 0},
    {"path_get_y", F_PathQuery<Y, -1>, 2, 0},
    {"path_get_speed", F_PathQuery<Speed, -1>, 2, 0},
    {"path_set_kind", F_PathChange<SetKind>, 2, 1},
    {"path_set_closed", F_PathChange<SetClosed>, 2, 1},
    {"path_set_precision", F_PathChange<SetPrecision>, 2, 1},
    {"path_add", F_PathAdd, 0, 1},
    {"path_duplicate", F_PathDuplicate, 1, 1},
    {"path_assign", F_PathAssign, 2, 1},
    {"path_append", F_PathAppend, 2, 1},
    {"path_delete", F_PathDelete, 1, 1},
    {"path_add_point", F_PathAddPoint, 4, 1},
    {"path_insert_point", F_PathInsertPoint, 5, 1},
    {"path_change_point", F_PathChange<ChangePoint>, 5, 1},
    {"path_delete_point", F_PathChange<DeletePoint>, 2, 1},
    {"path_clear_points", F_PathChange<ClearPoints>, 1, 1},
    {"path_reverse", F_PathChange<Reverse>, 1, 1},
    {"path_mirror", F_PathChange<Mirror>, 1, 1},
    {"path_flip", F_PathChange<Flip>, 1, 1},
    {"path_rotate", F_PathChange<Rotate>, 2, 1},
    {"path_rescale", F_PathChange<Rescale>, 3, 1},
    {"path_shift", F_PathChange<Shift>, 3, 1},
};

}  // namespace

void Path_RegisterFunctions() { FunctionTable_AddAll(PATH_BUILTINS); }

void F_DrawPath(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPath* path = Path_Data(Code_GetArgInt32(args, 0));
    if (path == nullptr) {
        Runtime_Error("Trying to drawn non-existing path.", false);
        return;
    }
    // With absolute set, a zero offset is passed and arguments 1 and 2 are not read, so the path
    // appears at its own coordinates. Otherwise they give the place where it starts.
    if (Code_GetArgBool(args, 3)) path->Draw(0.0f, 0.0f, true);
    else path->Draw(Code_GetArgFloat(args, 1), Code_GetArgFloat(args, 2), false);
}
