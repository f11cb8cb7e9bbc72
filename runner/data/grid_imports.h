#pragma once
// Grids filled from elsewhere: a CSV file read into a new ds_grid of strings
// (load_csv), and a motion grid's cells copied into a ds_grid
// (mp_grid_to_ds_grid, declared with the motion grids).

#include <cstdint>

// Reads the file from the save area, else from the bundle, into a new grid
// of (fields of the first line) x (lines) strings; -1 when the file is in
// neither place, holds nothing, or would make a grid past DS_CSV_MAX_CELLS.
int32_t CSV_Load(const char* name);
inline constexpr int64_t DS_CSV_MAX_CELLS = int64_t(1) << 24;

// Registers load_csv at its place, the last of the file built-ins.
void CSV_RegisterFunctions();
