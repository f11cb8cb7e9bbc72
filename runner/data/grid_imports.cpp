/*
 * Fills grids from two sources. CSV_Load reads a whole file into a string, has it parsed, creates
 * a ds_grid of the parsed size and stores each parsed cell as a string; the script function
 * load_csv checks its argument and passes that result on. Motion_Grid_ToDSGrid instead needs a
 * ds_grid that already exists with the motion grid's size, and writes numbers into it.
 */
#include "runner/data/grid_imports.h"

#include <string>

#include "runner/asset/motion_planning.h"
#include "runner/core/csv.h"
#include "runner/core/files.h"
#include "runner/script/function_table.h"
#include "runner/core/memory_manager.h"
#include "runner/script/runtime_error.h"
#include "runner/data/ds_builtin_support.h"
#include "runner/data/ds_grid.h"

namespace {

std::string ReadGameFile(const char* name, bool* found)
{
    size_t size = 0;
    // A file in the save area hides one of the same name in the bundle.
    void* bytes = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &size) : LoadSave_ReadBundleFile(name, &size);
    *found = bytes != nullptr;
    std::string text(static_cast<const char*>(bytes), bytes != nullptr ? size : 0);
    MemoryManager_Free(bytes);
    return text;
}

void F_LoadCsv(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Set first, so an argument that is not a string leaves -1 behind after the error.
    DS_SetReal(result, -1);
    if (RValue_Kind(args[0]) != KIND_STRING) {
        Runtime_Error("load_csv - parameter should be a filename", false);
        return;
    }
    DS_SetReal(result, CSV_Load(RValue_GetString(&args[0])));
}

constexpr FunctionRegistration kCsvBuiltins[] = {
    {"load_csv", F_LoadCsv, 1, 1},
};

}  // namespace

int32_t CSV_Load(const char* name)
{
    if (name == nullptr) return -1;
    bool found = false;
    std::string text = ReadGameFile(name, &found);
    if (!found) return -1;
    // The parser cuts the text in place and stops at its first zero.
    const std::optional<CsvGrid> parsed = CSV_ParseText(text.data());
    // The product is taken in 64 bits, since 100000 x 100000 would overflow 32. A 4096 x 4096 grid
    // has exactly 2^24 cells and still passes.
    if (!parsed.has_value() || int64_t(parsed->width) * int64_t(parsed->height) > DS_CSV_MAX_CELLS) return -1;
    const int32_t index = DS_GridCreate(parsed->width, parsed->height);
    CDS_Grid* grid = DS_Grids().Get(index);
    for (const auto& [position, cell] : parsed->cells) {
        RValue value = RValue_MakeKind(KIND_UNDEFINED);
        RValue_CreateString(&value, cell.c_str());
        value.kind = KIND_STRING;
        value.flags = 0;
        // Positions are (line, field) while SetCell takes the column first, hence the swap.
        grid->SetCell(position.second, position.first, &value);
        RValue_Release(&value);
    }
    return index;
}

void CSV_RegisterFunctions() { FunctionTable_AddAll(kCsvBuiltins); }

bool Motion_Grid_ToDSGrid(int32_t grid, int32_t dsGrid)
{
    int32_t hcells = 0;
    int32_t vcells = 0;
    CDS_Grid* target = DS_Grids().Get(dsGrid);
    // Both checks come before the first write, so a failed call leaves the target unchanged.
    if (!Motion_Grid_GetSize(grid, &hcells, &vcells) || target == nullptr) {
        Runtime_Error("Invalid source or destination grid", false);
        return false;
    }
    if (target->Width() != hcells || target->Height() != vcells) {
        Runtime_Error("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
        return false;
    }
    for (int32_t i = 0; i < hcells; ++i) {
        for (int32_t j = 0; j < vcells; ++j) {
            const RValue cell = RValue_MakeReal(Motion_Grid_GetCell(grid, i, j));
            target->SetCell(i, j, &cell);
        }
    }
    return true;
}
