// CSV parsing into a grid of text cells.
#include "runner/core/csv.h"

#include <climits>
#include <cstring>

#include "runner/core/memory_manager.h"
#include "runner/core/text_utils.h"

namespace {

// Parsing takes two steps: the first line alone fixes the width, then each line is scanned
// character by character and its fields go through a bounds-checked setter into the sparse cell
// map. The column counter and the field scanner use the same test for opening and closing quotes,
// so the two must change together or width and fields disagree.
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

const std::string* CsvGrid::Cell(int column, int row) const
{
    // The key is (row, column), the reverse of the argument order.
    auto found = cells.find({row, column});
    return found == cells.end() ? nullptr : &found->second;
}

int CSV_CountColumns(const char* line)
{
    if (!line) return 0;
    int columns = 1;
    bool quoting = false;
    for (const char* p = line; *p; ++p) {
        if (*p == '"') {
            // The line-start test comes first, so p[-1] is never read before the line.
            if (!quoting && (p == line || p[-1] == ',')) quoting = true;
            else if (quoting && (p[1] == ',' || p[1] == '\0')) quoting = false;
        } else if (*p == ',' && !quoting) {
            ++columns;
        }
    }
    return columns;
}

void CSV_SetGridCell(CsvGrid* grid, int column, int row, const char* text)
{
    if (!grid || !text) return;
    // The scanner counts columns without a limit; this check drops the fields past the width.
    if (column < 0 || column >= grid->width || row < 0 || row >= grid->height) return;
    grid->cells[{row, column}] = text;
}

void CSV_FillGrid(char* const* lines, int lineCount, int /*columnCount*/, CsvGrid* grid)
{
    if (!lines) return;
    std::string field;
    for (int row = 0; row < lineCount; ++row) {
        const char* line = lines[row];
        if (!line) continue;
        int column = 0;
        bool quoting = false;
        bool quoteDropped = false;  // a lone quote was dropped; the next one is written
        field.clear();
        for (const char* p = line;; ++p) {
            const char c = *p;
            if (c == '\0') {
                // The terminator stores the last field, so "a," yields a second, empty cell.
                CSV_SetGridCell(grid, column, row, field.c_str());
                break;
            }
            if (c == ',' && !quoting) {
                CSV_SetGridCell(grid, column, row, field.c_str());
                ++column;
                field.clear();
            } else if (c == '"') {
                if (!quoting && (p == line || p[-1] == ',')) {
                    quoting = true;
                } else if (quoting && (p[1] == ',' || p[1] == '\0')) {
                    quoting = false;
                } else if (quoteDropped) {
                    // In "a""b" the first inner quote is dropped and the second written, giving
                    // a"b.
                    field += '"';
                    quoteDropped = false;
                } else {
                    quoteDropped = true;
                }
            } else {
                field += c;
            }
        }
    }
}

std::optional<CsvGrid> CSV_ParseText(char* text)
{
    // Refusing empty text also keeps text[length - 1] below valid.
    if (!text || !*text) return std::nullopt;
    const size_t length = std::strlen(text);
    if (length > INT_MAX) return std::nullopt;

    // CountLines counts line ends; a last line without one is still a row.
    int lineCount = CountLines(text) + (IsLineEnd(text[length - 1]) ? 0 : 1);
    char** lines = SplitLines(text, lineCount);
    if (!lines) return std::nullopt;

    CsvGrid grid(CSV_CountColumns(lines[0]), lineCount);
    CSV_FillGrid(lines, lineCount, grid.width, &grid);
    // Cells hold their own string copies, so the grid outlives this array.
    MemoryManager_Free(lines);
    return grid;
}
