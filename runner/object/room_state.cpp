#include "runner/object/room_state.h"

#include "runner/object/instance.h"
#include "runner/object/instance_state.h"
#include "runner/room/room.h"
#include "runner/script/runtime_error.h"

namespace {

// Bytes of the smallest record of each kind, which bound the counts a save
// may claim: a tile is 14 four-byte values, an instance record at least 64.
constexpr int64_t kTileBytes = 14 * 4;
constexpr int64_t kInstanceBytes = 64 * 4;
constexpr int64_t kLayerBytes = 16 * 4;
constexpr int32_t kMaxRecords = 1 << 24;

void WriteBackground(const RoomBackground& b, SaveWriter& out)
{
    out.Bool(b.visible);
    out.Bool(b.foreground);
    out.S32(b.index);
    out.F32(b.x);
    out.F32(b.y);
    out.Bool(b.htiled);
    out.Bool(b.vtiled);
    out.F32(b.hspeed);
    out.F32(b.vspeed);
    out.F32(b.xscale);
    out.F32(b.yscale);
    out.S32(b.blend);
    out.F32(b.alpha);
}

bool ReadBackground(RoomBackground& b, SaveReader& in)
{
    return in.Bool(&b.visible) && in.Bool(&b.foreground) && in.S32(&b.index) && in.F32(&b.x) && in.F32(&b.y) &&
           in.Bool(&b.htiled) && in.Bool(&b.vtiled) && in.F32(&b.hspeed) && in.F32(&b.vspeed) && in.F32(&b.xscale) &&
           in.F32(&b.yscale) && in.S32(&b.blend) && in.F32(&b.alpha);
}

// The view rectangle is stored as whole numbers, cut toward zero.
void WriteView(const RoomView& v, SaveWriter& out)
{
    out.Bool(v.visible);
    out.S32(static_cast<int32_t>(v.xview));
    out.S32(static_cast<int32_t>(v.yview));
    out.S32(static_cast<int32_t>(v.wview));
    out.S32(static_cast<int32_t>(v.hview));
    out.S32(v.xport);
    out.S32(v.yport);
    out.S32(v.wport);
    out.S32(v.hport);
    out.F32(v.angle);
    out.S32(v.hborder);
    out.S32(v.vborder);
    out.S32(v.hspeed);
    out.S32(v.vspeed);
    out.S32(v.object);
    out.S32(v.surfaceId);
    out.S32(v.cameraId);
}

bool ReadView(RoomView& v, SaveReader& in)
{
    int32_t x = 0, y = 0, w = 0, h = 0;
    if (!(in.Bool(&v.visible) && in.S32(&x) && in.S32(&y) && in.S32(&w) && in.S32(&h) && in.S32(&v.xport) &&
          in.S32(&v.yport) && in.S32(&v.wport) && in.S32(&v.hport) && in.F32(&v.angle) && in.S32(&v.hborder) &&
          in.S32(&v.vborder) && in.S32(&v.hspeed) && in.S32(&v.vspeed) && in.S32(&v.object) && in.S32(&v.surfaceId) &&
          in.S32(&v.cameraId))) {
        return false;
    }
    v.xview = static_cast<float>(x);
    v.yview = static_cast<float>(y);
    v.wview = static_cast<float>(w);
    v.hview = static_cast<float>(h);
    // A surface belongs to the run that made it.
    v.surfaceId = -1;
    return true;
}

void WriteTile(const RoomTile& t, SaveWriter& out)
{
    out.F32(t.x);
    out.F32(t.y);
    out.S32(t.backgroundIndex);
    out.S32(t.sourceX);
    out.S32(t.sourceY);
    out.S32(t.width);
    out.S32(t.height);
    out.F32(t.depth);
    out.S32(t.id);
    out.F32(t.xscale);
    out.F32(t.yscale);
    out.S32(t.blend);
    out.F32(t.alpha);
    out.Bool(t.visible);
}

bool ReadTile(RoomTile& t, SaveReader& in)
{
    return in.F32(&t.x) && in.F32(&t.y) && in.S32(&t.backgroundIndex) && in.S32(&t.sourceX) && in.S32(&t.sourceY) &&
           in.S32(&t.width) && in.S32(&t.height) && in.F32(&t.depth) && in.S32(&t.id) && in.F32(&t.xscale) &&
           in.F32(&t.yscale) && in.S32(&t.blend) && in.F32(&t.alpha) && in.Bool(&t.visible);
}

void WriteInstances(const CInstanceList& list, SaveWriter& out)
{
    out.S32(list.m_count);
    for (CInstance* instance = list.m_first; instance != nullptr; instance = instance->m_next) {
        Instance_Serialise(instance, out);
    }
}

}  // namespace

