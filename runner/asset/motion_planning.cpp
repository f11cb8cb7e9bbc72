/*
 * Moves an instance towards a goal in collision-tested steps, or records such a walk as a path.
 * One planner heads straight for the goal; the other tries directions fanning out from it, so it
 * can go round obstacles. Both put their candidate points to Motion_IsFree, and each path function
 * repeats its own step function until that returns true or progress fails. A step's true means the
 * goal lay within one step, even if something blocked the move onto it. The steering limits sit in
 * one shared g_potential, so a change affects all later steering.
 */
#include "runner/asset/motion_planning.h"

#include <cmath>

#include "runner/asset/path.h"
#include "runner/object/instance.h"
#include "runner/object/run_commands.h"

// The step planners move the instance itself; the path planners run the
// same steps on the instance and put it back where it stood, facing the way
// it faced, keeping only the positions it went through. A goal or step that
// is not a finite number is never reached and moves nothing: a NaN position
// would compare unequal to itself and keep a path search from ending.

namespace {

constexpr int32_t ALL_OBJECTS = -3;
constexpr float PATH_SPEED = 100.0f;
constexpr int STALLED_STEPS_LIMIT = 100;
constexpr double PI = 3.141592653589793;

// Angles are in degrees; ahead is a multiple of the step length, not a distance.
struct PotentialSettings {
    float maximumRotation = 30.0f;
    float rotationStep = 10.0f;
    float ahead = 3.0f;
    bool onSpot = true;
};
PotentialSettings g_potential;

bool Finite(float x, float y, float step) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(step); }

double Distance(float x1, float y1, float x2, float y2)
{
    const double dx = static_cast<double>(x2) - x1;
    const double dy = static_cast<double>(y2) - y1;
    return std::sqrt(dx * dx + dy * dy);
}

// Turns to face the point and moves there.
void MoveTo(CInstance* instance, float x, float y)
{
    // The direction has to be taken before the move, while the old position is still there to
    // measure from.
    instance->SetDirection(Motion_PointDirection(instance->m_x, instance->m_y, x, y));
    instance->SetPosition(x, y);
}

float Fold360(float angle)
{
    // fmod keeps the sign of its input, so -30 stays -30 here and needs the next line to become
    // 330.
    float folded = std::fmod(angle, 360.0f);
    if (folded < 0.0f) folded += 360.0f;
    return folded;
}

// The angle between two directions, 0..180.
float AngleBetween(float a, float b)
{
    // Directions 350 and 10 differ by 340 here; going the short way round makes that 20.
    float difference = std::fabs(Fold360(a) - Fold360(b));
    if (difference > 180.0f) difference = 360.0f - difference;
    return difference;
}

// The point at a distance in a direction (degrees, y pointing down).
void PointAt(const CInstance* instance, float direction, double distance, float* x, float* y)
{
    const double radians = direction * PI / 180.0;
    *x = static_cast<float>(instance->m_x + std::cos(radians) * distance);
    *y = static_cast<float>(instance->m_y - std::sin(radians) * distance);
}

// Takes direction a when the turn is small enough and both the look-ahead
// point and the step point are free.
bool TrySteer(CInstance* instance, float a, float step, int32_t object, bool checkAll)
{
    if (AngleBetween(a, instance->m_direction) > g_potential.maximumRotation) return false;
    float aheadX = 0.0f;
    float aheadY = 0.0f;
    // With a step of 4 and ahead at 3 this tests the point 12 away. Only this point and the step
    // point are tested, not the line between them.
    PointAt(instance, a, static_cast<double>(step) * g_potential.ahead, &aheadX, &aheadY);
    if (!Motion_IsFree(instance, aheadX, aheadY, object, checkAll)) return false;
    float stepX = 0.0f;
    float stepY = 0.0f;
    PointAt(instance, a, step, &stepX, &stepY);
    if (!Motion_IsFree(instance, stepX, stepY, object, checkAll)) return false;
    // Nothing is set before both tests pass, so a refused direction leaves the instance ready for
    // the next candidate.
    instance->SetDirection(a);
    instance->SetPosition(stepX, stepY);
    return true;
}

