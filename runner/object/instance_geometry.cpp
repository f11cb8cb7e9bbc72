// The geometry of an instance: direction and speed coupled to hspeed and
// vspeed, friction and gravity, following a path, the bounding box and the
// shape tests against it.
//
// Invariants: the motion setters keep direction and speed describing
// (hspeed, vspeed), each snapped to a whole number when within 0.0001 of one
// (a path follower faces along its path with speed 0), and every change of
// them or of the position marks the box dirty and queues the instance for the
// collision structures. The box is recomputed only when something reads it.
// Its right and bottom sides are inclusive, so a shape is inside it when it
// reaches into [left, right + 1) x [top, bottom + 1).
//
// With the collision tree in use (g_UseCollisionTree, the runner's copy of the
// game option) the box sides and the precise-test positions of two instances
// are truncated toward zero, the box sides only unless the bounding-box
// compatibility option asks for rounding; otherwise they are rounded half to
// even.
//
// An instance showing a skeleton-animated sprite takes its box from the
// bounding-box polygons of its pose (when the pose has any), and its precise
// tests are tests against those polygons.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "runner/asset/options.h"
#include "runner/asset/path.h"
#include "runner/asset/sprite.h"
#include "runner/object/collision.h"
#include "runner/skeleton/skeleton.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/script/value_convert.h"

namespace {

constexpr double kSnap = 0.0001;
// Beyond 1024 turns the direction is brought into range in one step:
// adding or taking 360 at a time would take too long or make no progress.
constexpr float kDirectionLoopLimit = 360.0f * 1024.0f;

// Box sides: truncated under the collision tree unless the compatibility
// option keeps the rounding; rounded half to even otherwise.
double BoxRound(double v, bool truncate) { return truncate ? std::trunc(v) : std::nearbyint(v); }

bool BoxesTruncate() { return g_UseCollisionTree && !Option_Get().Has(OPTION_BOUNDING_BOX_COMPATIBILITY); }

double SnapToInteger(double v)
{
    const double whole = std::round(v);
    return std::fabs(v - whole) < kSnap ? whole : v;
}

int32_t NearestInt(double v) { return Real_ToInt32(std::nearbyint(v)); }

// The frame of a fractional image index (INT32_MIN out of range); the sprite
// reduces any frame number to one it has.
int32_t FrameOf(float imageIndex) { return Real_ToInt32(std::trunc(static_cast<double>(imageIndex))); }

// The sprite whose mask the instance collides with: mask_index when set,
// else its own sprite.
CSprite* MaskSprite(const CInstance* instance)
{
    return Sprite_Data(instance->m_maskIndex >= 0 ? instance->m_maskIndex : instance->m_spriteIndex);
}

bool HasFrames(const CSprite* sprite) { return sprite != nullptr && sprite->m_frameCount > 0; }

// A path the instance can follow: it exists and has a length.
CPath* UsablePath(int32_t index)
{
    if (index < 0) return nullptr;
    CPath* path = Path_Data(index);
    return path != nullptr && path->GetLength() > 0.0f ? path : nullptr;
}

SpritePlacement PlacementOf(const CInstance* instance, int32_t x, int32_t y)
{
    SpritePlacement placement;
    placement.frame = FrameOf(instance->m_imageIndex);
    placement.x = x;
    placement.y = y;
    placement.xscale = instance->m_imageXScale;
    placement.yscale = instance->m_imageYScale;
    placement.angle = instance->m_imageAngle;
    placement.bbox = {instance->m_bboxLeft, instance->m_bboxTop, instance->m_bboxRight, instance->m_bboxBottom};
    return placement;
}

SpritePlacement RoundedPlacement(const CInstance* instance)
{
    return PlacementOf(instance, NearestInt(instance->m_x), NearestInt(instance->m_y));
}

// The box sides widened to the exclusive right and bottom, in 64 bits so the
// widest box does not overflow.
int64_t RightEdge(const CInstance* i) { return static_cast<int64_t>(i->m_bboxRight) + 1; }
int64_t BottomEdge(const CInstance* i) { return static_cast<int64_t>(i->m_bboxBottom) + 1; }

// The common frame of the shape tests: the box brought up to date, then
// whether [x1, x2] x [y1, y2] (ordered) reaches into it. A coordinate that is
// not a number reaches nowhere.
bool ShapeReachesBox(CInstance* instance, double x1, double y1, double x2, double y2)
{
    if (instance->m_bboxDirty) instance->Compute_BoundingBox(true);
    if (instance->m_markedDestroyed) return false;
    return x2 >= instance->m_bboxLeft && x1 < static_cast<double>(RightEdge(instance)) &&
           y2 >= instance->m_bboxTop && y1 < static_cast<double>(BottomEdge(instance));
}

// Rectangle, ellipse and line: the box decides unless a precise test is
// asked for a precise instance, which then needs a mask sprite with frames.
// Null when the box decides (the answer goes to *passes).
// The pose of an instance whose own sprite is skeleton-animated (null for
// any other), made current for the events its posing may run.
CSkeletonInstance* PoseOf(CInstance* instance)
{
    const CSprite* sprite = Sprite_Data(instance->m_spriteIndex);
    if (sprite == nullptr || sprite->m_kind != SPRITE_KIND_SKELETON) return nullptr;
    return Skeleton_Of(instance);
}

struct CurrentInstance {
    explicit CurrentInstance(CInstance* instance) : previous(Run_CurrentInstance) { Run_CurrentInstance = instance; }
    ~CurrentInstance() { Run_CurrentInstance = previous; }
    CInstance* previous;
};

int32_t PoseFrame(const CInstance* instance) { return static_cast<int32_t>(instance->m_imageIndex); }

CSprite* PreciseSpriteForShape(const CInstance* instance, bool precise, bool* passes)
{
    if (!precise || !instance->m_preciseCopy) {
        *passes = true;
        return nullptr;
    }
    CSprite* sprite = MaskSprite(instance);
    *passes = false;
    return HasFrames(sprite) ? sprite : nullptr;
}

bool InsideEllipse(double px, double py, const SpriteRect& r)
{
    const int64_t cx = (static_cast<int64_t>(r.left) + r.right) / 2;
    const int64_t cy = (static_cast<int64_t>(r.top) + r.bottom) / 2;
    const auto hx = static_cast<double>((static_cast<int64_t>(r.right) - r.left) / 2);
    const auto hy = static_cast<double>((static_cast<int64_t>(r.bottom) - r.top) / 2);
    const double dx = (px - static_cast<double>(cx)) / hx;
    const double dy = (py - static_cast<double>(cy)) / hy;
    return dx * dx + dy * dy <= 1.0;
}

}  // namespace

