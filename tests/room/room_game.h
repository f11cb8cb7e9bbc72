#pragma once
// The test game of the room tests: three rooms in the order [0, 1, 2], a
// logging object, a persistent keeper and an object that asks for a room
// change from its begin step. Every event and code logs its name, so a test
// reads the order in which the runner ran them.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/support/test_game.h"
#include "tools/container_writer/room_chunks.h"

namespace roomgame {

enum Object : int32_t { oLogger = 0, oKeeper = 1, oGoer = 2, kObjectCount = 3 };
enum Room : int32_t { rStart = 0, rSecond = 1, rPersistent = 2, kRoomCount = 3 };

// Template instance ids.
inline constexpr int32_t kLoggerId = 100001;
inline constexpr int32_t kKeeperId = 100002;
inline constexpr int32_t kSecondLoggerId = 100003;
inline constexpr int32_t kGoerId = 100004;
inline constexpr int32_t kPersistentLoggerId = 100005;

std::vector<std::string>& Log();
// The room the goer's begin step asks for (-1: it asks for nothing).
int32_t& GoerTarget();
TestGameSpec Spec();
std::vector<std::optional<RoomRecord>> Rooms();
// GEN8 with the order, the object chunks, ROOM (written for dataVersion) and
// the strings.
std::vector<uint8_t> Container(const std::vector<std::optional<RoomRecord>>& rooms, std::vector<uint32_t> order,
                               int dataVersion = 16, uint32_t majorVersion = 1);
// The offset and length of a chunk's data (0, 0 when absent).
std::pair<uint32_t, uint32_t> FindChunk(std::span<const uint8_t> container, const char* tag);
// Loads the container's objects, then its rooms and order as start-up does.
LoadResult LoadRooms(TestGame& game, const std::vector<uint8_t>& container);

}  // namespace roomgame
