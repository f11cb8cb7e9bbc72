// Joints: the wrapper table scripts hold ids of, the nine creators with the
// mapping of their arguments onto Box2D 2.4's definitions, motors, values by
// field number and deletion.
//
// Box2D 2.4 has no rope joint and gives springs as stiffness and damping: a
// rope is a distance joint free between no length and its maximum length,
// and a spring's frequency and damping ratio are turned into stiffness and
// damping with the library's helpers (the wrapper keeps the values scripts
// gave). A distance joint with a frequency is a spring about its length
// (free between the library's slop and its largest length).

#include <algorithm>
#include <cmath>
#include <map>

#include "runner/physics/physics.h"
#include "runner/physics/physics_internal.h"
#include "runner/script/runtime_error.h"

namespace {

// Scripts refer to joints by number, and this table owns the wrapper behind each number. A creator
// checks its input, wakes both bodies, fills a library definition in metres and passes it to
// AddJoint, which numbers the wrapper, writes that number into the library joint's user data and
// stores the wrapper here. The number leads from script to wrapper through PhysicsJoint_Find, and
// from library joint to wrapper through PhysicsJoint_FindByJoint. GetValue and SetValue then work
// on the wrapper's joint by field number. Deleting a joint first deletes the gears that couple it.
std::map<int, std::unique_ptr<CPhysicsJoint>>& Joints()
{
    static std::map<int, std::unique_ptr<CPhysicsJoint>> joints;
    return joints;
}
// The last id given out. AddJoint raises it before use, so its first id is 1, and neither deleting
// a joint nor clearing the table lowers it, which keeps an old id in a script from naming a newer
// joint.
int g_jointCounter = 0;

float Degrees(float radians) { return radians * 180.0f / PHYSICS_PI; }
float Radians(float degrees) { return degrees * PHYSICS_PI / 180.0f; }

// The solver skips joints whose bodies are both asleep, so a motor change would show no effect
// until something else woke them.
void WakeBoth(b2Joint* joint)
{
    joint->GetBodyA()->SetAwake(true);
    joint->GetBodyB()->SetAwake(true);
}

// Spring settings of a distance joint: rigid at its length without a
// frequency, a spring about it with one.
void ApplyDistanceSpring(b2DistanceJoint* joint, float frequency, float dampingRatio)
{
    // Both stay zero without a positive frequency, which also turns off any spring set earlier,
    // since they are written to the joint at the end either way.
    float stiffness = 0.0f, damping = 0.0f;
    if (frequency > 0.0f) {
        // Worked out from the masses the bodies have at this moment. Two bodies of 2 kg act as 1
        // kg between them, so 1 Hz at ratio 0.5 gives a stiffness of about 39.5 and a damping of
        // about 6.28.
        b2LinearStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
        joint->SetMinLength(b2_linearSlop);
        joint->SetMaxLength(b2_maxFloat);
    } else {
        // Each limit is kept within the other: open the upper first.
        const float length = joint->GetLength();
        // Going from length 2 to 5 with the upper limit still at 2, the library would clamp the
        // new lower limit back to 2 and leave the joint loose between 2 and 5. Equal limits are
        // what make it rigid.
        joint->SetMaxLength(b2_maxFloat);
        joint->SetMinLength(length);
        joint->SetMaxLength(length);
    }
    joint->SetStiffness(stiffness);
    joint->SetDamping(damping);
}

// With no frequency the stiffness is zero, which leaves the wheel free to slide along its axis,
// where a distance joint would become rigid.
void ApplyWheelSpring(b2WheelJoint* joint, float frequency, float dampingRatio)
{
    float stiffness = 0.0f, damping = 0.0f;
    if (frequency > 0.0f) b2LinearStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
    joint->SetStiffness(stiffness);
    joint->SetDamping(damping);
}

// Uses the angular helper, which works from rotational inertia, because a weld's spring acts on
// the angle between the bodies. Zero stiffness makes that angle rigid.
void ApplyWeldSpring(b2WeldJoint* joint, float frequency, float dampingRatio)
{
    float stiffness = 0.0f, damping = 0.0f;
    if (frequency > 0.0f) b2AngularStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
    joint->SetStiffness(stiffness);
    joint->SetDamping(damping);
}

// Gear joints hold the joints they couple: they go before those do.
void DeleteGearsOf(b2Joint* coupled)
{
    // The ids are gathered first because PhysicsJoint_Delete erases from the table, which would
    // invalidate the iterator of the loop below.
    std::vector<int> gears;
    for (const auto& [id, wrapper] : Joints()) {
        if (wrapper->joint == nullptr || wrapper->joint->GetType() != e_gearJoint) continue;
        auto* gear = static_cast<b2GearJoint*>(wrapper->joint);
        if (gear->GetJoint1() == coupled || gear->GetJoint2() == coupled) gears.push_back(id);
    }
    // Each id is still present when its turn comes: CreateGearJoint couples only revolute and
    // prismatic joints, so deleting one gear takes no other gear with it. That matters because
    // indexing the table with a missing id would insert an empty wrapper.
    for (int id : gears) PhysicsJoint_Delete(Joints()[id]->world, id);
}

}  // namespace