void CInstance::SetDirection(float direction)
{
    float d = direction;
    if (std::fabs(d) > kDirectionLoopLimit) d = std::fmod(d, 360.0f);
    while (d < 0.0f) d += 360.0f;
    while (d > 360.0f) d -= 360.0f;
    m_direction = std::fmod(d, 360.0f);
    ComputeHVSpeed();
}

void CInstance::SetSpeed(float speed)
{
    if (speed == m_speed) return;
    m_speed = speed;
    ComputeHVSpeed();
}

void CInstance::SetHSpeed(float hspeed)
{
    if (hspeed == m_hspeed) return;
    m_hspeed = hspeed;
    ComputeDirectionSpeed();
}

void CInstance::SetVSpeed(float vspeed)
{
    if (vspeed == m_vspeed) return;
    m_vspeed = vspeed;
    ComputeDirectionSpeed();
}

void CInstance::ComputeDirectionSpeed()
{
    const auto h = static_cast<double>(m_hspeed);
    const auto v = static_cast<double>(m_vspeed);
    double direction;
    if (h != 0.0) {
        // vspeed grows downwards, direction counter-clockwise.
        const double b = std::atan2(v, h) * 180.0 / std::numbers::pi;
        direction = b <= 0.0 ? -b : 360.0 - b;
    } else {
        direction = v > 0.0 ? 270.0 : (v < 0.0 ? 90.0 : 0.0);
    }
    m_direction = Real_ToFloat(std::fmod(SnapToInteger(direction), 360.0));
    m_speed = Real_ToFloat(SnapToInteger(std::sqrt(h * h + v * v)));
    m_bboxDirty = true;
    Collision_MarkDirty(this);
}

void CInstance::ComputeHVSpeed()
{
    const float a = m_direction * std::numbers::pi_v<float> / 180.0f;
    const auto speed = static_cast<double>(m_speed);
    m_hspeed = Real_ToFloat(SnapToInteger(speed * std::cos(static_cast<double>(a))));
    m_vspeed = Real_ToFloat(SnapToInteger(-speed * std::sin(static_cast<double>(a))));
    m_bboxDirty = true;
    Collision_MarkDirty(this);
}

