#pragma once
// The ROOM chunk: u32 count and count u32 offsets of room entries (0: an
// empty slot). A room entry: name, caption (text offsets), width, height,
// speed, persistent, colour, show colour, creation code index, u16 flags,
// s16 layer-format version, the offsets of four lists (backgrounds, views,
// instances, tiles), then, from data version 6, the physics block {world on,
// top, left, right, bottom, gravity x f32, gravity y f32, pixels to metres
// f32}. A list is u32 count and count record offsets. Background records are
// ten s32 (40 bytes), view records fourteen s32 (56), instance records 40
// bytes and tile records 48 bytes. Layer lists are not written.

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
};

// Empty optionals are written as offset 0 (an empty slot). The physics block
// is written when dataVersion is 6 or more.
void WriteRoomChunk(ContainerWriter& writer, int dataVersion, const std::vector<std::optional<RoomRecord>>& rooms);
