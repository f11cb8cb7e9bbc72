#include "runner/asset/path.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "runner/core/byte_reader.h"
#include "runner/graphics/draw_primitives.h"
#include "runner/graphics/vertex_batch.h"

// The derived polyline is a pure function of the control points, the kind,
// the closed flag and the precision: every change of those goes through
// Compute, so m_derived, m_length and m_time never describe older points.

namespace {

constexpr int32_t MAX_PRECISION = 8;
constexpr float DEFAULT_SPEED = 100.0f;

// Both ends of a subdivided curve piece are farther apart than this (squared).
constexpr float SUBDIVIDE_MIN_SQUARED = 16.0f;

PathDerivedPoint Derived(const PathPoint& p) { return {p.x, p.y, p.speed, 0.0f}; }

PathDerivedPoint Mid(const PathDerivedPoint& a, const PathDerivedPoint& b)
{
    return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.speed + b.speed) / 2.0f, 0.0f};
}

bool FartherThanFour(const PathDerivedPoint& a, const PathDerivedPoint& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return dx * dx + dy * dy > SUBDIVIDE_MIN_SQUARED;
}

// The point at fraction t of a polyline of at least one point: the first
// segment whose end lies beyond length x t (else the last), interpolated.
PathDerivedPoint PointAt(const std::vector<PathDerivedPoint>& points, float length, float t)
{
    if (points.size() == 1 || length == 0.0f || t <= 0.0f) return points.front();
    if (t >= 1.0f) return points.back();
    const float target = length * t;
    const size_t last = points.size() - 2;
    size_t i = 0;
    while (i < last && !(points[i + 1].length > target)) ++i;
    const PathDerivedPoint& a = points[i];
    const PathDerivedPoint& b = points[i + 1];
    const float span = b.length - a.length;
    if (span == 0.0f) return a;
    const float f = (target - a.length) / span;
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.speed + (b.speed - a.speed) * f, target};
}

}  // namespace

bool CPath::LoadFromChunk(std::span<const uint8_t> container, uint32_t entry, std::string* error)
{
    const ByteReader reader(container);
    uint32_t kind = 0;
    uint32_t closed = 0;
    uint32_t precision = 0;
    uint32_t count = 0;
    const uint64_t at = entry;
    if (!reader.U32(at + 4, kind) || !reader.U32(at + 8, closed) || !reader.U32(at + 12, precision) ||
        !reader.U32(at + 16, count)) {
        if (error != nullptr) *error = "the entry's header runs past the end of the data";
        return false;
    }
    if (!reader.Has(at + 20, uint64_t{count} * 12)) {
        if (error != nullptr) {
            *error = "the entry claims " + std::to_string(count) + " points, more than the data holds";
        }
        return false;
    }
    std::vector<PathPoint> points(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t point = at + 20 + uint64_t{i} * 12;
        reader.F32(point, points[i].x);
        reader.F32(point + 4, points[i].y);
        reader.F32(point + 8, points[i].speed);
    }
    m_points = std::move(points);
    m_kind = kind == 1 ? 1 : 0;
    m_closed = closed != 0;
    // A precision beyond the range would only multiply the derived points.
    m_precision = static_cast<int32_t>(std::min<uint32_t>(precision, MAX_PRECISION));
    Compute();
    return true;
}

void CPath::Clear()
{
    m_points.clear();
    Compute();
}

void CPath::Assign(const CPath* other)
{
    if (other == nullptr || other == this) return;
    m_kind = other->m_kind;
    m_closed = other->m_closed;
    m_precision = other->m_precision;
    m_points = other->m_points;
    Compute();
}

