#pragma once
// The chunks of objects, time lines and scripts: OBJT, TMLN and SCPT.
//
// Each begins with u32 count and count u32 entry offsets (0: an empty slot).
// OBJT entry: name, sprite, visible, solid, depth, persistent, parent, mask;
// from format version 6 the physics block {uses physics, sensor, shape kind,
// density f32, restitution f32, collision group, linear damping f32, angular
// damping f32, point count N, (from version 9) friction f32, awake,
// kinematic, N points (x f32, y f32)}; then the event table: u32 list count T
// and T offsets of event lists. An event list is u32 count E and E offsets of
// event entries {u32 sub-number, u32 action count, action offsets}; an action
// record is nine u32 words whose word at byte 32 is the code index.
// TMLN entry: name, moment count M, then M pairs {u32 time, offset of an
// action list (u32 count, action offsets)}. SCPT entry: name, u32 code index.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/container_writer/container_writer.h"

struct ObjectEventRecord {
    uint32_t subNumber = 0;
    std::vector<int32_t> actionCodeIndices;  // one action record each
};

struct ObjectShapePointRecord {
    float x = 0.0f;
    float y = 0.0f;
};

struct ObjectRecord {
    std::string name;
    int32_t sprite = -1;
    bool visible = true;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -100;
    int32_t mask = -1;
    bool usesPhysics = false;
    bool sensor = false;
    int32_t shapeKind = 1;
    float density = 0.5f;
    float restitution = 0.1f;
    int32_t collisionGroup = 0;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    float friction = 0.2f;
    bool awake = true;
    bool kinematic = false;
    std::vector<ObjectShapePointRecord> shapePoints;
    // List i holds the events of type i; the table has as many lists as given.
    std::vector<std::vector<ObjectEventRecord>> eventLists;
};

struct TimeLineMomentRecord {
    uint32_t time = 0;
    std::vector<int32_t> actionCodeIndices;
};

struct TimeLineRecord {
    std::string name;
    std::vector<TimeLineMomentRecord> moments;
};

struct ScriptRecord {
    std::string name;
    int32_t codeIndex = -1;
};

// Empty optionals are written as offset 0 (an empty slot).
void WriteObjtChunk(ContainerWriter& writer, int formatVersion, const std::vector<std::optional<ObjectRecord>>& objects);
void WriteTmlnChunk(ContainerWriter& writer, const std::vector<std::optional<TimeLineRecord>>& timeLines);
void WriteScptChunk(ContainerWriter& writer, const std::vector<std::optional<ScriptRecord>>& scripts);
