/*
 * Lets game scripts read, change, add and delete the tiles of the current room. The built-ins
 * share Run_Room as their state and hand answers back through result. Getters and setters go from
 * a tile id through FindTile to a RoomTile inside m_tiles, while the layer functions pass their
 * arguments on to the room's own methods. Without a room nothing is changed, and only FindTile
 * raises an error for it. Scripts reach these functions by name once
 * Graphics_RegisterTileFunctions has added the table at the end.
 */
#include "runner/draw/tile_builtins.h"

#include <vector>

#include "runner/asset/background.h"
#include "runner/room/room.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_array.h"
#include "runner/script/value.h"

namespace {

// Gives every built-in the one signature the function table expects. The two instance parameters
// stay unnamed because no tile function looks at them.
#define TILE_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

void SetResult(RValue& result, double value)
{
    // Whatever result still holds is released before the overwrite, since the plain assignment
    // below would lose track of it.
    RValue_Release(&result);
    result = RValue_MakeReal(value);
}

// The tile of argument 0's id; null after the error when there is none.
RoomTile* FindTile(RValue* args)
{
    // A missing room and an unknown id end in the same error, so callers need just one null test.
    // The pointer returned aims into m_tiles: use it at once, before tiles are added or removed.
    if (Run_Room != nullptr) {
        const int index = Run_Room->FindTileIndex(Code_GetArgInt32(args, 0));
        if (index >= 0) return &Run_Room->m_tiles[static_cast<size_t>(index)];
    }
    Runtime_Error("Tile does not exist.", false);
    return nullptr;
}

// Ids are widened to double because the script array is filled from reals; a double holds every
// 32-bit integer exactly, so no id changes.
void MakeIdArray(RValue& result, const std::vector<int32_t>& ids)
{
    const std::vector<double> values(ids.begin(), ids.end());
    RValue_SetRealArray(&result, values);
}

// The expression is pasted in and refers to the local named tile, so that name must stay. It is
// evaluated only when the tile was found; otherwise FindTile has already raised the error and the
// script gets 0.
#define TILE_GETTER(name, expression)                               \
    TILE_BUILTIN(name)                                              \
    {                                                               \
        const RoomTile* tile = FindTile(args);                      \
        SetResult(result, tile != nullptr ? (expression) : 0.0);    \
    }

TILE_GETTER(F_TileGetX, tile->x)
TILE_GETTER(F_TileGetY, tile->y)
TILE_GETTER(F_TileGetLeft, tile->sourceX)
TILE_GETTER(F_TileGetTop, tile->sourceY)
TILE_GETTER(F_TileGetWidth, tile->width)
TILE_GETTER(F_TileGetHeight, tile->height)
TILE_GETTER(F_TileGetDepth, tile->depth)
TILE_GETTER(F_TileGetVisible, tile->visible ? 1.0 : 0.0)
TILE_GETTER(F_TileGetXScale, tile->xscale)
TILE_GETTER(F_TileGetYScale, tile->yscale)
TILE_GETTER(F_TileGetBlend, tile->blend)
TILE_GETTER(F_TileGetAlpha, tile->alpha)
TILE_GETTER(F_TileGetBackground, tile->backgroundIndex)

#define TILE_SETTER(name, body)                  \
    TILE_BUILTIN(name)                           \
    {                                            \
        (void)result;                            \
        if (RoomTile* tile = FindTile(args)) body \
    }

TILE_SETTER(F_TileSetPosition, {
    tile->x = Code_GetArgFloat(args, 1);
    tile->y = Code_GetArgFloat(args, 2);
})
TILE_SETTER(F_TileSetVisible, { tile->visible = Code_GetArgBool(args, 1); })
TILE_SETTER(F_TileSetBackground, { tile->backgroundIndex = Code_GetArgInt32(args, 1); })
TILE_SETTER(F_TileSetRegion, {
    tile->sourceX = Code_GetArgInt32(args, 1);
    tile->sourceY = Code_GetArgInt32(args, 2);
    tile->width = Code_GetArgInt32(args, 3);
    tile->height = Code_GetArgInt32(args, 4);
})
// Only tile_layer_depth re-sorts; one tile keeps its place in the array.
TILE_SETTER(F_TileSetDepth, { tile->depth = Code_GetArgFloat(args, 1); })
TILE_SETTER(F_TileSetScale, {
    tile->xscale = Code_GetArgFloat(args, 1);
    tile->yscale = Code_GetArgFloat(args, 2);
})
TILE_SETTER(F_TileSetBlend, { tile->blend = Code_GetArgInt32(args, 1); })
TILE_SETTER(F_TileSetAlpha, { tile->alpha = Code_GetArgFloat(args, 1); })

TILE_BUILTIN(F_TileExists)
{
    // Asks the room directly instead of going through FindTile, because a missing tile is a normal
    // answer here and must not raise an error.
    const bool found = Run_Room != nullptr && Run_Room->FindTileIndex(Code_GetArgInt32(args, 0)) >= 0;
    SetResult(result, found ? 1.0 : 0.0);
}

// Needs the index rather than the tile itself, since DeleteTile takes a position in m_tiles; that
// is why the lookup of FindTile is repeated here.
TILE_BUILTIN(F_TileDelete)
{
    (void)result;
    if (Run_Room == nullptr) return;
    const int index = Run_Room->FindTileIndex(Code_GetArgInt32(args, 0));
    if (index < 0) {
        Runtime_Error("Tile does not exist.", false);
        return;
    }
    Run_Room->DeleteTile(index);
}

TILE_BUILTIN(F_TileAdd)
{
    const int32_t background = Code_GetArgInt32(args, 0);
    // The background is checked before the room, so a bad background raises its error even when no
    // room is current. Both failures return -1.
    if (!Background_Exists(background)) {
        Runtime_Error("Background does not exist.", false);
        SetResult(result, -1);
        return;
    }
    if (Run_Room == nullptr) {
        SetResult(result, -1);
        return;
    }
    RoomTile tile;
    tile.backgroundIndex = background;
    // Arguments 1 to 4 choose the region in the background, 5 and 6 the place in the room, and 7
    // the depth. Fields not set here keep the defaults of RoomTile.
    tile.sourceX = Code_GetArgInt32(args, 1);
    tile.sourceY = Code_GetArgInt32(args, 2);
    tile.width = Code_GetArgInt32(args, 3);
    tile.height = Code_GetArgInt32(args, 4);
    tile.x = Code_GetArgFloat(args, 5);
    tile.y = Code_GetArgFloat(args, 6);
    tile.depth = Code_GetArgFloat(args, 7);
    const int index = Run_Room->AddTile(tile);
    // The id is read from the tile stored in the room, not from the local copy, and a negative
    // index from AddTile becomes -1.
    SetResult(result, index >= 0 ? Run_Room->m_tiles[static_cast<size_t>(index)].id : -1);
}

TILE_BUILTIN(F_TileGetCount) { SetResult(result, Run_Room != nullptr ? static_cast<double>(Run_Room->m_tiles.size()) : 0.0); }

TILE_BUILTIN(F_TileGetId)
{
    const int index = Code_GetArgInt32(args, 0);
    // Valid positions run from 0 to the count minus one: with 3 tiles, 2 gives an id, while 3 and
    // -1 both give -1 without an error.
    const bool inside = Run_Room != nullptr && index >= 0 && index < static_cast<int>(Run_Room->m_tiles.size());
    SetResult(result, inside ? Run_Room->m_tiles[static_cast<size_t>(index)].id : -1);
}

TILE_BUILTIN(F_TileGetIds)
{
    if (argc != 0) {
        Runtime_Error("Incorrect argument count", false);
        return;
    }
    // With no room or no tiles the result is left as it came in; no empty array is made.
    if (Run_Room == nullptr || Run_Room->m_tiles.empty()) return;
    std::vector<int32_t> ids;
    for (const RoomTile& tile : Run_Room->m_tiles) ids.push_back(tile.id);
    MakeIdArray(result, ids);
}

TILE_BUILTIN(F_TileGetIdsAtDepth)
{
    if (Run_Room == nullptr || Run_Room->m_tiles.empty()) return;
    const float depth = Code_GetArgFloat(args, 0);
    std::vector<int32_t> ids;
    for (const RoomTile& tile : Run_Room->m_tiles) {
        // An exact float comparison works because the argument is read as a float, just as
        // tile_set_depth stores it: 0.1 is rounded the same way on both sides.
        if (tile.depth == depth) ids.push_back(tile.id);
    }
    // When the room has tiles but none at this depth, the script gets an array holding a single 0,
    // not an empty one.
    if (ids.empty()) ids.push_back(0);
    MakeIdArray(result, ids);
}

TILE_BUILTIN(F_TileLayerFind)
{
    // Starts at -1 so that a missing room and a failed search give the same answer, -1, with no
    // error.
    int index = -1;
    if (Run_Room != nullptr)
        index = Run_Room->FindTileAt(Code_GetArgReal(args, 0), Code_GetArgFloat(args, 1), Code_GetArgFloat(args, 2));
    SetResult(result, index >= 0 ? Run_Room->m_tiles[static_cast<size_t>(index)].id : -1);
}

TILE_BUILTIN(F_TileLayerHide)
{
    (void)result;
    // The layer functions read argument 0 as a double and skip quietly when no room is current.
    if (Run_Room != nullptr) Run_Room->HideTileLayer(Code_GetArgReal(args, 0));
}
TILE_BUILTIN(F_TileLayerShow)
{
    (void)result;
    if (Run_Room != nullptr) Run_Room->ShowTileLayer(Code_GetArgReal(args, 0));
}
TILE_BUILTIN(F_TileLayerDelete)
{
    (void)result;
    if (Run_Room != nullptr) Run_Room->DeleteTileLayer(Code_GetArgReal(args, 0));
}
TILE_BUILTIN(F_TileLayerShift)
{
    (void)result;
    if (Run_Room != nullptr) Run_Room->ShiftTileLayer(Code_GetArgReal(args, 0), Code_GetArgFloat(args, 1), Code_GetArgFloat(args, 2));
}
TILE_BUILTIN(F_TileLayerDeleteAt)
{
    (void)result;
    if (Run_Room != nullptr) Run_Room->DeleteTilesAt(Code_GetArgReal(args, 0), Code_GetArgFloat(args, 1), Code_GetArgFloat(args, 2));
}
TILE_BUILTIN(F_TileLayerDepth)
{
    (void)result;
    // The first argument picks the layer and the second is its new depth; the room does the change
    // and the re-sorting.
    if (Run_Room != nullptr) Run_Room->SetTileLayerDepth(Code_GetArgReal(args, 0), Code_GetArgFloat(args, 1));
}

// The first number in each row is the argument count, and it must cover the highest index the
// function reads: tile_add reads arguments 0 to 7, so it has 8.
constexpr FunctionRegistration kTileBuiltins[] = {
    {"tile_get_x", F_TileGetX, 1, 0},
    {"tile_get_y", F_TileGetY, 1, 0},
    {"tile_get_left", F_TileGetLeft, 1, 0},
    {"tile_get_top", F_TileGetTop, 1, 0},
    {"tile_get_width", F_TileGetWidth, 1, 0},
    {"tile_get_height", F_TileGetHeight, 1, 0},
    {"tile_get_depth", F_TileGetDepth, 1, 0},
    {"tile_get_visible", F_TileGetVisible, 1, 0},
    {"tile_get_xscale", F_TileGetXScale, 1, 0},
    {"tile_get_yscale", F_TileGetYScale, 1, 0},
    {"tile_get_blend", F_TileGetBlend, 1, 0},
    {"tile_get_alpha", F_TileGetAlpha, 1, 0},
    {"tile_get_background", F_TileGetBackground, 1, 0},
    {"tile_set_visible", F_TileSetVisible, 2, 0},
    {"tile_set_background", F_TileSetBackground, 2, 0},
    {"tile_set_region", F_TileSetRegion, 5, 0},
    {"tile_set_position", F_TileSetPosition, 3, 0},
    {"tile_set_depth", F_TileSetDepth, 2, 0},
    {"tile_set_scale", F_TileSetScale, 3, 0},
    {"tile_set_blend", F_TileSetBlend, 2, 1},
    {"tile_set_alpha", F_TileSetAlpha, 2, 0},
    {"tile_get_count", F_TileGetCount, 0, 0},
    {"tile_get_id", F_TileGetId, 1, 0},
    {"tile_get_ids", F_TileGetIds, 0, 0},
    {"tile_get_ids_at_depth", F_TileGetIdsAtDepth, 1, 0},
    {"tile_add", F_TileAdd, 8, 0},
    {"tile_exists", F_TileExists, 1, 0},
    {"tile_delete", F_TileDelete, 1, 0},
    {"tile_layer_hide", F_TileLayerHide, 1, 0},
    {"tile_layer_show", F_TileLayerShow, 1, 0},
    {"tile_layer_delete", F_TileLayerDelete, 1, 0},
    {"tile_layer_shift", F_TileLayerShift, 3, 0},
    {"tile_layer_find", F_TileLayerFind, 3, 0},
    {"tile_layer_delete_at", F_TileLayerDeleteAt, 3, 0},
    {"tile_layer_depth", F_TileLayerDepth, 2, 0},
};

}  // namespace

void Graphics_RegisterTileFunctions() { FunctionTable_AddAll(kTileBuiltins); }

#undef TILE_BUILTIN
#undef TILE_GETTER
#undef TILE_SETTER
