#include <cmath>

#include "runner/object/collision.h"
#include "runner/object/instance.h"

// Instances have a point box at their position until sprites carry boxes.

void CInstance::SetDirection(float direction) { m_direction = direction; }
void CInstance::SetSpeed(float speed) { m_speed = speed; }
void CInstance::SetHSpeed(float hspeed) { m_hspeed = hspeed; }
void CInstance::SetVSpeed(float vspeed) { m_vspeed = vspeed; }
void CInstance::ComputeDirectionSpeed() {}
void CInstance::ComputeHVSpeed() {}
void CInstance::AddMotion(float, float) {}
void CInstance::ApplyFrictionGravity() {}
void CInstance::SetPathPosition(float position) { m_pathPosition = position; }
void CInstance::SetPathPositionPrevious(float position) { m_pathPositionPrevious = position; }
void CInstance::StartPath(int32_t, float, float, float, bool, int32_t) { m_pathIndex = -1; }
bool CInstance::AdvancePath() { return false; }
void CInstance::Compute_BoundingBox(bool)
{
    m_bboxLeft = m_bboxRight = static_cast<int32_t>(std::trunc(m_x));
    m_bboxTop = m_bboxBottom = static_cast<int32_t>(std::trunc(m_y));
    m_bboxDirty = false;
}
bool CInstance::CollisionPoint(float, float, bool) { return false; }
bool CInstance::CollisionRectangle(float, float, float, float, bool) { return false; }
bool CInstance::CollisionEllipse(float, float, float, float, bool) { return false; }
bool CInstance::CollisionLine(float, float, float, float, bool) { return false; }
bool CInstance::CollisionSkeleton(CInstance*, bool) { return false; }
bool Collision_Instance(CInstance*, CInstance*, bool) { return false; }
