// The ds_grid built-ins. Arguments are all read before the index test;
// coordinates of cells and rectangles are integers, disk centres and radii
// reals.

#include <utility>

#include "runner/core/console.h"
#include "runner/script/runtime_error.h"
#include "runner/data/ds_builtin_support.h"
#include "runner/data/ds_grid.h"

namespace {

// A missing index is reported here, so callers just return on null. Most of them then leave the
// result value exactly as it was passed in.
CDS_Grid* Grid(int32_t index)
{
    CDS_Grid* grid = DS_Grids().Get(index);
    if (grid == nullptr) DS_ReportMissing();
    return grid;
}

// Serves both reads and writes, since CellOf is shared by the get and set forms. Cell (5, 2) of a
// 4 x 4 grid numbered 3 prints "Grid 3, index out of bounds writing [5,2] - size is [4,4]".
void OutOfBounds(int32_t index, int32_t x, int32_t y, const CDS_Grid* grid)
{
    OutputConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", index, x, y,
                          grid->Width(), grid->Height());
}

// The one-cell forms: the cell, or null after the bounds message.
RValue* CellOf(int32_t index, CDS_Grid* grid, int32_t x, int32_t y)
{
    if (grid->Inside(x, y)) return grid->Cell(x, y);
    OutOfBounds(index, x, y, grid);
    return nullptr;
}

// The two corners are kept in the order the script gave them; ordering and clipping are left to
// CDS_Grid. The five integers fill args[0] to args[4], so an operand, where there is one, sits at
// args[5].
struct RectArgs {
    int32_t index, x1, y1, x2, y2;
};
RectArgs ReadRect(RValue* args)
{
    // A braced list is evaluated left to right, so the arguments are converted in script order.
    // The order of the fields in RectArgs must therefore match the order of the arguments.
    return {Code_GetArgInt32(args, 0), Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2), Code_GetArgInt32(args, 3),
            Code_GetArgInt32(args, 4)};
}

// Centre and radius stay real so that a disk may be centred between cells. One slot shorter than
// RectArgs: the operand of a disk form is at args[4], not args[5].
struct DiskArgs {
    int32_t index;
    double x, y, r;
};
DiskArgs ReadDisk(RValue* args)
{
    return {Code_GetArgInt32(args, 0), Code_GetArgReal(args, 1), Code_GetArgReal(args, 2), Code_GetArgReal(args, 3)};
}

// The operation code is fixed at compile time, so each built-in is a one-line instantiation. The
// operand goes on as the raw RValue, because the add operation also has to handle strings. For
// example, corners (2, 2) and (1, 1) with DS_GRID_ADD touch four cells, provided the grid contains
// them.
template <int Code>
void RegionOp(RValue* args)
{
    const RectArgs a = ReadRect(args);
    if (CDS_Grid* grid = Grid(a.index)) grid->RegionOp(Code, a.x1, a.y1, a.x2, a.y2, &args[5]);
}

// With centre (2, 2) and radius 1 the operation reaches five cells of a large enough grid: the
// centre and its four direct neighbours. The diagonal ones have squared distance 2, which is more
// than 1.
template <int Code>
void DiskOp(RValue* args)
{
    const DiskArgs a = ReadDisk(args);
    if (CDS_Grid* grid = Grid(a.index)) grid->DiskOp(Code, a.x, a.y, a.r, &args[4]);
}

// v[0] names the grid the operation is called on and v[1] the source grid; v[2] to v[5] are the
// two corners, and v[6] and v[7] the xpos and ypos. Nothing stops both indices from naming the
// same grid.
template <int Code>
void GridRegionOp(RValue* args)
{
    int32_t v[8];
    for (int i = 0; i < 8; ++i) v[i] = Code_GetArgInt32(args, i);
    CDS_Grid* grid = Grid(v[0]);
    // Returning here keeps the source from being looked up as well, so a call reports at most one
    // missing grid.
    if (grid == nullptr) return;
    if (CDS_Grid* source = Grid(v[1])) grid->GridRegionOp(Code, source, v[2], v[3], v[4], v[5], v[6], v[7]);
}

