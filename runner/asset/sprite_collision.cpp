/*
 * Tests shapes and sprites against each other pixel by pixel, and builds the masks that those
 * tests read. A test first calls UnpackMasks, then picks the frame's mask by wrapping the frame
 * number, and stops at the first solid pixel it finds. The point, rectangle, ellipse and line
 * tests share BeginTest and MaskProbe, while sprite against sprite sets up one PreciseSide for
 * each sprite and walks the overlap of their boxes. The builders fill m_masks from the frame
 * bitmaps and set m_masksReady last; the tests look at that flag before they use a mask.
 */
#include <algorithm>
#include <climits>
#include <cmath>

#include "runner/asset/sprite.h"
#include "runner/graphics/bitmap32.h"
#include "runner/graphics/texture_table.h"

// The second stage of collision: whether solid mask pixels meet, once the
// callers' bounding boxes overlap. Room pixels map into the image through
// the placement: subtract the position, rotate by minus the angle, divide by
// the scale, add the origin. Point, rectangle, ellipse and line round the
// local coordinates down; sprite against sprite truncates toward zero, so a
// local coordinate between -1 and 0 reads column or row 0 there. Whatever
// the placement (a zero scale gives infinities, a huge one values past any
// int), a local coordinate is compared as a float against the image before
// it is turned into an index, so no test reads outside a mask.
//
// Also here: the masks built from frame bitmaps (by kind, or the alpha masks
// of run-time sprites).

namespace {

// This is pi rounded to a float and then held as a double. A more exact pi would move rotated
// coordinates slightly and could tip a pixel on an edge the other way.
constexpr double kPi = 3.1415927410125732;
// In degrees. Smaller angles count as unrotated in the shape tests; sprite against sprite compares
// with exactly 0 instead. An angle of 360 is not reduced and takes the rotated path.
constexpr float kNoAngle = 0.0001f;

// Wraps a frame number into 0 to count - 1. The % operator keeps the sign of the dividend, so with
// four masks 6 gives 2, while -1 gives -1 and needs the added 4 to become 3. The count must not be
// 0; callers test for empty masks first.
int32_t ReduceIndex(int32_t index, size_t count)
{
    const auto n = static_cast<int64_t>(count);
    const int64_t r = index % n;
    return static_cast<int32_t>(r < 0 ? r + n : r);
}

// Sine and cosine of the inverse turn, computed once for a placement instead of once for each
// pixel. The defaults mean no rotation.
struct Rotation {
    float s = 0.0f;
    float c = 1.0f;
};

Rotation RotationOf(float angle)
{
    // The minus sign turns room offsets back into the image. At 90 degrees s is -1 and c about 0,
    // so the mappings below send the room offset (10, 0) to the local offset (0, 10).
    const auto a = static_cast<float>(-static_cast<double>(angle) * kPi / 180.0);
    return {static_cast<float>(std::sin(static_cast<double>(a))), static_cast<float>(std::cos(static_cast<double>(a)))};
}

// One sprite's mask at one placement, for the point, rectangle, ellipse and
// line tests.
class MaskProbe {
public:
    // The probe keeps references to all three arguments, so it must not outlive them, and the
    // sprite's masks must not be rebuilt while it is in use.
    MaskProbe(const CSprite& sprite, const SpritePlacement& placement, const SpriteMask& mask)
        : m_sprite(sprite), m_placement(placement), m_mask(mask), m_rotation(RotationOf(placement.angle))
    {
    }

    // Scale 1 and no rotation: the local pixel is an integer offset.
    bool DirectMapping() const
    {
        // The scales are compared exactly because a small difference adds up over a wide image: at
        // 1.001 a pixel 2000 away is already about two columns off.
        return m_placement.xscale == 1.0f && m_placement.yscale == 1.0f && std::fabs(m_placement.angle) < kNoAngle;
    }

    bool SolidDirect(int64_t px, int64_t py) const
    {
        // With origin 8 and the instance at x 100, room pixel 95 reads column 3. The 64-bit
        // parameters keep the sum from overflowing for far-off positions.
        return SolidAt(m_sprite.m_xOrigin + px - m_placement.x, m_sprite.m_yOrigin + py - m_placement.y);
    }

