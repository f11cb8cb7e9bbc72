// Instance operations behind the built-ins. Walks that must see deactivated
// instances read the room's active list and its deactivated list and decide
// by the instances' flags, since a change made in this stage has not moved
// anything between the lists yet (see instance_operations.h).

#include "runner/object/instance_operations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "runner/asset/object_table.h"
#include "runner/asset/sprite.h"
#include "runner/core/random.h"
#include "runner/object/collision.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/instance_iterator.h"
#include "runner/object/object.h"
#include "runner/object/run_commands.h"
#include "runner/room/room.h"
#include "runner/script/value.h"
#include "runner/script/value_convert.h"

namespace {

constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetOther = -2;
constexpr int32_t kTargetAll = -3;
constexpr int kMoveRandomTries = 100;

// The box is a cache with a dirty flag, so every reader of m_bboxLeft and its siblings in this
// file calls this first; without it a moved instance would be measured at its old place.
void EnsureBBox(CInstance* instance)
{
    if (instance->m_bboxDirty) instance->Compute_BoundingBox(true);
}

// Either index is enough. Without both, callers have no box to go by: Instance_MoveRandom falls
// back to the whole room and Instance_ActivateRegion to the position alone.
bool HasSpriteOrMask(const CInstance* instance)
{
    return Sprite_Exists(instance->m_spriteIndex) || Sprite_Exists(instance->m_maskIndex);
}

// Sets the flag at once and lists the instance for the room; nothing when
// the flag already has that value.
void SetActivation(CInstance* instance, bool deactivated)
{
    if (instance == nullptr || instance->m_deactivated == deactivated) return;
    instance->SetDeactivated(deactivated);
    // Deactivating and activating again within one stage gets here twice, since the flag differs
    // each time; the unique add keeps one entry, and the flag holds the latest state.
    PointerList_AddUnique(Instance_ActivationChangedList(), instance);
}

// An instance marked destroyed is refused, so no activation call clears its deactivated flag. Null
// is accepted, which lets the notMe callers pass self unchecked.
void Activate(CInstance* instance)
{
    if (instance != nullptr && !instance->m_markedDestroyed) SetActivation(instance, false);
}

// Calls visit for every instance of the current room, active list first.
template <typename Visit>
void ForEachRoomInstance(Visit visit)
{
    if (Run_Room == nullptr) return;
    for (CInstanceList* list : {&Run_Room->m_active, &Run_Room->m_deactivated}) {
        for (CInstance* instance = list->m_first; instance != nullptr;) {
            // The successor is read before visit runs, so visit may unlink the current instance,
            // but not the one after it.
            CInstance* next = instance->m_next;
            visit(instance);
            instance = next;
        }
    }
}

// Calls visit for every live instance the target names; the walk has moved
// on before visit runs, so visit may destroy the instance.
template <typename Visit>
void ForEachLiveTarget(CInstance* self, CInstance* other, int32_t target, Visit visit)
{
    CInstanceIterator it;
    it.Init(target, self, other);
    for (CInstance* instance = it.Current(); instance != nullptr; instance = it.Current()) {
        it.Next();
        // Liveness is tested right before each visit, not when the walk starts, so an instance
        // that an earlier visit destroyed or deactivated is skipped.
        if (instance->IsLive()) visit(instance);
    }
}

// The comparisons are strict, so a shared edge counts as touching: with a region of 0 to 100, a
// box whose left is 100 is not outside, one whose left is 101 is.
bool Outside(const ActivationRegion& r, float left, float top, float right, float bottom)
{
    return r.left > right || left > r.right || r.top > bottom || top > r.bottom;
}

bool OutsideByBBox(const ActivationRegion& region, CInstance* instance)
{
    EnsureBBox(instance);
    return Outside(region, static_cast<float>(instance->m_bboxLeft), static_cast<float>(instance->m_bboxTop),
                   static_cast<float>(instance->m_bboxRight), static_cast<float>(instance->m_bboxBottom));
}

// The index is compared first, so an instance whose m_object is null can still match its own
// object, but no ancestor.
bool IsObjectOrDescendant(const CInstance* instance, int32_t object)
{
    if (instance->m_objectIndex == object) return true;
    return instance->m_object != nullptr && instance->m_object->HasAncestor(object);
}

// An entry may be an id or an object index, so both are tried. The special targets -1, -2 and -3
// get no special treatment here, and an empty list matches nothing.
bool MatchesList(const CInstance* instance, std::span<const int32_t> list)
{
    for (int32_t entry : list) {
        if (entry == instance->m_id || IsObjectOrDescendant(instance, entry)) return true;
    }
    return false;
}

// A null self or other becomes noone, a target that names no instance, so the callers need no null
// case of their own.
int32_t TargetId(CInstance* instance) { return instance != nullptr ? instance->m_id : INSTANCE_NOONE; }

// position_meeting's tree query: the first live instance matching the target
// whose precise shape contains the point.
struct PointQuery {
    int32_t target;
    float x, y;
    bool found;
};

bool VisitPoint(CInstance* instance, void* context)
{
    auto* query = static_cast<PointQuery*>(context);
    if (!instance->IsLive()) return true;
    // The same split as in the iterator: -3 takes everything, values from INSTANCE_ID_FIRST up are
    // compared with the id, lower ones with the object and its ancestors.
    const bool matches = query->target == kTargetAll ||
                         (query->target >= INSTANCE_ID_FIRST ? instance->m_id == query->target
                                                             : IsObjectOrDescendant(instance, query->target));
    // Returning true lets the search go on and false ends it. The cheap target match comes first,
    // so the precise shape is tested only for instances that could be the answer.
    if (!matches || !instance->CollisionPoint(query->x, query->y, true)) return true;
    query->found = true;
    return false;
}

// A whole-number draw over range, from low up; an empty range has one place.
double DrawInRange(int64_t low, int64_t high)
{
    const int64_t range = high - low;
    if (range == 0) return static_cast<double>(low);
    // The range can be negative: a box 150 wide at x 0 in a room 100 wide gives low 0 and high
    // -50. The sign is kept, and the lower limit is one above INT32_MIN so that the magnitude also
    // fits 32 bits.
    const int64_t bound = std::clamp<int64_t>(range, INT32_MIN + int64_t{1}, INT32_MAX);
    return static_cast<double>(low) + Random_Int(static_cast<int32_t>(bound));
}

// Rounds towards minus infinity, not towards zero: with a grid of 16, 37 becomes 32 and -5 becomes
// -16. A grid of 0 or less leaves the value as it is.
double SnapDown(double value, double grid) { return grid > 0.0 ? std::floor(value / grid) * grid : value; }

int64_t RoundWhole(double value)
{
    const double r = std::nearbyint(value);
    // Casting a double that int64_t cannot hold is undefined, hence the clamp, which also keeps
    // the difference of two results within 64 bits. NaN and infinities become 0.
    return std::isfinite(r) ? static_cast<int64_t>(std::clamp(r, -4.0e15, 4.0e15)) : 0;
}

// Shared by both collect operations, and neither empties it: two collects without a clear between
// them leave the results of both.
InstancePointerList g_collection;

}  // namespace

