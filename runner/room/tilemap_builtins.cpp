// The tilemap built-ins: tilemap elements and their cells, the masks, the
// draws, and the TileData value family, which computes on a word alone.
// Each sets its default result before it tests the argument count.

#include "runner/room/tilemap_builtins.h"

#include <algorithm>
#include <string>

#include "runner/asset/background.h"
#include "runner/core/console.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/object/instance.h"
#include "runner/room/layer_element_builtins.h"
#include "runner/room/layers.h"
#include "runner/room/room.h"
#include "runner/room/tilemap.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/value.h"

namespace {

// The common signature of the built-ins. The second instance has no name because none of them uses
// it, and self may go unused because only the two draws read it.
#define TILEMAP_BUILTIN(name) void name(RValue& result, [[maybe_unused]] CInstance* self, CInstance*, int argc, RValue* args)

// The instance's depth as a vertex depth, kept inside the depth range the
// draw depth itself is kept in.
float CallerDepth(const CInstance* self)
{
    // Without a calling instance the draw is at depth 0. Otherwise a depth of 20000 becomes 16000.
    if (self == nullptr) return 0.0f;
    return std::clamp(self->m_depth, -16000.0f, 16000.0f);
}

// ---- TileData values --------------------------------------------------------

double Signed(uint32_t data) { return static_cast<double>(static_cast<int32_t>(data)); }
uint32_t Data(RValue* args) { return static_cast<uint32_t>(Code_GetArgInt32(args, 0)); }
// The second argument is read as a game truth value: 1 sets the bit, while 0.5 and below clear it.
// The other bits pass through unchanged.
uint32_t WithBit(RValue* args, uint32_t bit) { return Code_GetArgReal(args, 1) > 0.5 ? Data(args) | bit : Data(args) & ~bit; }

TILEMAP_BUILTIN(F_TileSetEmpty)
{
    RValue_SetReal(&result, -1);
    // Clears only the index bits, so mirror, flip and rotate survive on the emptied cell. The
    // arguments are read only once the count is known to be right.
    if (LayerBuiltin_CountIs(argc, 1, "tile_set_empty() - wrong number of arguments")) RValue_SetReal(&result, Signed(Data(args) & ~TILE_INDEX_MASK));
}
TILEMAP_BUILTIN(F_TileSetIndex)
{
    RValue_SetReal(&result, -1);
    if (!LayerBuiltin_CountIs(argc, 2, "tile_set_index() - wrong number of arguments")) return;
    // The old index is removed before the new one goes in: word 0x20000003 with index 7 gives
    // 0x20000007, still flipped.
    RValue_SetReal(&result, Signed(static_cast<uint32_t>(Code_GetArgInt32(args, 1)) | (Data(args) & ~TILE_INDEX_MASK)));
}
TILEMAP_BUILTIN(F_TileSetFlip)
{
    RValue_SetReal(&result, -1);
    // Index 5 with flip switched on gives 0x20000005, which the game sees as 536870917.
    if (LayerBuiltin_CountIs(argc, 2, "tile_set_flip() - wrong number of arguments")) RValue_SetReal(&result, Signed(WithBit(args, TILE_FLIP)));
}
TILEMAP_BUILTIN(F_TileSetMirror)
{
    RValue_SetReal(&result, -1);
    if (LayerBuiltin_CountIs(argc, 2, "tile_set_mirror() - wrong number of arguments")) RValue_SetReal(&result, Signed(WithBit(args, TILE_MIRROR)));
}
TILEMAP_BUILTIN(F_TileSetRotate)
{
    RValue_SetReal(&result, -1);
    if (LayerBuiltin_CountIs(argc, 2, "tile_set_rotate() - wrong number of arguments")) RValue_SetReal(&result, Signed(WithBit(args, TILE_ROTATE)));
}
TILEMAP_BUILTIN(F_TileGetEmpty)
{
    RValue_SetReal(&result, -1);
    if (LayerBuiltin_CountIs(argc, 1, "tilemap_tile_get_empty() - wrong number of arguments")) {
        // Emptiness depends on the index alone, so a word with only its flip bit set still counts
        // as empty.
        RValue_SetReal(&result, (Data(args) & TILE_INDEX_MASK) == 0 ? 1 : 0);
    }
}
TILEMAP_BUILTIN(F_TileGetIndex)
{
    RValue_SetReal(&result, -1);
    // The transform bits are dropped: 0x40000005 gives 5.
    if (LayerBuiltin_CountIs(argc, 1, "tilemap_tile_get_index() - wrong number of arguments")) RValue_SetReal(&result, Data(args) & TILE_INDEX_MASK);
}
TILEMAP_BUILTIN(F_TileGetFlip)
{
    RValue_SetReal(&result, -1);
    if (LayerBuiltin_CountIs(argc, 1, "tilemap_tile_get_flip() - wrong number of arguments")) RValue_SetReal(&result, (Data(args) & TILE_FLIP) != 0 ? 1 : 0);
}
TILEMAP_BUILTIN(F_TileGetMirror)
{
    RValue_SetReal(&result, -1);
    if (LayerBuiltin_CountIs(argc, 1, "tilemap_tile_get_mirror() - wrong number of arguments")) {
        RValue_SetReal(&result, (Data(args) & TILE_MIRROR) != 0 ? 1 : 0);
    }
}
TILEMAP_BUILTIN(F_TileGetRotate)
{
    RValue_SetReal(&result, -1);
    if (LayerBuiltin_CountIs(argc, 1, "tilemap_tile_get_rotate() - wrong number of arguments")) {
        RValue_SetReal(&result, (Data(args) & TILE_ROTATE) != 0 ? 1 : 0);
    }
}

// ---- Masks and single tiles -------------------------------------------------

TILEMAP_BUILTIN(F_TilemapSetGlobalMask)
{
    RValue_SetReal(&result, -1);
    // Applies to all tilemaps at once, and through MaskedIndex it also decides which values the
    // cell setters accept. Words already stored do not change.
    if (LayerBuiltin_CountIs(argc, 1, "tilemap_set_global_mask() - wrong number of arguments")) g_TilemapGlobalMask = Code_GetArgUInt32(args, 0);
}
TILEMAP_BUILTIN(F_TilemapGetGlobalMask)
{
    (void)argc;
    (void)args;
    RValue_SetReal(&result, g_TilemapGlobalMask);
}

TILEMAP_BUILTIN(F_DrawTile)
{
    RValue_SetReal(&result, -1);
    if (!LayerBuiltin_CountIs(argc, 5, "draw_tile() - wrong number of arguments")) return;
    const int32_t index = Code_GetArgInt32(args, 0);
    const CBackground* set = Background_Data(index);
    if (set == nullptr) {
        LayerBuiltin_Console("draw_tile() - couldn't find specified tilemap\n");
        return;
    }
    const uint32_t data = static_cast<uint32_t>(Code_GetArgInt32(args, 1));
    // The raw index is tested here, without any mask. With 100 tiles, 99 passes and 100 is
    // refused. Raising a negative count to 0 matters because the cast would otherwise turn it into
    // a huge limit.
    if ((data & TILE_INDEX_MASK) >= static_cast<uint32_t>(std::max(set->m_tileCount, 0))) {
        LayerBuiltin_Console("draw_tile() - tile index outside tile set count\n");
        return;
    }
    // The cull rectangle is passed by address, since Tilemap_DrawTile draws nothing for a null
    // one.
    const CullRect cull = GR_Cull_ViewRect();
    Tilemap_DrawTile(&cull, index, data, Code_GetArgInt32(args, 2), Code_GetArgFloat(args, 3), Code_GetArgFloat(args, 4),
                     CallerDepth(self));
}

// ---- Tilemap elements -------------------------------------------------------

// Grids beyond this many cells are refused: the size comes from the game.
constexpr int64_t kMaxCells = int64_t{1} << 26;

// The tilemap element an id names in the target room, and its layer.
CLayerTilemapElement* FindTilemap(RValue* args, int i, CLayer** layer = nullptr)
{
    CLayer* found = nullptr;
    CLayerElementBase* element = Layer_GetElementById(Layer_GetTargetRoom(), Code_GetArgInt32(args, i), &found);
    // The type test is what makes the downcast below valid. An id of another kind of element is
    // treated like an unknown one, and layer is written only on success.
    if (element == nullptr || element->m_type != eLayerElementType_Tilemap) return nullptr;
    if (layer != nullptr) *layer = found;
    return static_cast<CLayerTilemapElement*>(element);
}

bool HasCells(const CLayerTilemapElement* map)
{
    // Must hold before a cell is indexed: the dimensions and the cell array are separate fields,
    // and this confirms that they agree. The product is taken in size_t so that it cannot overflow
    // int.
    return map->m_width > 0 && map->m_height > 0 &&
           map->m_cells.size() == static_cast<size_t>(map->m_width) * static_cast<size_t>(map->m_height);
}

// The tile index a value would draw with, for the range test against the tile count.
uint32_t MaskedIndex(const CLayerTilemapElement* map, uint32_t data) { return data & map->m_mask & g_TilemapGlobalMask & TILE_INDEX_MASK; }

TILEMAP_BUILTIN(F_LayerTilemapGetId)
{
    RValue_SetReal(&result, -1);
    if (!LayerBuiltin_CountIs(argc, 1, "layer_tilemap_get_id() - wrong number of arguments")) return;
    CLayer* layer = Layer_FromArgument(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) {
        LayerBuiltin_Console("layer_tilemap_get_id() - specified tilemap not found\n");
        return;
    }
    // A layer's tilemap is looked up under the layer's own name. If the element found is of
    // another kind, the answer stays -1.
    const CLayerElementBase* element = Layer_FindElementByName(layer, layer->m_hasName ? layer->m_name.c_str() : nullptr);
    if (element != nullptr && element->m_type == eLayerElementType_Tilemap) RValue_SetReal(&result, element->m_id);
}

TILEMAP_BUILTIN(F_LayerTilemapExists)
{
    // The default is 0 here instead of -1, because the result answers yes or no and -1 would count
    // as neither.
    RValue_SetReal(&result, 0);
    if (!LayerBuiltin_CountIs(argc, 2, "layer_tilemap_exists() - wrong number of arguments")) return;
    CLayer* layer = Layer_FromArgument(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) {
        LayerBuiltin_Console("layer_tilemap_exists() - specified tilemap not found\n");
        return;
    }
    // Searches the given layer only, so a tilemap with this id on another layer gives 0.
    const CLayerElementBase* element = Layer_FindElementById(layer, Code_GetArgInt32(args, 1));
    if (element != nullptr && element->m_type == eLayerElementType_Tilemap) RValue_SetReal(&result, 1);
}

TILEMAP_BUILTIN(F_LayerTilemapCreate)
{
    RValue_SetReal(&result, -1);
    if (!LayerBuiltin_CountIs(argc, 6, "layer_tilemap_create() - wrong number of arguments")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FromArgument(room, args, 0);
    if (layer == nullptr) {
        LayerBuiltin_Console("layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    int32_t width = Code_GetArgInt32(args, 4), height = Code_GetArgInt32(args, 5);
    // A size below 1 in either direction makes a map without cells.
    if (width < 1 || height < 1) width = height = 0;
    // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and slip under the limit.
    // The test comes before the element is created, so a refusal leaves nothing behind to release.
    if (int64_t{width} * height > kMaxCells) {
        LayerBuiltin_Console("layer_tilemap_create() - tilemap too large\n");
        return;
    }
    CLayerTilemapElement* map = Layer_NewTilemapElement();
    map->m_x = Code_GetArgFloat(args, 1);
    map->m_y = Code_GetArgFloat(args, 2);
    map->m_backgroundIndex = Code_GetArgInt32(args, 3);
    map->m_width = width;
    map->m_height = height;
    // A zero word has index 0, so the new map starts out empty.
    map->m_cells.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
    // The last argument tells whether the target room is the running one, since layer functions
    // can be aimed at another room. The result is the id of the new element.
    RValue_SetReal(&result, Layer_AddElement(room, layer, map, room == Run_Room));
}

TILEMAP_BUILTIN(F_LayerTilemapDestroy)
{
    RValue_SetReal(&result, -1);
    if (!LayerBuiltin_CountIs(argc, 1, "layer_tilemap_destroy() - wrong number of arguments")) return;
    // The result stays -1 whether or not an element was removed.
    Layer_RemoveElementById(Layer_GetTargetRoom(), Code_GetArgInt32(args, 0), true, false);
}

// Setters (tilemap, value) and getters (tilemap) without messages of their own.
#define TILEMAP_SETTER(name, text, body)                              \
    TILEMAP_BUILTIN(name)                                             \
    {                                                                 \
        RValue_SetReal(&result, -1);                                  \
        if (!LayerBuiltin_CountIs(argc, 2, text "() - wrong number of arguments")) return; \
        if (CLayerTilemapElement* map = FindTilemap(args, 0)) body    \
    }
// The expression is evaluated with map in scope, and only when the element was found. A missing
// map leaves -1 without a message, so a getter whose real value is -1 gives the same answer.
#define TILEMAP_GETTER(name, text, expression)                        \
    TILEMAP_BUILTIN(name)                                             \
    {                                                                 \
        RValue_SetReal(&result, -1);                                  \
        if (!LayerBuiltin_CountIs(argc, 1, text "() - wrong number of arguments")) return; \
        if (const CLayerTilemapElement* map = FindTilemap(args, 0)) RValue_SetReal(&result, (expression)); \
    }

// The body is a single macro argument: the commas in it work only because they sit inside call
// parentheses. A bare comma, as in a declaration of two variables, would split it despite the
// braces.
TILEMAP_SETTER(F_TilemapTileset, "tilemap_tileset", { map->m_backgroundIndex = Code_GetArgInt32(args, 1); })
TILEMAP_SETTER(F_TilemapX, "tilemap_x", { map->m_x = Code_GetArgFloat(args, 1); })
TILEMAP_SETTER(F_TilemapY, "tilemap_y", { map->m_y = Code_GetArgFloat(args, 1); })
TILEMAP_GETTER(F_TilemapGetTileset, "tilemap_get_tileset", map->m_backgroundIndex)
TILEMAP_GETTER(F_TilemapGetWidth, "tilemap_get_width", map->m_width)
TILEMAP_GETTER(F_TilemapGetHeight, "tilemap_get_height", map->m_height)
TILEMAP_GETTER(F_TilemapGetX, "tilemap_get_x", map->m_x)
TILEMAP_GETTER(F_TilemapGetY, "tilemap_get_y", map->m_y)
TILEMAP_GETTER(F_TilemapGetMask, "tilemap_get_mask", map->m_mask)

TILEMAP_BUILTIN(F_TilemapGetTileWidth)
{
    RValue_SetReal(&result, -1);
    if (!LayerBuiltin_CountIs(argc, 1, "tilemap_get_tile_width() - wrong number of arguments")) return;
    const CLayerTilemapElement* map = FindTilemap(args, 0);
    if (map == nullptr) return;
    const CBackground* set = Background_Data(map->m_backgroundIndex);
    // An unknown map is passed over silently with -1, but a map whose tile set is gone raises an
    // error.
    if (set == nullptr) Show_Error("tilemap_get_tile_width() - could not find tileset for this map", false);
    else RValue_SetReal(&result, set->m_tileWidth);
}

TILEMAP_BUILTIN(F_TilemapGetTileHeight)
{
    RValue_SetReal(&result, -1);
    if (!LayerBuiltin_CountIs(argc, 1, "tilemap_get_tile_height() - wrong number of arguments")) return;
    const CLayerTilemapElement* map = FindTilemap(args, 0);
    if (map == nullptr) return;
    const CBackground* set = Background_Data(map->m_backgroundIndex);
    if (set == nullptr) Show_Error("tilemap_get_tile_height() - could not find tileset for this map", false);
    else RValue_SetReal(&result, set->m_tileHeight);
}

TILEMAP_BUILTIN(F_TilemapSetMask)
{
    RValue_SetReal(&result, -1);
    if (!LayerBuiltin_CountIs(argc, 2, "tilemap_set_mask() - wrong number of arguments")) return;
    CLayerTilemapElement* map = FindTilemap(args, 0);
    // Changes how cells are drawn and which values tilemap_set takes, not the stored words, so
    // setting the old mask again brings the old picture back.
    if (map == nullptr) LayerBuiltin_Console("tilemap_set_mask() - couldn't find specified tilemap\n");
    else map->m_mask = Code_GetArgUInt32(args, 1);
}

TILEMAP_BUILTIN(F_TilemapGetFrame)
{
    RValue_SetReal(&result, -1);
    if (!LayerBuiltin_CountIs(argc, 1, "tilemap_get_frame() - wrong number of arguments")) return;
    const CLayerTilemapElement* map = FindTilemap(args, 0);
    // The frame is a float that Tilemap_Animate advances, so the game may see a fraction.
    if (map == nullptr) LayerBuiltin_Console("tilemap_get_frame() - couldn't find specified tilemap\n");
    else RValue_SetReal(&result, map->m_frame);
}

// ---- Cells ------------------------------------------------------------------

TILEMAP_BUILTIN(F_TilemapSet)
{
    // Reports success as a bool: true only when the cell was really written.
    RValue_SetReal(&result, 0, KIND_BOOL);
    if (!LayerBuiltin_CountIs(argc, 4, "tilemap_set() - wrong number of arguments\n")) return;
    CLayerTilemapElement* map = FindTilemap(args, 0);
    if (map == nullptr) {
        LayerBuiltin_Console("tilemap_set() - couldn't find specified tilemap\n");
        return;
    }
    // Comes before the bounds test, so a map without cells gets a message, while a position
    // outside a real map fails silently.
    if (!HasCells(map)) {
        LayerBuiltin_Console("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        return;
    }
    const auto data = static_cast<uint32_t>(Code_GetArgInt32(args, 1));
    const int32_t x = Code_GetArgInt32(args, 2), y = Code_GetArgInt32(args, 3);
    if (x < 0 || x >= map->m_width || y < 0 || y >= map->m_height) return;
    const CBackground* set = Background_Data(map->m_backgroundIndex);
    // The range is tested only if the tile set exists. With no tile set there is no count to
    // compare with, and the value is stored as given.
    if (set != nullptr && MaskedIndex(map, data) >= static_cast<uint32_t>(std::max(set->m_tileCount, 0))) {
        LayerBuiltin_Console("tilemap_set() - tile index outside tile set size\n");
        return;
    }
    // Cells lie row after row: in a map 10 wide, column 3 of row 2 is cell 23. The word is stored
    // unmasked, as only the range test applies the masks.
    map->m_cells[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(map->m_width)] = data;
    RValue_SetReal(&result, 1, KIND_BOOL);
}

// The cell under the room position at argument `position` for the _at_pixel
// built-ins: the map and its cell, or no map after the built-in's message.
// Outside the map gives the map with inside false.
struct PixelCell {
    // Null means the lookup failed and the message has already been shown, so callers simply
    // return.
    CLayerTilemapElement* map = nullptr;
    bool inside = false;
    // Meaningful only when inside is true.
    int32_t column = 0, row = 0;
};
// Each caller passes its own name for the messages, and lineEnds chooses whether the error texts
// end in a line break. position is the index of the x argument, with y right after it.
PixelCell CellAtPixel(RValue* args, int position, const std::string& name, bool lineEnds)
{
    PixelCell out;
    CLayer* layer = nullptr;
    CLayerTilemapElement* map = FindTilemap(args, 0, &layer);
    if (map == nullptr || layer == nullptr) {
        LayerBuiltin_Console((name + "() - couldn't find specified tilemap\n").c_str());
        return out;
    }
    const std::string end = lineEnds ? "\n" : "";
    if (!HasCells(map)) {
        Show_Error((name + "() - tilemap element corrupted" + end).c_str(), false);
        return out;
    }
    const CBackground* set = Background_Data(map->m_backgroundIndex);
    if (set == nullptr) {
        Show_Error((name + "() - could not find tileset for this map" + end).c_str(), false);
        return out;
    }
    // Filled in only after the checks above, so a non-null map also promises matching cells and an
    // existing tile set.
    out.map = map;
    // The layer's offset moves the map's corner. With map x 100, offset 20 and tiles 16 wide, a
    // position of 153 is 33 pixels in and falls in column 2.
    out.inside = Tilemap_CellAtPixel(map->m_x + layer->m_xoffset, map->m_y + layer->m_yoffset, set->m_tileWidth, set->m_tileHeight,
                                     map->m_width, map->m_height, Code_GetArgFloat(args, position), Code_GetArgFloat(args, position + 1),
                                     &out.column, &out.row);
    return out;
}

// Needs a cell with a map and with inside true; nothing is tested here.
size_t CellIndex(const PixelCell& at) { return static_cast<size_t>(at.column) + static_cast<size_t>(at.row) * static_cast<size_t>(at.map->m_width); }

TILEMAP_BUILTIN(F_TilemapSetAtPixel)
{
    RValue_SetReal(&result, 0, KIND_BOOL);
    if (!LayerBuiltin_CountIs(argc, 4, "tilemap_set_at_pixel() - wrong number of arguments")) return;
    // The position starts at argument 2, because the new value takes argument 1. The reading
    // built-ins have no value argument and start at 1.
    const PixelCell at = CellAtPixel(args, 2, "tilemap_set_at_pixel", true);
    if (at.map == nullptr || !at.inside) return;
    const auto data = static_cast<uint32_t>(Code_GetArgInt32(args, 1));
    const CBackground* set = Background_Data(at.map->m_backgroundIndex);
    // set needs no null test: CellAtPixel returns a map only when its tile set was found, and no
    // game code has run since.
    if (MaskedIndex(at.map, data) >= static_cast<uint32_t>(std::max(set->m_tileCount, 0))) {
        LayerBuiltin_Console("tilemap_set_at_pixel() - tile index outside tile set count\n");
        return;
    }
    at.map->m_cells[CellIndex(at)] = data;
    RValue_SetReal(&result, 1, KIND_BOOL);
}

TILEMAP_BUILTIN(F_TilemapGet)
{
    RValue_SetReal(&result, -1);
    if (!LayerBuiltin_CountIs(argc, 3, "tilemap_get() - wrong number of arguments")) return;
    const CLayerTilemapElement* map = FindTilemap(args, 0);
    if (map == nullptr) {
        LayerBuiltin_Console("tilemap_get() - couldn't find specified tilemap\n");
        return;
    }
    if (!HasCells(map)) {
        Show_Error("tilemap_get() - tilemap element corrupted", false);
        return;
    }
    const int32_t x = Code_GetArgInt32(args, 1), y = Code_GetArgInt32(args, 2);
    // Outside the map the answer stays -1, with no message.
    if (x < 0 || x >= map->m_width || y < 0 || y >= map->m_height) return;
    // The whole stored word comes back, transform bits included and no mask applied. It is
    // converted from unsigned, so a real cell never reads as the -1 that marks failure.
    RValue_SetReal(&result, map->m_cells[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(map->m_width)]);
}

TILEMAP_BUILTIN(F_TilemapGetAtPixel)
{
    RValue_SetReal(&result, -1);
    if (!LayerBuiltin_CountIs(argc, 3, "tilemap_get_at_pixel() - wrong number of arguments")) return;
    const PixelCell at = CellAtPixel(args, 1, "tilemap_get_at_pixel", false);
    // A failed lookup and a position outside the map both leave -1; only the first shows a
    // message.
    if (at.map != nullptr && at.inside) RValue_SetReal(&result, at.map->m_cells[CellIndex(at)]);
}

TILEMAP_BUILTIN(F_TilemapGetCellXAtPixel)
{
    RValue_SetReal(&result, -1);
    if (!LayerBuiltin_CountIs(argc, 3, "tilemap_get_cell_x_at_pixel() - wrong number of arguments")) return;
    const PixelCell at = CellAtPixel(args, 1, "tilemap_get_cell_x_at_pixel", false);
    // Columns count from 0, so -1 cannot be mistaken for a cell.
    if (at.map != nullptr && at.inside) RValue_SetReal(&result, at.column);
}

TILEMAP_BUILTIN(F_TilemapGetCellYAtPixel)
{
    RValue_SetReal(&result, -1);
    if (!LayerBuiltin_CountIs(argc, 3, "tilemap_get_cell_y_at_pixel() - wrong number of arguments")) return;
    const PixelCell at = CellAtPixel(args, 1, "tilemap_get_cell_y_at_pixel", false);
    if (at.map != nullptr && at.inside) RValue_SetReal(&result, at.row);
}

TILEMAP_BUILTIN(F_TilemapClear)
{
    RValue_SetReal(&result, -1);
    if (!LayerBuiltin_CountIs(argc, 2, "tilemap_clear() - wrong number of arguments")) return;
    CLayerTilemapElement* map = FindTilemap(args, 0);
    if (map == nullptr) return;
    if (!HasCells(map)) {
        Show_Error("tilemap_clear() - tilemap element corrupted", false);
        return;
    }
    // Writes the same word to all cells without a range test against the tile set, and 0 empties
    // the map. The result stays -1 here too.
    std::fill(map->m_cells.begin(), map->m_cells.end(), static_cast<uint32_t>(Code_GetArgInt32(args, 1)));
}

TILEMAP_BUILTIN(F_DrawTilemap)
{
    RValue_SetReal(&result, -1);
    if (!LayerBuiltin_CountIs(argc, 3, "draw_tilemap() - wrong number of arguments")) return;
    const CLayerTilemapElement* map = FindTilemap(args, 0);
    if (map == nullptr) {
        LayerBuiltin_Console("draw_tilemap() - couldn't find specified tilemap\n");
        return;
    }
    if (!HasCells(map)) {
        Show_Error("draw_tilemap() - tilemap element corrupted", false);
        return;
    }
    // With no layer given, the map is drawn at the arguments' position: its own x and y and the
    // layer's offsets play no part. The depth comes from the calling instance.
    Tilemap_Draw(GR_Cull_ViewRect(), nullptr, map, Code_GetArgFloat(args, 1), Code_GetArgFloat(args, 2), CallerDepth(self));
}

// Pairs the names the game uses with the functions above. The first number equals the argument
// count the function itself tests for, such as 6 for layer_tilemap_create, so the two must be
// changed together.
constexpr FunctionRegistration kTilemapFunctions[] = {
    {"layer_tilemap_get_id", F_LayerTilemapGetId, 1, 1},
    {"layer_tilemap_exists", F_LayerTilemapExists, 2, 1},
    {"layer_tilemap_create", F_LayerTilemapCreate, 6, 1},
    {"layer_tilemap_destroy", F_LayerTilemapDestroy, 1, 1},
    {"tilemap_tileset", F_TilemapTileset, 2, 1},
    {"tilemap_x", F_TilemapX, 2, 1},
    {"tilemap_y", F_TilemapY, 2, 1},
    {"tilemap_set", F_TilemapSet, 4, 1},
    {"tilemap_set_at_pixel", F_TilemapSetAtPixel, 4, 1},
    {"tilemap_get_tileset", F_TilemapGetTileset, 1, 1},
    {"tilemap_get_tile_width", F_TilemapGetTileWidth, 1, 1},
    {"tilemap_get_tile_height", F_TilemapGetTileHeight, 1, 1},
    {"tilemap_get_width", F_TilemapGetWidth, 1, 1},
    {"tilemap_get_height", F_TilemapGetHeight, 1, 1},
    {"tilemap_get_x", F_TilemapGetX, 1, 1},
    {"tilemap_get_y", F_TilemapGetY, 1, 1},
    {"tilemap_get", F_TilemapGet, 3, 1},
    {"tilemap_get_at_pixel", F_TilemapGetAtPixel, 3, 1},
    {"tilemap_get_cell_x_at_pixel", F_TilemapGetCellXAtPixel, 3, 1},
    {"tilemap_get_cell_y_at_pixel", F_TilemapGetCellYAtPixel, 3, 1},
    {"tilemap_clear", F_TilemapClear, 2, 1},
    {"draw_tilemap", F_DrawTilemap, 3, 1},
    {"draw_tile", F_DrawTile, 5, 1},
    {"tilemap_set_global_mask", F_TilemapSetGlobalMask, 1, 1},
    {"tilemap_get_global_mask", F_TilemapGetGlobalMask, 0, 1},
    {"tilemap_set_mask", F_TilemapSetMask, 2, 1},
    {"tilemap_get_mask", F_TilemapGetMask, 1, 1},
    {"tilemap_get_frame", F_TilemapGetFrame, 1, 1},
    {"tile_set_empty", F_TileSetEmpty, 1, 1},
    {"tile_set_index", F_TileSetIndex, 2, 1},
    {"tile_set_flip", F_TileSetFlip, 2, 1},
    {"tile_set_mirror", F_TileSetMirror, 2, 1},
    {"tile_set_rotate", F_TileSetRotate, 2, 1},
    {"tile_get_empty", F_TileGetEmpty, 1, 1},
    {"tile_get_index", F_TileGetIndex, 1, 1},
    {"tile_get_flip", F_TileGetFlip, 1, 1},
    {"tile_get_mirror", F_TileGetMirror, 1, 1},
    {"tile_get_rotate", F_TileGetRotate, 1, 1},
};

}  // namespace

// The functions have internal linkage, so this table is their only way out: a built-in missing
// from it cannot be reached by name.
void Tilemap_RegisterFunctions() { FunctionTable_AddAll(kTilemapFunctions); }

#undef TILEMAP_BUILTIN
#undef TILEMAP_SETTER
#undef TILEMAP_GETTER
