#include "runner/object/room_state.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runner/object/instance.h"
#include "runner/object/instance_state.h"
#include "runner/physics/physics.h"
#include "runner/room/layers.h"
#include "runner/room/room.h"
#include "runner/script/runtime_error.h"
#include "runner/script/value_convert.h"

namespace {

// Bytes of the smallest record of each kind, which bound the counts a save
// may claim: a tile is 14 four-byte values, an instance record at least 64.
constexpr int64_t kTileBytes = 14 * 4;
constexpr int64_t kInstanceBytes = 64 * 4;
constexpr int64_t kLayerBytes = 15 * 4 + 1;
// The smallest element record of each kind (a tilemap's without its cells).
constexpr int64_t kBackgroundElementBytes = 13 * 4;
constexpr int64_t kTilemapElementBytes = 8 * 4 + 1;
constexpr int64_t kSpriteElementBytes = 10 * 4;
constexpr int64_t kTileElementBytes = 13 * 4;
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

// The view rectangle is stored as whole numbers, cut toward zero; one past
// the 32-bit range (a game may set any size) is stored as the lowest int,
// as every real converted to an int.
void WriteView(const RoomView& v, SaveWriter& out)
{
    out.Bool(v.visible);
    out.S32(Real_ToInt32(v.xview));
    out.S32(Real_ToInt32(v.yview));
    out.S32(Real_ToInt32(v.wview));
    out.S32(Real_ToInt32(v.hview));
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
    // The window is sized to the ports' far edges, which must be integers too.
    for (const auto& [at, size] : {std::pair{v.xport, v.wport}, std::pair{v.yport, v.hport}}) {
        const int64_t edge = int64_t{at} + size;
        if (edge < INT32_MIN || edge > INT32_MAX) {
            return in.Fail("a view port of " + std::to_string(at) + " and " + std::to_string(size) +
                           " whose edge no 32-bit integer holds");
        }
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

// ---- Layers -------------------------------------------------------------------

// The elements of one kind, in layer order.
template <typename T>
std::vector<const T*> ElementsOf(const CLayer& layer, eLayerElementType type)
{
    std::vector<const T*> found;
    for (const CLayerElementBase* e = layer.m_elements.m_first; e != nullptr; e = e->m_next) {
        if (e->m_type == type) found.push_back(static_cast<const T*>(e));
    }
    return found;
}

void WriteLayer(const CLayer& layer, SaveWriter& out)
{
    out.S32(layer.m_id);
    out.Text(layer.m_hasName ? layer.m_name.c_str() : nullptr);
    out.S32(layer.m_depth);
    out.F32(layer.m_xoffset);
    out.F32(layer.m_yoffset);
    out.F32(layer.m_hspeed);
    out.F32(layer.m_vspeed);
    out.Bool(layer.m_visible);
    out.Bool(layer.m_dynamic);
    out.S32(layer.m_beginScript);
    out.S32(layer.m_endScript);
    out.S32(layer.m_shader);

    const auto backgrounds = ElementsOf<CLayerBackgroundElement>(layer, eLayerElementType_Background);
    out.S32(static_cast<int32_t>(backgrounds.size()));
    for (const CLayerBackgroundElement* e : backgrounds) {
        const CBackgroundBlock& b = e->m_block;
        out.Bool(b.visible);
        out.Bool(b.foreground);
        out.S32(b.index);
        out.Bool(b.htiled);
        out.Bool(b.vtiled);
        out.F32(b.xscale);
        out.F32(b.yscale);
        out.Bool(b.stretch);
        out.S32(b.blend);
        out.F32(b.alpha);
        out.F32(b.imageIndex);
        out.F32(b.imageSpeed);
        out.S32(b.speedType);
    }
    const auto tilemaps = ElementsOf<CLayerTilemapElement>(layer, eLayerElementType_Tilemap);
    out.S32(static_cast<int32_t>(tilemaps.size()));
    for (const CLayerTilemapElement* e : tilemaps) {
        out.S32(e->m_backgroundIndex);
        out.Text(e->m_hasName ? e->m_name.c_str() : nullptr);
        out.F32(e->m_x);
        out.F32(e->m_y);
        out.S32(e->m_width);
        out.S32(e->m_height);
        out.F32(e->m_frame);
        // The grid as its size says, whatever the cell store holds.
        const size_t cells = static_cast<size_t>(std::max(e->m_width, 0)) * static_cast<size_t>(std::max(e->m_height, 0));
        for (size_t c = 0; c < cells; ++c) out.U32(c < e->m_cells.size() ? e->m_cells[c] : 0u);
        out.U32(e->m_mask);
    }
    const auto sprites = ElementsOf<CLayerSpriteElement>(layer, eLayerElementType_Sprite);
    out.S32(static_cast<int32_t>(sprites.size()));
    for (const CLayerSpriteElement* e : sprites) {
        out.S32(e->m_spriteIndex);
        out.F32(e->m_imageSpeed);
        out.S32(e->m_speedType);
        out.F32(e->m_xscale);
        out.F32(e->m_yscale);
        out.F32(e->m_angle);
        out.U32(e->m_blend);
        out.F32(e->m_alpha);
        out.F32(e->m_x);
        out.F32(e->m_y);
    }
    const auto tiles = ElementsOf<CLayerTileElement>(layer, eLayerElementType_Tile);
    out.S32(static_cast<int32_t>(tiles.size()));
    for (const CLayerTileElement* e : tiles) {
        out.Bool(e->m_visible);
        out.S32(e->m_index);
        out.F32(e->m_x);
        out.F32(e->m_y);
        out.S32(e->m_width);
        out.S32(e->m_height);
        out.F32(e->m_xscale);
        out.F32(e->m_yscale);
        out.F32(e->m_spare);
        out.U32(e->m_blend);
        out.F32(e->m_alpha);
        out.S32(e->m_sourceX);
        out.S32(e->m_sourceY);
    }
}

// A stored name; the null text's mark reads back as no name.
bool ReadName(SaveReader& in, bool* hasName, std::string* name)
{
    if (!in.Text(name)) return false;
    *hasName = *name != "\x04";
    if (!*hasName) name->clear();
    return true;
}

// Each element read goes to the front of its layer with a new id, so a
// restored layer holds its elements in the reverse of the stored order.
void Adopt(CRoom* room, CLayer* layer, CLayerElementBase* element)
{
    element->m_id = g_LayerElementIdCounter++;
    Layer_LinkElement(room, layer, element, false);
}

bool ReadLayer(CRoom* room, SaveReader& in)
{
    CLayer* layer = Layer_NewLayer();
    bool ok = in.S32(&layer->m_id) && ReadName(in, &layer->m_hasName, &layer->m_name) && in.S32(&layer->m_depth) &&
              in.F32(&layer->m_xoffset) && in.F32(&layer->m_yoffset) && in.F32(&layer->m_hspeed) &&
              in.F32(&layer->m_vspeed) && in.Bool(&layer->m_visible) && in.Bool(&layer->m_dynamic) &&
              in.S32(&layer->m_beginScript) && in.S32(&layer->m_endScript) && in.S32(&layer->m_shader);
    if (ok && room->m_layers.m_layerIds.count(layer->m_id) != 0) {
        ok = in.Fail("two layers with the id " + std::to_string(layer->m_id));
    }
    if (!ok) {
        Layer_GiveBackLayer(layer);
        return false;
    }
    // From here the room owns the layer and frees it with everything added.
    Layer_InsertByDepth(room, layer);

    int32_t count = 0;
    if (!in.Count(&count, kBackgroundElementBytes, kMaxRecords)) return false;
    for (int32_t k = 0; k < count; ++k) {
        CLayerBackgroundElement* e = Layer_NewBackgroundElement();
        Adopt(room, layer, e);
        e->m_hasBlock = true;
        CBackgroundBlock& b = e->m_block;
        // Flags are set above zero; a NaN or infinite number reads as 0. A
        // frame index past what a 32-bit integer holds is still refused: the
        // drawer turns it into one.
        if (!(in.Flag(&b.visible) && in.Flag(&b.foreground) && in.S32(&b.index) && in.Flag(&b.htiled) &&
              in.Flag(&b.vtiled) && in.F32Finite(&b.xscale) && in.F32Finite(&b.yscale) && in.Flag(&b.stretch) &&
              in.S32(&b.blend) && in.F32Finite(&b.alpha) && in.F32Finite(&b.imageIndex) && in.F32Finite(&b.imageSpeed) &&
              in.S32(&b.speedType))) {
            return false;
        }
        if (!(b.imageIndex >= -2147483648.0f && b.imageIndex <= 2147483648.0f)) {
            return in.Fail("a background frame of " + std::to_string(b.imageIndex) + " that no 32-bit integer holds");
        }
    }
    if (!in.Count(&count, kTilemapElementBytes, kMaxRecords)) return false;
    for (int32_t k = 0; k < count; ++k) {
        CLayerTilemapElement* e = Layer_NewTilemapElement();
        Adopt(room, layer, e);
        if (!(in.S32(&e->m_backgroundIndex) && ReadName(in, &e->m_hasName, &e->m_name) &&
              in.F32Whole(&e->m_x, "a tilemap position") && in.F32Whole(&e->m_y, "a tilemap position") &&
              in.S32(&e->m_width) && in.S32(&e->m_height) && in.F32Whole(&e->m_frame, "a tilemap frame"))) {
            return false;
        }
        // Up to 2^62 cells: the bytes they need are compared by division, not multiplied out.
        const int64_t cells = int64_t{e->m_width} * e->m_height;
        if (e->m_width < 0 || e->m_height < 0 || cells > (in.BytesLeft() - 4) / 4) {
            return in.Fail("a tilemap of " + std::to_string(e->m_width) + " by " + std::to_string(e->m_height) +
                           " cells that the save cannot hold");
        }
        e->m_cells.resize(static_cast<size_t>(cells));
        for (uint32_t& cell : e->m_cells) {
            if (!in.U32(&cell)) return false;
        }
        if (!in.U32(&e->m_mask)) return false;
    }
    if (!in.Count(&count, kSpriteElementBytes, kMaxRecords)) return false;
    for (int32_t k = 0; k < count; ++k) {
        CLayerSpriteElement* e = Layer_NewSpriteElement();
        Adopt(room, layer, e);
        if (!(in.S32(&e->m_spriteIndex) && in.F32(&e->m_imageSpeed) && in.S32(&e->m_speedType) && in.F32(&e->m_xscale) &&
              in.F32(&e->m_yscale) && in.F32(&e->m_angle) && in.U32(&e->m_blend) && in.F32(&e->m_alpha) &&
              in.F32(&e->m_x) && in.F32(&e->m_y))) {
            return false;
        }
    }
    if (!in.Count(&count, kTileElementBytes, kMaxRecords)) return false;
    for (int32_t k = 0; k < count; ++k) {
        CLayerTileElement* e = Layer_NewTileElement();
        Adopt(room, layer, e);
        if (!(in.Bool(&e->m_visible) && in.S32(&e->m_index) && in.F32(&e->m_x) && in.F32(&e->m_y) &&
              in.S32(&e->m_width) && in.S32(&e->m_height) && in.F32(&e->m_xscale) && in.F32(&e->m_yscale) &&
              in.F32(&e->m_spare) && in.U32(&e->m_blend) && in.F32(&e->m_alpha) && in.S32(&e->m_sourceX) &&
              in.S32(&e->m_sourceY))) {
            return false;
        }
    }
    return true;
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
    out.S32(room->m_layers.m_layers.m_count);
    for (const CLayer* layer = room->m_layers.m_layers.m_first; layer != nullptr; layer = layer->m_next) {
        WriteLayer(*layer, out);
    }
    WriteInstances(room->m_active, out);
    WriteInstances(room->m_deactivated, out);
    // The world, its bodies by their instances' ids, and its joints.
    Physics_WriteRoom(room, out);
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
    for (int32_t l = 0; ok && l < layerCount; ++l) ok = ReadLayer(room, in);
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
    ok = ok && Physics_ReadRoom(room, in);
    if (!ok) {
        RoomState_Discard(room);
        return nullptr;
    }
    return room;
}

void RoomState_ForgetCameras(CRoom* room)
{
    for (RoomView& view : room->m_views) view.cameraId = -1;
}

void RoomState_Discard(CRoom* room)
{
    if (room == nullptr) return;
    // The cameras it names are the save's, never made.
    RoomState_ForgetCameras(room);
    // The room's own deletion would take its instances' ids out of the id
    // map, where the running game's instances of the same ids are.
    for (CInstanceList* list : {&room->m_active, &room->m_deactivated}) {
        while (list->m_first != nullptr) list->Delete(list->m_first);
    }
    delete room;
}
