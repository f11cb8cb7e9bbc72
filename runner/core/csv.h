#pragma once
// The CSV reader behind load_csv: a whole text is cut into lines, the first
// line gives the number of columns, and every field of every line becomes a
// string cell of a width × height grid (one row per line). Fields past the
// grid's width are dropped; cells a short line leaves out are never stored.
//
// Quotes: a '"' opens a quoted part at the start of a line or right after a
// comma; inside it commas are text, and a '"' followed by a comma or the end of
// the line closes it. Any other '"' is dropped the first time and written the
// second, so a doubled quote gives one. Line ends always end a line, quoted or
// not.
//
// CsvGrid is the parse result; load_csv copies it into a new ds_grid.

#include <map>
#include <optional>
#include <string>
#include <utility>

struct CsvGrid {
    CsvGrid(int w, int h) : width(w), height(h) {}

    // The cell's text, or nothing when no field was stored there.
    const std::string* Cell(int column, int row) const;

    int width;
    int height;
    // Stored cells keyed by (row, column); kept sparse, so memory follows the
    // text's size and not width × height.
    std::map<std::pair<int, int>, std::string> cells;
};

// 1 + the commas outside quoted parts.
int CSV_CountColumns(const char* line);

// Stores text at (column, row) when the grid and text exist and the position
// lies inside the grid, replacing what was there.
void CSV_SetGridCell(CsvGrid* grid, int column, int row, const char* text);

// Parses each of the lineCount lines into row r of the grid.
void CSV_FillGrid(char* const* lines, int lineCount, int columnCount, CsvGrid* grid);

// Cuts text in place into lines and parses it into a grid of (columns of the
// first line) × (lines). A last line without a line end is kept as a row.
// Nothing for a null or empty text.
std::optional<CsvGrid> CSV_ParseText(char* text);
