#pragma once
// The ROOM chunk: u32 count and count u32 offsets of room entries (0: an
// empty slot). A room entry: name, caption (text offsets), width, height,
// speed, persistent, colour, show colour, creation code index, u16 flags,
// s16 layer-format version, the offsets of four lists (backgrounds, views,
// instances, tiles), then, from data version 6, the physics block {world on,
// top, left, right, bottom, gravity x f32, gravity y f32, pixels to metres
// f32}. A list is u32 count and count record offsets. Background records are
// ten s32 (40 bytes), view records fourteen s32 (56), instance records 40
// bytes and tile records 48 bytes. A room whose layer-format version is 2 or
// more (data version 6 or more) stores at entry offset 88 the offset of its
// layer list {u32 count, count layer-record offsets}. A layer record: name,
// id, kind, depth, x, y, hspeed, vspeed (f32), visible, then by kind: 1 the
// background fields, 2 a counted list of instance ids, 3 the offsets of a
// tile list (48-byte records) and a sprite list (44-byte records), 4 tile
// set, width, height and width x height u32 cells.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/container_writer/container_writer.h"

struct RoomBackgroundRecord {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    int32_t x = 0, y = 0;
    bool htiled = true, vtiled = true;
    int32_t hspeed = 0, vspeed = 0;
    bool stretch = false;
};

struct RoomViewRecord {
    bool visible = false;
    int32_t x = 0, y = 0, width = 640, height = 480;
    int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
    int32_t hborder = 32, vborder = 32;
    int32_t hspeed = -1, vspeed = -1;
    int32_t followObject = -1;
};

struct RoomInstanceRecord {
    int32_t x = 0, y = 0;
    int32_t objectIndex = 0;
    int32_t id = 0;
    int32_t creationCode = -1;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
    float rotation = 0.0f;
    int32_t preCreateCode = -1;
};

struct RoomTileRecordData {
    int32_t x = 0, y = 0;
    int32_t background = -1;
    int32_t sourceX = 0, sourceY = 0, width = 0, height = 0;
    int32_t depth = 0;
    int32_t id = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
};

struct RoomLayerBackgroundData {
    bool visible = true;
    bool foreground = false;
    int32_t sprite = -1;
    bool htiled = false, vtiled = false, stretch = false;
    uint32_t colour = 0xFFFFFFFF;  // top byte alpha
    float frame = 0.0f, speed = 0.0f;
    int32_t speedType = 0;
};

struct RoomLayerSpriteData {
    std::optional<std::string> name;
    int32_t sprite = -1;
    int32_t x = 0, y = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
    float speed = 1.0f;
    int32_t speedType = 0;
    float frame = 0.0f;
    float rotation = 0.0f;
};

struct RoomLayerRecordData {
    std::optional<std::string> name;
    int32_t id = 0;
    int32_t kind = 1;  // 1 background, 2 instances, 3 assets, 4 tilemap
    int32_t depth = 0;
    float x = 0.0f, y = 0.0f, hspeed = 0.0f, vspeed = 0.0f;
    bool visible = true;
    RoomLayerBackgroundData background;
    std::vector<int32_t> instanceIds;
    std::vector<RoomTileRecordData> tiles;
    std::vector<RoomLayerSpriteData> sprites;
    int32_t tileSet = -1;
    int32_t widthCells = 0, heightCells = 0;
    std::vector<uint32_t> cells;  // row by row
};

struct RoomRecord {
    std::string name;
    std::optional<std::string> caption;
    int32_t width = 960, height = 540;
    int32_t speed = 60;
    bool persistent = false;
    uint32_t colour = 0;
    bool showColour = false;
    int32_t creationCode = -1;
    uint16_t flags = 0;  // 1 views on, 2 clear the view background, 4 keep the display buffer
    int16_t layerVersion = 0;
    std::vector<RoomBackgroundRecord> backgrounds = std::vector<RoomBackgroundRecord>(8);
    std::vector<RoomViewRecord> views = std::vector<RoomViewRecord>(8);
    std::vector<RoomInstanceRecord> instances;
    std::vector<RoomTileRecordData> tiles;
    bool physicsWorld = false;
    float gravityX = 0.0f, gravityY = 10.0f;
    float pixelsToMetres = 0.1f;
    std::vector<RoomLayerRecordData> layers;  // written when layerVersion >= 2
};

// Empty optionals are written as offset 0 (an empty slot). The physics block
// is written when dataVersion is 6 or more.
void WriteRoomChunk(ContainerWriter& writer, int dataVersion, const std::vector<std::optional<RoomRecord>>& rooms);