// Unlike the set forms, this does not go through CellOf: CDS_Grid::CellOp does its own bounds test
// and needs the index only to name the grid in its message.
template <int Code>
void CellOp(RValue* args)
{
    const int32_t index = Code_GetArgInt32(args, 0);
    const int32_t x = Code_GetArgInt32(args, 1);
    const int32_t y = Code_GetArgInt32(args, 2);
    if (CDS_Grid* grid = Grid(index)) grid->CellOp(index, Code, x, y, &args[3]);
}

using RectQuery = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t);
// The query is a member pointer given as a template argument, so one wrapper serves sum, mean, max
// and min. A query added here must have exactly the RectQuery signature.
template <RectQuery Query>
void RectStat(RValue& result, RValue* args)
{
    const RectArgs a = ReadRect(args);
    if (CDS_Grid* grid = Grid(a.index)) (grid->*Query)(&result, a.x1, a.y1, a.x2, a.y2);
}

using DiskQuery = void (CDS_Grid::*)(RValue*, double, double, double);
template <DiskQuery Query>
void DiskStat(RValue& result, RValue* args)
{
    const DiskArgs a = ReadDisk(args);
    if (CDS_Grid* grid = Grid(a.index)) (grid->*Query)(&result, a.x, a.y, a.r);
}

using RectSearch = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t, const RValue*);
// Same scheme as RectStat, with the value to look for taken unconverted from args[5], so it can be
// a string as well as a number.
template <RectSearch Query>
void RectFind(RValue& result, RValue* args)
{
    const RectArgs a = ReadRect(args);
    if (CDS_Grid* grid = Grid(a.index)) (grid->*Query)(&result, a.x1, a.y1, a.x2, a.y2, &args[5]);
}

using DiskSearch = void (CDS_Grid::*)(RValue*, double, double, double, const RValue*);
// The value to look for is args[4] here, because a disk takes three numbers after the index where
// a rectangle takes four.
template <DiskSearch Query>
void DiskFind(RValue& result, RValue* args)
{
    const DiskArgs a = ReadDisk(args);
    if (CDS_Grid* grid = Grid(a.index)) (grid->*Query)(&result, a.x, a.y, a.r, &args[4]);
}

}  // namespace

void F_DsGridCreate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t width = Code_GetArgInt32(args, 0);
    const int32_t height = Code_GetArgInt32(args, 1);
    DS_SetReal(result, DS_GridCreate(width, height));
}

void F_DsGridDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = Code_GetArgInt32(args, 0);
    // The lookup serves as the test and the report; the pointer to delete comes from Take, which
    // hands the grid over from the table. Deleting it runs the destructor, which releases the
    // cells.
    if (Grid(index) == nullptr) return;
    delete DS_Grids().Take(index);
}

// The destination comes first and the source second. If either is missing the destination keeps
// its contents.
void F_DsGridCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t dest = Code_GetArgInt32(args, 0);
    const int32_t source = Code_GetArgInt32(args, 1);
    CDS_Grid* grid = Grid(dest);
    if (grid == nullptr) return;
    if (CDS_Grid* from = Grid(source)) grid->Copy(from);
}

void F_DsGridResize(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = Code_GetArgInt32(args, 0);
    const int32_t width = Code_GetArgInt32(args, 1);
    const int32_t height = Code_GetArgInt32(args, 2);
    CDS_Grid* grid = Grid(index);
    if (grid == nullptr) return;
    // Tested before Resize is called, so a refused size leaves the grid and its cells untouched.
    // The return is needed for the case where Runtime_Error comes back to its caller.
    if (width <= 0 || height <= 0) {
        Runtime_Error("Error: Can not resize a grid with a dimension of <=0\n", true);
        return;
    }
    grid->Resize(width, height);
}

void F_DsGridWidth(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The result is set first, so a missing grid reads as width 0. The statistic and search forms
    // do not do this and leave the result alone.
    DS_SetReal(result, 0);
    if (CDS_Grid* grid = Grid(Code_GetArgInt32(args, 0))) DS_SetReal(result, grid->Width());
}

void F_DsGridHeight(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_SetReal(result, 0);
    if (CDS_Grid* grid = Grid(Code_GetArgInt32(args, 0))) DS_SetReal(result, grid->Height());
}

