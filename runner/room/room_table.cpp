/*
 * Holds the game's rooms and their names in two vectors that share one index, plus a separate list
 * of room numbers that gives the play order. Room_Init empties all of it, Room_Load fills the
 * rooms and names from the data container, and Room_LoadOrder sets the order and seeds the id
 * counters. Room_Add and Room_Duplicate append one entry to both vectors, so a room's number stays
 * the same until the table is cleared or reloaded. The order holds plain numbers that are not
 * checked against the table here, so callers go through Room_Exists or Room_Data.
 */
#include "runner/room/room_table.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "runner/core/game_data.h"
#include "runner/graphics/camera.h"
#include "runner/graphics/gui_view.h"
#include "runner/room/room.h"

namespace {

// Owns the rooms. Growing the vector moves only the owning pointers, so a CRoom* from Room_Data
// survives Room_Add, but not a reload, a clear or a Room_Assign onto that index.
std::vector<std::unique_ptr<CRoom>> g_rooms;
std::vector<std::string> g_names;
std::vector<int32_t> g_order;

bool InRange(int32_t index) { return index >= 0 && static_cast<size_t>(index) < g_rooms.size(); }

// Little-endian and unchecked: the caller must have proved that at + 3 lies inside the span. The
// bytes 10 02 00 00 in hex give 0x210, or 528.
uint32_t ReadU32(std::span<const uint8_t> c, uint64_t at)
{
    return static_cast<uint32_t>(c[at]) | static_cast<uint32_t>(c[at + 1]) << 8 | static_cast<uint32_t>(c[at + 2]) << 16 |
           static_cast<uint32_t>(c[at + 3]) << 24;
}

}  // namespace

void Room_Init()
{
    g_rooms.clear();
    g_names.clear();
    g_order.clear();
    GUI_ResetSettings();
    // Cameras belong to the game that is loaded.
    Camera_Manager().Reset();
    g_DefaultCameraId = -1;
}

bool Room_Load(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = "The ROOM chunk is malformed: " + why;
        return false;
    };
    // Subtracting after the first test avoids the 32-bit wrap that dataOffset + length could have.
    if (dataOffset > container.size() || container.size() - dataOffset < length) return fail("it runs past the container");
    if (length < 4) return fail("it is too short for its room count");
    const uint32_t count = ReadU32(container, dataOffset);
    // Dividing the length, rather than multiplying the count, cannot overflow. A 12-byte chunk has
    // space for (12 - 4) / 4 = 2 offsets, so a count of 3 fails here, before the reserve below.
    if (count > (length - 4) / 4) {
        return fail("it claims " + std::to_string(count) + " rooms, more than its " + std::to_string(length) + " bytes hold");
    }
    const int dataVersion = GameData_Get().header.bytecodeVersion;
    // Layer-format games draw without views through a default camera, made
    // before the rooms' own cameras.
    if (GameData_Get().runtimeVersion2 && Camera_Manager().GetCamera(g_DefaultCameraId) == nullptr) Camera_CreateDefault();
    // Both lists are built locally and moved into the globals only after the last room has loaded,
    // so a failure halfway leaves the globals as they were.
    std::vector<std::unique_ptr<CRoom>> rooms;
    std::vector<std::string> names;
    rooms.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = ReadU32(container, uint64_t{dataOffset} + 4 + 4 * uint64_t{i});
        // An empty slot still takes a place in both lists; skipping it would shift the number of
        // every later room.
        if (entry == 0) {
            rooms.emplace_back();
            names.emplace_back();
            continue;
        }
        auto room = std::make_unique<CRoom>();
        std::string why;
        if (!room->LoadFromChunk(container, entry, dataVersion, &why)) {
            return fail("room " + std::to_string(i) + " at offset " + std::to_string(entry) + ": " + why);
        }
        // The name has to be copied before the next line moves the room away.
        names.push_back(room->m_name);
        rooms.push_back(std::move(room));
    }
    g_rooms = std::move(rooms);
    g_names = std::move(names);
    return true;
}

bool Room_LoadOrder(const GameHeader& header)
{
    g_order.assign(header.roomOrder.begin(), header.roomOrder.end());
    // New instances and tiles take ids above the ones the rooms were saved with.
    Room_SetLastInstanceID(static_cast<int32_t>(header.lastObjectId));
    Room_SetLastTileID(static_cast<int32_t>(header.lastTileId));
    return true;
}