// ---- direct entries ---------------------------------------------------------------

int32_t Instance_Create(float x, float y, int32_t object)
{
    CInstance* instance = Command_Create(object, x, y);
    // Failure is -1 and not INSTANCE_NOONE; used as a target, -1 would mean self, so callers must
    // test the result before passing it on.
    return instance != nullptr ? instance->m_id : -1;
}

bool Instance_Exists(CInstance* self, CInstance* other, int32_t target)
{
    CInstanceIterator it;
    it.Init(target, self, other);
    for (CInstance* instance = it.Current(); instance != nullptr; it.Next(), instance = it.Current()) {
        if (instance->IsLive()) return true;
    }
    return false;
}

int32_t Instance_TargetCount(CInstance* self, CInstance* other, int32_t target)
{
    if (target == kTargetSelf || target == kTargetOther) {
        CInstance* instance = target == kTargetSelf ? self : other;
        return instance != nullptr && instance->IsLive() ? 1 : 0;
    }
    return Command_InstanceNumber(target);
}

void Instance_Destroy(CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Without arguments the target is self and the events run; a second argument of false selects
    // the quiet path in Instance_DestroyTarget.
    const int32_t target = argc >= 1 ? RValue_ToInt32(&args[0]) : kTargetSelf;
    const bool performEvents = argc >= 2 ? RValue_ToBool(&args[1]) : true;
    Instance_DestroyTarget(self, other, target, performEvents);
}

