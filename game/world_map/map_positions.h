#pragma once
// The world map's 61 positions in path order (0 the inventory, 60 the final
// castle): the marker object of each, its kind, its [Levels] key, the room it
// leads to and the code entries of its events. The marker of position p is
// object p + 1; the level select, the markers and the entry script all count
// in these positions.

#include <string>

#include "game/link/game_code.h"

namespace game::world_map {

inline constexpr int kPositionCount = 61;
inline constexpr int kFinalPosition = kPositionCount - 1;

enum class Kind { Inventory, Normal, Castle, FinalCastle, Bonus };

struct Position {
    int object;
    Kind kind;
    // 1..49 for a level, 50 for the final castle, the stage 1..10 for a bonus stage, 0 for the inventory.
    int number;
    int room;
    // Special coins that open a bonus stage.
    int unlock;
    // Code entries; animationEnd is -1 but for the bonus markers.
    int create, step, press, drawGui, animationEnd;
};

namespace detail {
namespace object = game_assets::object;
namespace room = game_assets::room;
#define ZB_MARKER(name, kind, number, destination, unlock)                                                             \
    Position                                                                                                           \
    {                                                                                                                  \
        object::name, Kind::kind, number, room::destination, unlock, code::cvl_Object_##name##_Create_0,               \
            code::cvl_Object_##name##_Step_0, code::cvl_Object_##name##_Mouse_4, code::cvl_Object_##name##_Draw_64, -1 \
    }
#define ZB_LEVEL(n) ZB_MARKER(oLevel##n, Normal, n, room_level##n, 0)
#define ZB_CASTLE(n) ZB_MARKER(oLevel##n, Castle, n, room_level##n, 0)
#define ZB_BONUS(name, stage, unlock)                                                                                  \
    Position                                                                                                           \
    {                                                                                                                  \
        object::name, Kind::Bonus, stage, room::room_memory, unlock, code::cvl_Object_##name##_Create_0,               \
            code::cvl_Object_##name##_Step_0, code::cvl_Object_##name##_Mouse_4, code::cvl_Object_##name##_Draw_64,    \
            code::cvl_Object_##name##_Other_7                                                                          \
    }
// clang-format off
inline constexpr Position kPositions[kPositionCount] = {
    ZB_MARKER(oLevelInventory, Inventory, 0, room_inventory, 0),
    ZB_LEVEL(1), ZB_LEVEL(2), ZB_LEVEL(3), ZB_BONUS(oLevelMemory, 1, 7),
    ZB_LEVEL(4), ZB_LEVEL(5), ZB_LEVEL(6), ZB_BONUS(oLevelMemory2, 2, 16),
    ZB_LEVEL(7), ZB_LEVEL(8), ZB_LEVEL(9), ZB_CASTLE(10), ZB_LEVEL(11), ZB_LEVEL(12), ZB_LEVEL(13),
    ZB_BONUS(oLevelMemory3, 3, 34),
    ZB_LEVEL(14), ZB_LEVEL(15), ZB_LEVEL(16), ZB_BONUS(oLevelMemory4, 4, 43),
    ZB_LEVEL(17), ZB_LEVEL(18), ZB_LEVEL(19), ZB_CASTLE(20), ZB_LEVEL(21), ZB_LEVEL(22), ZB_LEVEL(23),
    ZB_BONUS(oLevelMemory5, 5, 61),
    ZB_LEVEL(24), ZB_LEVEL(25), ZB_LEVEL(26), ZB_BONUS(oLevelMemory6, 6, 70),
    ZB_LEVEL(27), ZB_LEVEL(28), ZB_LEVEL(29), ZB_CASTLE(30), ZB_LEVEL(31), ZB_LEVEL(32), ZB_LEVEL(33),
    ZB_BONUS(oLevelMemory7, 7, 88),
    ZB_LEVEL(34), ZB_LEVEL(35), ZB_LEVEL(36), ZB_BONUS(oLevelMemory8, 8, 97),
    ZB_LEVEL(37), ZB_LEVEL(38), ZB_LEVEL(39), ZB_CASTLE(40), ZB_LEVEL(41), ZB_LEVEL(42), ZB_LEVEL(43),
    ZB_BONUS(oLevelMemory9, 9, 117),
    ZB_LEVEL(44), ZB_LEVEL(45), ZB_LEVEL(46), ZB_BONUS(oLevelMemory10, 10, 126),
    ZB_LEVEL(47), ZB_LEVEL(48), ZB_LEVEL(49),
    ZB_MARKER(oFaseFinal, FinalCastle, 50, room_level_final, 0),
};
// clang-format on
#undef ZB_BONUS
#undef ZB_CASTLE
#undef ZB_LEVEL
#undef ZB_MARKER
}  // namespace detail

using detail::kPositions;

// Objects 1 to 61 are the markers in path order.
consteval bool MarkersInObjectOrder()
{
    for (int p = 0; p < kPositionCount; ++p) {
        if (kPositions[p].object != p + 1) return false;
    }
    return true;
}
static_assert(MarkersInObjectOrder(), "the marker of position p is object p + 1");

// The position's [Levels] key: "Level" and N for a level ("Level50" the final
// castle), the bonus stage's key, "" for the inventory.
std::string StatusKey(const Position& position);
// The panel titles the marker hands on ("" for the inventory and the bonus stages).
std::string EnglishTitle(const Position& position);
std::string PortugueseTitle(const Position& position);

// The sprites that refuse a press or a confirm: locked markers, and finished
// castles and bonus stages.
bool RefusesEntry(int sprite);
// The locked sprites the level-select path does not pass.
bool BlocksPath(int sprite);

}  // namespace game::world_map
