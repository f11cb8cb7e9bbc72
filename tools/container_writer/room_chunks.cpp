#include "tools/container_writer/room_chunks.h"

namespace {

uint32_t CountOf(size_t n, const char* what)
{
    if (n > UINT32_MAX) throw ContainerWriterError(std::string("too many ") + what + " records");
    return static_cast<uint32_t>(n);
}

int32_t Flag(bool value) { return value ? 1 : 0; }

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
    w.PutU16(static_cast<uint16_t>(room.layerVersion));
    const Label backgrounds = w.NewLabel("room backgrounds");
    const Label views = w.NewLabel("room views");
    const Label instances = w.NewLabel("room instances");
    const Label tiles = w.NewLabel("room tiles");
    w.PutOffsetTo(backgrounds);
    w.PutOffsetTo(views);
    w.PutOffsetTo(instances);
    w.PutOffsetTo(tiles);
    if (dataVersion >= 6) {
        w.PutI32(Flag(room.physicsWorld));
        w.PutI32(0);
        w.PutI32(0);
        w.PutI32(room.width);
        w.PutI32(room.height);
        w.PutF32(room.gravityX);
        w.PutF32(room.gravityY);
        w.PutF32(room.pixelsToMetres);
    }

    w.DefineLabel(backgrounds);
    const std::vector<Label> b = w.PutPointerList(CountOf(room.backgrounds.size(), "background"), "background");
    for (size_t i = 0; i < room.backgrounds.size(); ++i) {
        const RoomBackgroundRecord& r = room.backgrounds[i];
        w.DefineLabel(b[i]);
        for (const int32_t v : {Flag(r.visible), Flag(r.foreground), r.index, r.x, r.y, Flag(r.htiled), Flag(r.vtiled),
                                r.hspeed, r.vspeed, Flag(r.stretch)}) {
            w.PutI32(v);
        }
    }
    w.DefineLabel(views);
    const std::vector<Label> v = w.PutPointerList(CountOf(room.views.size(), "view"), "view");
    for (size_t i = 0; i < room.views.size(); ++i) {
        const RoomViewRecord& r = room.views[i];
        w.DefineLabel(v[i]);
        for (const int32_t f : {Flag(r.visible), r.x, r.y, r.width, r.height, r.portX, r.portY, r.portWidth, r.portHeight,
                                r.hborder, r.vborder, r.hspeed, r.vspeed, r.followObject}) {
            w.PutI32(f);
        }
    }
    w.DefineLabel(instances);
    const std::vector<Label> n = w.PutPointerList(CountOf(room.instances.size(), "instance"), "instance");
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
    const std::vector<Label> t = w.PutPointerList(CountOf(room.tiles.size(), "tile"), "tile");
    for (size_t i = 0; i < room.tiles.size(); ++i) {
        const RoomTileRecordData& r = room.tiles[i];
        w.DefineLabel(t[i]);
        for (const int32_t f : {r.x, r.y, r.background, r.sourceX, r.sourceY, r.width, r.height, r.depth, r.id}) w.PutI32(f);
        w.PutF32(r.xscale);
        w.PutF32(r.yscale);
        w.PutU32(r.colour);
    }
}

}  // namespace

void WriteRoomChunk(ContainerWriter& writer, int dataVersion, const std::vector<std::optional<RoomRecord>>& rooms)
{
    writer.BeginChunk("ROOM");
    std::vector<Label> labels;
    writer.PutU32(CountOf(rooms.size(), "room"));
    for (const auto& room : rooms) {
        if (room) {
            labels.push_back(writer.NewLabel("room"));
            writer.PutOffsetTo(labels.back());
        } else {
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
