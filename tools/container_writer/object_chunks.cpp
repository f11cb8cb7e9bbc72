/*
 * Serialises objects, time lines and scripts as slot tables in which an empty slot keeps its
 * number. Each chunk writer notes which slots are filled, lets PutSlotList write the offset table,
 * then defines each filled slot's label just before writing its body. Offsets are therefore
 * written ahead of the places they name. Object events and time-line moments both end in
 * PutActionList, which ties them to code indices.
 */
#include "tools/container_writer/object_chunks.h"
#include "tools/container_writer/chunk_count.h"

#include <limits>

namespace {

// Offsets of entries that exist; empty slots get no label.
std::vector<Label> PutSlotList(ContainerWriter& writer, const std::vector<bool>& present)
{
    std::vector<Label> labels;
    writer.PutU32(ChunkCountOf(present.size(), "chunk"));
    for (const bool here : present) {
        if (here) {
            labels.push_back(writer.NewLabel("entry"));
            writer.PutOffsetTo(labels.back());
        } else {
            // The default label is a placeholder that keeps labels parallel to the slots. For
            // filled, empty, filled the table is {offset, 0, offset} and labels[2] still belongs
            // to slot 2. It must not be defined or referenced.
            labels.emplace_back();
            writer.PutU32(0);
        }
    }
    return labels;
}

// An action list {count, offsets} followed by its action records.
void PutActionList(ContainerWriter& writer, const std::vector<int32_t>& codeIndices)
{
    const std::vector<Label> actions = writer.PutPointerList(codeIndices.size(), "action");
    for (size_t i = 0; i < codeIndices.size(); ++i) {
        writer.DefineLabel(actions[i]);
        // Eight zero words fill bytes 0 to 31, which puts the code index at byte 32 of a 36-byte
        // record.
        for (int word = 0; word < 8; ++word) writer.PutU32(0);
        writer.PutI32(codeIndices[i]);
    }
}

// Appends one entry at the current position, so the caller defines the slot's label immediately
// before. The order of the calls is the layout; moving one shifts every field after it.
void PutObject(ContainerWriter& writer, int formatVersion, const ObjectRecord& object)
{
    writer.PutStringRef(object.name);
    writer.PutI32(object.sprite);
    writer.PutU32(object.visible ? 1 : 0);
    writer.PutU32(object.solid ? 1 : 0);
    writer.PutI32(object.depth);
    writer.PutU32(object.persistent ? 1 : 0);
    writer.PutI32(object.parent);
    writer.PutI32(object.mask);
    // Below version 6 the physics values and shape points are dropped without an error.
    if (formatVersion >= 6) {
        writer.PutU32(object.usesPhysics ? 1 : 0);
        writer.PutU32(object.sensor ? 1 : 0);
        writer.PutI32(object.shapeKind);
        writer.PutF32(object.density);
        writer.PutF32(object.restitution);
        writer.PutI32(object.collisionGroup);
        writer.PutF32(object.linearDamping);
        writer.PutF32(object.angularDamping);
        // The point count is separated from its points by the version 9 fields. Two points at
        // version 9 give the count, 12 bytes of friction and flags, then 16 bytes of coordinates;
        // at versions 6 to 8 the coordinates follow the count directly.
        writer.PutU32(ChunkCountOf(object.shapePoints.size(), "shape"));
        if (formatVersion >= 9) {
            writer.PutF32(object.friction);
            writer.PutU32(object.awake ? 1 : 0);
            writer.PutU32(object.kinematic ? 1 : 0);
        }
        for (const ObjectShapePointRecord& point : object.shapePoints) {
            writer.PutF32(point.x);
            writer.PutF32(point.y);
        }
    }
    const std::vector<Label> lists = writer.PutPointerList(object.eventLists.size(), "event list");
    // The position in the outer table is the event type, so a type without events still gets a
    // list with count 0. Leaving it out would renumber the types after it.
    for (size_t type = 0; type < object.eventLists.size(); ++type) {
        writer.DefineLabel(lists[type]);
        const std::vector<ObjectEventRecord>& events = object.eventLists[type];
        // Each list is written in full, with its entries and their actions, before the next list's
        // label is defined.
        const std::vector<Label> entries = writer.PutPointerList(events.size(), "event");
        for (size_t k = 0; k < events.size(); ++k) {
            writer.DefineLabel(entries[k]);
            writer.PutU32(events[k].subNumber);
            // The action list has no offset of its own in the entry, so it must follow the
            // sub-number directly.
            PutActionList(writer, events[k].actionCodeIndices);
        }
    }
}

}  // namespace

void WriteObjtChunk(ContainerWriter& writer, int formatVersion, const std::vector<std::optional<ObjectRecord>>& objects)
{
    writer.BeginChunk("OBJT");
    std::vector<bool> present;
    for (const auto& object : objects) present.push_back(object.has_value());
    const std::vector<Label> labels = PutSlotList(writer, present);
    for (size_t i = 0; i < objects.size(); ++i) {
        // This must skip exactly the slots marked absent above, as their labels are placeholders.
        if (!objects[i]) continue;
        writer.DefineLabel(labels[i]);
        PutObject(writer, formatVersion, *objects[i]);
    }
    writer.EndChunk();
}

void WriteTmlnChunk(ContainerWriter& writer, const std::vector<std::optional<TimeLineRecord>>& timeLines)
{
    writer.BeginChunk("TMLN");
    std::vector<bool> present;
    for (const auto& timeLine : timeLines) present.push_back(timeLine.has_value());
    const std::vector<Label> labels = PutSlotList(writer, present);
    for (size_t i = 0; i < timeLines.size(); ++i) {
        if (!timeLines[i]) continue;
        writer.DefineLabel(labels[i]);
        writer.PutStringRef(timeLines[i]->name);
        const std::vector<TimeLineMomentRecord>& moments = timeLines[i]->moments;
        writer.PutU32(ChunkCountOf(moments.size(), "time line"));
        std::vector<Label> actionLists;
        // The {time, offset} pairs have to be contiguous, so the action lists wait for a second
        // pass. Two moments take 16 bytes of pairs, and the first action list starts right after
        // them.
        for (const TimeLineMomentRecord& moment : moments) {
            writer.PutU32(moment.time);
            actionLists.push_back(writer.NewLabel("moment actions"));
            writer.PutOffsetTo(actionLists.back());
        }
        for (size_t k = 0; k < moments.size(); ++k) {
            writer.DefineLabel(actionLists[k]);
            PutActionList(writer, moments[k].actionCodeIndices);
        }
    }
    writer.EndChunk();
}

void WriteScptChunk(ContainerWriter& writer, const std::vector<std::optional<ScriptRecord>>& scripts)
{
    writer.BeginChunk("SCPT");
    std::vector<bool> present;
    for (const auto& script : scripts) present.push_back(script.has_value());
    const std::vector<Label> labels = PutSlotList(writer, present);
    for (size_t i = 0; i < scripts.size(); ++i) {
        if (!scripts[i]) continue;
        writer.DefineLabel(labels[i]);
        writer.PutStringRef(scripts[i]->name);
        // A script left at the default index of -1 is stored as 0xFFFFFFFF.
        writer.PutI32(scripts[i]->codeIndex);
    }
    writer.EndChunk();
}