void CInstance::AddMotion(float direction, float speed)
{
    const double a = static_cast<double>(direction) * std::numbers::pi / 180.0;
    m_hspeed = Real_ToFloat(static_cast<double>(m_hspeed) + std::cos(a) * speed);
    m_vspeed = Real_ToFloat(static_cast<double>(m_vspeed) - std::sin(a) * speed);
    ComputeDirectionSpeed();
}

void CInstance::ApplyFrictionGravity()
{
    if (m_friction != 0.0f && m_speed != 0.0f) {
        const float v = m_speed;
        const float n = v > 0.0f ? v - m_friction : v + m_friction;
        // Friction stops the instance; it never turns it round.
        const bool flips = (v > 0.0f && n < 0.0f) || (v < 0.0f && n > 0.0f);
        if (flips) {
            m_speed = 0.0f;
            ComputeHVSpeed();
        } else if (n != v) {
            m_speed = n;
            ComputeHVSpeed();
        }
    }
    if (m_gravity != 0.0f) AddMotion(m_gravityDirection, m_gravity);
}

void CInstance::SetPathPosition(float position)
{
    // A position that is not a number is taken as the start.
    const float stored = position > 0.0f ? std::min(position, 1.0f) : 0.0f;
    // The start is where an instance without the record already is (a solid
    // collision puts every instance back there).
    if (m_extra == nullptr && stored == 0.0f) return;
    EditExtra().m_pathPosition = stored;
}

void CInstance::SetPathPositionPrevious(float position)
{
    const float stored = position > 0.0f ? std::min(position, 1.0f) : 0.0f;
    if (m_extra == nullptr && stored == 0.0f) return;
    EditExtra().m_pathPositionPrevious = stored;
}

void CInstance::StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction)
{
    if (m_extra == nullptr && path == -1) return;  // not following one already
    CInstanceExtra& e = EditExtra();
    e.m_pathIndex = path;
    if (path < 0) return;
    const CPath* data = UsablePath(path);
    if (data == nullptr || scale < 0.0f) {
        e.m_pathIndex = -1;
        return;
    }
    e.m_pathSpeed = speed;
    const float start = speed >= 0.0f ? 0.0f : 1.0f;
    e.m_pathPosition = e.m_pathPositionPrevious = start;
    e.m_pathScale = scale;
    e.m_pathOrientation = orientation;
    e.m_pathEndAction = endAction;
    if (relative) {
        e.m_pathOriginX = m_x;
        e.m_pathOriginY = m_y;
        return;
    }
    float x = 0.0f, y = 0.0f, factor = 0.0f;
    data->GetPosition(start, &x, &y, &factor);
    SetPosition(x, y);
    data->GetPosition(0.0f, &e.m_pathOriginX, &e.m_pathOriginY, &factor);
}