int32_t CPath::AddPoint(float x, float y, float speed)
{
    m_points.push_back({x, y, speed});
    // The path planners add thousands of points one by one: only the end of
    // the derived points changes, and it is derived and measured as Compute
    // would (a new point and the closing one of a straight path; the last
    // piece of curve and the end of an open smooth one; the last three
    // pieces and the closing point of a closed smooth one).
    const size_t n = m_points.size();
    if (m_kind != 1 && !m_closed && m_derived.size() + 1 == n) {
        m_derived.push_back(Derived(m_points.back()));
        MeasureFrom(m_derived.size() - 1);
    } else if (m_kind != 1 && m_closed && n >= 2 && m_derived.size() == n) {
        DropLastDerived();  // the closing point
        const size_t first = m_derived.size();
        m_derived.push_back(Derived(m_points.back()));
        m_derived.push_back(Derived(m_points.front()));
        MeasureFrom(first);
    } else if (m_kind == 1 && !m_closed && n >= 2 && m_derived.size() >= 2) {
        DropLastDerived();  // the end point
        const size_t first = m_derived.size();
        if (n >= 3) {
            Subdivide(Mid(Derived(m_points[n - 3]), Derived(m_points[n - 2])), Derived(m_points[n - 2]),
                      Mid(Derived(m_points[n - 2]), Derived(m_points[n - 1])), m_precision);
        }
        m_derived.push_back(Derived(m_points.back()));
        MeasureFrom(first);
    } else if (m_kind == 1 && m_closed && n >= 3 && m_smoothKeep != kNoKeep) {
        // The pieces around the last old point, the new one and P0 change,
        // and the closing point after them; those before stay.
        const size_t first = m_smoothKeep;
        m_derived.resize(first);
        m_length = first > 0 ? m_derived[first - 1].length : 0.0f;
        m_time = m_timeAtKeep;
        SmoothPiece(n - 2);
        m_smoothKeep = m_derived.size();
        SmoothPiece(n - 1);
        SmoothPiece(n);
        if (!m_derived.empty()) m_derived.push_back(m_derived.front());
        if (m_smoothKeep == first) m_timeAtKeep = m_time;
        MeasureFrom(first);
    } else {
        Compute();
    }
    return GetCount() - 1;
}

void CPath::InsertPoint(int32_t n, float x, float y, float speed)
{
    if (n < 0 || n > GetCount()) return;
    if (m_points.size() == m_points.capacity()) m_points.reserve(m_points.size() + 1 + 5);
    m_points.insert(m_points.begin() + n, PathPoint{x, y, speed});
    Compute();
}

void CPath::ChangePoint(int32_t n, float x, float y, float speed)
{
    if (n < 0 || n >= GetCount()) return;
    m_points[static_cast<size_t>(n)] = {x, y, speed};
    Compute();
}

void CPath::DeletePoint(int32_t n)
{
    if (n < 0 || n >= GetCount()) return;
    m_points.erase(m_points.begin() + n);
    Compute();
}

PathPoint CPath::GetPoint(int32_t n) const
{
    if (n < 0 || n >= GetCount()) return {0.0f, 0.0f, 1.0f};
    return m_points[static_cast<size_t>(n)];
}

PathDerivedPoint CPath::GetDerivedPoint(int32_t n) const
{
    if (n < 0 || n >= GetDerivedCount()) return {};
    return m_derived[static_cast<size_t>(n)];
}

void CPath::SetKind(int32_t kind)
{
    // Only a kind above 1 is replaced; a negative one is kept as given and,
    // not being 1, derives the straight polyline.
    m_kind = kind > 1 ? 0 : kind;
    Compute();
}

void CPath::SetClosed(bool closed)
{
    m_closed = closed;
    Compute();
}

void CPath::SetPrecision(int32_t precision)
{
    m_precision = std::clamp(precision, 0, MAX_PRECISION);
    Compute();
}

void CPath::GetPosition(float t, float* x, float* y, float* speed) const
{
    PathDerivedPoint result;  // (0, 0) at speed 100 without derived points
    if (!m_derived.empty()) result = PointAt(m_derived, m_length, t);
    if (x != nullptr) *x = result.x;
    if (y != nullptr) *y = result.y;
    if (speed != nullptr) *speed = result.speed;
}