// The table keeps ownership, so the pointer lasts only until the joint is deleted or the table is
// cleared. An unknown id gives null.
CPhysicsJoint* PhysicsJoint_Find(int id)
{
    auto it = Joints().find(id);
    return it != Joints().end() ? it->second.get() : nullptr;
}

CPhysicsJoint* PhysicsJoint_FindByJoint(b2Joint* joint)
{
    if (joint == nullptr) return nullptr;
    CPhysicsJoint* wrapper = PhysicsJoint_Find(static_cast<int>(joint->GetUserData().pointer));
    // The user data is only a number, so a match by id is not enough. The wrapper must also point
    // back at this very joint, or the answer is null.
    return wrapper != nullptr && wrapper->joint == joint ? wrapper : nullptr;
}

bool PhysicsJoint_Delete(CPhysicsWorld*, int id)
{
    auto it = Joints().find(id);
    if (it == Joints().end()) return false;
    // The wrapper leaves the table before anything is destroyed, so no lookup can find a
    // half-deleted joint, and the local pointer keeps it alive for the calls below. The library
    // allows no joint to be destroyed during a step.
    std::unique_ptr<CPhysicsJoint> wrapper = std::move(it->second);
    Joints().erase(it);
    // The joint lives in the world it was made in, whichever world asks.
    if (wrapper->joint != nullptr && wrapper->world != nullptr) {
        DeleteGearsOf(wrapper->joint);
        wrapper->world->Library()->DestroyJoint(wrapper->joint);
    }
    return true;
}

// Takes no coupled gears along, unlike PhysicsJoint_Delete, so the gears' own ids have to be
// dropped as well. An unknown id changes nothing.
void Physics_JointForget(int id) { Joints().erase(id); }

// Makes no DestroyJoint call, so library joints still alive keep ids that no longer find a
// wrapper.
void PhysicsJoint_DeleteAll() { Joints().clear(); }

// A copy in ascending order of id, so a caller can delete joints while going through it.
std::vector<int> PhysicsJoint_Ids()
{
    std::vector<int> ids;
    for (const auto& entry : Joints()) ids.push_back(entry.first);
    return ids;
}

void CPhysicsWorld::AdoptRestoredJoints()
{
    for (std::unique_ptr<CPhysicsJoint>& wrapper : m_restoredJoints) {
        // Restored joints keep their ids, so the counter is raised past them: with the counter at
        // 3 and a restored id of 7, the next new joint gets 8.
        g_jointCounter = std::max(g_jointCounter, wrapper->id);
        // Copied out first because the wrapper pointer is null after the move. A wrapper already
        // stored under the same id is replaced.
        const int id = wrapper->id;
        Joints()[id] = std::move(wrapper);
    }
    // Only emptied pointers are left in the list, and a second call would dereference them.
    m_restoredJoints.clear();
}

void CPhysicsWorld::DeleteJoint(int id) { PhysicsJoint_Delete(this, id); }

