/*
 * Feeds short texts to the CSV reader and compares the whole resulting grid with literal tables.
 * Cells turns a grid into rows of optional strings, so a field stored as empty text stays distinct
 * from a cell where nothing was stored. The expected tables show that the first line sets the
 * width: shorter rows leave cells unset and surplus fields are dropped.
 */
#include "runner/core/csv.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::optional<std::string>>>;

// Every cell of the grid, row by row; nothing where no field was stored.
Rows Cells(const CsvGrid& grid)
{
    Rows rows(static_cast<size_t>(grid.height));
    for (int r = 0; r < grid.height; ++r)
        for (int c = 0; c < grid.width; ++c) {
            const std::string* cell = grid.Cell(c, r);
            rows[static_cast<size_t>(r)].push_back(cell ? std::optional<std::string>(*cell) : std::nullopt);
        }
    return rows;
}

// Hands the parser a private, writable copy that dies on return, so the grid must own its cell
// text.
std::optional<CsvGrid> Parse(std::string text) { return CSV_ParseText(text.data()); }

}  // namespace

TEST(CsvCountColumns, CountsCommasOutsideQuotes)
{
    struct Case {
        const char* line;
        int columns;
    };
    // The count is one more than the commas outside quotes, which is why an empty line still has
    // one column.
    const Case cases[] = {
        {"", 1},
        {"a", 1},
        {"a,b", 2},
        {",,", 3},
        {"\"a,b\",c", 2},
        {"\"a,\"\"b\",c", 2},   // a doubled quote inside does not close the quoted part
        {"a\"b,c", 2},           // a quote inside a field opens nothing
        {"\"open,to,end", 1},    // an unclosed quoted part runs to the end
        {"x,\"y,z\"", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSV_CountColumns(c.line), c.columns) << "columns of " << testing::PrintToString(c.line);
}

TEST(CsvParseText, ReadsFieldsIntoOneRowPerLine)
{
    struct Case {
        const char* name;
        const char* text;
        int width;
        int height;
        Rows cells;
    };
    // A quote opens a quoted part just at the start of a field. In ab"c,d the quote is dropped and
    // the comma still splits, while "a,b",c keeps its first comma as text.
    const Case cases[] = {
        {"two CR LF lines of two fields", "a,b\r\nc,d\r\n", 2, 2, {{"a", "b"}, {"c", "d"}}},
        {"LF line ends", "a,b\nc,d\n", 2, 2, {{"a", "b"}, {"c", "d"}}},
        {"CR line ends", "a,b\rc,d\r", 2, 2, {{"a", "b"}, {"c", "d"}}},
        {"last line without a line end", "a,b\r\nc,d", 2, 2, {{"a", "b"}, {"c", "d"}}},
        {"one line without a line end", "x,y,z", 3, 1, {{"x", "y", "z"}}},
        {"quoted comma", "\"a,b\",c\n", 2, 1, {{"a,b", "c"}}},
        {"doubled quote", "\"say \"\"hi\"\"\",x\n", 2, 1, {{"say \"hi\"", "x"}}},
        {"empty quoted field", "a,\"\",b\n", 3, 1, {{"a", "", "b"}}},
        {"empty fields", ",,\n,\n", 3, 2, {{"", "", ""}, {"", "", std::nullopt}}},
        {"short and long rows", "a,b\nc\nd,e,f\n", 2, 3, {{"a", "b"}, {"c", std::nullopt}, {"d", "e"}}},
        {"blank line", "a,b\n\nc,d\n", 2, 3, {{"a", "b"}, {"", std::nullopt}, {"c", "d"}}},
        {"lone quote inside a field is dropped", "ab\"c,d\n", 2, 1, {{"abc", "d"}}},
        {"spaces kept", " a , b \n", 2, 1, {{" a ", " b "}}},
        {"quote at the end of an unquoted field", "ab\",c\n", 2, 1, {{"ab", "c"}}},
        {"utf-8 text", "caf\xC3\xA9,\xE2\x82\xAC\n", 2, 1, {{"caf\xC3\xA9", "\xE2\x82\xAC"}}},
    };
    for (const Case& c : cases) {
        std::optional<CsvGrid> grid = Parse(c.text);
        // Must stop the test on failure, because the checks below dereference the optional.
        ASSERT_TRUE(grid.has_value()) << c.name;
        EXPECT_EQ(grid->width, c.width) << c.name << ": grid width";
        EXPECT_EQ(grid->height, c.height) << c.name << ": grid height";
        EXPECT_EQ(Cells(*grid), c.cells) << c.name;
    }
}

TEST(CsvParseText, NoTextGivesNoGrid)
{
    EXPECT_FALSE(CSV_ParseText(nullptr).has_value());
    EXPECT_FALSE(Parse("").has_value()) << "an empty file cannot be loaded";
}

TEST(CsvSetGridCell, StoresOnlyInsideTheGrid)
{
    CsvGrid grid(2, 2);
    CSV_SetGridCell(&grid, 1, 1, "in");
    CSV_SetGridCell(&grid, 1, 1, "replaced");
    // Each pair steps just past one edge: 2 equals the width or height, and -1 lies below zero.
    for (auto [c, r] : {std::pair{2, 0}, {0, 2}, {-1, 0}, {0, -1}}) CSV_SetGridCell(&grid, c, r, "out");
    CSV_SetGridCell(&grid, 0, 0, nullptr);
    CSV_SetGridCell(nullptr, 0, 0, "no grid");
    EXPECT_EQ(Cells(grid), (Rows{{std::nullopt, std::nullopt}, {std::nullopt, "replaced"}}));
    // Cells without text take no entry: the two stores at (1, 1) share one and the refused calls
    // add none.
    EXPECT_EQ(grid.cells.size(), 1u);
}

TEST(CsvFillGrid, FieldsBeyondTheGridAreDropped)
{
    std::string first = "a,b,c,d";
    std::string second = "e";
    char* lines[] = {first.data(), second.data()};
    // Width 2 cuts off c and d, and height 1 leaves no row for e.
    CsvGrid grid(2, 1);
    CSV_FillGrid(lines, 2, 2, &grid);
    EXPECT_EQ(Cells(grid), (Rows{{"a", "b"}})) << "a narrower, shorter grid keeps only what fits";
}