bool CInstance::AdvancePath()
{
    const CPath* path = UsablePath(Extra().m_pathIndex);
    if (path == nullptr) return false;
    CInstanceExtra& e = EditExtra();

    const double o = static_cast<double>(e.m_pathOrientation) * std::numbers::pi / 180.0;
    const double co = std::cos(o), so = std::sin(o);
    const double scale = e.m_pathScale;
    float px = 0.0f, py = 0.0f, factor = 0.0f;
    path->GetPosition(e.m_pathPosition, &px, &py, &factor);
    const double step = static_cast<double>(e.m_pathSpeed) * (factor / (scale * 100.0)) / path->GetLength();
    // The position is a single-precision field: the end is tested on the
    // value it stores, and the end actions work from that value.
    double position = Real_ToFloat(static_cast<double>(e.m_pathPosition) + step);
    // A zero scale with a zero speed makes no number of the step.
    if (std::isnan(position)) position = 0.0;

    bool reached = false;
    // An instance held still on the path (speed 0) stays where it is, even
    // at one of its ends. Past an end, the side is the one crossed: 1 and
    // beyond is the end, 0 and below the start.
    if ((position >= 1.0 || position <= 0.0) && e.m_pathSpeed != 0.0f) {
        reached = true;
        const bool atEnd = position >= 1.0;
        switch (e.m_pathEndAction) {
        case 0:  // stop
            position = e.m_pathSpeed < 0.0f ? 0.0 : 1.0;
            e.m_pathIndex = -1;
            break;
        case 1:  // restart
            position += atEnd ? -1.0 : 1.0;
            break;
        case 2: {  // continue: the path is laid again from where it ended
            float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
            path->GetPosition(0.0f, &x0, &y0, &factor);
            path->GetPosition(1.0f, &x1, &y1, &factor);
            const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
            const double ex = (co * dx + so * dy) * scale;
            const double ey = (co * dy - so * dx) * scale;
            const double sign = atEnd ? 1.0 : -1.0;
            e.m_pathOriginX = Real_ToFloat(e.m_pathOriginX + sign * ex);
            e.m_pathOriginY = Real_ToFloat(e.m_pathOriginY + sign * ey);
            position += atEnd ? -1.0 : 1.0;
            break;
        }
        case 3:  // reverse
            if (atEnd) {
                position = 2.0 - position;
                e.m_pathSpeed = -std::fabs(e.m_pathSpeed);
            } else {
                position = -position;
                e.m_pathSpeed = std::fabs(e.m_pathSpeed);
            }
            break;
        default:
            position = 1.0;
            e.m_pathIndex = -1;
            break;
        }
    }
    e.m_pathPosition = Real_ToFloat(position);

    float x0 = 0.0f, y0 = 0.0f;
    path->GetPosition(0.0f, &x0, &y0, &factor);
    path->GetPosition(e.m_pathPosition, &px, &py, &factor);
    const double dx = static_cast<double>(px) - x0, dy = static_cast<double>(py) - y0;
    const float tx = Real_ToFloat((co * dx + so * dy) * scale + e.m_pathOriginX);
    const float ty = Real_ToFloat((co * dy - so * dx) * scale + e.m_pathOriginY);

    // Face along the path, with no motion of its own.
    SetHSpeed(tx - m_x);
    SetVSpeed(ty - m_y);
    if (m_speed != 0.0f) {
        m_speed = 0.0f;
        ComputeHVSpeed();
    }
    if (tx != m_x || ty != m_y) {
        m_x = tx;
        m_y = ty;
        m_bboxDirty = true;
        Collision_MarkDirty(this);
    }
    return reached;
}

void CInstance::Compute_BoundingBox(bool updateTree)
{
    const CollisionRect old{m_bboxLeft, m_bboxTop, m_bboxRight, m_bboxBottom};
    const CSprite* sprite = MaskSprite(this);
    const auto x = static_cast<double>(m_x);
    const auto y = static_cast<double>(m_y);
    if (sprite == nullptr) {
        m_bboxLeft = m_bboxRight = Real_ToInt32(std::trunc(x));
        m_bboxTop = m_bboxBottom = Real_ToInt32(std::trunc(y));
        m_preciseCopy = false;
    } else {
        const bool truncate = BoxesTruncate();
        const SpriteRect& box = sprite->m_bbox;
        const auto ox = static_cast<double>(sprite->m_xOrigin);
        const auto oy = static_cast<double>(sprite->m_yOrigin);
        const auto xscale = static_cast<double>(m_imageXScale);
        const auto yscale = static_cast<double>(m_imageYScale);
        double left, right, top, bottom;
        if (m_imageAngle == 0.0f) {
            const double w = static_cast<double>(box.right) - box.left + 1.0;
            const double h = static_cast<double>(box.bottom) - box.top + 1.0;
            left = BoxRound((box.left - ox) * xscale + x, truncate);
            right = BoxRound(w * xscale + left, truncate);
            if (right < left) std::swap(left, right);
            top = BoxRound((box.top - oy) * yscale + y, truncate);
            bottom = BoxRound(h * yscale + top, truncate);
            if (bottom < top) std::swap(top, bottom);
        } else {
            // The corners relative to the origin, scaled in single precision.
            auto scaled = [](int64_t v, float scale) { return static_cast<float>(v) * scale; };
            const int64_t sl = std::min(box.left, box.right), sr = std::max(box.left, box.right);
            const int64_t st = std::min(box.top, box.bottom), sb = std::max(box.top, box.bottom);
            const double l = scaled(sl - sprite->m_xOrigin, m_imageXScale);
            const double r = scaled(sr - sprite->m_xOrigin + 1, m_imageXScale);
            const double t = scaled(st - sprite->m_yOrigin, m_imageYScale);
            const double b = scaled(sb - sprite->m_yOrigin + 1, m_imageYScale);
            const float a = m_imageAngle * std::numbers::pi_v<float> / 180.0f;
            const double c = std::cos(static_cast<double>(a)), s = std::sin(static_cast<double>(a));
            left = BoxRound(x + std::min(c * l, c * r) + std::min(s * t, s * b), truncate);
            right = BoxRound(x + std::max(c * l, c * r) + std::max(s * t, s * b), truncate);
            top = BoxRound(y + std::min(c * t, c * b) - std::max(s * l, s * r), truncate);
            bottom = BoxRound(y + std::max(c * t, c * b) - std::min(s * l, s * r), truncate);
        }
        m_bboxLeft = Real_ToInt32(left);
        m_bboxRight = Real_ToInt32(right - 1.0);
        m_bboxTop = Real_ToInt32(top);
        m_bboxBottom = Real_ToInt32(bottom - 1.0);
        m_preciseCopy = sprite->m_precise;
        if (CSkeletonInstance* pose = PoseOf(this)) {
            CurrentInstance current(this);
            int32_t l = 0, t = 0, r = 0, b = 0;
            if (pose->GetBoundingBox(l, t, r, b, PoseFrame(this), m_x, m_y, m_imageXScale, m_imageYScale, m_imageAngle)) {
                m_bboxLeft = l;
                m_bboxTop = t;
                m_bboxRight = r;
                m_bboxBottom = b;
            }
        }
    }
    m_bboxDirty = false;
    if (updateTree) Collision_UpdateTreeEntry(this, old);
    // Also a box that changed with no move to tell of (a skeleton's pose).
    if (old.left != m_bboxLeft || old.top != m_bboxTop || old.right != m_bboxRight || old.bottom != m_bboxBottom) {
        Collision_NoteBoxChange(this);
    }
}