bool Instance_PositionMeeting(CInstance* self, CInstance* other, float x, float y, int32_t target)
{
    // Self and other are turned into ids first, because VisitPoint knows only -3, ids and object
    // indices.
    if (target == kTargetSelf) target = TargetId(self);
    else if (target == kTargetOther) target = TargetId(other);
    CObject* object = nullptr;
    // The answer picks the method: 1 searches the collision tree, 2 leaves the test to
    // Command_PositionMeeting, and anything else means no instance can match.
    switch (Command_UseCollisionTree(target, &object)) {
    case 1: {
        // Pending changes go into the tree before it is searched, or the search would answer from
        // outdated boxes.
        Collision_UpdateDirty();
        const int32_t px = Real_ToInt32(x);
        const int32_t py = Real_ToInt32(y);
        // The tree path tests the point in whole numbers, for the search rectangle and the precise
        // shape alike, while the other path passes x and y on unconverted.
        PointQuery query{target, static_cast<float>(px), static_cast<float>(py), false};
        Collision_Search(CollisionRect{px, py, px, py}, VisitPoint, &query);
        return query.found;
    }
    case 2:
        return Command_PositionMeeting(x, y, target);
    default:
        return false;
    }
}

// Only the pending room is set, so the code after this call still runs.
void Game_End() { g_PendingRoom = ROOM_PENDING_END_GAME; }

// ---- shared operations --------------------------------------------------------------

void Instance_DestroyTarget(CInstance* self, CInstance* other, int32_t target, bool performEvents)
{
    ForEachLiveTarget(self, other, target, [performEvents](CInstance* instance) {
        if (performEvents) {
            Command_Destroy(instance);
            return;
        }
        // This path does not go through Command_Destroy, so it sets the mark and raises the room's
        // count itself. The event comes before the mark, so that its code still runs on an
        // instance that is not yet destroyed.
        Event_Perform(instance, instance, ev_cleanup, 0);
        instance->m_markedDestroyed = true;
        ++g_RoomDestroyedCount;
    });
}

// Combines the gaps on the two axes by Pythagoras: boxes 3 apart in x and 4 apart in y are 5
// apart, and an axis on which they overlap adds 0. The test is not symmetric, since b may be
// destroyed or deactivated and is still measured.
double Instance_BBoxDistance(CInstance* a, CInstance* b)
{
    if (a == nullptr || a == b || !a->IsLive() || b == nullptr) return INSTANCE_NO_DISTANCE;
    EnsureBBox(a);
    EnsureBBox(b);
    auto gap = [](int32_t lowA, int32_t highA, int32_t lowB, int32_t highB) {
        // One side is widened to double before the subtraction, so far-apart 32-bit edges cannot
        // overflow.
        if (lowA > highB) return static_cast<double>(lowA) - highB;
        if (lowB > highA) return static_cast<double>(lowB) - highA;
        return 0.0;
    };
    const double dx = gap(a->m_bboxLeft, a->m_bboxRight, b->m_bboxLeft, b->m_bboxRight);
    const double dy = gap(a->m_bboxTop, a->m_bboxBottom, b->m_bboxTop, b->m_bboxBottom);
    return std::sqrt(dx * dx + dy * dy);
}

InstancePointerList& Instance_CollectionList() { return g_collection; }

void Instance_CollectActive(InstanceCollectCallback callback)
{
    ForEachRoomInstance([callback](CInstance* instance) {
        if (!instance->IsLive()) return;
        if (callback != nullptr) callback(instance);
        else g_collection.Add(instance);
    });
}