// The instance's place and heading, put back when a path search ends.
class SavedPlace {
public:
    explicit SavedPlace(CInstance* instance)
        : m_instance(instance), m_x(instance->m_x), m_y(instance->m_y), m_direction(instance->m_direction)
    {
    }
    // Runs on every return from a path search, failed ones included. The instance is borrowed and
    // must outlive this object.
    ~SavedPlace()
    {
        m_instance->SetPosition(m_x, m_y);
        m_instance->SetDirection(m_direction);
    }
    SavedPlace(const SavedPlace&) = delete;
    SavedPlace& operator=(const SavedPlace&) = delete;

private:
    CInstance* m_instance;
    float m_x;
    float m_y;
    float m_direction;
};

// Drops the path's earlier points, so a search that fails later leaves its partial walk in the
// path, not the old contents.
void StartPath(CPath* path)
{
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
}

}  // namespace

// checkAll matters only when object is -3; for a particular object it is ignored.
bool Motion_IsFree(CInstance* instance, float x, float y, int32_t object, bool checkAll)
{
    if (object != ALL_OBJECTS) return !Command_PlaceMeeting(instance, object, x, y);
    return checkAll ? Command_PlaceEmpty(instance, x, y) : Command_PlaceFree(instance, x, y);
}

float Motion_PointDirection(float x1, float y1, float x2, float y2)
{
    const double dx = static_cast<double>(x2) - x1;
    const double dy = static_cast<double>(y2) - y1;
    if (dx == 0.0) {
        if (dy > 0.0) return 270.0f;
        if (dy < 0.0) return 90.0f;
        return 0.0f;
    }
    // atan2 grows clockwise on screen because y points down, so the sign is flipped: from (0, 0)
    // to (1, 1) gives 45 and returns 315, to (1, -1) gives -45 and returns 45.
    const double degrees = std::atan2(dy, dx) * 180.0 / PI;
    return static_cast<float>(degrees <= 0.0 ? -degrees : 360.0 - degrees);
}

bool Motion_Linear_Step(CInstance* instance, float x, float y, float step, int32_t object, bool checkAll)
{
    if (instance == nullptr || !Finite(x, y, step)) return false;
    if (instance->m_x == x && instance->m_y == y) return true;
    const double distance = Distance(instance->m_x, instance->m_y, x, y);
    bool arrives = true;
    float cx = x;
    float cy = y;
    if (step < distance) {
        arrives = false;
        // From (0, 0) to (30, 40) the distance is 50, so a step of 5 lands on (3, 4).
        cx = static_cast<float>(instance->m_x + (static_cast<double>(x) - instance->m_x) * step / distance);
        cy = static_cast<float>(instance->m_y + (static_cast<double>(y) - instance->m_y) * step / distance);
    }
    // A blocked step changes neither place nor heading; Motion_Linear_Path relies on the unchanged
    // place to notice it is stuck.
    if (Motion_IsFree(instance, cx, cy, object, checkAll)) MoveTo(instance, cx, cy);
    return arrives;
}

bool Motion_Linear_Path(CInstance* instance, CPath* path, float x, float y, float step, int32_t object,
                        bool checkAll)
{
    // A zero step would never advance, so the path planner refuses it before touching the path or
    // the instance.
    if (instance == nullptr || path == nullptr || !(step > 0.0f) || !Finite(x, y, step)) return false;
    const SavedPlace saved(instance);
    StartPath(path);
    for (;;) {
        const float lastX = instance->m_x;
        const float lastY = instance->m_y;
        path->AddPoint(lastX, lastY, PATH_SPEED);
        if (Motion_Linear_Step(instance, x, y, step, object, checkAll)) {
            path->AddPoint(x, y, PATH_SPEED);
            return true;
        }
        // The same step from the same place would fail again, so the search ends at once. This
        // also catches a step too small to change the float coordinates.
        if (instance->m_x == lastX && instance->m_y == lastY) return false;
    }
}

