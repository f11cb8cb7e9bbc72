// A template room's layers from the layer records of its room entry. The
// records are untrusted: every offset, count and record size is checked
// against the container before it is read, and a fault fails the whole room.

#include <string>

#include "runner/room/entry_reader.h"
#include "runner/room/layers.h"
#include "runner/room/layers_room_data.h"
#include "runner/room/room.h"

namespace {

// Sizes in bytes. The layer sizes include the common 36 byte head, so kind-specific fields start
// at offset 36: an asset layer adds two list offsets (44), a tilemap layer adds an index, a width
// and a height (48) before its cells.
constexpr uint32_t kLayerHeadSize = 36;
constexpr uint32_t kBackgroundLayerSize = 76;
constexpr uint32_t kAssetLayerSize = 44;
constexpr uint32_t kTilemapLayerSize = 48;
constexpr uint32_t kTileRecordSize = 48;
constexpr uint32_t kSpriteRecordSize = 44;

// Layer lists refuse a zero record offset, unlike the room's own lists.
constexpr EntryReader::Rules kLayerRules{.zeroRecordIsAbsent = false, .sayClaimedCount = false};
constexpr const char* kLayerName = "a layer name";

// A record packs alpha above the colour: 0x80FFFFFF splits into blend 0xFFFFFF and alpha 128/255,
// about 0.5.
int32_t BlendOf(uint32_t colour) { return static_cast<int32_t>(colour & 0xFFFFFF); }
float AlphaOf(uint32_t colour) { return static_cast<float>(colour >> 24) / 255.0f; }

// Works in two halves: first it checks everything the kind needs, then it creates the layer, links
// it and fills in its elements. New checks belong in the first half, since nothing in the second
// undoes a layer already linked.
bool BuildLayer(CRoom* room, const EntryReader& r, uint32_t at)
{
    std::string name;
    bool named = false;
    if (!r.Text(r.U32(at), kLayerName, name, named)) return false;
    const int32_t kind = r.I32(at + 8);
    // An unknown kind keeps the head size, so it is checked and built as a bare layer rather than
    // refused.
    uint32_t size = kLayerHeadSize;
    if (kind == eLayerType_Background) size = kBackgroundLayerSize;
    else if (kind == eLayerType_Instance) size = kLayerHeadSize + 4;
    else if (kind == eLayerType_Asset) size = kAssetLayerSize;
    else if (kind == eLayerType_Tilemap) size = kTilemapLayerSize;
    if (!r.Has(at, size)) return r.Fail("a layer record runs past the container");
    // Checked before anything is built, so a fault leaves no half layer.
    std::vector<uint32_t> tiles, sprites;
    uint64_t cellCount = 0;
    if (kind == eLayerType_Instance) {
        const uint32_t count = r.U32(at + 36);
        // The product is taken in 64 bits; in 32 bits a count of 0x40000000 times 4 would wrap to
        // 0 and pass the check.
        if (!r.Has(uint64_t{at} + 40, uint64_t{count} * 4)) return r.Fail("an instance layer lists more ids than the container holds");
    } else if (kind == eLayerType_Asset) {
        if (!r.List(r.U32(at + 36), kTileRecordSize, "layer tile", tiles)) return false;
        if (!r.List(r.U32(at + 40), kSpriteRecordSize, "layer sprite", sprites)) return false;
        // The names are read here just to test them and are then dropped. The build loop repeats
        // the same call, which is why it can ignore the result.
        for (const uint32_t s : sprites) {
            std::string ignored;
            bool present = false;
            if (!r.Text(r.U32(s), kLayerName, ignored, present)) return false;
        }
    } else if (kind == eLayerType_Tilemap) {
        const int32_t w = r.I32(at + 40), h = r.I32(at + 44);
        // Must precede the unsigned conversion below, which would turn -1 into 4294967295.
        if (w < 0 || h < 0) return r.Fail("a tilemap layer has a negative size");
        // A 64-bit product: 65536 by 65536 gives 4294967296 cells, not 0. Even the largest two
        // sizes multiplied, then times 4 bytes, still fit in 64 bits.
        cellCount = uint64_t(uint32_t(w)) * uint64_t(uint32_t(h));
        if (!r.Has(uint64_t{at} + 48, cellCount * 4)) return r.Fail("a tilemap layer's cells run past the container");
    }

    CLayer* layer = Layer_NewLayer();
    layer->m_hasName = named;
    layer->m_name = name;
    layer->m_id = r.I32(at + 4);
    layer->m_depth = r.I32(at + 12);
    layer->m_xoffset = r.F32(at + 16);
    layer->m_yoffset = r.F32(at + 20);
    layer->m_hspeed = r.F32(at + 24);
    layer->m_vspeed = r.F32(at + 28);
    layer->m_visible = r.I32(at + 32) != 0;
    // Linked first so the elements below can be entered in the room's maps.
    Layer_InsertByDepth(room, layer);
    switch (kind) {
    case eLayerType_Background: {
        CLayerBackgroundElement* e = Layer_NewBackgroundElement();
        // DrawBackground and CRoom::UpdateLayers ignore a background element without this flag.
        e->m_hasBlock = true;
        CBackgroundBlock& b = e->m_block;
        b.visible = r.I32(at + 36) != 0;
        b.foreground = r.I32(at + 40) != 0;
        b.index = r.I32(at + 44);
        b.htiled = r.I32(at + 48) != 0;
        b.vtiled = r.I32(at + 52) != 0;
        b.stretch = r.I32(at + 56) != 0;
        const uint32_t colour = r.U32(at + 60);
        b.blend = BlendOf(colour);
        b.alpha = AlphaOf(colour);
        b.imageIndex = r.F32(at + 64);
        b.imageSpeed = r.F32(at + 68);
        b.speedType = r.I32(at + 72);
        // The single element of a background layer takes the layer's own name; the tilemap case
        // does the same.
        e->m_hasName = named;
        e->m_name = name;
        Layer_AddElement(room, layer, e, false);
        break;
    }
    case eLayerType_Instance: {
        const uint32_t count = r.U32(at + 36);
        for (uint32_t i = 0; i < count; ++i) {
            CLayerInstanceElement* e = Layer_NewInstanceElement();
            // Just the id is stored at this stage. CRoom::CopyFrom creates the instance later and
            // finds its layer through the id.
            e->m_instanceId = r.I32(uint64_t{at} + 40 + 4 * uint64_t{i});
            Layer_AddElement(room, layer, e, false);
        }
        break;
    }
    case eLayerType_Asset:
        for (const uint32_t t : tiles) {
            CLayerTileElement* e = Layer_NewTileElement();
            // Positions are whole numbers in the record but floats in the element, where scales
            // and layer offsets are combined with them.
            e->m_x = static_cast<float>(r.I32(t));
            e->m_y = static_cast<float>(r.I32(t + 4));
            e->m_index = r.I32(t + 8);
            e->m_sourceX = r.I32(t + 12);
            e->m_sourceY = r.I32(t + 16);
            e->m_width = r.I32(t + 20);
            e->m_height = r.I32(t + 24);
            e->m_xscale = r.F32(t + 36);
            e->m_yscale = r.F32(t + 40);
            const uint32_t colour = r.U32(t + 44);
            e->m_blend = static_cast<uint32_t>(BlendOf(colour));
            e->m_alpha = AlphaOf(colour);
            // No visibility is read from a tile record, so each tile starts out shown.
            e->m_visible = true;
            Layer_AddElement(room, layer, e, false);
        }
        for (const uint32_t s : sprites) {
            CLayerSpriteElement* e = Layer_NewSpriteElement();
            r.Text(r.U32(s), kLayerName, e->m_name, e->m_hasName);
            e->m_spriteIndex = r.I32(s + 4);
            e->m_x = static_cast<float>(r.I32(s + 8));
            e->m_y = static_cast<float>(r.I32(s + 12));
            e->m_xscale = r.F32(s + 16);
            e->m_yscale = r.F32(s + 20);
            const uint32_t colour = r.U32(s + 24);
            e->m_blend = static_cast<uint32_t>(BlendOf(colour));
            e->m_alpha = AlphaOf(colour);
            e->m_imageSpeed = r.F32(s + 28);
            e->m_speedType = r.I32(s + 32);
            e->m_imageIndex = r.F32(s + 36);
            e->m_angle = r.F32(s + 40);
            Layer_AddElement(room, layer, e, false);
        }
        break;
    case eLayerType_Tilemap: {
        CLayerTilemapElement* e = Layer_NewTilemapElement();
        e->m_backgroundIndex = r.I32(at + 36);
        e->m_width = r.I32(at + 40);
        e->m_height = r.I32(at + 44);
        // The check above tied the count to bytes present in the container, so a false width or
        // height cannot ask for more memory than the data accounts for.
        e->m_cells.resize(cellCount);
        for (uint64_t i = 0; i < cellCount; ++i) e->m_cells[i] = r.U32(uint64_t{at} + 48 + 4 * i);
        e->m_hasName = named;
        e->m_name = name;
        Layer_AddElement(room, layer, e, false);
        break;
    }
    default: break;  // an unknown kind gives a layer without elements
    }
    // Keeps the highest layer id met in room data so far, across rooms, since it is raised here
    // and not reset.
    if (layer->m_id > g_LayerHighestRoomDataId) g_LayerHighestRoomDataId = layer->m_id;
    return true;
}

}  // namespace

bool Layer_BuildFromRoomData(CRoom* room, std::span<const uint8_t> container, uint32_t layerList, std::string* error)
{
    // No room or no list is a success with nothing built, not a fault.
    if (room == nullptr || layerList == 0) return true;
    Layer_InitPools();
    EntryReader r(container, error, kLayerRules);
    std::vector<uint32_t> layers;
    if (!r.List(layerList, kLayerHeadSize, "layer", layers)) return false;
    for (const uint32_t at : layers) {
        // Looks in the room itself, which works because BuildLayer links each layer before the
        // next record is examined. The id must be unique since layers are found again by it, as
        // Room_DrawLayers does after a script.
        if (Layer_GetById(room, r.I32(at + 4)) != nullptr) return r.Fail("two of its layers share the id " + std::to_string(r.I32(at + 4)));
        // Layers built before the faulty one stay in the room; CRoom::LoadFromChunk clears the
        // room when this returns false.
        if (!BuildLayer(room, r, at)) return false;
    }
    return true;
}
