#pragma once
// CDS_Grid: a width x height array of owned values behind a ds_grid index.
// Cell (x, y) is element x + y * width, so a row is contiguous; new cells
// hold the real 0.
//
// Regions: a rectangle is ordered and clipped to the grid; a disk (cx, cy, r)
// holds the cells with (x - cx)^2 + (y - cy)^2 <= r^2 among the clipped
// candidate columns and rows. Every walk goes column by column (ascending x,
// and ascending y within a column): that order decides which cell a search
// finds first and which of equal extremes wins.
//
// Cell operations: 1 set, 2 add (joins two strings; a number and a string:
// the value replaces the cell), 3 multiply (strings are left alone).

#include <cstdint>
#include <vector>

#include "runner/data/ds_stream.h"
#include "runner/script/value.h"

inline constexpr int DS_GRID_SET = 1;
inline constexpr int DS_GRID_ADD = 2;
inline constexpr int DS_GRID_MULTIPLY = 3;

class CDS_Grid {
public:
    CDS_Grid(int32_t width, int32_t height) { SetSize(width, height); }
    ~CDS_Grid() { Release(); }
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    bool Inside(int64_t x, int64_t y) const { return x >= 0 && x < m_width && y >= 0 && y < m_height; }
    // The cell's value; the caller keeps (x, y) inside.
    RValue* Cell(int32_t x, int32_t y) { return &m_cells[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(m_width)]; }
    // Every stored value, for the collector's marking.
    const std::vector<RValue>& Cells() const { return m_cells; }
    // Stores a copy of the value; no bounds check.
    void SetCell(int32_t x, int32_t y, const RValue* value);

    // Every cell released; a negative size counts as 0.
    void SetSize(int32_t width, int32_t height);
    void Release() { SetSize(0, 0); }
    void Resize(int32_t width, int32_t height);
    void Copy(const CDS_Grid* source);
    void Clear(const RValue* value);

    // Applies the operation to one cell, or prints the bounds message
    // (naming the grid's index) when the cell is outside.
    void CellOp(int32_t index, int code, int32_t x, int32_t y, const RValue* value);
    void RegionOp(int code, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    void DiskOp(int code, double cx, double cy, double r, const RValue* value);
    void GridRegionOp(int code, CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t xpos,
                      int32_t ypos);

    void GetSum(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetMean(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetDiskSum(RValue* out, double cx, double cy, double r);
    void GetDiskMean(RValue* out, double cx, double cy, double r);
    void GetDiskMax(RValue* out, double cx, double cy, double r);
    void GetDiskMin(RValue* out, double cx, double cy, double r);
    void ValueExists(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    void ValueX(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    void ValueY(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    void ValueDiskExists(RValue* out, double cx, double cy, double r, const RValue* value);
    void ValueDiskX(RValue* out, double cx, double cy, double r, const RValue* value);
    void ValueDiskY(RValue* out, double cx, double cy, double r, const RValue* value);

    // Reorders the rows by one column: direction 1 ascending, -1 descending.
    void Sort(int32_t column, int direction);
    void Shuffle();

    char* Write() const;
    bool Read(const char* text, bool legacy);

private:
    struct Rect {
        int32_t x0, y0, x1, y1;  // inclusive; empty when x0 > x1 or y0 > y1
    };
    Rect Normalise(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    template <typename Visit>
    void ForRect(const Rect& r, Visit visit);
    template <typename Visit>
    void ForDisk(double cx, double cy, double r, Visit visit);
    template <typename Walk>
    void Extreme(RValue* out, int sign, const char* warning, Walk walk);
    template <typename Walk>
    void Search(RValue* out, int what, const RValue* value, Walk walk);

    std::vector<RValue> m_cells;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

// The one-cell operation of every region walk.
void CDS_Grid_ApplyOp(int code, RValue* cell, const RValue* value);
