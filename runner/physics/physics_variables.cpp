// The physics instance variables: each reads or writes the instance's body.
// Getters answer false (leaving the result alone) when the body, or for the
// world's variables the room's world, is missing; setters report.

#include <cmath>

#include "runner/asset/object_table.h"
#include "runner/object/instance.h"
#include "runner/physics/physics.h"
#include "runner/physics/physics_internal.h"
#include "runner/script/vm_error.h"

namespace {

// The order matters. PhysicsVar_Get sends kCollisionPoints and whatever follows it to the current
// contact, and whatever precedes it to the body, so a new body variable has to go before
// kCollisionPoints.
enum Var {
    kRotation,
    kPositionX,
    kPositionY,
    kAngularVelocity,
    kLinearVelocityX,
    kLinearVelocityY,
    kSpeedX,
    kSpeedY,
    kAngularDamping,
    kLinearDamping,
    kBullet,
    kFixedRotation,
    kActive,
    kMass,
    kInertia,
    kComX,
    kComY,
    kSpeed,
    kDynamic,
    kKinematic,
    kSleeping,
    kPreviousX,
    kPreviousY,
    kCollisionPoints,
    kCollisionX,
    kCollisionY,
    kNormalX,
    kNormalY,
};

// Answers true for the lengths and speeds that are converted with the world's scale. The rest,
// such as angles, damping, mass and flags, come from the body alone and work without a world.
bool NeedsWorld(int which)
{
    switch (which) {
    case kPositionX: case kPositionY: case kLinearVelocityX: case kLinearVelocityY: case kSpeedX: case kSpeedY:
    case kComX: case kComY: case kSpeed: case kPreviousX: case kPreviousY:
        return true;
    default:
        return false;
    }
}

// Turns the library's units per second into room units per step: first the scale is divided out,
// then the room speed. A velocity of 3 with k 0.1 and room speed 60 gives 3 / 0.1 / 60 = 0.5.
float Speed(const b2Body* body, float k, int axis)
{
    const b2Vec2 v = body->GetLinearVelocity();
    return (axis == 0 ? v.x : v.y) / k / static_cast<float>(Physics_RoomSpeed());
}

}  // namespace

bool PhysicsVar_Get(int which, CInstance* instance, int arrayIndex, double& out)
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    // Contact variables are handled before the body is looked at, because they depend on the
    // world's current contact and not on this instance's physics object.
    if (which >= kCollisionPoints) {
        if (world == nullptr) return false;
        float x = 0.0f, y = 0.0f;
        switch (which) {
        case kCollisionPoints: out = world->GetCollisionPointCount(instance); return true;
        case kCollisionX:
        case kCollisionY:
            // The coordinates go through locals, so a failed lookup leaves out untouched.
            // arrayIndex picks the contact point.
            if (!world->GetCollisionPoint(instance, arrayIndex, x, y)) return false;
            out = which == kCollisionX ? x : y;
            return true;
        default:
            if (!world->GetCollisionNormal(instance, arrayIndex, x, y)) return false;
            out = which == kNormalX ? x : y;
            return true;
        }
    }
    const CPhysicsObject* object = instance->m_physicsObject;
    if (object == nullptr || object->m_body == nullptr) return false;
    if (NeedsWorld(which) && world == nullptr) return false;
    const b2Body* body = object->m_body;
    // The fallback of 1 never reaches a returned length: the variables that divide by k have
    // already been turned away by NeedsWorld when there is no world.
    const float k = world != nullptr ? world->m_scale : 1.0f;
    switch (which) {
    // Radians become degrees with the sign kept, so a quarter turn of pi / 2 reads as 90. The
    // instance's image angle, set in UpdateInstancesFromBodies, has the opposite sign.
    case kRotation: out = body->GetAngle() * 180.0f / PHYSICS_PI; return true;
    case kPositionX: out = body->GetPosition().x / k; return true;
    case kPositionY: out = body->GetPosition().y / k; return true;
    case kAngularVelocity: out = body->GetAngularVelocity() * 180.0f / PHYSICS_PI; return true;
    case kLinearVelocityX: out = body->GetLinearVelocity().x / k; return true;
    case kLinearVelocityY: out = body->GetLinearVelocity().y / k; return true;
    case kSpeedX: out = Speed(body, k, 0); return true;
    case kSpeedY: out = Speed(body, k, 1); return true;
    case kAngularDamping: out = body->GetAngularDamping(); return true;
    case kLinearDamping: out = body->GetLinearDamping(); return true;
    case kBullet: out = body->IsBullet() ? 1 : 0; return true;
    case kFixedRotation: out = body->IsFixedRotation() ? 1 : 0; return true;
    case kActive: out = body->IsEnabled() ? 1 : 0; return true;
    case kMass: out = body->GetMass(); return true;
    case kInertia: out = body->GetInertia(); return true;
    case kComX: out = body->GetWorldCenter().x / k; return true;
    case kComY: out = body->GetWorldCenter().y / k; return true;
    case kSpeed: {
        const float sx = Speed(body, k, 0), sy = Speed(body, k, 1);
        out = std::sqrt(sx * sx + sy * sy);
        return true;
    }
    case kDynamic: out = body->GetType() == b2_dynamicBody ? 1 : 0; return true;
    case kKinematic: out = body->GetType() == b2_kinematicBody ? 1 : 0; return true;
    case kSleeping: out = body->IsAwake() ? 0 : 1; return true;
    // The stored position is in library units, taken by StorePreviousPositions just before the
    // frame's steps, so it needs the same division as the live position.
    case kPreviousX: out = object->m_previousX / k; return true;
    case kPreviousY: out = object->m_previousY / k; return true;
    default: return false;
    }
}