void F_DsGridClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* grid = Grid(Code_GetArgInt32(args, 0))) grid->Clear(&args[1]);
}

void F_DsGridSet(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = Code_GetArgInt32(args, 0);
    const int32_t x = Code_GetArgInt32(args, 1);
    const int32_t y = Code_GetArgInt32(args, 2);
    CDS_Grid* grid = Grid(index);
    if (grid == nullptr) return;
    // CellOf is called for its bounds test and message; the pointer itself is not used. The test
    // must come first because SetCell does no checking of its own.
    if (CellOf(index, grid, x, y) != nullptr) grid->SetCell(x, y, &args[3]);
}

// Stores like F_DsGridSet but also yields the new value: a cell holding 4 that is set to 9 gives
// 9. Nothing is written to the result when the grid is missing or the cell is outside.
void F_DsGridSetPre(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = Code_GetArgInt32(args, 0);
    const int32_t x = Code_GetArgInt32(args, 1);
    const int32_t y = Code_GetArgInt32(args, 2);
    CDS_Grid* grid = Grid(index);
    if (grid == nullptr || CellOf(index, grid, x, y) == nullptr) return;
    grid->SetCell(x, y, &args[3]);
    DS_SetCopy(result, &args[3]);
}

// Yields the value the cell had before the store: a cell holding 4 that is set to 9 gives 4.
void F_DsGridSetPost(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = Code_GetArgInt32(args, 0);
    const int32_t x = Code_GetArgInt32(args, 1);
    const int32_t y = Code_GetArgInt32(args, 2);
    CDS_Grid* grid = Grid(index);
    if (grid == nullptr) return;
    RValue* cell = CellOf(index, grid, x, y);
    if (cell == nullptr) return;
    // Has to precede SetCell, which replaces the contents that cell points to.
    DS_SetCopy(result, cell);
    grid->SetCell(x, y, &args[3]);
}

// The wrappers from here to F_DsGridMultiplyGridRegion differ only in the template and the
// operation code they pick.
void F_DsGridAdd(RValue&, CInstance*, CInstance*, int, RValue* args) { CellOp<DS_GRID_ADD>(args); }
void F_DsGridMultiply(RValue&, CInstance*, CInstance*, int, RValue* args) { CellOp<DS_GRID_MULTIPLY>(args); }
void F_DsGridSetRegion(RValue&, CInstance*, CInstance*, int, RValue* args) { RegionOp<DS_GRID_SET>(args); }
void F_DsGridAddRegion(RValue&, CInstance*, CInstance*, int, RValue* args) { RegionOp<DS_GRID_ADD>(args); }
void F_DsGridMultiplyRegion(RValue&, CInstance*, CInstance*, int, RValue* args) { RegionOp<DS_GRID_MULTIPLY>(args); }
void F_DsGridSetDisk(RValue&, CInstance*, CInstance*, int, RValue* args) { DiskOp<DS_GRID_SET>(args); }
void F_DsGridAddDisk(RValue&, CInstance*, CInstance*, int, RValue* args) { DiskOp<DS_GRID_ADD>(args); }
void F_DsGridMultiplyDisk(RValue&, CInstance*, CInstance*, int, RValue* args) { DiskOp<DS_GRID_MULTIPLY>(args); }
void F_DsGridSetGridRegion(RValue&, CInstance*, CInstance*, int, RValue* args) { GridRegionOp<DS_GRID_SET>(args); }
void F_DsGridAddGridRegion(RValue&, CInstance*, CInstance*, int, RValue* args) { GridRegionOp<DS_GRID_ADD>(args); }
void F_DsGridMultiplyGridRegion(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    GridRegionOp<DS_GRID_MULTIPLY>(args);
}

void F_DsGridGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = Code_GetArgInt32(args, 0);
    const int32_t x = Code_GetArgInt32(args, 1);
    const int32_t y = Code_GetArgInt32(args, 2);
    CDS_Grid* grid = Grid(index);
    if (grid == nullptr) return;
    RValue* cell = CellOf(index, grid, x, y);
    // An outside cell gives undefined explicitly, whereas a missing grid returns earlier with the
    // result untouched.
    if (cell == nullptr) DS_SetUndefined(result);
    else DS_SetCopy(result, cell);
}