std::vector<CRoom*>& Room_KeptRooms()
{
    // Lives as long as the process, like the records it owns: a run that ends
    // from inside the game exits with them still listed.
    static auto* rooms = new std::vector<CRoom*>;
    return *rooms;
}

void RoomState_Write(CRoom* room, SaveWriter& out)
{
    // The physics world is not part of the record. The report ends the game,
    // yet the save goes on, so the file is still whole.
    if (room->m_physicsWorldEnabled) Show_Error("ERROR: game_save unavailable for rooms using physics", true);
    out.Text(room->m_hasCaption ? room->m_caption.c_str() : "");
    out.S32(room->m_width);
    out.S32(room->m_height);
    out.S32(room->m_speed);
    out.Bool(room->m_persistent);
    out.U32(room->m_colour);
    out.Bool(room->m_showColour);
    out.Text(room->m_creationCodeText.c_str());
    for (const RoomBackground& background : room->m_backgrounds) WriteBackground(background, out);
    out.Bool(room->m_viewsEnabled);
    for (const RoomView& view : room->m_views) WriteView(view, out);
    out.S32(static_cast<int32_t>(room->m_tiles.size()));
    for (const RoomTile& tile : room->m_tiles) WriteTile(tile, out);
    // Rooms have no layers in this runtime yet: their count is always 0.
    out.S32(0);
    WriteInstances(room->m_active, out);
    WriteInstances(room->m_deactivated, out);
}

CRoom* RoomState_Read(SaveReader& in)
{
    auto* room = new CRoom();
    int32_t tileCount = 0;
    int32_t layerCount = 0;
    bool ok = in.Text(&room->m_caption) && in.S32(&room->m_width) && in.S32(&room->m_height) &&
              in.S32(&room->m_speed) && in.Bool(&room->m_persistent) && in.U32(&room->m_colour) &&
              in.Bool(&room->m_showColour) && in.Text(&room->m_creationCodeText);
    room->m_hasCaption = !room->m_caption.empty();
    for (RoomBackground& background : room->m_backgrounds) ok = ok && ReadBackground(background, in);
    ok = ok && in.Bool(&room->m_viewsEnabled);
    for (RoomView& view : room->m_views) ok = ok && ReadView(view, in);
    // Tiles keep their stored ids; the tile counter is the rooms block's.
    ok = ok && in.Count(&tileCount, kTileBytes, kMaxRecords);
    if (ok) room->m_tiles.resize(static_cast<size_t>(tileCount));
    for (int32_t t = 0; ok && t < tileCount; ++t) ok = ReadTile(room->m_tiles[static_cast<size_t>(t)], in);
    ok = ok && in.Count(&layerCount, kLayerBytes, kMaxRecords);
    if (ok && layerCount != 0) ok = in.Fail("a room with layers, which this runtime does not have");
    for (int list = 0; ok && list < 2; ++list) {
        int32_t count = 0;
        ok = in.Count(&count, kInstanceBytes, kMaxRecords);
        for (int32_t k = 0; ok && k < count; ++k) {
            CInstance* instance = Instance_Deserialise(in);
            ok = instance != nullptr;
            if (!ok) break;
            if (list == 0) {
                room->m_active.InsertByDepth(instance);
            } else {
                // The deactivated list keeps arrival order.
                instance->m_previous = room->m_deactivated.m_last;
                if (room->m_deactivated.m_last != nullptr) room->m_deactivated.m_last->m_next = instance;
                else room->m_deactivated.m_first = instance;
                room->m_deactivated.m_last = instance;
                ++room->m_deactivated.m_count;
            }
        }
    }
    if (!ok) {
        RoomState_Discard(room);
        return nullptr;
    }
    return room;
}

void RoomState_Discard(CRoom* room)
{
    if (room == nullptr) return;
    // The room's own deletion would take its instances' ids out of the id
    // map, where the running game's instances of the same ids are.
    for (CInstanceList* list : {&room->m_active, &room->m_deactivated}) {
        while (list->m_first != nullptr) list->Delete(list->m_first);
    }
    delete room;
}