// Takes the definition by reference because the library reads the fields of the full type behind
// it; a copy as b2JointDef would cut those off. The two objects are not used.
int CPhysicsWorld::AddJoint(const b2JointDef& definition, CPhysicsObject*, CPhysicsObject*)
{
    auto wrapper = std::make_unique<CPhysicsJoint>();
    wrapper->world = this;
    wrapper->id = ++g_jointCounter;
    // Writing through the cast is valid only because the creators here each pass a local
    // definition that is not const. A constant one must not be passed in.
    b2JointDef& def = const_cast<b2JointDef&>(definition);
    // The id has to be in the definition before CreateJoint, which copies the user data into the
    // new joint.
    def.userData.pointer = static_cast<uintptr_t>(wrapper->id);
    wrapper->joint = m_world->CreateJoint(&def);
    const int id = wrapper->id;
    Joints()[id] = std::move(wrapper);
    return id;
}

namespace {

// Both bodies present and different (the library joins two bodies).
bool Joinable(CPhysicsObject* a, CPhysicsObject* b)
{
    return a != nullptr && b != nullptr && a->m_body != nullptr && b->m_body != nullptr && a->m_body != b->m_body;
}

// Creating a joint does not wake its bodies, so a joint between two sleeping ones would do nothing
// at first. Joinable must have passed, since the bodies are used unchecked.
void WakeBodies(CPhysicsObject* a, CPhysicsObject* b)
{
    a->m_body->SetAwake(true);
    b->m_body->SetAwake(true);
}

}  // namespace

int CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                       bool collide)
{
    if (!Joinable(a, b) || !Physics_Finite(ax, ay, bx, by)) return -1;
    WakeBodies(a, b);
    b2DistanceJointDef def;
    // Anchors arrive in room pixels. Initialize takes their present distance as the length and as
    // both limits, so with the zero stiffness below the joint is rigid: anchors 100 pixels apart
    // at scale 0.1 are held at 10 metres.
    def.Initialize(a->m_body, b->m_body, b2Vec2(ax * m_scale, ay * m_scale), b2Vec2(bx * m_scale, by * m_scale));
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    def.collideConnected = collide;
    return AddJoint(def, a, b);
}

int CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                   float maxLength, bool collide)
{
    if (!Joinable(a, b) || !Physics_Finite(ax, ay, bx, by, maxLength)) return -1;
    WakeBodies(a, b);
    b2DistanceJointDef def;
    // Filled in by hand because Initialize would pin both limits to the present distance, while a
    // rope must be free to go slack.
    def.bodyA = a->m_body;
    def.bodyB = b->m_body;
    def.localAnchorA = a->m_body->GetLocalPoint(b2Vec2(ax * m_scale, ay * m_scale));
    def.localAnchorB = b->m_body->GetLocalPoint(b2Vec2(bx * m_scale, by * m_scale));
    // A zero, negative or tiny maximum becomes the library's slop, so the upper limit stays
    // positive.
    def.maxLength = std::max(maxLength * m_scale, b2_linearSlop);
    def.minLength = 0.0f;
    def.length = def.maxLength;
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    def.collideConnected = collide;
    const int id = AddJoint(def, a, b);
    // To the library a rope and a distance joint are the same type. This flag is how GetValue and
    // SetValue tell them apart, so it has to be set on each rope.
    PhysicsJoint_Find(id)->rope = true;
    return id;
}

int CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower, float upper,
                                       bool enableLimit, float maxMotorTorque, float motorSpeed, bool enableMotor,
                                       bool collide)
{
    if (!Joinable(a, b) || !Physics_Finite(x, y, lower, upper, maxMotorTorque, motorSpeed)) return -1;
    WakeBodies(a, b);
    b2RevoluteJointDef def;
    def.Initialize(a->m_body, b->m_body, b2Vec2(x * m_scale, y * m_scale));
    // The library takes its limits in order.
    def.lowerAngle = Radians(std::min(lower, upper));
    // Limits given as 45 and -45 degrees come out as about -0.785 and 0.785 radians.
    def.upperAngle = Radians(std::max(lower, upper));
    def.enableLimit = enableLimit;
    def.maxMotorTorque = maxMotorTorque;
    def.motorSpeed = motorSpeed;
    def.enableMotor = enableMotor;
    def.collideConnected = collide;
    return AddJoint(def, a, b);
}

int CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                        float axisY, float lower, float upper, bool enableLimit, float maxMotorForce,
                                        float motorSpeed, bool enableMotor, bool collide)
{
    if (!Joinable(a, b) || !Physics_Finite(x, y, axisX, axisY, lower, upper, maxMotorForce, motorSpeed)) return -1;
    WakeBodies(a, b);
    b2PrismaticJointDef def;
    // The anchor is a position and is scaled. The axis is a direction, which the library
    // normalises for this joint, so its length has no effect.
    def.Initialize(a->m_body, b->m_body, b2Vec2(x * m_scale, y * m_scale), b2Vec2(axisX, axisY));
    def.lowerTranslation = std::min(lower, upper) * m_scale;
    def.upperTranslation = std::max(lower, upper) * m_scale;
    def.enableLimit = enableLimit;
    def.maxMotorForce = maxMotorForce;
    def.motorSpeed = motorSpeed;
    def.enableMotor = enableMotor;
    def.collideConnected = collide;
    return AddJoint(def, a, b);
}

int CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float gax, float gay, float gbx, float gby,
                                     float lax, float lay, float lbx, float lby, float ratio, bool collide)
{
    // The library divides by the ratio.
    if (!Joinable(a, b) || !Physics_Finite(gax, gay, gbx, gby, lax, lay, lbx, lby, ratio) || ratio <= b2_epsilon) return -1;
    WakeBodies(a, b);
    b2PulleyJointDef def;
    // Initialize wants world points, so b2Mul carries each body anchor from its body's own frame
    // by that body's position and turn. The rope lengths on both sides come from the present
    // distances to the ground anchors.
    def.Initialize(a->m_body, b->m_body, b2Vec2(gax * m_scale, gay * m_scale), b2Vec2(gbx * m_scale, gby * m_scale),
                   b2Mul(a->m_body->GetTransform(), b2Vec2(lax, lay)), b2Mul(b->m_body->GetTransform(), b2Vec2(lbx, lby)),
                   ratio);
    def.collideConnected = collide;
    return AddJoint(def, a, b);
}

int CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                                    bool enableMotor, float maxMotorTorque, float motorSpeed, float frequency,
                                    float dampingRatio, bool collide)
{
    if (!Joinable(a, b) || !Physics_Finite(x, y, axisX, axisY, maxMotorTorque, motorSpeed, frequency, dampingRatio)) {
        return -1;
    }
    WakeBodies(a, b);
    b2WheelJointDef def;
    def.Initialize(a->m_body, b->m_body, b2Vec2(x * m_scale, y * m_scale), b2Vec2(axisX, axisY));
    def.enableMotor = enableMotor;
    def.maxMotorTorque = maxMotorTorque;
    def.motorSpeed = motorSpeed;
    def.collideConnected = collide;
    const int id = AddJoint(def, a, b);
    CPhysicsJoint* wrapper = PhysicsJoint_Find(id);
    // The script's own numbers are kept because the library holds only the stiffness and damping
    // made from them. GetValue reports these, and SetValue needs both to rebuild the spring when
    // one changes.
    wrapper->frequency = frequency;
    wrapper->dampingRatio = dampingRatio;
    ApplyWheelSpring(static_cast<b2WheelJoint*>(wrapper->joint), frequency, dampingRatio);
    return id;
}

int CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceAngle,
                                   float frequency, float dampingRatio, bool collide)
{
    if (!Joinable(a, b) || !Physics_Finite(x, y, referenceAngle, frequency, dampingRatio)) return -1;
    WakeBodies(a, b);
    b2WeldJointDef def;
    def.Initialize(a->m_body, b->m_body, b2Vec2(x * m_scale, y * m_scale));
    // Has to follow Initialize, which writes the bodies' present relative angle into this field.
    // The sign is turned: 30 degrees becomes about -0.524 radians.
    def.referenceAngle = -Radians(referenceAngle);
    def.collideConnected = collide;
    const int id = AddJoint(def, a, b);
    CPhysicsJoint* wrapper = PhysicsJoint_Find(id);
    wrapper->frequency = frequency;
    wrapper->dampingRatio = dampingRatio;
    ApplyWeldSpring(static_cast<b2WeldJoint*>(wrapper->joint), frequency, dampingRatio);
    return id;
}

int CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                       float maxTorque, bool collide)
{
    if (!Joinable(a, b) || !Physics_Finite(x, y, maxForce, maxTorque)) return -1;
    WakeBodies(a, b);
    b2FrictionJointDef def;
    def.Initialize(a->m_body, b->m_body, b2Vec2(x * m_scale, y * m_scale));
    // Negative limits are raised to zero here, whereas SetValue ignores a negative and keeps the
    // old limit.
    def.maxForce = std::max(maxForce, 0.0f);
    def.maxTorque = std::max(maxTorque, 0.0f);
    def.collideConnected = collide;
    return AddJoint(def, a, b);
}

bool Physics_GearCouplable(const b2Joint* joint)
{
    if (joint == nullptr || (joint->GetType() != e_revoluteJoint && joint->GetType() != e_prismaticJoint)) return false;
    // The cast is needed because the library's GetBodyB is not a const method; nothing is changed
    // through it.
    const b2Body* second = const_cast<b2Joint*>(joint)->GetBodyB();
    return second != nullptr && second->GetType() == b2_dynamicBody;
}

int CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* joint1, CPhysicsJoint* joint2,
                                   float ratio)
{
    // A wrong kind, a missing joint or one from another world fails quietly with -1. With those
    // ruled out, a refusal by Physics_GearCouplable below can only be about the second body, which
    // is what its message says.
    auto kindFits = [this](const CPhysicsJoint* j) {
        return j != nullptr && j->joint != nullptr && j->world == this &&
               (j->joint->GetType() == e_revoluteJoint || j->joint->GetType() == e_prismaticJoint);
    };
    if (!kindFits(joint1) || !kindFits(joint2) || joint1 == joint2) return -1;
    if (!Physics_GearCouplable(joint1->joint) || !Physics_GearCouplable(joint2->joint)) {
        Runtime_Error("physics_joint_gear_create: the second body of each joint it couples must be dynamic", false);
        return -1;
    }
    if (!Joinable(a, b) || !Physics_Finite(ratio)) return -1;
    WakeBodies(a, b);
    b2GearJointDef def;
    def.bodyA = a->m_body;
    def.bodyB = b->m_body;
    def.joint1 = joint1->joint;
    def.joint2 = joint2->joint;
    def.ratio = ratio;
    def.collideConnected = false;
    return AddJoint(def, a, b);
}

// ---------------------------------------------------------------------------
// Motors and values

namespace {

// The joint as its kind, once the kind is known.
template <typename T>
T* As(b2Joint* joint)
{
    return static_cast<T*>(joint);
}

}  // namespace

// Kinds without a motor are left alone and are not woken. The joint pointer must be valid, as it
// is used unchecked.
void CPhysicsJoint::EnableMotor(bool enable)
{
    switch (joint->GetType()) {
    case e_revoluteJoint:
        WakeBoth(joint);
        static_cast<b2RevoluteJoint*>(joint)->EnableMotor(enable);
        break;
    case e_prismaticJoint:
        WakeBoth(joint);
        static_cast<b2PrismaticJoint*>(joint)->EnableMotor(enable);
        break;
    case e_wheelJoint:
        WakeBoth(joint);
        static_cast<b2WheelJoint*>(joint)->EnableMotor(enable);
        break;
    default:
        break;
    }
}

