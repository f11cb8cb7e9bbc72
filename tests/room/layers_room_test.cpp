/*
 * Checks layers as part of a loaded room: how layer records become a template room, how a running
 * room is copied from it, and how instances join, leave and change layers. Records pass through a
 * container and the loader into the template, and CopyFrom then builds a live room with elements
 * of its own. Several tests make that live room the current one first, because some calls act on
 * Run_Room. The last tests load faulty records and check the reason given.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runner/room/layers.h"
#include "runner/room/room.h"
#include "tests/room/room_fixture.h"

using namespace roomgame;

namespace {

// Fills in only the fields shared by every kind of layer; the caller adds the instance ids, tiles,
// sprites or cells that go with the kind.
RoomLayerRecordData LayerRecord(const char* name, int32_t id, int32_t kind, int32_t depth)
{
    RoomLayerRecordData l;
    l.name = name;
    l.id = id;
    l.kind = kind;
    l.depth = depth;
    return l;
}

// Follows the element list from front to back and skips elements of other types, so the result
// shows the order of the instances. The type is checked before the cast because the list holds
// mixed element types.
std::vector<int32_t> InstanceIdsOn(const CLayer* layer)
{
    std::vector<int32_t> ids;
    for (CLayerElementBase* e = layer->m_elements.m_first; e != nullptr; e = e->m_next) {
        if (e->m_type == eLayerElementType_Instance) ids.push_back(static_cast<CLayerInstanceElement*>(e)->m_instanceId);
    }
    return ids;
}

// Makes a room the current one for the calls that act on Run_Room.
struct CurrentRoom {
    // The old room is saved before Run_Room is overwritten. Declare this after the room it points
    // to: locals are destroyed in reverse order, so Run_Room is put back before that room goes
    // away.
    explicit CurrentRoom(CRoom* room) : kept(Run_Room) { Run_Room = room; }
    ~CurrentRoom() { Run_Room = kept; }
    CRoom* kept;
};

}  // namespace

class LayerRoomTest : public RoomGameTest {
protected:
    // rStart gets layers: "Things" (kind 2) at depth 20 listing the logger,
    // the second logger id and the keeper; an asset layer; a tilemap.
    void LoadLayered(std::vector<RoomLayerRecordData> layers)
    {
        // Only the start room's layers are replaced; the other rooms stay as Rooms() made them.
        std::vector<std::optional<RoomRecord>> rooms = Rooms();
        rooms[rStart]->layerVersion = 2;
        rooms[rStart]->layers = std::move(layers);
        Load(rooms, {0, 1, 2}, 16, 2);
    }
};

TEST_F(LayerRoomTest, TemplateLayersHoldRecordsReversedAndTheRunningCopyInRecordOrder)
{
    RoomLayerRecordData things = LayerRecord("Things", 7, 2, 20);
    things.instanceIds = {kLoggerId, kSecondLoggerId, kKeeperId};
    // The high id 1000 is there for the later check that loading raises the highest id known from
    // room data.
    RoomLayerRecordData assets = LayerRecord("Assets", 1000, 3, -5);
    assets.tiles = {RoomTileRecordData{3, 4, 2, 5, 6, 7, 8, 0, 0, 2.0f, 1.0f, 0x80112233}};
    assets.sprites = {RoomLayerSpriteData{std::string("spr"), 1, 10, 11}};
    RoomLayerRecordData map = LayerRecord("Map", 9, 4, 50);
    map.tileSet = 3;
    map.widthCells = 2;
    map.heightCells = 1;
    map.cells = {0x10000005, 7};
    LoadLayered({things, assets, map});

    CRoom* const source = Room_Data(rStart);
    CLayer* t = Layer_GetById(source, 7);
    ASSERT_NE(t, nullptr);
    // The records list the logger, the second logger and the keeper, and the template holds them
    // the other way round. Copying turns the order once more, which is why the live room below is
    // back in record order.
    EXPECT_EQ(InstanceIdsOn(t), (std::vector<int32_t>{kKeeperId, kSecondLoggerId, kLoggerId})) << "the template, reversed";
    CLayer* a = Layer_FindByName(source, "ASSETS");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->m_elements.m_count, 2);
    EXPECT_EQ(a->m_elements.m_first->m_type, eLayerElementType_Sprite) << "sprites are built after tiles, to the front";
    const auto* tile = static_cast<const CLayerTileElement*>(a->m_elements.m_last);
    EXPECT_EQ(tile->m_index, 2);
    EXPECT_EQ(tile->m_x, 3.0f);
    EXPECT_EQ(tile->m_sourceX, 5);
    EXPECT_EQ(tile->m_xscale, 2.0f);
    // The record's colour 0x80112233 is split here: the low 24 bits are the blend 0x112233, and
    // the top byte 0x80 is the alpha, 128 of 255.
    EXPECT_EQ(tile->m_blend, 0x112233u);
    EXPECT_FLOAT_EQ(tile->m_alpha, 128.0f / 255.0f);
    // The comparison allows more than 1000 because this value is global and other tests in the
    // process may have raised it already.
    EXPECT_GE(g_LayerHighestRoomDataId, 1000);
    // The depths are -5, 20 and 50, so the asset layer comes first although it was the second
    // record.
    EXPECT_EQ(source->m_layers.m_layers.m_first, a) << "layers sorted by depth";

    CRoom live;
    live.CopyFrom(source, true);
    CLayer* copy = Layer_GetById(&live, 7);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(InstanceIdsOn(copy), (std::vector<int32_t>{kLoggerId, kSecondLoggerId, kKeeperId})) << "the copy, in record order";
    CInstance* logger = Instance_Find(kLoggerId);
    ASSERT_NE(logger, nullptr);
    EXPECT_TRUE(logger->m_onLayer);
    EXPECT_EQ(logger->m_layerId, 7);
    EXPECT_EQ(logger->m_depth, 20.0f) << "an instance takes its layer's depth";

    CLayerTilemapElement* cells = nullptr;
    for (CLayerElementBase* e = Layer_GetById(&live, 9)->m_elements.m_first; e != nullptr; e = e->m_next) {
        if (e->m_type == eLayerElementType_Tilemap) cells = static_cast<CLayerTilemapElement*>(e);
    }
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->m_cells, (std::vector<uint32_t>{0x10000005, 7}));
    // Writing to the live room must not reach the template, or a room entered again would start
    // with the changed cells.
    cells->m_cells[0] = 1;
    const auto* templateCells = static_cast<const CLayerTilemapElement*>(Layer_GetById(source, 9)->m_elements.m_first);
    EXPECT_EQ(templateCells->m_cells[0], 0x10000005u) << "the running room's cells are its own";
}

TEST_F(LayerRoomTest, InstancesPlacedByDepthShareDynamicLayersAndFollowTheirDepth)
{
    LoadLayered({LayerRecord("Named", 3, 2, 100)});
    CRoom live;
    live.CopyFrom(Room_Data(rStart), false);
    CurrentRoom current(&live);
    // The new instance is taken off any layer before its depth is changed, so that
    // Layer_AddInstanceToRoom picks a layer from the depth just set.
    const auto place = [&](float depth) {
        CInstance* instance = live.CreateInstance(0, 0, oLogger);
        Layer_RemoveInstance(&live, instance);
        instance->m_depth = depth;
        Layer_AddInstanceToRoom(&live, instance);
        return instance;
    };
    // Depths are cut to whole numbers towards zero: 7.9 and 7.2 both give 7, and -0.5 gives 0,
    // where rounding down would give -1.
    CInstance* a = place(7.9f);
    CInstance* b = place(7.2f);
    CInstance* c = place(-0.5f);
    CLayer* seven = Layer_GetById(&live, a->m_layerId);
    ASSERT_NE(seven, nullptr);
    EXPECT_TRUE(seven->m_dynamic);
    EXPECT_EQ(seven->m_depth, 7);
    EXPECT_EQ(b->m_layerId, a->m_layerId) << "7.2 joins the layer at 7";
    EXPECT_EQ(Layer_GetById(&live, c->m_layerId)->m_depth, 0) << "-0.5 truncates to 0";

    // The only instance of a dynamic layer moves the layer; a greater depth
    // that another dynamic layer has merges them.
    const int32_t zeroLayer = c->m_layerId;
    // The old layer id was saved above because the merge gives c a new one. c is alone on the
    // dynamic layer at 0, so that whole layer moves to 7, meets the dynamic layer there and is
    // merged into it, which brings its count from 2 to 3.
    c->m_depth = 7.0f;
    Layer_InstanceDepthChanged(&live, c);
    EXPECT_EQ(Layer_GetById(&live, zeroLayer), nullptr) << "merged into the layer at 7";
    EXPECT_EQ(c->m_layerId, seven->m_id);
    EXPECT_EQ(seven->m_elements.m_count, 3);

    // Removing instances: the dynamic layer goes with its last one.
    for (CInstance* i : {a, b, c}) Layer_RemoveInstance(&live, i);
    EXPECT_EQ(Layer_GetById(&live, seven->m_id), nullptr);
    EXPECT_FALSE(a->m_onLayer);
    EXPECT_EQ(a->m_layerId, -1);

    // An instance on a named layer that changes depth moves to a dynamic layer;
    // the named layer stays, empty.
    CLayer* named = Layer_GetById(&live, 3);
    ASSERT_NE(named, nullptr);
    // a is on no layer at this point, so it can join the named one, and it takes that layer's
    // depth of 100 in place of its own.
    Layer_AddInstance(&live, named, a);
    EXPECT_EQ(a->m_depth, 100.0f);
    a->m_depth = 42.0f;
    // A named layer is not moved along with its only instance, unlike the dynamic layer above. The
    // instance leaves it for a dynamic layer instead, and the emptied layer can still be found.
    Layer_InstanceDepthChanged(&live, a);
    EXPECT_NE(a->m_layerId, 3);
    EXPECT_TRUE(Layer_GetById(&live, a->m_layerId)->m_dynamic);
    EXPECT_EQ(named->m_elements.m_count, 0);
    EXPECT_NE(Layer_GetById(&live, 3), nullptr);
}

TEST_F(LayerRoomTest, DeactivatedInstancesSitAtTheEndOfTheirLayer)
{
    LoadLayered({LayerRecord("Named", 3, 2, 100)});
    CRoom live;
    live.CopyFrom(Room_Data(rStart), false);
    CurrentRoom current(&live);
    CLayer* layer = Layer_GetById(&live, 3);
    CInstance* first = live.CreateInstance(0, 0, oLogger);
    CInstance* second = live.CreateInstance(0, 0, oLogger);
    CInstance* third = live.CreateInstance(0, 0, oLogger);
    for (CInstance* i : {first, second, third}) {
        // Each instance must leave its present layer first, since adding one that is already on a
        // layer does nothing.
        Layer_RemoveInstance(&live, i);
        Layer_AddInstance(&live, layer, i);
    }
    // Joining instances go to the front, so the last one added is the first in the list.
    EXPECT_EQ(InstanceIdsOn(layer), (std::vector<int32_t>{third->m_id, second->m_id, first->m_id}));
    third->SetDeactivated(true);
    // Deactivating moves the element behind the active ones, and activating it again below puts it
    // back at the front. That is its old place here only because third was at the front before.
    EXPECT_EQ(InstanceIdsOn(layer), (std::vector<int32_t>{second->m_id, first->m_id, third->m_id}));
    third->SetDeactivated(false);
    EXPECT_EQ(InstanceIdsOn(layer), (std::vector<int32_t>{third->m_id, second->m_id, first->m_id}));

    // Adding an instance that is already on a layer changes nothing.
    Layer_AddInstance(&live, layer, first);
    EXPECT_EQ(layer->m_elements.m_count, 3);
    // A deactivated instance that joins goes to the end.
    second->SetDeactivated(true);
    // second is deactivated before it leaves and joins again, so joining itself has to choose the
    // end of the list for it.
    Layer_RemoveInstance(&live, second);
    Layer_AddInstance(&live, layer, second);
    // The room's map leads from the instance id to its element, and the lookup by element id must
    // give that same element as the last one on the layer.
    EXPECT_EQ(layer->m_elements.m_last, Layer_GetElementById(&live, live.m_layers.m_instanceElements.at(second->m_id)->m_id, nullptr));
}

TEST_F(LayerRoomTest, FaultyLayerRecordsFailTheRoomWithAReason)
{
    // The writer checks its own input, so each fault is patched into the
    // bytes: a run of four words is found and one of them replaced.
    RoomLayerRecordData map = LayerRecord("Map", 1, 4, 0);
    map.widthCells = 1;
    map.heightCells = 1;
    map.cells = {0xABCD1234};
    RoomLayerRecordData things = LayerRecord("Things", 2, 2, 0);
    things.instanceIds = {0x5EED};
    struct Case {
        const char* what;
        RoomLayerRecordData layer;
        // These are the four words to find in the container, and word below is the index, from 0,
        // of the one that value replaces. The unusual cell value and instance id end the patterns
        // so that they are unlikely to match anywhere else.
        uint32_t pattern[4];
        int word;
        uint32_t value;
        const char* expected;
    };
    // In the map pattern, words 1 and 2 are the width and height. A height of 0x40000000 with 4
    // bytes a cell makes 2 to the power of 32 bytes, which would wrap to 0 in 32 bits and look as
    // if it fitted. The width 0xFFFFFFFE reads as -2 when signed. In the instance pattern, word 2
    // is the number of ids.
    const Case cases[] = {
        {"a tilemap taller than the container", map, {0xFFFFFFFF, 1, 1, 0xABCD1234}, 2, 0x40000000, "cells run past"},
        {"a tilemap of negative width", map, {0xFFFFFFFF, 1, 1, 0xABCD1234}, 1, 0xFFFFFFFE, "negative size"},
        {"an instance list longer than the container", things, {0, 1, 1, 0x5EED}, 2, 0x10000000, "more ids"},
    };
    for (const Case& c : cases) {
        std::vector<std::optional<RoomRecord>> rooms = Rooms();
        rooms[rStart]->layerVersion = 2;
        rooms[rStart]->layers = {c.layer};
        std::vector<uint8_t> bytes = Container(rooms, {0, 1, 2}, 16, 2);
        bool patched = false;
        // The search moves one byte at a time, so the run need not start at a multiple of four,
        // and memcpy reads it at whatever address that gives. It stops at the first match, so one
        // word is changed.
        for (size_t at = 0; at + 16 <= bytes.size() && !patched; ++at) {
            uint32_t w[4];
            std::memcpy(w, &bytes[at], 16);
            if (std::equal(w, w + 4, c.pattern)) {
                std::memcpy(&bytes[at + 4 * static_cast<size_t>(c.word)], &c.value, 4);
                patched = true;
            }
        }
        // Without a match the container would still be sound, and the checks below would blame the
        // loader for accepting it.
        ASSERT_TRUE(patched) << c.what;
        Finish();
        // Each case loads into a new game, so nothing from one faulty room is left for the next.
        m_game = std::make_unique<TestGame>(Spec());
        const LoadResult loaded = LoadRooms(*m_game, bytes);
        EXPECT_FALSE(loaded.ok) << c.what;
        EXPECT_NE(loaded.message.find(c.expected), std::string::npos) << c.what << ": " << loaded.message;
    }
}

TEST_F(LayerRoomTest, LayerIdsThatRepeatFailTheRoom)
{
    std::vector<std::optional<RoomRecord>> rooms = Rooms();
    rooms[rStart]->layerVersion = 2;
    // The names and depths differ, so the shared id is the only thing the loader can object to.
    rooms[rStart]->layers = {LayerRecord("A", 5, 1, 0), LayerRecord("B", 5, 1, 1)};
    Finish();
    m_game = std::make_unique<TestGame>(Spec());
    const LoadResult loaded = LoadRooms(*m_game, Container(rooms, {0, 1, 2}, 16, 2));
    EXPECT_FALSE(loaded.ok);
    EXPECT_NE(loaded.message.find("share the id 5"), std::string::npos) << loaded.message;
}
