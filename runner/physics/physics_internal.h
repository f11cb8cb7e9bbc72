#pragma once
// What the physics files share among themselves.

#include <cmath>
#include <vector>

#include <box2d/box2d.h>

#include "runner/physics/physics.h"

// Our record behind a bound fixture (null for none).
PhysicsFixtureData* Physics_FixtureData(const b2Fixture* fixture);
// The instance a body belongs to (null for none).
CInstance* Physics_BodyInstance(const b2Body* body);
// The library's filter rule on 32-bit filters.
bool Physics_FiltersMeet(const PhysicsFilter& a, const PhysicsFilter& b);
// Whether the library can make a polygon of the points: 3 to 8 of them,
// finite, and three of them apart once it has merged near ones.
bool Physics_PolygonUsable(const std::vector<b2Vec2>& points);
// Whether a gear can couple the joint: a revolute or prismatic one whose
// second body is dynamic (the library asserts both).
bool Physics_GearCouplable(const b2Joint* joint);
// The particle built-ins, after the joints' in the physics group.
void Physics_RegisterParticleFunctions();
// Drops a joint wrapper whose joint dies with its world, without reaching
// the library.
void Physics_JointForget(int id);
// Whether every value is a finite number (what reaches the library must be).
template <typename... T>
bool Physics_Finite(T... values)
{
    return (std::isfinite(static_cast<double>(values)) && ...);
}

// The world's debug drawing: library metres drawn in room pixels with the
// 2-D primitives.
class CPhysicsDebugRender : public b2Draw {
public:
    explicit CPhysicsDebugRender(CPhysicsWorld* world) : m_owner(world) {}
    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& transform) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;

private:
    float Inverse() const;
    CPhysicsWorld* m_owner;
};