float CPhysicsJoint::GetValue(int field) const
{
    const CPhysicsWorld* current = Physics_CurrentWorld();
    // Lengths are converted with the current room's scale when that room has a world, and with the
    // joint's own world otherwise.
    const float scale = current != nullptr ? current->m_scale : world->m_scale;
    // The library keeps impulses per step, and multiplying by steps per second turns them into
    // forces: an impulse of 0.5 at 60 steps a second reads as 30.
    const float inverseDt = static_cast<float>(world->m_updateSpeed);
    const b2JointType type = joint->GetType();
    switch (field) {
    case 0: return joint->GetAnchorA().x / scale;
    case 1: return joint->GetAnchorA().y / scale;
    case 2: return joint->GetAnchorB().x / scale;
    case 3: return joint->GetAnchorB().y / scale;
    case 4: return joint->GetReactionForce(inverseDt).x;
    case 5: return joint->GetReactionForce(inverseDt).y;
    case 6: return joint->GetReactionTorque(inverseDt);
    case 7:
        if (type == e_revoluteJoint) return As<b2RevoluteJoint>(joint)->GetMotorSpeed();
        if (type == e_prismaticJoint) return As<b2PrismaticJoint>(joint)->GetMotorSpeed();
        if (type == e_wheelJoint) return As<b2WheelJoint>(joint)->GetMotorSpeed();
        return 0.0f;
    case 8:
        if (type == e_revoluteJoint) return As<b2RevoluteJoint>(joint)->GetJointAngle();
        if (type == e_weldJoint) return static_cast<b2WeldJoint*>(joint)->GetReferenceAngle();
        return 0.0f;
    case 9:
        if (type == e_revoluteJoint) return As<b2RevoluteJoint>(joint)->GetMotorTorque(inverseDt);
        if (type == e_wheelJoint) return As<b2WheelJoint>(joint)->GetMotorTorque(inverseDt);
        return 0.0f;
    case 10:
        if (type == e_revoluteJoint) return As<b2RevoluteJoint>(joint)->GetMaxMotorTorque();
        if (type == e_wheelJoint) return As<b2WheelJoint>(joint)->GetMaxMotorTorque();
        return 0.0f;
    case 11:
        if (type == e_prismaticJoint) return As<b2PrismaticJoint>(joint)->GetJointTranslation() / scale;
        if (type == e_wheelJoint) return As<b2WheelJoint>(joint)->GetJointTranslation() / scale;
        return 0.0f;
    case 12:
        if (type == e_prismaticJoint) return As<b2PrismaticJoint>(joint)->GetJointSpeed();
        if (type == e_wheelJoint) return As<b2WheelJoint>(joint)->GetJointLinearSpeed();
        return 0.0f;
    case 13: return type == e_prismaticJoint ? As<b2PrismaticJoint>(joint)->GetMotorForce(inverseDt) : 0.0f;
    case 14: return type == e_prismaticJoint ? As<b2PrismaticJoint>(joint)->GetMaxMotorForce() : 0.0f;
    case 15:
        if (type == e_distanceJoint && !rope) return As<b2DistanceJoint>(joint)->GetLength() / scale;
        if (type == e_pulleyJoint) return static_cast<b2PulleyJoint*>(joint)->GetLengthA() / scale;
        return 0.0f;
    case 16: return type == e_pulleyJoint ? static_cast<b2PulleyJoint*>(joint)->GetLengthB() / scale : 0.0f;
    case 17:
        return (type == e_distanceJoint && !rope) || type == e_wheelJoint || type == e_weldJoint ? dampingRatio : 0.0f;
    case 18:
        return (type == e_distanceJoint && !rope) || type == e_wheelJoint || type == e_weldJoint ? frequency : 0.0f;
    case 19: return type == e_revoluteJoint ? Degrees(As<b2RevoluteJoint>(joint)->GetLowerLimit()) : 0.0f;
    case 20: return type == e_revoluteJoint ? Degrees(As<b2RevoluteJoint>(joint)->GetUpperLimit()) : 0.0f;
    case 21: return type == e_revoluteJoint && As<b2RevoluteJoint>(joint)->IsLimitEnabled() ? 1.0f : 0.0f;
    case 22: return type == e_distanceJoint && rope ? As<b2DistanceJoint>(joint)->GetMaxLength() / scale : 0.0f;
    case 23: return type == e_frictionJoint ? static_cast<b2FrictionJoint*>(joint)->GetMaxTorque() : 0.0f;
    case 24: return type == e_frictionJoint ? static_cast<b2FrictionJoint*>(joint)->GetMaxForce() : 0.0f;
    // An unknown field reads as 0, the same answer as a known field that this kind of joint does
    // not have.
    default: return 0.0f;
    }
}

