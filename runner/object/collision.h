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
// With the option off every bookkeeping call below does nothing, except that
// Collision_RemoveInstance still forgets an instance the module holds, and
// Collision_MarkDirty and Collision_NoteBoxChange tell the grid of boxes an
// object keeps of its instances (through which the stage walks large pairs
// of objects) that a box may have moved.
//
// The option is g_UseCollisionTree (object.h), set from the game options when
// they are loaded.
//
// The tree indexes one room: the current room when it was made. Whenever the
// current room is another one (a room was entered), the next use rebuilds it
// from the current room's instances and queues them all once, so instances
// the room starts with on top of each other meet in its first step.
// A room being emptied or deleted drops the tree it owns.
//
// Per instance the module keeps, beside the tree, the rectangle the instance
// was entered under and its links on the update and dirty queues (the queues
// of the stage: instances to query next, and instances whose box must be
// recomputed before the next query).

#include <cstdint>

#include "runner/object/rtree.h"

class CInstance;
class CObject;
class CRoom;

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
// The bounding-box computation found a box other than the one before.
void Collision_NoteBoxChange(CInstance* instance);
void Collision_QueueInstance(CInstance* instance);
void Collision_UpdateDirty();
// The bounding-box computation's hook: moves the entry from the old box to
// the instance's new one.
void Collision_UpdateTreeEntry(CInstance* instance, const CollisionRect& oldBox);
void Collision_BuildTree();
// Drops the tree and empties the queues.
void Collision_FreeTree();
// Drops the tree only, before a mass removal that Collision_BuildTree follows.
void Collision_DeleteTree();
// The room is being emptied or deleted: Collision_FreeTree when the tree
// indexes it.
void Collision_FreeRoomTree(const CRoom* room);

// The tree as it stands (null when there is none), and how many trees were
// made so far.
// Its entries are the instances with the module's records of them (which
// keep the leaf each lies in).
struct CollisionEntry;
struct CollisionTreeEntry {
    CInstance* instance = nullptr;
    // The record's number in the module's table of records (the entry's
    // identity), which keeps a leaf's entries to two to a cache line.
    uint32_t record = 0;
    // The instance's collision stamp as the stage last set it, kept beside
    // the rectangle so a search passes over instances already queried in
    // this pass without reading them.
    int32_t pass = -1;
    const void** LeafSlot() const;
    friend bool operator==(const CollisionTreeEntry& a, const CollisionTreeEntry& b) { return a.record == b.record; }
};
using CollisionTree = RTree<CollisionTreeEntry>;
const CollisionTree* Collision_GetTree();
uint32_t Collision_TreeGeneration();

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
