/*
 * Turns room records into the ROOM chunk. WriteRoomChunk puts the slot table and calls PutRoom for
 * each filled slot; PutRoom writes a header of fixed-size fields, then the lists that the header
 * points at. Offsets are put before their targets exist, so the code makes a label, puts an offset
 * to it and defines it when the target's first byte is due. The data version and the room's layer
 * version decide which header fields are present, and a combination that has no place in the
 * format throws ContainerWriterError.
 */
#include "tools/container_writer/room_chunks.h"

namespace {

// Narrows a list size to the u32 count word. A larger size throws, since a plain cast would wrap
// and give a count that disagrees with the records after it.
uint32_t RecordCountOf(size_t n, const char* what)
{
    if (n > UINT32_MAX) throw ContainerWriterError(std::string("too many ") + what + " records");
    return static_cast<uint32_t>(n);
}

int32_t Flag(bool value) { return value ? 1 : 0; }

// Shared by the room's own tile list and by asset layers. Nine s32, two f32 and the colour make 12
// words, the 48 bytes of a tile record.
void PutTile(ContainerWriter& w, const RoomTileRecordData& r)
{
    for (const int32_t f : {r.x, r.y, r.background, r.sourceX, r.sourceY, r.width, r.height, r.depth, r.id}) w.PutI32(f);
    w.PutF32(r.xscale);
    w.PutF32(r.yscale);
    w.PutU32(r.colour);
}

// Writes the fields common to all layers, then a tail chosen by kind. Members that belong to
// another kind are ignored, so a filled cells vector on an instance layer leaves no trace in the
// output.
void PutLayer(ContainerWriter& w, const RoomLayerRecordData& l)
{
    w.PutOptionalStringRef(l.name);
    w.PutI32(l.id);
    w.PutI32(l.kind);
    w.PutI32(l.depth);
    for (const float f : {l.x, l.y, l.hspeed, l.vspeed}) w.PutF32(f);
    w.PutI32(Flag(l.visible));
    switch (l.kind) {
    case 1: {
        const RoomLayerBackgroundData& b = l.background;
        for (const int32_t f : {Flag(b.visible), Flag(b.foreground), b.sprite, Flag(b.htiled), Flag(b.vtiled), Flag(b.stretch)}) {
            w.PutI32(f);
        }
        w.PutU32(b.colour);
        w.PutF32(b.frame);
        w.PutF32(b.speed);
        w.PutI32(b.speedType);
        break;
    }
    case 2:
        w.PutU32(RecordCountOf(l.instanceIds.size(), "layer instance"));
        for (const int32_t id : l.instanceIds) w.PutI32(id);
        break;
    // Both offsets come first and the two lists follow them, so each list needs its own label.
    // Both lists are written even when empty.
    case 3: {
        const Label tiles = w.NewLabel("layer tiles");
        const Label sprites = w.NewLabel("layer sprites");
        w.PutOffsetTo(tiles);
        w.PutOffsetTo(sprites);
        w.DefineLabel(tiles);
        const std::vector<Label> t = w.PutPointerList(RecordCountOf(l.tiles.size(), "layer tile"), "layer tile");
        for (size_t i = 0; i < l.tiles.size(); ++i) {
            w.DefineLabel(t[i]);
            PutTile(w, l.tiles[i]);
        }
        w.DefineLabel(sprites);
        const std::vector<Label> s = w.PutPointerList(RecordCountOf(l.sprites.size(), "layer sprite"), "layer sprite");
        for (size_t i = 0; i < l.sprites.size(); ++i) {
            const RoomLayerSpriteData& r = l.sprites[i];
            w.DefineLabel(s[i]);
            w.PutOptionalStringRef(r.name);
            for (const int32_t f : {r.sprite, r.x, r.y}) w.PutI32(f);
            w.PutF32(r.xscale);
            w.PutF32(r.yscale);
            w.PutU32(r.colour);
            w.PutF32(r.speed);
            w.PutI32(r.speedType);
            w.PutF32(r.frame);
            w.PutF32(r.rotation);
        }
        break;
    }
    case 4:
        // The sign tests matter besides the product: as size_t, -1 times -1 wraps to 1, so a
        // single cell would pass the size comparison alone.
        if (l.cells.size() != static_cast<size_t>(l.widthCells) * static_cast<size_t>(l.heightCells) || l.widthCells < 0 ||
            l.heightCells < 0) {
            throw ContainerWriterError("tilemap layer: cells must be width x height");
        }
        w.PutI32(l.tileSet);
        w.PutI32(l.widthCells);
        w.PutI32(l.heightCells);
        for (const uint32_t cell : l.cells) w.PutU32(cell);
        break;
    // An unknown kind is not an error; its record ends after the visible word.
    default: break;
    }
}

void PutLayers(ContainerWriter& w, const RoomRecord& room)
{
    const std::vector<Label> labels = w.PutPointerList(RecordCountOf(room.layers.size(), "layer"), "layer");
    for (size_t i = 0; i < room.layers.size(); ++i) {
        w.DefineLabel(labels[i]);
        PutLayer(w, room.layers[i]);
    }
}

void PutRoom(ContainerWriter& w, int dataVersion, const RoomRecord& room)
{
    w.PutStringRef(room.name);
    w.PutOptionalStringRef(room.caption);
    w.PutI32(room.width);
    w.PutI32(room.height);
    w.PutI32(room.speed);
    w.PutI32(Flag(room.persistent));
    w.PutU32(room.colour);
    w.PutI32(Flag(room.showColour));
    w.PutI32(room.creationCode);
    w.PutU16(room.flags);
    // The cast keeps the bit pattern of the signed 16-bit version. With the flags before it, it
    // fills one 4-byte word.
    w.PutU16(static_cast<uint16_t>(room.layerVersion));
    const Label backgrounds = w.NewLabel("room backgrounds");
    const Label views = w.NewLabel("room views");
    const Label instances = w.NewLabel("room instances");
    const Label tiles = w.NewLabel("room tiles");
    w.PutOffsetTo(backgrounds);
    w.PutOffsetTo(views);
    w.PutOffsetTo(instances);
    w.PutOffsetTo(tiles);
    // The header takes 56 bytes up to here: nine words, two 16-bit values and four offsets. This
    // block adds eight words, which puts the layer offset at 56 + 32 = 88.
    if (dataVersion >= 6) {
        w.PutI32(Flag(room.physicsWorld));
        // The world's top and left are 0, and its right and bottom are the room's width and
        // height.
        w.PutI32(0);
        w.PutI32(0);
        w.PutI32(room.width);
        w.PutI32(room.height);
        w.PutF32(room.gravityX);
        w.PutF32(room.gravityY);
        w.PutF32(room.pixelsToMetres);
    }
    const bool hasLayers = room.layerVersion >= 2;
    // Without the physics block the layer offset would land at byte 56 instead of 88, so older
    // data versions are refused. The next test rejects layers that would otherwise be dropped
    // silently.
    if (hasLayers && dataVersion < 6) throw ContainerWriterError("room " + room.name + ": layer lists need data version 6");
    if (!hasLayers && !room.layers.empty()) throw ContainerWriterError("room " + room.name + ": layers need layer version 2");
    // Stays blank unless hasLayers is set; the same flag guards its definition at the end of the
    // entry.
    Label layers;
    if (hasLayers) {
        layers = w.NewLabel("room layers");
        w.PutOffsetTo(layers);
    }

    // From here on each list is written where its label is defined. PutPointerList returns one
    // label per record, and each must be defined just before that record's fields.
    w.DefineLabel(backgrounds);
    const std::vector<Label> b = w.PutPointerList(RecordCountOf(room.backgrounds.size(), "background"), "background");
    for (size_t i = 0; i < room.backgrounds.size(); ++i) {
        const RoomBackgroundRecord& r = room.backgrounds[i];
        w.DefineLabel(b[i]);
        for (const int32_t v : {Flag(r.visible), Flag(r.foreground), r.index, r.x, r.y, Flag(r.htiled), Flag(r.vtiled),
                                r.hspeed, r.vspeed, Flag(r.stretch)}) {
            w.PutI32(v);
        }
    }
    w.DefineLabel(views);
    const std::vector<Label> v = w.PutPointerList(RecordCountOf(room.views.size(), "view"), "view");
    for (size_t i = 0; i < room.views.size(); ++i) {
        const RoomViewRecord& r = room.views[i];
        w.DefineLabel(v[i]);
        for (const int32_t f : {Flag(r.visible), r.x, r.y, r.width, r.height, r.portX, r.portY, r.portWidth, r.portHeight,
                                r.hborder, r.vborder, r.hspeed, r.vspeed, r.followObject}) {
            w.PutI32(f);
        }
    }
    w.DefineLabel(instances);
    const std::vector<Label> n = w.PutPointerList(RecordCountOf(room.instances.size(), "instance"), "instance");
    for (size_t i = 0; i < room.instances.size(); ++i) {
        const RoomInstanceRecord& r = room.instances[i];
        w.DefineLabel(n[i]);
        w.PutI32(r.x);
        w.PutI32(r.y);
        w.PutI32(r.objectIndex);
        w.PutI32(r.id);
        w.PutI32(r.creationCode);
        w.PutF32(r.xscale);
        w.PutF32(r.yscale);
        w.PutU32(r.colour);
        w.PutF32(r.rotation);
        w.PutI32(r.preCreateCode);
    }
    w.DefineLabel(tiles);
    const std::vector<Label> t = w.PutPointerList(RecordCountOf(room.tiles.size(), "tile"), "tile");
    for (size_t i = 0; i < room.tiles.size(); ++i) {
        const RoomTileRecordData& r = room.tiles[i];
        w.DefineLabel(t[i]);
        PutTile(w, r);
    }
    if (hasLayers) {
        w.DefineLabel(layers);
        PutLayers(w, room);
    }
}

}  // namespace

// Puts the whole offset table before any room body. A slot's position is the room's index, so
// empty slots keep their place and later rooms do not shift.
void WriteRoomChunk(ContainerWriter& writer, int dataVersion, const std::vector<std::optional<RoomRecord>>& rooms)
{
    writer.BeginChunk("ROOM");
    std::vector<Label> labels;
    writer.PutU32(RecordCountOf(rooms.size(), "room"));
    for (const auto& room : rooms) {
        if (room) {
            labels.push_back(writer.NewLabel("room"));
            writer.PutOffsetTo(labels.back());
        } else {
            // The blank label keeps labels[i] matched with rooms[i]; it is never defined, as the
            // second loop skips the slot.
            labels.emplace_back();
            writer.PutU32(0);
        }
    }
    for (size_t i = 0; i < rooms.size(); ++i) {
        if (!rooms[i]) continue;
        writer.DefineLabel(labels[i]);
        PutRoom(writer, dataVersion, *rooms[i]);
    }
    writer.EndChunk();
}