    // The general mapping of an offset from the instance's position.
    bool SolidOffset(double dx, double dy) const
    {
        // The float sine and cosine are widened so that the sums run in double, and only the final
        // coordinate is rounded to float. The scale is divided out after the rotation, since it
        // applies along the image's own axes.
        const double c = m_rotation.c;
        const double s = m_rotation.s;
        const auto lx = static_cast<float>((dx * c + dy * s) / m_placement.xscale + m_sprite.m_xOrigin);
        const auto ly = static_cast<float>((dy * c - dx * s) / m_placement.yscale + m_sprite.m_yOrigin);
        return SolidFloor(lx, ly);
    }

    // Takes whole room pixels and uses integer arithmetic when it can, which avoids rounding
    // altogether; otherwise it falls back to the general mapping.
    bool SolidRoom(int64_t px, int64_t py) const
    {
        if (DirectMapping()) return SolidDirect(px, py);
        return SolidOffset(static_cast<double>(px - m_placement.x), static_cast<double>(py - m_placement.y));
    }

    // floor(lx), floor(ly) inside the image: the same as 0 <= l < size.
    bool SolidFloor(float lx, float ly) const
    {
        // The comparison is written as a negated range so that NaN is refused too. A zero scale
        // gives NaN for the instance's own column, where 0 is divided by 0.
        if (!(lx >= 0.0f && lx < static_cast<float>(m_sprite.m_width))) return false;
        if (!(ly >= 0.0f && ly < static_cast<float>(m_sprite.m_height))) return false;
        return SolidAt(static_cast<int64_t>(lx), static_cast<int64_t>(ly));
    }