void Room_SetLastInstanceID(int32_t value) { g_RoomLastInstanceId = value; }
void Room_SetLastTileID(int32_t value) { g_RoomLastTileId = value; }

int32_t Room_Count() { return static_cast<int32_t>(g_rooms.size()); }
bool Room_Exists(int32_t index) { return InRange(index) && g_rooms[static_cast<size_t>(index)] != nullptr; }
CRoom* Room_Data(int32_t index) { return InRange(index) ? g_rooms[static_cast<size_t>(index)].get() : nullptr; }

// The pointer refers into g_names, so it can go stale once a room is added or the table is
// cleared.
const char* Room_Name(int32_t index)
{
    return Room_Exists(index) ? g_names[static_cast<size_t>(index)].c_str() : "<undefined>";
}

int32_t Room_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (size_t i = 0; i < g_rooms.size(); ++i) {
        if (g_rooms[i] != nullptr && g_names[i] == name) return static_cast<int32_t>(i);
    }
    return -1;
}

// An empty order has no first or last room; answering an entry would read
// past the order.
int32_t Room_First() { return g_order.empty() ? -1 : g_order.front(); }
int32_t Room_Last() { return g_order.empty() ? -1 : g_order.back(); }
int32_t Room_OrderCount() { return static_cast<int32_t>(g_order.size()); }

// With the order 3, 5, 3, 7 the scan meets the second 3 first and answers 7. Room_Previous scans
// forward, so for the same order it answers 5 for room 3.
int32_t Room_Next(int32_t room)
{
    if (g_order.size() < 2) return -1;
    // From the second-to-last entry down: with a room listed twice the later pair wins.
    for (size_t i = g_order.size() - 1; i-- > 0;) {
        if (g_order[i] == room) return g_order[i + 1];
    }
    return -1;
}

int32_t Room_Previous(int32_t room)
{
    if (g_order.size() < 2) return -1;
    for (size_t i = 1; i < g_order.size(); ++i) {
        if (g_order[i] == room) return g_order[i - 1];
    }
    return -1;
}

// The new number is the table size before the append: with 12 rooms it is 12 and the name is
// "__newroom12".
int32_t Room_Add()
{
    const auto index = static_cast<int32_t>(g_rooms.size());
    char name[32];
    std::snprintf(name, sizeof name, "__newroom%d", index);
    auto room = std::make_unique<CRoom>();
    room->CreateEmptyData();
    room->SetName(name);
    g_names.emplace_back(name);
    g_rooms.push_back(std::move(room));
    return index;
}

int32_t Room_Duplicate(int32_t index)
{
    if (!Room_Exists(index)) return -1;
    const auto copyIndex = static_cast<int32_t>(g_rooms.size());
    char name[32];
    std::snprintf(name, sizeof name, "__newroom%d", copyIndex);
    auto room = std::make_unique<CRoom>();
    room->SetName(name);
    room->m_ownsTemplate = true;
    room->CopyFrom(g_rooms[static_cast<size_t>(index)].get(), false);
    g_names.emplace_back(name);
    g_rooms.push_back(std::move(room));
    return copyIndex;
}

bool Room_Assign(int32_t target, int32_t source)
{
    if (!Room_Exists(target) || !Room_Exists(source)) return false;
    if (target == source) return true;
    // The copy shares the source's template and is not instantiated: a table
    // room never holds live instances, which would otherwise take part in
    // every stage from outside the current room.
    auto room = std::make_unique<CRoom>();
    // The target keeps its own name, so its entry in g_names stays right without an update.
    room->SetName(g_names[static_cast<size_t>(target)].c_str());
    room->CopyFrom(g_rooms[static_cast<size_t>(source)].get(), false);
    g_rooms[static_cast<size_t>(target)] = std::move(room);
    return true;
}

bool Room_Prepare() { return true; }

void Room_Free()
{
    // The current-room globals are reset first, so code that runs while the rooms are destroyed
    // finds no current room.
    Run_Room = nullptr;
    Run_RoomIndex = -1;
    g_rooms.clear();
    g_names.clear();
    g_order.clear();
}