float CPath::GetX(float t) const
{
    float x = 0.0f;
    GetPosition(t, &x, nullptr, nullptr);
    return x;
}

float CPath::GetY(float t) const
{
    float y = 0.0f;
    GetPosition(t, nullptr, &y, nullptr);
    return y;
}

float CPath::GetSpeed(float t) const
{
    float speed = DEFAULT_SPEED;
    GetPosition(t, nullptr, nullptr, &speed);
    return speed;
}

void CPath::Reverse()
{
    std::reverse(m_points.begin(), m_points.end());
    Compute();
}

void CPath::Shift(float dx, float dy)
{
    for (PathPoint& p : m_points) {
        p.x += dx;
        p.y += dy;
    }
    Compute();
}

void CPath::Append(const CPath* other)
{
    if (other == nullptr || other->m_points.empty()) return;
    // A copy first: the other path may be this one.
    const std::vector<PathPoint> added = other->m_points;
    m_points.insert(m_points.end(), added.begin(), added.end());
    Compute();
}

void CPath::Centre(float* x, float* y) const
{
    float minX = std::numeric_limits<float>::max();
    float maxX = std::numeric_limits<float>::lowest();
    float minY = minX;
    float maxY = maxX;
    for (const PathPoint& p : m_points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    *x = (minX + maxX) / 2.0f;
    *y = (minY + maxY) / 2.0f;
}

void CPath::Mirror()
{
    float cx = 0.0f;
    float cy = 0.0f;
    Centre(&cx, &cy);
    for (PathPoint& p : m_points) p.x = cx - (p.x - cx);
    Compute();
}

void CPath::Flip()
{
    float cx = 0.0f;
    float cy = 0.0f;
    Centre(&cx, &cy);
    for (PathPoint& p : m_points) p.y = cy - (p.y - cy);
    Compute();
}

void CPath::Rotate(float degrees)
{
    float cx = 0.0f;
    float cy = 0.0f;
    Centre(&cx, &cy);
    const float angle = degrees * 3.1415927f / 180.0f;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (PathPoint& p : m_points) {
        const float rx = p.x - cx;
        const float ry = p.y - cy;
        p.x = cx + (c * rx + s * ry);
        p.y = cy + (c * ry - s * rx);
    }
    Compute();
}

void CPath::Rescale(float sx, float sy)
{
    float cx = 0.0f;
    float cy = 0.0f;
    Centre(&cx, &cy);
    for (PathPoint& p : m_points) {
        p.x = cx + (p.x - cx) * sx;
        p.y = cy + (p.y - cy) * sy;
    }
    Compute();
}

void CPath::Compute()
{
    m_derived.clear();
    m_smoothKeep = kNoKeep;
    if (m_kind == 1) {
        ComputeSmooth();
    } else {
        ComputeStraight();
    }
    ComputeLengths();
}

void CPath::ComputeStraight()
{
    for (const PathPoint& p : m_points) m_derived.push_back(Derived(p));
    if (m_closed && !m_points.empty()) m_derived.push_back(Derived(m_points.front()));
}

// A quadratic curve through the midpoints of successive control points,
// each control point pulling its piece of curve towards itself. A closed
// path of precision 0 derives no point at all: its pieces emit only their
// subdivision points and there is no first point to close with.
void CPath::ComputeSmooth()
{
    const size_t n = m_points.size();
    if (n == 0) return;
    if (!m_closed) m_derived.push_back(Derived(m_points.front()));
    // Open: the pieces around P1..Pn-2; closed: around every point, P0 last.
    const size_t end = m_closed ? n + 1 : n - 1;
    for (size_t i = 1; i < end; ++i) {
        if (m_closed && i + 1 == n) m_smoothKeep = m_derived.size();
        SmoothPiece(i);
    }
    if (!m_closed) {
        m_derived.push_back(Derived(m_points.back()));
    } else if (!m_derived.empty()) {
        m_derived.push_back(m_derived.front());
    }
}

void CPath::SmoothPiece(size_t i)
{
    const size_t n = m_points.size();
    const PathDerivedPoint before = Derived(m_points[(i - 1) % n]);
    const PathDerivedPoint control = Derived(m_points[i % n]);
    const PathDerivedPoint after = Derived(m_points[(i + 1) % n]);
    Subdivide(Mid(before, control), control, Mid(control, after), m_precision);
}

void CPath::Subdivide(const PathDerivedPoint& a, const PathDerivedPoint& b, const PathDerivedPoint& c,
                      int32_t depth)
{
    if (depth <= 0) return;
    const PathDerivedPoint m = {(a.x + 2.0f * b.x + c.x) / 4.0f, (a.y + 2.0f * b.y + c.y) / 4.0f,
                                (a.speed + 2.0f * b.speed + c.speed) / 4.0f, 0.0f};
    if (FartherThanFour(a, b)) Subdivide(a, Mid(a, b), m, depth - 1);
    m_derived.push_back(m);
    if (FartherThanFour(b, c)) Subdivide(m, Mid(b, c), c, depth - 1);
}

// The time measure weighs each segment by the inverse of its mean speed in
// percent. A segment of no length takes no time (whatever its speeds); one
// with a mean speed of 0 takes forever.
void CPath::ComputeLengths()
{
    m_length = 0.0f;
    m_time = 0.0f;
    m_timeBeforeLast = 0.0f;
    m_timeAtKeep = 0.0f;
    MeasureFrom(0);
}

void CPath::MeasureFrom(size_t first)
{
    for (size_t i = first; i < m_derived.size(); ++i) {
        if (i + 1 == m_derived.size()) m_timeBeforeLast = m_time;
        Measure(i);
        if (m_smoothKeep != kNoKeep && i + 1 == m_smoothKeep) m_timeAtKeep = m_time;
    }
}

void CPath::DropLastDerived()
{
    m_derived.pop_back();
    // The running length after a point is the length it stores.
    m_length = m_derived.empty() ? 0.0f : m_derived.back().length;
    m_time = m_timeBeforeLast;
}

void CPath::Measure(size_t i)
{
    if (i == 0) {
        m_derived[0].length = 0.0f;
        return;
    }
    const PathDerivedPoint& a = m_derived[i - 1];
    const double dx = static_cast<double>(m_derived[i].x) - a.x;
    const double dy = static_cast<double>(m_derived[i].y) - a.y;
    const double segment = std::sqrt(dx * dx + dy * dy);
    m_length += static_cast<float>(segment);
    m_derived[i].length = m_length;
    if (segment > 0.0) {
        const double rate = (static_cast<double>(a.speed) + m_derived[i].speed) * 0.5 / 100.0;
        m_time += rate != 0.0 ? static_cast<float>(segment / rate) : std::numeric_limits<float>::infinity();
    }
}

void CPath::Draw(float x, float y, bool absolute) const
{
    const int count = static_cast<int>(std::lround(m_length / 4.0f));
    if (count <= 0) return;
    float dx = x, dy = y;
    if (!absolute) {
        dx = x - GetX(0.0f);
        dy = y - GetY(0.0f);
    }
    // The primitive builder holds 1001 vertices: a longer path goes out as
    // several strips, each starting where the last ended.
    constexpr int kStripVertices = 1000;
    int k = 0;
    while (k < count) {
        GR_Draw_PrimitiveBegin(PRIM_LINESTRIP, -1);
        const int last = std::min(count, k + kStripVertices - 1);
        for (int i = k; i <= last; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(count);
            GR_Draw_Vertex(GetX(t) + dx, GetY(t) + dy);
        }
        GR_Draw_PrimitiveEnd();
        k = last;
    }
}