    // The mask has one byte for each pixel, row by row: x 3, y 2 in an image 16 wide is byte 35.
    // Pixels past the end of a mask shorter than the image count as empty.
    bool SolidAt(int64_t lx, int64_t ly) const
    {
        if (lx < 0 || ly < 0 || lx >= m_sprite.m_width || ly >= m_sprite.m_height) return false;
        const auto at = static_cast<size_t>(ly * m_sprite.m_width + lx);
        return at < m_mask.pixels.size() && m_mask.pixels[at] != 0;
    }

private:
    const CSprite& m_sprite;
    const SpritePlacement& m_placement;
    const SpriteMask& m_mask;
    Rotation m_rotation;
};

// The common start of the point, rectangle, ellipse and line tests: the
// verdict when the masks decide nothing, else the frame's mask.
enum class Start { Hit, Miss, Test };

// The mask pointer is set only when the answer is Test, so callers must return on Hit or Miss
// before they use it. UnpackMasks runs first because the flag and the list are read right after
// it.
Start BeginTest(CSprite& sprite, int32_t frame, const SpriteMask*& mask)
{
    sprite.UnpackMasks(frame);
    // No masks: the bounding boxes, already compared, decide.
    if (!sprite.m_masksReady || sprite.m_masks.empty()) return Start::Hit;
    if (sprite.m_frameCount <= 0) return Start::Miss;
    mask = &sprite.m_masks[static_cast<size_t>(ReduceIndex(frame, sprite.m_masks.size()))];
    return Start::Test;
}

// Both ends are inclusive, and the region is empty when left is above right or top above bottom.
// The 64-bit fields let a loop step past a right edge of INT32_MAX without overflow.
struct Region {
    int64_t left;
    int64_t top;
    int64_t right;
    int64_t bottom;
};

Region Overlap(const SpriteRect& a, const SpriteRect& b)
{
    // Boxes that do not meet need no special case: columns 0 to 10 against 20 to 30 give left 20
    // and right 10, and the walk ends before its first pixel.
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// One side of sprite against sprite.
class PreciseSide {
public:
    // Construct this only after UnpackMasks, since it keeps a pointer into the sprite's mask list.
    // If there are no masks the pointer stays null, and the whole image is then solid.
    PreciseSide(const CSprite& sprite, const SpritePlacement& placement) : m_sprite(sprite), m_placement(placement)
    {
        if (sprite.m_masksReady && !sprite.m_masks.empty()) {
            m_mask = &sprite.m_masks[static_cast<size_t>(ReduceIndex(placement.frame, sprite.m_masks.size()))];
        }
        // The mapping multiplies by these inverses instead of dividing. Each is rounded to float
        // once, so scale 3 becomes about 0.33333334, and an offset of 3 lands just above 1, still
        // in column 1.
        m_invX = static_cast<float>(1.0 / static_cast<double>(placement.xscale));
        m_invY = static_cast<float>(1.0 / static_cast<double>(placement.yscale));
        m_rotation = RotationOf(placement.angle);
    }

    bool Unscaled() const { return m_invX == 1.0f && m_invY == 1.0f; }
    // Compared with exactly 0, without the slack that kNoAngle gives the shape tests.
    bool Unrotated() const { return m_placement.angle == 0.0f; }

    bool SolidUnscaled(int64_t x, int64_t y) const
    {
        // The position is widened before the subtraction, since origin minus position could
        // overflow in 32 bits.
        return SolidAt(m_sprite.m_xOrigin - int64_t{m_placement.x} + x, m_sprite.m_yOrigin - int64_t{m_placement.y} + y);
    }

    bool SolidScaled(int64_t x, int64_t y) const
    {
        // At scale 2 with origin 0, the room pixel one left of the instance maps to -0.5, which
        // passes the test below and reads column 0.
        const double lx = static_cast<double>(x - m_placement.x) * m_invX + m_sprite.m_xOrigin;
        const double ly = static_cast<double>(y - m_placement.y) * m_invY + m_sprite.m_yOrigin;
        // Truncation toward zero: (-1, 0) reads 0.
        if (!(lx > -1.0 && lx < m_sprite.m_width && ly > -1.0 && ly < m_sprite.m_height)) return false;
        return SolidAt(static_cast<int64_t>(lx), static_cast<int64_t>(ly));
    }

    bool SolidRotated(int64_t x, int64_t y) const
    {
        const auto dx = static_cast<double>(x - m_placement.x);
        const auto dy = static_cast<double>(y - m_placement.y);
        const double c = m_rotation.c;
        const double s = m_rotation.s;
        const auto lx = static_cast<float>((dx * c + dy * s) * m_invX + m_sprite.m_xOrigin);
        const auto ly = static_cast<float>((dy * c - dx * s) * m_invY + m_sprite.m_yOrigin);
        // Unlike the scaled path, this one refuses anything below 0: a coordinate of -0.5 misses
        // here instead of reading column 0.
        if (!(lx >= 0.0f && lx < static_cast<float>(m_sprite.m_width))) return false;
        if (!(ly >= 0.0f && ly < static_cast<float>(m_sprite.m_height))) return false;
        return SolidAt(static_cast<int64_t>(lx), static_cast<int64_t>(ly));
    }

private:
    // Without masks every image pixel is solid.
    bool SolidAt(int64_t lx, int64_t ly) const
    {
        // The image bounds come before the null test, so a sprite without masks is solid inside
        // its image and empty outside it.
        if (lx < 0 || ly < 0 || lx >= m_sprite.m_width || ly >= m_sprite.m_height) return false;
        if (m_mask == nullptr) return true;
        const auto at = static_cast<size_t>(ly * m_sprite.m_width + lx);
        return at < m_mask->pixels.size() && m_mask->pixels[at] != 0;
    }

    const CSprite& m_sprite;
    const SpritePlacement& m_placement;
    const SpriteMask* m_mask = nullptr;
    float m_invX = 1.0f;
    float m_invY = 1.0f;
    Rotation m_rotation;
};

// An index outside the list gives null instead of wrapping as the mask lookup does. The builders
// treat null as a frame with no visible pixels.
const CBitmap32* FrameBitmap(const std::vector<CBitmap32*>& bitmaps, int32_t frame)
{
    return frame >= 0 && static_cast<size_t>(frame) < bitmaps.size() ? bitmaps[static_cast<size_t>(frame)] : nullptr;
}

// The kind-0 rule: the alpha byte, in its place, above the tolerance.
bool SolidByAlpha(uint32_t pixel, uint32_t tolerance) { return (pixel & 0xFF000000u) > tolerance; }

}  // namespace

bool PreciseCollision(CSprite* a, const SpritePlacement& placementA, CSprite* b, const SpritePlacement& placementB)
{
    if (a == nullptr || b == nullptr || a->m_frameCount < 1 || b->m_frameCount < 1) return false;
    // Both sprites are unpacked before either side is built. They may be the same sprite, and
    // unpacking after the first side was built could leave its mask pointer stale.
    a->UnpackMasks(placementA.frame);
    b->UnpackMasks(placementB.frame);
    const PreciseSide sa(*a, placementA);
    const PreciseSide sb(*b, placementB);
    const Region r = Overlap(placementA.bbox, placementB.bbox);
    // The road is chosen once; the walk stops at the first pixel solid in both.
    auto walk = [&r](auto&& solidInBoth) {
        for (int64_t x = r.left; x <= r.right; ++x) {
            for (int64_t y = r.top; y <= r.bottom; ++y) {
                if (solidInBoth(x, y)) return true;
            }
        }
        return false;
    };
    // One turned sprite sends both through the rotated path, where the other just has sine 0 and
    // cosine 1. The two checks for a pixel thus share one rounding rule.
    if (!sa.Unrotated() || !sb.Unrotated()) {
        return walk([&](int64_t x, int64_t y) { return sa.SolidRotated(x, y) && sb.SolidRotated(x, y); });
    }
    // The integer path needs both sprites at scale 1. If only one is scaled, both take the scaled
    // path below.
    if (sa.Unscaled() && sb.Unscaled()) {
        return walk([&](int64_t x, int64_t y) { return sa.SolidUnscaled(x, y) && sb.SolidUnscaled(x, y); });
    }
    return walk([&](int64_t x, int64_t y) { return sa.SolidScaled(x, y) && sb.SolidScaled(x, y); });
}

bool CSprite::PointCollision(const SpritePlacement& placement, int32_t px, int32_t py)
{
    const SpriteMask* mask = nullptr;
    if (const Start start = BeginTest(*this, placement.frame, mask); start != Start::Test) return start == Start::Hit;
    const MaskProbe probe(*this, placement, *mask);
    const auto dx = static_cast<double>(int64_t{px} - placement.x);
    const auto dy = static_cast<double>(int64_t{py} - placement.y);
    // The rotation is skipped but the scale is still applied, so a mirrored sprite works: with
    // xscale -1 and origin 8, a point 3 to the right of the instance reads column 5.
    if (std::fabs(placement.angle) < kNoAngle) {
        return probe.SolidFloor(static_cast<float>(dx / placement.xscale + m_xOrigin),
                                static_cast<float>(dy / placement.yscale + m_yOrigin));
    }
    return probe.SolidOffset(dx, dy);
}

// Walks only the part of the rectangle inside the instance's box, column by column. The rectangle
// needs left <= right and top <= bottom, or the overlap is empty and the answer is false.
bool CSprite::RectangleCollision(const SpritePlacement& placement, const SpriteRect& rect)
{
    const SpriteMask* mask = nullptr;
    if (const Start start = BeginTest(*this, placement.frame, mask); start != Start::Test) return start == Start::Hit;
    const MaskProbe probe(*this, placement, *mask);
    const Region r = Overlap(placement.bbox, rect);
    for (int64_t i = r.left; i <= r.right; ++i) {
        for (int64_t j = r.top; j <= r.bottom; ++j) {
            if (probe.SolidRoom(i, j)) return true;
        }
    }
    return false;
}

bool CSprite::EllipseCollision(const SpritePlacement& placement, const SpriteRect& rect)
{
    const SpriteMask* mask = nullptr;
    if (const Start start = BeginTest(*this, placement.frame, mask); start != Start::Test) return start == Start::Hit;
    const MaskProbe probe(*this, placement, *mask);
    // Centre and radii are halved as integers before they become floats. Columns 0 to 9 give
    // centre 4 and radius 4, so on the centre row column 8 gives exactly 1 and is inside, while
    // column 9 gives 1.25 and is outside.
    const auto cx = static_cast<float>((int64_t{rect.left} + rect.right) / 2);
    const auto rx = static_cast<float>((int64_t{rect.right} - rect.left) / 2);
    const auto cy = static_cast<float>((int64_t{rect.top} + rect.bottom) / 2);
    const auto ry = static_cast<float>((int64_t{rect.bottom} - rect.top) / 2);
    const Region r = Overlap(placement.bbox, rect);
    for (int64_t i = r.left; i <= r.right; ++i) {
        for (int64_t j = r.top; j <= r.bottom; ++j) {
            const float u = (static_cast<float>(i) - cx) / rx;
            const float v = (static_cast<float>(j) - cy) / ry;
            // A zero radius gives NaN at the centre, which is not inside.
            if (!(u * u + v * v <= 1.0f)) continue;
            if (probe.SolidRoom(i, j)) return true;
        }
    }
    return false;
}

bool CSprite::LineCollision(const SpritePlacement& placement, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // A line along an axis is a rectangle one pixel thick. Past this point both coordinates differ
    // between the ends, so neither slope below divides by zero.
    if (x1 == x2 || y1 == y2) {
        return RectangleCollision(placement, {x1, std::min(y1, y2), x2, std::max(y1, y2)});
    }
    const SpriteMask* mask = nullptr;
    if (const Start start = BeginTest(*this, placement.frame, mask); start != Start::Test) return start == Start::Hit;
    const MaskProbe probe(*this, placement, *mask);
    const SpriteRect& box = placement.bbox;
    // The walk follows the longer axis so that it leaves no gaps. A line from (0, 0) to (2, 6) is
    // sampled at seven rows; going by columns would sample it three times.
    if (std::llabs(int64_t{x2} - x1) < std::llabs(int64_t{y2} - y1)) {
        const int64_t ymin = std::min(y1, y2);
        const int64_t ymax = std::max(y1, y2);
        // xa is the x of the end with the smaller y, from which the slope is applied. In the
        // example above the slope is 1/3, so row 3 samples x 1.
        const int64_t xa = y1 < y2 ? x1 : x2;
        const int64_t xb = y1 < y2 ? x2 : x1;
        const auto slope = static_cast<float>(static_cast<double>(xb - xa) / static_cast<double>(ymax - ymin));
        for (int64_t y = std::max<int64_t>(box.top, ymin); y <= std::min<int64_t>(box.bottom, ymax); ++y) {
            const auto dx = static_cast<double>(y - ymin) * slope + static_cast<double>(xa - placement.x);
            if (probe.SolidOffset(dx, static_cast<double>(y - placement.y))) return true;
        }
        return false;
    }
    // Both coordinates are swapped together, so the line stays the same and x1 becomes its left
    // end, as the loop needs. Lines at exactly 45 degrees also come this way.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const auto slope = static_cast<float>(static_cast<double>(int64_t{y2} - y1) / static_cast<double>(int64_t{x2} - x1));
    // The loop is clipped to the box in x only. Samples above or below the image are turned away
    // by the probe.
    for (int64_t x = std::max<int64_t>(box.left, x1); x <= std::min<int64_t>(box.right, x2); ++x) {
        const auto dy = static_cast<double>(x - x1) * slope + static_cast<double>(int64_t{y1} - placement.y);
        if (probe.SolidOffset(static_cast<double>(x - placement.x), dy)) return true;
    }
    return false;
}

// Fills one frame's mask with 0 and 1 by kind: 0 takes the pixels by alpha, 1 the whole bounding
// box, 2 the ellipse in the box and 3 the diamond. Any other kind leaves the mask empty apart from
// what previous adds. The tolerance matters only for kind 0.
void CSprite::BuildMaskByKind(const SpriteMask* previous, SpriteMask& target, const CBitmap32* frame, int32_t kind,
                              uint32_t tolerance)
{
    const int32_t width = std::max(m_width, 0);
    const int32_t height = std::max(m_height, 0);
    // This clears the old contents as well as setting the size, so previous must not be the same
    // mask as target.
    target.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    // The write has no bounds check; the loops below must keep x and y inside the image.
    auto set = [&](int64_t x, int64_t y) { target.pixels[static_cast<size_t>(y * width + x)] = 1; };
    if (kind == 0) {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                if (frame != nullptr && SolidByAlpha(frame->Pixel(x, y), tolerance)) set(x, y);
            }
        }
    } else if (kind >= 1 && kind <= 3) {
        const int64_t left = m_bbox.left;
        const int64_t top = m_bbox.top;
        const int64_t cx = (left + m_bbox.right) / 2;
        const int64_t cy = (top + m_bbox.bottom) / 2;
        // The extra half reaches the outer edge of the border pixels. A box from 0 to 8 has centre
        // 4 and radius 4.5, so both end columns give about 0.89 and stay inside, and a box of one
        // pixel still has a radius above 0.
        const float rx = static_cast<float>(cx - left) + 0.5f;
        const float ry = static_cast<float>(cy - top) + 0.5f;
        // Only pixels of the image are walked, whatever the box says.
        for (int64_t y = std::max<int64_t>(top, 0); y <= std::min<int64_t>(m_bbox.bottom, height - 1); ++y) {
            for (int64_t x = std::max<int64_t>(left, 0); x <= std::min<int64_t>(m_bbox.right, width - 1); ++x) {
                if (kind == 1) {
                    set(x, y);
                    continue;
                }
                if (!(rx > 0.0f && ry > 0.0f)) continue;
                const float u = static_cast<float>(x - cx) / rx;
                const float v = static_cast<float>(y - cy) / ry;
                // The same point can fall either way: u and v of 0.6 give 0.72 for the ellipse,
                // which is inside, but 1.2 for the diamond, which is outside. A value of exactly 1
                // is outside in both.
                if (kind == 2 ? u * u + v * v < 1.0f : std::fabs(u) + std::fabs(v) < 1.0f) set(x, y);
            }
        }
    }
    if (previous != nullptr) {
        // Earlier pixels are added, never removed. The shorter length is used in case the two
        // masks were built for different sizes.
        const size_t n = std::min(previous->pixels.size(), target.pixels.size());
        for (size_t i = 0; i < n; ++i) target.pixels[i] |= previous->pixels[i];
    }
}