void Instance_CollectDeactivated(InstanceCollectCallback callback)
{
    ForEachRoomInstance([callback](CInstance* instance) {
        if (!instance->m_deactivated || instance->m_markedDestroyed) return;
        if (callback != nullptr) callback(instance);
        // The append does not depend on the callback, so a callback need not add the instance
        // itself, and a caller that wants only the callback still has to clear the list.
        g_collection.Add(instance);
    });
}

// ---- queries and moves ------------------------------------------------------------------

CInstance* Instance_FindNth(CInstance* self, CInstance* other, int32_t target, int32_t n)
{
    if (n < 0) return nullptr;
    CInstanceIterator it;
    it.Init(target, self, other);
    for (CInstance* instance = it.Current(); instance != nullptr; it.Next(), instance = it.Current()) {
        if (!instance->IsLive()) continue;
        // The count drops only for live instances: with n = 1 and a walk of live A, dead B, live
        // C, A lowers n to 0, B is skipped and C is returned.
        if (n-- == 0) return instance;
    }
    return nullptr;
}

// Counts places in the list, so destroyed or deactivated instances still in it keep their number
// and can be returned, unlike in Instance_FindNth.
CInstance* Instance_ActiveAt(int32_t n)
{
    const CInstanceList* list = Room_ActiveList();
    if (list == nullptr || n < 0 || n >= list->m_count) return nullptr;
    CInstance* instance = list->m_first;
    for (; instance != nullptr && n > 0; --n) instance = instance->m_next;
    return instance;
}

double Instance_DistanceToPoint(CInstance* self, double x, double y)
{
    // A null self gives 0, the same as a point inside the box, and not INSTANCE_NO_DISTANCE.
    if (self == nullptr) return 0.0;
    EnsureBBox(self);
    auto gap = [](double p, int32_t low, int32_t high) {
        if (p < low) return low - p;
        if (p > high) return p - high;
        return 0.0;
    };
    const double dx = gap(x, self->m_bboxLeft, self->m_bboxRight);
    const double dy = gap(y, self->m_bboxTop, self->m_bboxBottom);
    return std::sqrt(dx * dx + dy * dy);
}

double Instance_DistanceToObject(CInstance* self, CInstance* other, int32_t target)
{
    double best = INSTANCE_NO_DISTANCE;
    // The target's instance goes first and self second, so when the target includes self, that
    // pair yields INSTANCE_NO_DISTANCE and cannot win. As best starts at the same value, no result
    // exceeds it.
    ForEachLiveTarget(self, other, target,
                      [&](CInstance* instance) { best = std::min(best, Instance_BBoxDistance(instance, self)); });
    return best;
}

bool Instance_PlaceSnapped(const CInstance* self, double hsnap, double vsnap)
{
    if (self == nullptr) return false;
    auto onGrid = [](double value, double grid) {
        // The nearest multiple is compared, from either side: with a grid of 16, 31.9995 is 0.0005
        // from 32 and passes, while 31.99 fails. A grid of 0 or less puts no condition on its
        // axis.
        return grid <= 0.0 || std::fabs(value - std::round(value / grid) * grid) <= 0.001;
    };
    return onGrid(self->m_x, hsnap) && onGrid(self->m_y, vsnap);
}

void Instance_MoveRandom(CInstance* self, double hsnap, double vsnap)
{
    if (self == nullptr || Run_Room == nullptr) return;
    int64_t xLow = 0, xHigh = Run_Room->m_width;
    int64_t yLow = 0, yHigh = Run_Room->m_height;
    if (HasSpriteOrMask(self)) {
        EnsureBBox(self);
        // The limits are for the origin, not the box. At x 100 with a box from 90 to 120 in a room
        // 640 wide, xLow is 10 (box 0 to 30) and xHigh is 640 + 100 - 120 = 620 (box 610 to 640).
        xLow = RoundWhole(static_cast<double>(self->m_x) - self->m_bboxLeft);
        xHigh = RoundWhole(static_cast<double>(Run_Room->m_width) + self->m_x - self->m_bboxRight);
        yLow = RoundWhole(static_cast<double>(self->m_y) - self->m_bboxTop);
        yHigh = RoundWhole(static_cast<double>(Run_Room->m_height) + self->m_y - self->m_bboxBottom);
    }
    // Each try draws x before y, so swapping the two lines would change the places a given random
    // sequence leads to. When no try finds a free place, self stays where it is.
    for (int i = 0; i < kMoveRandomTries; ++i) {
        const auto x = static_cast<float>(SnapDown(DrawInRange(xLow, xHigh), hsnap));
        const auto y = static_cast<float>(SnapDown(DrawInRange(yLow, yHigh), vsnap));
        if (Command_PlaceFree(self, x, y)) {
            self->SetPosition(x, y);
            return;
        }
    }
}