bool PhysicsVar_Set(int which, CInstance* instance, double number)
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    // The world is checked before the body, so for a scaled variable in a room without physics the
    // error is about the room and not about the object.
    if (NeedsWorld(which) && world == nullptr) {
        VM_RuntimeError("Can not set any physics properties as physics has not been in this room.");
        return false;
    }
    CPhysicsObject* object = instance->m_physicsObject;
    if (object == nullptr || object->m_body == nullptr) {
        const char* name = Object_Name(instance->m_objectIndex);
        VM_RuntimeError("Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
                        name != nullptr ? name : "<undefined>");
        return false;
    }
    b2Body* body = object->m_body;
    const auto value = static_cast<float>(number);
    const float k = world != nullptr ? world->m_scale : 1.0f;
    // Position and velocity are set as pairs. The present values are read first so that writing
    // one axis hands the other back unchanged.
    const b2Vec2 position = body->GetPosition();
    const b2Vec2 velocity = body->GetLinearVelocity();
    const float s = static_cast<float>(Physics_RoomSpeed());
    switch (which) {
    case kRotation: object->SetRotation(value); break;
    case kPositionX: object->SetPosition(k * value, position.y); break;
    case kPositionY: object->SetPosition(position.x, k * value); break;
    case kAngularVelocity: object->SetAngularVelocity(value); break;
    case kLinearVelocityX: object->SetLinearVelocity(k * value, velocity.y); break;
    case kLinearVelocityY: object->SetLinearVelocity(velocity.x, k * value); break;
    // The inverse of Speed: 0.5 units per step with k 0.1 and room speed 60 becomes 0.1 * 0.5 * 60
    // = 3 units per second.
    case kSpeedX: object->SetLinearVelocity(k * value * s, velocity.y); break;
    case kSpeedY: object->SetLinearVelocity(velocity.x, k * value * s); break;
    case kAngularDamping:
        // A damping that is not finite is dropped without a message, and the call still answers
        // true.
        if (Physics_Finite(value)) body->SetAngularDamping(value);
        break;
    case kLinearDamping:
        if (Physics_Finite(value)) body->SetLinearDamping(value);
        break;
    case kBullet: body->SetBullet(value > 0.5f); break;
    case kFixedRotation: body->SetFixedRotation(value > 0.5f); break;
    case kActive: body->SetEnabled(value > 0.5f); break;
    // Variables without a case here, such as mass, centre of mass and previous position, can be
    // read but not written. They end in false with no error shown.
    default: return false;
    }
    return true;
}