void F_DsGridGetSum(RValue& result, CInstance*, CInstance*, int, RValue* args) { RectStat<&CDS_Grid::GetSum>(result, args); }
void F_DsGridGetMax(RValue& result, CInstance*, CInstance*, int, RValue* args) { RectStat<&CDS_Grid::GetMax>(result, args); }
void F_DsGridGetMin(RValue& result, CInstance*, CInstance*, int, RValue* args) { RectStat<&CDS_Grid::GetMin>(result, args); }
void F_DsGridGetMean(RValue& result, CInstance*, CInstance*, int, RValue* args) { RectStat<&CDS_Grid::GetMean>(result, args); }
void F_DsGridGetDiskSum(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DiskStat<&CDS_Grid::GetDiskSum>(result, args);
}
void F_DsGridGetDiskMax(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DiskStat<&CDS_Grid::GetDiskMax>(result, args);
}
void F_DsGridGetDiskMin(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DiskStat<&CDS_Grid::GetDiskMin>(result, args);
}
void F_DsGridGetDiskMean(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DiskStat<&CDS_Grid::GetDiskMean>(result, args);
}
void F_DsGridValueExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RectFind<&CDS_Grid::ValueExists>(result, args);
}
void F_DsGridValueX(RValue& result, CInstance*, CInstance*, int, RValue* args) { RectFind<&CDS_Grid::ValueX>(result, args); }
void F_DsGridValueY(RValue& result, CInstance*, CInstance*, int, RValue* args) { RectFind<&CDS_Grid::ValueY>(result, args); }
void F_DsGridValueDiskExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DiskFind<&CDS_Grid::ValueDiskExists>(result, args);
}
void F_DsGridValueDiskX(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DiskFind<&CDS_Grid::ValueDiskX>(result, args);
}
void F_DsGridValueDiskY(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DiskFind<&CDS_Grid::ValueDiskY>(result, args);
}

void F_DsGridShuffle(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* grid = Grid(Code_GetArgInt32(args, 0))) grid->Shuffle();
}

void F_DsGridWrite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* grid = Grid(Code_GetArgInt32(args, 0))) DS_SetText(result, grid->Write());
}

void F_DsGridRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t index = Code_GetArgInt32(args, 0);
    // The ArgText must stay a named local: text.get() is used by Read further down, after the
    // legacy flag and the grid have been fetched.
    const ArgText text = Code_GetArgString(args, 1);
    const bool legacy = DS_LegacyFlag(argc, args);
    // The success flag of Read is not passed on to the script.
    if (CDS_Grid* grid = Grid(index)) grid->Read(text.get(), legacy);
}

void F_DsGridSort(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = Code_GetArgInt32(args, 0);
    const int32_t column = Code_GetArgInt32(args, 1);
    const bool ascending = Code_GetArgBool(args, 2);
    // The script's boolean becomes the sign that CDS_Grid::Sort expects: true gives 1, false gives
    // -1.
    if (CDS_Grid* grid = Grid(index)) grid->Sort(column, ascending ? 1 : -1);
}

// The unguarded forms still refuse a missing grid or an outside cell: the
// tests cost little next to reading freed or foreign memory.
void DS_GridSetUnchecked(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Asks the table directly instead of calling Grid, so a missing index produces no message.
    CDS_Grid* grid = DS_Grids().Get(Code_GetArgInt32(args, 0));
    const int32_t x = Code_GetArgInt32(args, 1);
    const int32_t y = Code_GetArgInt32(args, 2);
    if (grid != nullptr && grid->Inside(x, y)) grid->SetCell(x, y, &args[3]);
}

void DS_GridGetUnchecked(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_Grid* grid = DS_Grids().Get(Code_GetArgInt32(args, 0));
    const int32_t x = Code_GetArgInt32(args, 1);
    const int32_t y = Code_GetArgInt32(args, 2);
    // Differs from F_DsGridGet for an outside cell: the result is left as passed in, not set to
    // undefined, and nothing is printed.
    if (grid != nullptr && grid->Inside(x, y)) DS_SetCopy(result, grid->Cell(x, y));
}