// Builds alpha masks for the frames starting at from and keeps those before it, so appended frames
// do not force a full rebuild. With from 0 the old masks are freed even if the conditions below
// then stop the build, which leaves the bounding boxes to decide collisions.
void CSprite::BuildPreciseMasks(size_t from)
{
    if (from == 0) FreeMasks();
    if (!m_precise || !m_transparent || m_kind != SPRITE_KIND_BITMAP || m_frameCount <= 0 || HasBorrowedEntries()) return;
    // The list is cut back first so that the masks from that point on are fresh. With five frames
    // and from 3, masks 0 to 2 stay and 3 and 4 are made new.
    m_masks.resize(from);
    m_masks.resize(static_cast<size_t>(m_frameCount), SpriteMask{});
    for (auto j = static_cast<int32_t>(from); j < m_frameCount; ++j) {
        // Alpha not 0: the whole value above 0x00FFFFFF.
        BuildMaskByKind(nullptr, m_masks[static_cast<size_t>(j)], FrameBitmap(m_bitmaps, j), 0, 0x00FFFFFF);
    }
    m_masksReady = true;
}

void CSprite::CollisionMask(bool separate, int32_t bboxMode, const SpriteRect& rect, int32_t kind, uint32_t tolerance)
{
    if (m_kind != SPRITE_KIND_BITMAP) return;
    // The old masks go first, because the box and possibly the tolerance they were built with are
    // about to change.
    FreeMasks();
    m_framesDerived = false;
    // A data-file sprite keeps its chunk masks: the next test expands them again.
    if (HasBorrowedEntries()) return;
    const int32_t frames = std::max(m_frameCount, 0);
    // The list gets its full size before any mask is built, so the pointer to m_masks[0] taken in
    // the last loop stays valid.
    m_masks.assign(static_cast<size_t>(frames), SpriteMask{});
    if (bboxMode == 1) {
        m_bbox = {0, 0, m_width - 1, m_height - 1};
    } else if (bboxMode == 2) {
        // The given box is clamped into the image: with width 32 a right edge of 40 becomes 31.
        // The inner max keeps the upper limit at 0 or more for an empty image, as std::clamp needs
        // limits in order.
        m_bbox = {std::clamp(rect.left, 0, std::max(m_width - 1, 0)), std::clamp(rect.top, 0, std::max(m_height - 1, 0)),
                  std::clamp(rect.right, 0, std::max(m_width - 1, 0)), std::clamp(rect.bottom, 0, std::max(m_height - 1, 0))};
    } else if (bboxMode == 0) {
        // The box starts inside out, so the first solid pixel sets all four edges and later ones,
        // from any frame, widen it. If left is still INT32_MAX at the end, no pixel was solid and
        // the default rectangle is used.
        SpriteRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int32_t j = 0; j < frames; ++j) {
            const CBitmap32* bitmap = FrameBitmap(m_bitmaps, j);
            if (bitmap == nullptr) continue;
            for (int32_t y = 0; y < std::min(m_height, bitmap->GetHeight()); ++y) {
                for (int32_t x = 0; x < std::min(m_width, bitmap->GetWidth()); ++x) {
                    if (!SolidByAlpha(bitmap->Pixel(x, y), tolerance)) continue;
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
                }
            }
        }
        m_bbox = box.left == INT32_MAX ? SpriteRect{} : box;
        // Owned entries shrink to each frame's visible pixels, so drawing
        // skips the transparent border.
        for (size_t j = 0; j < m_ownedEntries.size(); ++j) {
            const CBitmap32* bitmap = FrameBitmap(m_bitmaps, static_cast<int32_t>(j));
            TPageEntry& e = *m_ownedEntries[j];
            // The inverted bounds stand for a frame without a bitmap and lead into the same branch
            // as a fully transparent one, which gets a 1 x 1 crop instead of an empty one.
            const Bitmap32Bounds b = bitmap != nullptr ? bitmap->GetOpaqueBounds() : Bitmap32Bounds{1, 1, 0, 0};
            if (b.left > b.right || b.top > b.bottom) {
                e.xOffset = e.yOffset = 0;
                e.cropWidth = e.cropHeight = 1;
                continue;
            }
            // Run-time entries start at the bitmap's corner; set, not added,
            // so that a second call trims the same way.
            e.x = static_cast<int16_t>(b.left);
            e.y = static_cast<int16_t>(b.top);
            e.xOffset = static_cast<int16_t>(b.left);
            e.yOffset = static_cast<int16_t>(b.top);
            // The bounds are inclusive, hence the + 1: visible columns 4 to 11 give a width of 8.
            e.cropWidth = e.width = static_cast<int16_t>(b.right - b.left + 1);
            e.cropHeight = e.height = static_cast<int16_t>(b.bottom - b.top + 1);
        }
    }
    for (int32_t j = 0; j < frames; ++j) {
        // Unless the masks are separate, each later frame also gets the pixels of frame 0. Frame 0
        // has no previous mask, since it would otherwise be both source and target.
        const SpriteMask* previous = separate || j == 0 ? nullptr : &m_masks[0];
        BuildMaskByKind(previous, m_masks[static_cast<size_t>(j)], FrameBitmap(m_bitmaps, j), kind, tolerance);
    }
    // Set only once each frame has its mask, because the tests index the list as soon as the flag
    // is true.
    m_masksReady = true;
}

void CSprite::SetPrecise(bool precise)
{
    // Setting the same value again does nothing, which avoids a rebuild and keeps masks that
    // CollisionMask made with another kind or tolerance.
    if (precise == m_precise) return;
    // The field must be stored before the call below, since BuildPreciseMasks reads it and builds
    // nothing when it is false.
    m_precise = precise;
    if (m_kind == SPRITE_KIND_BITMAP) BuildPreciseMasks();
}
