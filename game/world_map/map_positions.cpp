/*
 * Derives save keys, titles and marker rules for map positions. The key and title functions switch
 * on kind and build their text from number; the last two functions look only at a marker's sprite,
 * so that sprite must already show the position's state.
 */
#include "game/world_map/map_positions.h"

#include "game/progress/save_file.h"

namespace game::world_map {

namespace {

namespace sprite = game_assets::sprite;

// World and place of level N: level 23 is the third place of world 3, "3-3".
std::string Numbered(const char* word, int level)
{
    // The place comes first, then the world: 14 gives 4 and 1 + 1, so "4-2". A multiple of ten
    // would give place 0.
    return std::string(word) + std::to_string(level % 10) + "-" + std::to_string(level / 10 + 1);
}

}  // namespace

std::string StatusKey(const Position& position)
{
    switch (position.kind) {
    case Kind::Inventory:
        return "";
    case Kind::Bonus:
        return save::BonusStageKey(position.number);
    // Normal levels and both kinds of castle share the level keys.
    default:
        return save::LevelKey(position.number);
    }
}

std::string EnglishTitle(const Position& position)
{
    switch (position.kind) {
    case Kind::Normal:
        return Numbered("Level ", position.number);
    case Kind::Castle:
        // Unlike in Numbered no 1 is added, so castle 20 belongs to world 2.
        return "Boss - World " + std::to_string(position.number / 10);
    case Kind::FinalCastle:
        return "Final Boss";
    default:
        return "";
    }
}

std::string PortugueseTitle(const Position& position)
{
    switch (position.kind) {
    case Kind::Normal:
        return Numbered("Fase ", position.number);
    case Kind::Castle:
        return "Chefe - Mundo " + std::to_string(position.number / 10);
    case Kind::FinalCastle:
        return "Chefe Final";
    default:
        return "";
    }
}

// Covers every sprite of BlocksPath and four more: a marker showing sOKCastelo or sBlockMemory
// cannot be entered, yet the selection may pass over it.
bool RefusesEntry(int s)
{
    return s == sprite::sBlock || s == sprite::sBlockCastelo || s == sprite::sBlockCasteloFinal ||
        s == sprite::sOKCastelo || s == sprite::sOKCasteloFinal || s == sprite::sBlockMemory || s == sprite::sOKMemory;
}

bool BlocksPath(int s) { return s == sprite::sBlock || s == sprite::sBlockCastelo || s == sprite::sBlockCasteloFinal; }

}  // namespace game::world_map
