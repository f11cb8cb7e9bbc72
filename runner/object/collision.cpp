#include "runner/object/collision.h"

#include "runner/asset/object_table.h"

// Without the collision tree every query scans the lists.

void HandleCollision() {}
void Collision_AddInstance(CInstance*) {}
void Collision_RemoveInstance(CInstance*) {}
void Collision_MarkDirty(CInstance*) {}
void Collision_QueueInstance(CInstance*) {}
void Collision_UpdateDirty() {}
void Collision_UpdateTreeEntry(CInstance*, const CollisionRect&) {}
void Collision_BuildTree() {}
void Collision_FreeTree() {}
int32_t Command_UseCollisionTree(int32_t target, CObject** object)
{
    if (object != nullptr) *object = nullptr;
    if (target >= 100000 || target == -3) return 2;
    if (!Object_Exists(target)) return -1;
    if (object != nullptr) *object = Object_Data(target);
    return 2;
}
int Collision_Search(const CollisionRect&, CollisionVisitor, void*) { return 0; }
int Collision_SearchLine(float, float, float, float, CollisionVisitor, void*) { return 0; }
