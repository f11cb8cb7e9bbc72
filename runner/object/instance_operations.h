#pragma once
// The engine side of the instance built-ins: the entries compiled game code
// calls directly, the operations several built-ins share (destroying a
// target, bbox distances, collecting instances), the moves and copies that
// are not run commands, activation and deactivation, and the geometric
// predicates. The built-in bodies (instance_builtins.cpp) only read their
// arguments, call these and store the result.
//
// Activation never moves an instance between the room's lists here: the
// deactivated flag changes at once (CInstance::SetDeactivated) and the
// instance joins the activation-changed list, which the room applies at the
// end of the stage. Until then a deactivated instance stays in the active
// list with its flag set, so the walks below read both lists and go by the
// flag, never by the list an instance is in.

#include <cstdint>
#include <span>

#include "runner/object/instance.h"

struct RValue;

inline constexpr int32_t INSTANCE_NOONE = -4;
inline constexpr double INSTANCE_NO_DISTANCE = 1000000.0;

// ---- direct entries of compiled code ------------------------------------------

// Creates an instance through Command_Create; its id, or -1.
int32_t Instance_Create(float x, float y, int32_t object);
// Whether the target names an instance that is neither destroyed nor deactivated.
bool Instance_Exists(CInstance* self, CInstance* other, int32_t target);
// -1 and -2: 1 for a live self (other), else 0; other targets count their
// live instances (Command_InstanceNumber).
int32_t Instance_TargetCount(CInstance* self, CInstance* other, int32_t target);
// instance_destroy ([target [, perform events]]) from an argument block.
void Instance_Destroy(CInstance* self, CInstance* other, int argc, RValue* args);
// Whether an instance of the target contains the point (position_meeting).
bool Instance_PositionMeeting(CInstance* self, CInstance* other, float x, float y, int32_t target);
// Asks the main loop to end the game at the end of the frame.
void Game_End();

// ---- shared operations ------------------------------------------------------------

// Destroys every live instance of the target: with events as Command_Destroy
// does, without them only the clean-up event runs before the mark.
void Instance_DestroyTarget(CInstance* self, CInstance* other, int32_t target, bool performEvents);
// The gap between two bounding boxes (0 when they touch or overlap);
// INSTANCE_NO_DISTANCE when a is null, b itself, destroyed or deactivated.
double Instance_BBoxDistance(CInstance* a, CInstance* b);
// The list the collect operations append to; callers clear it.
InstancePointerList& Instance_CollectionList();
using InstanceCollectCallback = void (*)(CInstance* instance);
// Every instance of the room that is neither destroyed nor deactivated: to
// the callback, or appended to the collection list without one.
void Instance_CollectActive(InstanceCollectCallback callback);
// Every deactivated, not destroyed instance: to the callback when given, and
// appended to the collection list.
void Instance_CollectDeactivated(InstanceCollectCallback callback);

// ---- queries and moves of self ------------------------------------------------------

// The n-th (from 0) live instance of the target, or null.
CInstance* Instance_FindNth(CInstance* self, CInstance* other, int32_t target, int32_t n);
// The n-th instance of the room's active list, or null.
CInstance* Instance_ActiveAt(int32_t n);
// Distance from the point to the instance's bbox (0 inside).
double Instance_DistanceToPoint(CInstance* self, double x, double y);
// Smallest bbox distance from a live instance of the target to self.
double Instance_DistanceToObject(CInstance* self, CInstance* other, int32_t target);
// Whether each grid above 0 has self's coordinate within 0.001 of a multiple.
bool Instance_PlaceSnapped(const CInstance* self, double hsnap, double vsnap);
// Up to 100 random positions that keep the bbox in the room; self moves to
// the first free one.
void Instance_MoveRandom(CInstance* self, double hsnap, double vsnap);
// Wraps self around the room when it lies more than margin outside it.
void Instance_MoveWrap(CInstance* self, bool horizontal, bool vertical, float margin);
// A copy of self with its own id, queued for depth sorting; null without a room.
CInstance* Instance_Copy(CInstance* self, bool performEvents);

// ---- activation -----------------------------------------------------------------------

struct ActivationRegion {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;   // left + width
    float bottom = 0.0f;  // top + height
    bool inside = false;  // act on what touches the region, else on what lies wholly outside
};

void Instance_DeactivateAll(CInstance* self, bool notMe);
void Instance_DeactivateObject(CInstance* self, CInstance* other, int32_t target);
void Instance_DeactivateRegion(CInstance* self, const ActivationRegion& region, bool notMe);
void Instance_ActivateAll();
void Instance_ActivateObject(CInstance* self, CInstance* other, int32_t target);
void Instance_ActivateRegion(const ActivationRegion& region);
// Entries of the lists are object indices or instance ids; a deactivate-list
// match is deactivated, then a keep-list match stays, then the region decides.
void Instance_DeactivateRegionSpecial(CInstance* self, const ActivationRegion& region, bool notMe,
                                      std::span<const int32_t> keep, std::span<const int32_t> deactivate);

// ---- geometric predicates -------------------------------------------------------------
// Points: 1 inside, else 0. Rectangles: 1 wholly inside, 2 partly, 0 apart.

int Geometry_PointInRectangle(double px, double py, double x1, double y1, double x2, double y2);
int Geometry_PointInTriangle(double px, double py, double x1, double y1, double x2, double y2, double x3,
                             double y3);
int Geometry_PointInCircle(double px, double py, double cx, double cy, double r);
int Geometry_RectangleInRectangle(double sx1, double sy1, double sx2, double sy2, double dx1, double dy1,
                                  double dx2, double dy2);
int Geometry_RectangleInTriangle(double sx1, double sy1, double sx2, double sy2, double x1, double y1, double x2,
                                 double y2, double x3, double y3);
int Geometry_RectangleInCircle(double sx1, double sy1, double sx2, double sy2, double cx, double cy, double r);