void Motion_Potential_Settings(float maximumRotation, float rotationStep, float ahead, bool onSpot)
{
    // A floor of 1 (NaN included) keeps the steering's direction loop finite.
    g_potential.maximumRotation = maximumRotation >= 1.0f ? maximumRotation : 1.0f;
    g_potential.rotationStep = rotationStep >= 1.0f ? rotationStep : 1.0f;
    g_potential.ahead = ahead >= 1.0f ? ahead : 1.0f;
    g_potential.onSpot = onSpot;
}

void Motion_Potential_GetSettings(float* maximumRotation, float* rotationStep, float* ahead, bool* onSpot)
{
    *maximumRotation = g_potential.maximumRotation;
    *rotationStep = g_potential.rotationStep;
    *ahead = g_potential.ahead;
    *onSpot = g_potential.onSpot;
}

bool Motion_Potential_Step(CInstance* instance, float x, float y, float step, int32_t object, bool checkAll)
{
    if (instance == nullptr || !Finite(x, y, step)) return false;
    if (instance->m_x == x && instance->m_y == y) return true;
    // The last step ignores the turning limit and the look-ahead, testing just the goal itself.
    if (step >= Distance(instance->m_x, instance->m_y, x, y)) {
        if (Motion_IsFree(instance, x, y, object, checkAll)) MoveTo(instance, x, y);
        return true;
    }
    const float goal = Motion_PointDirection(instance->m_x, instance->m_y, x, y);
    // Tries directions ever further from the goal's, the smaller angle first. With the default
    // settings, facing 0 with the goal at 90, the first one within the 30 degree turn is 90 - 60 =
    // 30.
    for (float k = 0.0f; k < 180.0f; k += g_potential.rotationStep) {
        if (TrySteer(instance, goal - k, step, object, checkAll)) return false;
        if (TrySteer(instance, goal + k, step, object, checkAll)) return false;
    }
    // Turning on the spot brings other directions within the turning limit for the next call.
    if (g_potential.onSpot) instance->SetDirection(instance->m_direction + g_potential.maximumRotation);
    return false;
}

bool Motion_Potential_Path(CInstance* instance, CPath* path, float x, float y, float step, float factor,
                           int32_t object, bool checkAll)
{
    // The negated comparisons also refuse NaN. A factor below 1 would allow less than the straight
    // distance.
    if (instance == nullptr || path == nullptr || !(factor >= 1.0f) || !std::isfinite(factor) || !(step > 0.0f) ||
        !Finite(x, y, step)) {
        return false;
    }
    const SavedPlace saved(instance);
    StartPath(path);
    path->AddPoint(instance->m_x, instance->m_y, PATH_SPEED);
    // With the goal 100 away and a factor of 4, the search gives up once the path is longer than
    // 400.
    const double limit = Distance(instance->m_x, instance->m_y, x, y) * factor;
    float lastLength = path->GetLength();
    int stalled = 0;
    for (;;) {
        const bool reached = Motion_Potential_Step(instance, x, y, step, object, checkAll);
        path->AddPoint(instance->m_x, instance->m_y, PATH_SPEED);
        if (reached) {
            path->AddPoint(x, y, PATH_SPEED);
            return true;
        }
        const float length = path->GetLength();
        if (length > limit) return false;
        // Turning on the spot adds a point at the same place and no length. Such steps are
        // tolerated because a turn may open a way, but the 101st in a row ends the search.
        if (length == lastLength) {
            if (++stalled > STALLED_STEPS_LIMIT) return false;
        } else {
            stalled = 0;
            lastLength = length;
        }
    }
}