bool CInstance::CollisionPoint(float x, float y, bool precise)
{
    if (!ShapeReachesBox(this, x, y, x, y)) return false;
    if (CSkeletonInstance* pose = precise ? PoseOf(this) : nullptr) {
        CurrentInstance current(this);
        return pose->PointCollision(PoseFrame(this), m_x, m_y, m_imageXScale, m_imageYScale, m_imageAngle, x, y);
    }
    CSprite* sprite = MaskSprite(this);
    if (!HasFrames(sprite)) return false;
    if (!precise || !sprite->m_precise) return true;
    return sprite->PointCollision(RoundedPlacement(this), NearestInt(x), NearestInt(y));
}

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise)
{
    const double left = std::min(x1, x2), right = std::max(x1, x2);
    const double top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (!ShapeReachesBox(this, left, top, right, bottom)) return false;
    if (CSkeletonInstance* pose = precise ? PoseOf(this) : nullptr) {
        CurrentInstance current(this);
        return pose->RectangleCollision(PoseFrame(this), m_x, m_y, m_imageXScale, m_imageYScale, m_imageAngle, x1, y1, x2, y2);
    }
    bool passes = false;
    CSprite* sprite = PreciseSpriteForShape(this, precise, &passes);
    if (sprite == nullptr) return passes;
    const SpriteRect rect{NearestInt(left), NearestInt(top), NearestInt(right), NearestInt(bottom)};
    return sprite->RectangleCollision(RoundedPlacement(this), rect);
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise)
{
    const SpriteRect r{NearestInt(std::min(x1, x2)), NearestInt(std::min(y1, y2)), NearestInt(std::max(x1, x2)),
                       NearestInt(std::max(y1, y2))};
    // A flat ellipse is its rectangle.
    if (r.left == r.right || r.top == r.bottom) return CollisionRectangle(x1, y1, x2, y2, precise);
    if (!ShapeReachesBox(this, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2))) return false;
    if (CSkeletonInstance* pose = precise ? PoseOf(this) : nullptr) {
        CurrentInstance current(this);
        return pose->EllipseCollision(PoseFrame(this), m_x, m_y, m_imageXScale, m_imageYScale, m_imageAngle, r.left, r.top,
                                      r.right, r.bottom);
    }

    // Beside a corner of the box the ellipse reaches in only when it holds
    // that corner.
    const int64_t cx = (static_cast<int64_t>(r.left) + r.right) / 2;
    const int64_t cy = (static_cast<int64_t>(r.top) + r.bottom) / 2;
    const bool besideX = cx < m_bboxLeft || cx > m_bboxRight;
    const bool besideY = cy < m_bboxTop || cy > m_bboxBottom;
    if (besideX && besideY) {
        const double l = m_bboxLeft, t = m_bboxTop, rr = m_bboxRight, b = m_bboxBottom;
        if (!InsideEllipse(l, t, r) && !InsideEllipse(l, b, r) && !InsideEllipse(rr, t, r) && !InsideEllipse(rr, b, r)) {
            return false;
        }
    }
    bool passes = false;
    CSprite* sprite = PreciseSpriteForShape(this, precise, &passes);
    if (sprite == nullptr) return passes;
    return sprite->EllipseCollision(RoundedPlacement(this), r);
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise)
{
    double ax = x1, ay = y1, bx = x2, by = y2;
    if (bx < ax) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    if (!ShapeReachesBox(this, ax, std::min(ay, by), bx, std::max(ay, by))) return false;
    if (CSkeletonInstance* pose = precise ? PoseOf(this) : nullptr) {
        CurrentInstance current(this);
        return pose->LineCollision(PoseFrame(this), m_x, m_y, m_imageXScale, m_imageYScale, m_imageAngle, x1, y1, x2, y2);
    }
    // Clip the segment to the box's columns; past the box it cannot touch.
    const double left = m_bboxLeft;
    const auto right = static_cast<double>(RightEdge(this));
    if (ax < left) {
        ay += (left - ax) * (by - ay) / (bx - ax);
        ax = left;
    }
    if (bx > right) {
        by += (right - bx) * (by - ay) / (bx - ax);
        bx = right;
    }
    const double top = m_bboxTop;
    const auto bottom = static_cast<double>(BottomEdge(this));
    if ((ay < top && by < top) || (ay >= bottom && by >= bottom)) return false;

    bool passes = false;
    CSprite* sprite = PreciseSpriteForShape(this, precise, &passes);
    if (sprite == nullptr) return passes;
    return sprite->LineCollision(RoundedPlacement(this), NearestInt(ax), NearestInt(ay), NearestInt(bx), NearestInt(by));
}

