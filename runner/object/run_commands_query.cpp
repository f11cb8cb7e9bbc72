#include <cmath>
#include <cstdint>

#include "runner/asset/object_table.h"
#include "runner/script/runtime_error.h"
#include "runner/object/collision.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/run_commands.h"
#include "runner/room/room.h"

// The geometric questions about the current room's instances. A question is
// answered either by scanning a list (the room's active list for -3, the
// object's own-and-descendant list, or the id map) or by searching the
// collision tree, as Command_UseCollisionTree decides; both report the first
// live instance that matches the target and passes the question's own test.

namespace {

constexpr int32_t kAllInstances = -3;

bool IsInstanceId(int32_t target) { return target >= INSTANCE_ID_FIRST; }

// Whether a tree hit belongs to the target: any for all, the id itself, or
// the object or one of its descendants.
bool MatchesTarget(CInstance* instance, int32_t target)
{
    if (target == kAllInstances) return true;
    if (IsInstanceId(target)) return instance->m_id == target;
    if (instance->m_objectIndex == target) return true;
    return instance->m_object != nullptr && instance->m_object->HasAncestor(target);
}

// Visits the live instances of the target in scan order until visit answers
// true; that instance, or null.
template <typename Visit>
CInstance* Scan(int32_t target, Visit&& visit)
{
    if (target == kAllInstances) {
        if (Run_Room == nullptr) return nullptr;
        for (CInstance* instance = Run_Room->m_active.m_first; instance != nullptr; instance = instance->m_next) {
            if (instance->IsLive() && visit(instance)) return instance;
        }
        return nullptr;
    }
    if (IsInstanceId(target)) {
        CInstance* instance = Instance_Find(target);
        return instance != nullptr && instance->IsLive() && visit(instance) ? instance : nullptr;
    }
    CObject* object = Object_Data(target);
    if (object == nullptr) return nullptr;
    for (auto* node = object->m_instancesRecursive.First(); node != nullptr; node = node->next) {
        CInstance* instance = node->item;
        if (instance != nullptr && instance->IsLive() && visit(instance)) return instance;
    }
    return nullptr;
}

// Runs a tree search with a visitor that answers true for the instance it
// wants; that instance, or null.
template <typename Visit, typename Search>
CInstance* SearchTree(Search&& search, Visit&& visit)
{
    struct Context {
        Visit* visit;
        CInstance* found;
    };
    Context context{&visit, nullptr};
    Collision_UpdateDirty();
    search(
        [](CInstance* instance, void* raw) {
            auto* c = static_cast<Context*>(raw);
            if (!(*c->visit)(instance)) return true;
            c->found = instance;
            return false;
        },
        &context);
    return context.found;
}

// A coordinate of a search rectangle: rounded outwards, so the rectangle
// covers the whole query, and held within what an int can take.
int32_t RectCoordinate(float value, bool upper)
{
    const double rounded = upper ? std::ceil(static_cast<double>(value)) : std::floor(static_cast<double>(value));
    if (!(rounded > -2147483648.0)) return INT32_MIN;
    if (!(rounded < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(rounded);
}

CollisionRect OrderedRect(float x1, float y1, float x2, float y2)
{
    CollisionRect rect;
    rect.left = RectCoordinate(std::fmin(x1, x2), false);
    rect.right = RectCoordinate(std::fmax(x1, x2), true);
    rect.top = RectCoordinate(std::fmin(y1, y2), false);
    rect.bottom = RectCoordinate(std::fmax(y1, y2), true);
    return rect;
}

// The region questions: the tree when it serves the target, else the scan.
template <typename Test>
CInstance* FindInRect(const CollisionRect& rect, int32_t target, Test&& test)
{
    switch (Command_UseCollisionTree(target, nullptr)) {
    case -1:
        return nullptr;
    case 1:
        return SearchTree([&](CollisionVisitor visitor, void* context) { Collision_Search(rect, visitor, context); },
                          [&](CInstance* instance) {
                              return instance->IsLive() && MatchesTarget(instance, target) && test(instance);
                          });
    default:
        return Scan(target, test);
    }
}

// Self stands at (x, y) while the test runs and goes back afterwards.
class TrialPosition {
public:
    TrialPosition(CInstance* self, float x, float y) : m_self(self), m_x(self->m_x), m_y(self->m_y)
    {
        self->SetPosition(x, y);
        if (self->m_bboxDirty) self->Compute_BoundingBox(true);
    }
    ~TrialPosition() { m_self->SetPosition(m_x, m_y); }
    TrialPosition(const TrialPosition&) = delete;
    TrialPosition& operator=(const TrialPosition&) = delete;

    CollisionRect Box() const
    {
        return CollisionRect{m_self->m_bboxLeft, m_self->m_bboxTop, m_self->m_bboxRight, m_self->m_bboxBottom};
    }

private:
    CInstance* m_self;
    float m_x;
    float m_y;
};

// The first instance of the target (other than self) that self meets at (x, y).
// A target that names no object is turned away before self is moved, so
// the question leaves self untouched (and, with the tree, unqueued).
template <typename Extra>
CInstance* MeetAt(CInstance* self, float x, float y, int32_t target, Extra&& extra)
{
    if (Command_UseCollisionTree(target, nullptr) == -1) return nullptr;
    TrialPosition trial(self, x, y);
    return FindInRect(trial.Box(), target, [&](CInstance* other) {
        return other != self && extra(other) && Collision_Instance(self, other, true);
    });
}

bool ContainsPoint(CInstance* instance, float x, float y) { return instance->CollisionPoint(x, y, true); }

}  // namespace

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notMe)
{
    return Scan(target, [&](CInstance* instance) {
        return !(notMe && instance == self) && instance->CollisionPoint(x, y, precise);
    });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notMe)
{
    return FindInRect(OrderedRect(x1, y1, x2, y2), target, [&](CInstance* instance) {
        return !(notMe && instance == self) && instance->CollisionRectangle(x1, y1, x2, y2, precise);
    });
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notMe)
{
    return Scan(target, [&](CInstance* instance) {
        return !(notMe && instance == self) && instance->CollisionEllipse(x1, y1, x2, y2, precise);
    });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                                 bool notMe)
{
    auto test = [&](CInstance* instance) {
        return !(notMe && instance == self) && instance->CollisionLine(x1, y1, x2, y2, precise);
    };
    switch (Command_UseCollisionTree(target, nullptr)) {
    case -1:
        return nullptr;
    case 1:
        return SearchTree(
            [&](CollisionVisitor visitor, void* context) { Collision_SearchLine(x1, y1, x2, y2, visitor, context); },
            [&](CInstance* instance) { return instance->IsLive() && MatchesTarget(instance, target) && test(instance); });
    default:
        return Scan(target, test);
    }
}

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target)
{
    if (self == nullptr) return nullptr;
    return MeetAt(self, x, y, target, [](CInstance*) { return true; });
}

bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y)
{
    return Command_InstancePlace(self, x, y, target) != nullptr;
}

bool Command_PlaceEmpty(CInstance* self, float x, float y)
{
    if (self == nullptr) return true;
    return MeetAt(self, x, y, kAllInstances, [](CInstance*) { return true; }) == nullptr;
}

bool Command_PlaceFree(CInstance* self, float x, float y)
{
    if (self == nullptr) return true;
    return MeetAt(self, x, y, kAllInstances, [](CInstance* other) { return other->m_solid; }) == nullptr;
}

CInstance* Command_InstancePosition(float x, float y, int32_t target)
{
    return Scan(target, [&](CInstance* instance) { return ContainsPoint(instance, x, y); });
}

bool Command_PositionMeeting(float x, float y, int32_t target) { return Command_InstancePosition(x, y, target) != nullptr; }

int32_t Command_InstanceNumber(int32_t target)
{
    int32_t count = 0;
    Scan(target, [&](CInstance*) {
        ++count;
        return false;
    });
    if (target == kAllInstances || IsInstanceId(target) || !Object_Exists(target)) return count;
    // An instance changed into the object during this stage is not in the
    // object's lists until the stage ends; it already counts.
    const InstancePointerList& changed = Instance_ObjectChangedList();
    for (int i = 0; i < changed.GetCount(); ++i) {
        CInstance* instance = changed.Get(i);
        if (instance != nullptr && instance->IsLive() && instance->m_objectIndex == target) ++count;
    }
    return count;
}

namespace {

// The instance whose squared distance from (x, y) first beats the start
// value under the comparison; ids are not asked about.
template <typename Better>
CInstance* Extreme(float x, float y, int32_t target, double start, Better&& better)
{
    if (IsInstanceId(target)) return nullptr;
    CInstance* best = nullptr;
    double bestDistance = start;
    Scan(target, [&](CInstance* instance) {
        const double dx = static_cast<double>(instance->m_x) - x;
        const double dy = static_cast<double>(instance->m_y) - y;
        const double distance = dx * dx + dy * dy;
        if (better(distance, bestDistance)) {
            bestDistance = distance;
            best = instance;
        }
        return false;
    });
    return best;
}

}  // namespace

CInstance* Command_InstanceNearest(float x, float y, int32_t target)
{
    return Extreme(x, y, target, 3.4028235e38, [](double a, double b) { return a < b; });
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t target)
{
    return Extreme(x, y, target, -1.0, [](double a, double b) { return a > b; });
}

void Command_PositionDestroy(float x, float y)
{
    if (Run_Room == nullptr) return;
    // Destroyed instances stay linked until the stage ends, so the walk may
    // go on from one whose destroy event just ran.
    for (CInstance* instance = Run_Room->m_active.m_first; instance != nullptr; instance = instance->m_next) {
        if (!instance->m_destroying && ContainsPoint(instance, x, y)) Command_Destroy(instance);
    }
}

void Command_PositionChange(float x, float y, int32_t object, bool performEvents)
{
    if (!Object_Exists(object)) {
        Runtime_Error(Command_Message("Asking to change into non-existing object: ", object), false);
        return;
    }
    if (Run_Room == nullptr) return;
    for (CInstance* instance = Run_Room->m_active.m_first; instance != nullptr; instance = instance->m_next) {
        if (ContainsPoint(instance, x, y)) Command_ChangeObject(instance, object, performEvents);
    }
}