void Instance_MoveWrap(CInstance* self, bool horizontal, bool vertical, float margin)
{
    if (self == nullptr || Run_Room == nullptr) return;
    auto wrap = [margin](float value, float size) {
        // The jump is the room size plus the margin on both sides. With size 640 and margin 32,
        // -33 becomes 640 - 33 + 64 = 671, and 673 becomes 673 - 640 - 64 = -31. There is one jump
        // per call, however far outside the value lies.
        if (value < -margin) value = size + value + 2.0f * margin;
        if (value > size + margin) value = value - size - 2.0f * margin;
        return value;
    };
    const float x = horizontal ? wrap(self->m_x, static_cast<float>(Run_Room->m_width)) : self->m_x;
    const float y = vertical ? wrap(self->m_y, static_cast<float>(Run_Room->m_height)) : self->m_y;
    // SetPosition is left out when neither axis wrapped.
    if (x != self->m_x || y != self->m_y) self->SetPosition(x, y);
}

CInstance* Instance_Copy(CInstance* self, bool performEvents)
{
    if (self == nullptr || Run_Room == nullptr) return nullptr;
    CInstance* copy = Run_Room->CreateInstance(self->m_x, self->m_y, self->m_objectIndex);
    // CopyFrom takes over self's state, so the id the room has just given the copy is kept here
    // and put back afterwards; otherwise two instances would answer to one id.
    const int32_t id = copy->m_id;
    copy->CopyFrom(self, true);
    copy->m_id = id;
    PointerList_AddUnique(Instance_DepthChangedList(), copy);
    // The events run last, on a copy that already has self's state and its own id, so whatever
    // they set replaces the copied values. The copy is both self and other in them.
    if (performEvents) {
        Event_Perform(copy, copy, ev_pre_create, 0);
        Event_Perform(copy, copy, ev_create, 0);
    }
    return copy;
}

// ---- activation ---------------------------------------------------------------------------

void Instance_DeactivateAll(CInstance* self, bool notMe)
{
    ForEachRoomInstance([](CInstance* instance) {
        if (instance->IsLive()) SetActivation(instance, true);
    });
    // Self is deactivated with the rest and then activated again, so its flag ends up clear, but
    // it has joined the activation-changed list all the same.
    if (notMe) Activate(self);
}

void Instance_DeactivateObject(CInstance* self, CInstance* other, int32_t target)
{
    // For an object target the walk ends on the activation-changed list, the very one
    // SetActivation appends to. The instances added here are no longer live by then, so they are
    // passed over.
    ForEachLiveTarget(self, other, target, [](CInstance* instance) { SetActivation(instance, true); });
}

void Instance_DeactivateRegion(CInstance* self, const ActivationRegion& region, bool notMe)
{
    ForEachRoomInstance([&region](CInstance* instance) {
        // Comparing with != covers both modes: with inside set, an instance that is not outside
        // gives false != true and is taken; with inside clear, one that is outside gives true !=
        // false and is taken.
        if (instance->IsLive() && OutsideByBBox(region, instance) != region.inside) SetActivation(instance, true);
    });
    if (notMe) Activate(self);
}

void Instance_ActivateAll()
{
    ForEachRoomInstance([](CInstance* instance) {
        if (instance->m_deactivated) Activate(instance);
    });
}