bool CInstance::CollisionSkeleton(CInstance* other, bool precise)
{
    CSkeletonInstance* mine = PoseOf(this);
    CSkeletonInstance* theirs = PoseOf(other);
    if (mine == nullptr && theirs == nullptr) return Collision_Instance(this, other, precise);
    if (mine == nullptr) return other->CollisionSkeleton(this, precise);
    CurrentInstance current(this);
    if (theirs != nullptr) {
        return mine->SkeletonCollision(PoseFrame(this), m_x, m_y, m_imageXScale, m_imageYScale, m_imageAngle, theirs,
                                       PoseFrame(other), other->m_x, other->m_y, other->m_imageXScale, other->m_imageYScale,
                                       other->m_imageAngle);
    }
    return mine->SpriteCollision(PoseFrame(this), m_x, m_y, m_imageXScale, m_imageYScale, m_imageAngle, MaskSprite(other),
                                 other->m_bboxLeft, other->m_bboxTop, other->m_bboxRight, other->m_bboxBottom, PoseFrame(other),
                                 other->m_x, other->m_y, other->m_imageXScale, other->m_imageYScale, other->m_imageAngle);
}

bool Collision_Instance(CInstance* self, CInstance* other, bool precise)
{
    if (self == nullptr || other == nullptr || self == other) return false;
    if (self->m_markedDestroyed || other->m_markedDestroyed) return false;
    if (other->m_bboxDirty) other->Compute_BoundingBox(true);
    if (self->m_bboxDirty) self->Compute_BoundingBox(true);
    if (!(other->m_bboxLeft < RightEdge(self) && self->m_bboxLeft < RightEdge(other) &&
          other->m_bboxTop < BottomEdge(self) && self->m_bboxTop < BottomEdge(other))) {
        return false;
    }
    CSprite* a = MaskSprite(self);
    CSprite* b = MaskSprite(other);
    if (!HasFrames(a) || !HasFrames(b)) return false;
    if (precise && (PoseOf(self) != nullptr || PoseOf(other) != nullptr)) return self->CollisionSkeleton(other, true);
    if (!precise || (!a->m_precise && !b->m_precise)) return true;

    const bool truncate = g_UseCollisionTree;
    auto position = [truncate](float v) {
        const auto d = static_cast<double>(v);
        return Real_ToInt32(truncate ? std::trunc(d) : std::nearbyint(d));
    };
    return PreciseCollision(a, PlacementOf(self, position(self->m_x), position(self->m_y)), b,
                            PlacementOf(other, position(other->m_x), position(other->m_y)));
}
