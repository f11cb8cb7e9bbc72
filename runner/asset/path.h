#pragma once
// CPath: control points (x, y, speed) that instances follow, and the path
// table. From the control points the path derives a polyline, either the
// points themselves (straight) or a subdivided quadratic curve through their
// midpoints (smooth), with the cumulative length at each derived point, so a
// position along the path is a fraction from 0 to 1. Every change of the
// control points, the kind, the closed flag or the precision derives the
// polyline and its lengths again.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct PathPoint {
    float x = 0.0f;
    float y = 0.0f;
    float speed = 100.0f;
};

struct PathDerivedPoint {
    float x = 0.0f;
    float y = 0.0f;
    float speed = 100.0f;
    float length = 0.0f;  // cumulative from the first derived point
};

class CPath {
public:
    CPath() = default;

    bool LoadFromChunk(std::span<const uint8_t> container, uint32_t entry, std::string* error);
    void Clear();
    void Assign(const CPath* other);
    int32_t AddPoint(float x, float y, float speed);
    void InsertPoint(int32_t n, float x, float y, float speed);
    void ChangePoint(int32_t n, float x, float y, float speed);
    void DeletePoint(int32_t n);
    PathPoint GetPoint(int32_t n) const;
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    void SetPrecision(int32_t precision);

    // Position at fraction t of the length.
    void GetPosition(float t, float* x, float* y, float* speed) const;
    float GetX(float t) const;
    float GetY(float t) const;
    float GetSpeed(float t) const;
    float GetLength() const { return m_length; }
    float GetTime() const { return m_time; }
    int32_t GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int32_t GetPrecision() const { return m_precision; }
    int32_t GetCount() const { return static_cast<int32_t>(m_points.size()); }
    // The derived polyline; outside 0..count-1 a default point.
    int32_t GetDerivedCount() const { return static_cast<int32_t>(m_derived.size()); }
    PathDerivedPoint GetDerivedPoint(int32_t n) const;

    // Draws the path as a line strip in the draw colour, one vertex every
    // 4 pixels of length: with absolute set, (x, y) is added to the path's own
    // coordinates; else the path is moved so that it starts at (x, y).
    void Draw(float x, float y, bool absolute) const;

    void Reverse();
    void Shift(float dx, float dy);
    void Append(const CPath* other);
    void Mirror();
    void Flip();
    void Rotate(float degrees);
    void Rescale(float sx, float sy);

private:
    void Compute();
    void ComputeStraight();
    void ComputeSmooth();
    // The piece of curve around control point i of a smooth path (modulo the count).
    void SmoothPiece(size_t i);
    void ComputeLengths();
    // Measures derived point i from point i - 1, adding to the length and the time.
    void Measure(size_t i);
    // Takes the last derived point off with what its measure added.
    void DropLastDerived();
    // Measures the derived points from index first on.
    void MeasureFrom(size_t first);
    void Subdivide(const PathDerivedPoint& a, const PathDerivedPoint& b, const PathDerivedPoint& c, int32_t depth);
    // The transforms' common frame: the centre of the control points' bounding box.
    void Centre(float* x, float* y) const;

    std::vector<PathPoint> m_points;
    std::vector<PathDerivedPoint> m_derived;
    int32_t m_kind = 0;
    bool m_closed = true;
    int32_t m_precision = 4;
    float m_length = 0.0f;
    float m_time = 0.0f;
    // m_time before the last derived point was measured.
    float m_timeBeforeLast = 0.0f;
    // Of a closed smooth path: the derived points of the pieces a new point
    // leaves as they are (those around P1 .. Pn-2), and m_time after them;
    // kNoKeep for other paths.
    static constexpr size_t kNoKeep = static_cast<size_t>(-1);
    size_t m_smoothKeep = kNoKeep;
    float m_timeAtKeep = 0.0f;
};

// The path table. Names added at run time are "__newpath" and the index;
// a deleted path leaves its slot empty and no index is ever reused.
void Path_Init();
// The PATH chunk's loader in the container walk. A malformed chunk fails
// with a message naming it and leaves the table as it was.
bool Path_Load(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error);
int32_t Path_Count();
bool Path_Exists(int32_t index);
CPath* Path_Data(int32_t index);
const char* Path_Name(int32_t index);
int32_t Path_Find(const char* name);
int32_t Path_Add();
int32_t Path_Duplicate(int32_t index);
bool Path_Assign(int32_t target, int32_t source);
bool Path_Delete(int32_t index);
// The start-up reset: every path is released and the table is empty.
void Path_ResetTable();
void Path_Free();
