#pragma once
// The collision stage and the instance spatial index.
//
// Once per step the stage delivers collision events to every two overlapping
// instances whose objects have a collision event with each other, and moves
// solid instances back out of each other. Without the collision-tree game
// option it tests the instances of every collision pair of objects; with it,
// the room's instances live in an R-tree under their bounding boxes and only
// instances whose box changed (or that touched something last step, or that
// animate separate masks) are queried. The same tree answers the position and
// region queries of the run commands.
//
// With the option off every bookkeeping call below does nothing.

#include <cstdint>

class CInstance;
class CObject;

struct CollisionRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

void HandleCollision();

void Collision_AddInstance(CInstance* instance);
void Collision_RemoveInstance(CInstance* instance);
void Collision_MarkDirty(CInstance* instance);
void Collision_QueueInstance(CInstance* instance);
void Collision_UpdateDirty();
// The bounding-box computation's hook: moves the entry from the old box to
// the instance's new one.
void Collision_UpdateTreeEntry(CInstance* instance, const CollisionRect& oldBox);
void Collision_BuildTree();
// Drops the tree (the room rebuilds it after mass destruction) and empties
// the queues.
void Collision_FreeTree();

// 2: scan the lists; 1: search the tree; -1: the object does not exist.
// *object receives the target's object record when there is one.
int32_t Command_UseCollisionTree(int32_t target, CObject** object);

// Tree searches (after Collision_UpdateDirty). The visitor answers false to
// end the search; the result is the number of entries visited. Without a
// tree nothing is visited.
using CollisionVisitor = bool (*)(CInstance* instance, void* context);
int Collision_Search(const CollisionRect& rect, CollisionVisitor visit, void* context);
// Entries whose rectangle the segment crosses (right and bottom edges taken
// one pixel further).
int Collision_SearchLine(float x1, float y1, float x2, float y2, CollisionVisitor visit, void* context);