void Instance_ActivateObject(CInstance* self, CInstance* other, int32_t target)
{
    if (target == kTargetSelf || target == kTargetOther) {
        Activate(target == kTargetSelf ? self : other);
        return;
    }
    if (target >= INSTANCE_ID_FIRST) {
        CInstance* instance = Instance_Find(target);
        if (instance != nullptr && instance->m_deactivated) Activate(instance);
        return;
    }
    // Stops noone and indices without an object before the room is walked; -3 is let through
    // because it is no object index.
    if (target != kTargetAll && !Object_Exists(target)) return;
    ForEachRoomInstance([target](CInstance* instance) {
        if (instance->m_deactivated && (target == kTargetAll || IsObjectOrDescendant(instance, target))) {
            Activate(instance);
        }
    });
}

void Instance_ActivateRegion(const ActivationRegion& region)
{
    ForEachRoomInstance([&region](CInstance* instance) {
        if (!instance->m_deactivated || instance->m_markedDestroyed) return;
        // An instance without sprite and mask is tested as a single point, its position passed as
        // a box of no size.
        const bool outside = HasSpriteOrMask(instance)
                                 ? OutsideByBBox(region, instance)
                                 : Outside(region, instance->m_x, instance->m_y, instance->m_x, instance->m_y);
        if (outside != region.inside) Activate(instance);
    });
}

void Instance_DeactivateRegionSpecial(CInstance* self, const ActivationRegion& region, bool notMe,
                                      std::span<const int32_t> keep, std::span<const int32_t> deactivate)
{
    ForEachRoomInstance([&](CInstance* instance) {
        if (!instance->IsLive()) return;
        // The order of the tests sets the priority: an instance matching both lists is
        // deactivated. The keep list only spares live instances and activates nothing, while notMe
        // below overrides even a deactivate-list match of self.
        if (MatchesList(instance, deactivate)) SetActivation(instance, true);
        else if (MatchesList(instance, keep)) return;
        else if (OutsideByBBox(region, instance) != region.inside) SetActivation(instance, true);
    });
    if (notMe) Activate(self);
}

// ---- geometric predicates ---------------------------------------------------------------

int Geometry_PointInRectangle(double px, double py, double x1, double y1, double x2, double y2)
{
    // All four borders count as inside. The corners must come in ascending order: with x1 above x2
    // no px passes both tests.
    return x1 <= px && px <= x2 && y1 <= py && py <= y2 ? 1 : 0;
}

int Geometry_PointInTriangle(double px, double py, double x1, double y1, double x2, double y2, double x3, double y3)
{
    // Barycentric weights of the third (u) and second (v) vertex; u + v = 1
    // is the edge opposite the first vertex, which counts as outside.
    const double ax = x3 - x1, ay = y3 - y1;
    const double bx = x2 - x1, by = y2 - y1;
    const double cx = px - x1, cy = py - y1;
    const double aa = ax * ax + ay * ay, ab = ax * bx + ay * by, ac = ax * cx + ay * cy;
    const double bb = bx * bx + by * by, bc = bx * cx + by * cy;
    const double denominator = aa * bb - ab * ab;
    if (denominator == 0.0) return 0;  // a degenerate triangle holds no point
    // For the triangle (0,0), (10,0), (0,10) and the point (2,3) this gives u = 0.3 and v = 0.2,
    // so inside; (5,5) gives 0.5 + 0.5 = 1 and is outside. The signs work out for either winding.
    const double u = (bb * ac - ab * bc) / denominator;
    const double v = (aa * bc - ab * ac) / denominator;
    return u >= 0.0 && v >= 0.0 && u + v < 1.0 ? 1 : 0;
}

int Geometry_PointInCircle(double px, double py, double cx, double cy, double r)
{
    const double dx = px - cx, dy = py - cy;
    // The rim counts as inside, and a negative radius holds no point.
    return r >= std::sqrt(dx * dx + dy * dy) ? 1 : 0;
}

