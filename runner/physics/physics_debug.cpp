// Debug drawing: the library's own picture of the world through the debug
// renderer, and one body's outlines and joints, both with the 2-D primitives
// in room pixels.

#include <cmath>
#include <vector>

#include "runner/graphics/draw_primitives.h"
#include "runner/graphics/draw_state.h"
#include "runner/physics/physics.h"
#include "runner/physics/physics_internal.h"

namespace {

// Physics shapes and joints reach the screen by two routes, both turning library metres into room
// pixels. In the first, CPhysicsWorld::DrawDebug translates script flags and asks the library to
// draw, and the library calls back into CPhysicsDebugRender, whose methods set a colour and scale
// positions by Inverse. In the second, CPhysicsObject::DrawDebug walks one body's fixtures and
// joints itself, with the factor passed in by its caller. The second route sets no colour and so
// draws in the current one, which the callbacks change and do not put back.
void UseColour(const b2Color& c)
{
    auto channel = [](float v) { return static_cast<int>(static_cast<int64_t>(v * 256.0f) & 0xFF); };
    GR_Draw_SetColour(GR_MakeColour(channel(c.r), channel(c.g), channel(c.b)));
}

}  // namespace

// The world scale is metres per pixel and must not be zero here: at 0.1 the factor is 10, and a
// point 2.5 metres along lands on pixel 25.
float CPhysicsDebugRender::Inverse() const { return 1.0f / m_owner->m_scale; }

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour)
{
    UseColour(colour);
    const float k = Inverse();
    for (int32 i = 0; i < count; ++i) {
        const b2Vec2& a = vertices[i];
        // The remainder closes the outline: with 4 vertices, i = 3 joins vertex 3 to vertex 0. A
        // count of zero skips the loop, so there is no division by zero.
        const b2Vec2& b = vertices[(i + 1) % count];
        GR_Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour)
{
    UseColour(colour);
    if (count < 3) return;
    const float k = Inverse();
    // Fans out from vertex 0, which covers the outline exactly because the library's polygons are
    // convex. Four vertices give the triangles 0-1-2 and 0-2-3.
    for (int32 i = 1; i + 1 < count; ++i) {
        GR_Draw_Triangle(vertices[0].x * k, vertices[0].y * k, vertices[i].x * k, vertices[i].y * k,
                         vertices[i + 1].x * k, vertices[i + 1].y * k, false);
    }
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour)
{
    UseColour(colour);
    const float k = Inverse();
    // The call takes two opposite corners: at 10 pixels a metre, centre (3, 2) with radius 1 gives
    // (20, 10) to (40, 30).
    GR_Draw_Ellipse((centre.x - radius) * k, (centre.y - radius) * k, (centre.x + radius) * k, (centre.y + radius) * k, true);
}

void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&, const b2Color& colour)
{
    UseColour(colour);
    const float k = Inverse();
    GR_Draw_Ellipse((centre.x - radius) * k, (centre.y - radius) * k, (centre.x + radius) * k, (centre.y + radius) * k, false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour)
{
    UseColour(colour);
    const float k = Inverse();
    GR_Draw_Line(p1.x * k, p1.y * k, p2.x * k, p2.y * k);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& transform)
{
    const float k = Inverse();
    const b2Vec2 p = transform.p;
    const b2Vec2 xAxis = p + 0.4f * b2Vec2(transform.q.c, transform.q.s);
    const b2Vec2 yAxis = p + 0.4f * b2Vec2(-transform.q.s, transform.q.c);
    GR_Draw_SetColour(255);
    GR_Draw_Line(p.x * k, p.y * k, xAxis.x * k, xAxis.y * k);
    GR_Draw_SetColour(0xFF0000);
    GR_Draw_Line(p.x * k, p.y * k, yAxis.x * k, yAxis.y * k);
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float size, const b2Color& colour)
{
    // The library's centre-of-mass and pair marks: a small filled box.
    UseColour(colour);
    const float k = Inverse();
    // The size is taken as pixels already and is not scaled, so the box looks the same at any
    // world scale: size 5 reaches 2.5 pixels to each side.
    const float h = size * 0.5f;
    GR_Draw_Rectangle(p.x * k - h, p.y * k - h, p.x * k + h, p.y * k + h, false);
}

void CPhysicsWorld::DrawDebug(uint32_t scriptFlags)
{
    // The script's bits are not the library's, so they are translated one at a time: 4 asks for
    // centres of mass here but is the bounding-box bit in b2Draw. Bits with no line below, such as
    // 16, are dropped.
    uint32 flags = 0;
    if (scriptFlags & 1) flags |= b2Draw::e_shapeBit;
    if (scriptFlags & 2) flags |= b2Draw::e_jointBit;
    if (scriptFlags & 4) flags |= b2Draw::e_centerOfMassBit;
    if (scriptFlags & 8) flags |= b2Draw::e_aabbBit;
    if (scriptFlags & 64) flags |= b2Draw::e_pairBit;
    m_debugRender->SetFlags(flags);
    m_world->DebugDraw();
    m_debugRender->SetFlags(0);
}

void CPhysicsObject::DrawDebug(float inverseScale)
{
    if (m_body == nullptr) return;
    const b2Vec2 p = m_body->GetPosition();
    const float a = m_body->GetAngle();
    const float c = std::cos(a), s = std::sin(a);
    const float px = p.x * inverseScale, py = p.y * inverseScale;
    for (const b2Fixture* f = m_body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        if (shape->GetType() == b2Shape::e_circle) {
            const float r = shape->m_radius * inverseScale;
            GR_Draw_Ellipse(px - r, py - r, px + r, py + r, true);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            std::vector<b2Vec2> points;
            for (int32 i = 0; i < polygon->m_count; ++i) {
                const float vx = polygon->m_vertices[i].x * inverseScale, vy = polygon->m_vertices[i].y * inverseScale;
                // Turns the vertex by the body's angle, then moves it to the body's origin. At a
                // quarter turn c is 0 and s is 1, so a vertex 10 pixels to the right ends at (px,
                // py + 10).
                points.emplace_back(vx * c - vy * s + px, vx * s + vy * c + py);
            }
            for (size_t i = 0; i < points.size(); ++i) {
                const b2Vec2& from = points[i];
                const b2Vec2& to = points[(i + 1) % points.size()];
                GR_Draw_Line(from.x, from.y, to.x, to.y);
            }
        }
    }
    for (const b2JointEdge* edge = m_body->GetJointList(); edge != nullptr; edge = edge->next) {
        b2Joint* joint = edge->joint;
        const b2Vec2 anchorA = inverseScale * joint->GetAnchorA();
        const b2Vec2 anchorB = inverseScale * joint->GetAnchorB();
        switch (joint->GetType()) {
        case e_revoluteJoint:
            GR_Draw_Line(anchorA.x - 2.0f, anchorA.y - 2.0f, anchorA.x + 2.0f, anchorA.y + 2.0f);
            GR_Draw_Line(anchorA.x - 2.0f, anchorA.y + 2.0f, anchorA.x + 2.0f, anchorA.y - 2.0f);
            break;
        case e_prismaticJoint:
            GR_Draw_Line(anchorA.x, anchorA.y, px, py);
            break;
        case e_distanceJoint:
            GR_Draw_Line(anchorA.x, anchorA.y, anchorB.x, anchorB.y);
            break;
        case e_pulleyJoint: {
            const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
            const b2Vec2 groundA = inverseScale * pulley->GetGroundAnchorA();
            const b2Vec2 groundB = inverseScale * pulley->GetGroundAnchorB();
            // A pulley is in the joint lists of both its bodies, so only this body's side of the
            // rope is drawn, plus the line between the ground anchors. Drawing both bodies
            // completes the picture.
            const bool isA = joint->GetBodyA() == m_body;
            const b2Vec2 anchor = isA ? anchorA : anchorB;
            const b2Vec2 ground = isA ? groundA : groundB;
            GR_Draw_Line(anchor.x, anchor.y, ground.x, ground.y);
            GR_Draw_Line(groundA.x, groundA.y, groundB.x, groundB.y);
            break;
        }
        default:
            break;
        }
    }
}