void CPhysicsJoint::SetValue(int field, float value)
{
    if (!Physics_Finite(value)) return;
    const b2JointType type = joint->GetType();
    const bool spring = (type == e_distanceJoint && !rope) || type == e_wheelJoint || type == e_weldJoint;
    // Reads the wrapper's current frequency and ratio, so the changed one must be stored before
    // the call. It may run only when spring is true, since its last branch takes the joint for a
    // weld without checking.
    auto respring = [&] {
        if (type == e_distanceJoint) ApplyDistanceSpring(As<b2DistanceJoint>(joint), frequency, dampingRatio);
        else if (type == e_wheelJoint) ApplyWheelSpring(As<b2WheelJoint>(joint), frequency, dampingRatio);
        else ApplyWeldSpring(static_cast<b2WeldJoint*>(joint), frequency, dampingRatio);
    };
    switch (field) {
    case 7:
        if (type != e_revoluteJoint && type != e_prismaticJoint && type != e_wheelJoint) return;
        WakeBoth(joint);
        if (type == e_revoluteJoint) As<b2RevoluteJoint>(joint)->SetMotorSpeed(value);
        else if (type == e_prismaticJoint) As<b2PrismaticJoint>(joint)->SetMotorSpeed(value);
        else As<b2WheelJoint>(joint)->SetMotorSpeed(value);
        return;
    case 10:
        if (type == e_revoluteJoint) As<b2RevoluteJoint>(joint)->SetMaxMotorTorque(value);
        else if (type == e_wheelJoint) As<b2WheelJoint>(joint)->SetMaxMotorTorque(value);
        return;
    case 14:
        if (type == e_prismaticJoint) As<b2PrismaticJoint>(joint)->SetMaxMotorForce(value);
        return;
    case 15:
        if (type != e_distanceJoint || rope) return;
        As<b2DistanceJoint>(joint)->SetLength(value);
        // SetLength moves only the rest length. A rigid joint is held by its two limits, so they
        // have to be set again from the new length or the joint would keep its old one.
        ApplyDistanceSpring(As<b2DistanceJoint>(joint), frequency, dampingRatio);
        return;
    case 17:
        if (!spring) return;
        dampingRatio = value;
        respring();
        return;
    case 18:
        if (!spring) return;
        frequency = value;
        respring();
        return;
    case 19:
    case 20: {
        if (type != e_revoluteJoint) return;
        // Starts from both present limits and replaces one; a pair that would cross is dropped. To
        // move -45..45 up to 60..90, the upper limit has to be set first, because a lower limit of
        // 60 is refused while the upper is 45.
        float lower = As<b2RevoluteJoint>(joint)->GetLowerLimit(), upper = As<b2RevoluteJoint>(joint)->GetUpperLimit();
        (field == 19 ? lower : upper) = Radians(value);
        // The library takes no crossed limits.
        if (lower <= upper) As<b2RevoluteJoint>(joint)->SetLimits(lower, upper);
        return;
    }
    case 21:
        if (type == e_revoluteJoint) As<b2RevoluteJoint>(joint)->EnableLimit(value > 0.5f);
        return;
    case 22:
        if (type == e_distanceJoint && rope) {
            As<b2DistanceJoint>(joint)->SetMaxLength(value);
            // The maximum is read back instead of reusing the value, because the library raises it
            // when it is below the minimum length.
            As<b2DistanceJoint>(joint)->SetLength(As<b2DistanceJoint>(joint)->GetMaxLength());
        }
        return;
    case 23:
        if (type == e_frictionJoint && value >= 0.0f) static_cast<b2FrictionJoint*>(joint)->SetMaxTorque(value);
        return;
    case 24:
        if (type == e_frictionJoint && value >= 0.0f) static_cast<b2FrictionJoint*>(joint)->SetMaxForce(value);
        return;
    default:
        return;
    }
}