int Geometry_RectangleInRectangle(double sx1, double sy1, double sx2, double sy2, double dx1, double dy1,
                                  double dx2, double dy2)
{
    const int inside = Geometry_PointInRectangle(sx1, sy1, dx1, dy1, dx2, dy2) +
                       Geometry_PointInRectangle(sx2, sy1, dx1, dy1, dx2, dy2) +
                       Geometry_PointInRectangle(sx1, sy2, dx1, dy1, dx2, dy2) +
                       Geometry_PointInRectangle(sx2, sy2, dx1, dy1, dx2, dy2);
    if (inside == 4) return 1;
    if (inside > 0) return 2;
    // Finds a second rectangle lying within the first: for 0 to 100 against 40 to 60 on both axes,
    // no corner of the first is inside, but all four of the second are, which counts as partly.
    const int reverse = Geometry_PointInRectangle(dx1, dy1, sx1, sy1, sx2, sy2) +
                        Geometry_PointInRectangle(dx2, dy1, sx1, sy1, sx2, sy2) +
                        Geometry_PointInRectangle(dx1, dy2, sx1, sy1, sx2, sy2) +
                        Geometry_PointInRectangle(dx2, dy2, sx1, sy1, sx2, sy2);
    if (reverse > 0) return 2;
    // No corner of either lies in the other: they meet only when a horizontal
    // edge of one crosses a vertical edge of the other.
    auto crosses = [](double hy, double hxa, double hxb, double vx, double vya, double vyb) {
        return std::min(vya, vyb) <= hy && hy <= std::max(vya, vyb) && std::min(hxa, hxb) <= vx &&
               vx <= std::max(hxa, hxb);
    };
    // This is the cross shape: 0 to 100 wide and 40 to 60 high against 40 to 60 wide and 0 to 100
    // high share no corners, but the edge y = 40 crosses x = 40.
    for (double hy : {sy1, sy2}) {
        for (double vx : {dx1, dx2}) {
            if (crosses(hy, sx1, sx2, vx, dy1, dy2)) return 2;
        }
    }
    for (double hy : {dy1, dy2}) {
        for (double vx : {sx1, sx2}) {
            if (crosses(hy, dx1, dx2, vx, sy1, sy2)) return 2;
        }
    }
    return 0;
}

int Geometry_RectangleInTriangle(double sx1, double sy1, double sx2, double sy2, double x1, double y1, double x2,
                                 double y2, double x3, double y3)
{
    const int inside = Geometry_PointInTriangle(sx1, sy1, x1, y1, x2, y2, x3, y3) +
                       Geometry_PointInTriangle(sx2, sy1, x1, y1, x2, y2, x3, y3) +
                       Geometry_PointInTriangle(sx1, sy2, x1, y1, x2, y2, x3, y3) +
                       Geometry_PointInTriangle(sx2, sy2, x1, y1, x2, y2, x3, y3);
    // The edge rule of the point test carries over: in the triangle (0,0), (10,0), (0,10), the
    // square from (1,1) to (5,5) has its corner (5,5) on the outer edge, so only three corners
    // count and the result is 2.
    if (inside == 4) return 1;
    return inside > 0 ? 2 : 0;
}

int Geometry_RectangleInCircle(double sx1, double sy1, double sx2, double sy2, double cx, double cy, double r)
{
    // Clamping the centre to the rectangle gives its nearest point. For a square from 0 to 10 and
    // a centre of (13,14) that is (10,10), at distance 5, so a radius of 5 still touches. A centre
    // within the rectangle gives distance 0, so a small circle wholly inside it yields 2.
    const double nearestX = std::clamp(cx, std::min(sx1, sx2), std::max(sx1, sx2));
    const double nearestY = std::clamp(cy, std::min(sy1, sy2), std::max(sy1, sy2));
    const double nx = nearestX - cx, ny = nearestY - cy;
    if (std::sqrt(nx * nx + ny * ny) > r) return 0;
    const int inside = Geometry_PointInCircle(sx1, sy1, cx, cy, r) + Geometry_PointInCircle(sx2, sy1, cx, cy, r) +
                       Geometry_PointInCircle(sx1, sy2, cx, cy, r) + Geometry_PointInCircle(sx2, sy2, cx, cy, r);
    // A disc is convex, so four corners inside it mean the whole rectangle is.
    return inside == 4 ? 1 : 2;
}
