// Background, sprite and tile element built-ins. Every one acts on the
// target room, sets its default result before it tests the argument count,
// and resolves element ids only through the room's element map, so an id of
// another kind or of nothing leaves the default and says nothing.

#include "runner/room/layer_element_builtins.h"

#include <cmath>

#include "runner/core/console.h"
#include "runner/room/layers.h"
#include "runner/room/room.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_array.h"
#include "runner/script/value.h"

namespace {

// All handlers share this signature. The two instance parameters are left unnamed because element
// functions work only from their arguments and the target room.
#define ELEMENT_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

// The element argument i names in the target room, when it has kind K.
template <typename E, eLayerElementType K>
E* ElementArg(RValue* args, int i)
{
    // The lookup covers the whole room, so the script does not have to name the layer. The null
    // says that the owning layer is not wanted.
    CLayerElementBase* element = Layer_GetElementById(Layer_GetTargetRoom(), Code_GetArgInt32(args, i), nullptr);
    // The type tag has to be checked before the cast below, because static_cast does no check of
    // its own. A sprite id given to a tile function is thus treated like an unknown id.
    if (element == nullptr || element->m_type != K) return nullptr;
    return static_cast<E*>(element);
}

// Asks for more than the right kind: the element must also have its block, since every background
// setter and getter works on m_block. A background without one is treated as not found, so setters
// change nothing and getters return their default.
CLayerBackgroundElement* BackgroundArg(RValue* args)
{
    auto* e = ElementArg<CLayerBackgroundElement, eLayerElementType_Background>(args, 0);
    return e != nullptr && e->m_hasBlock ? e : nullptr;
}
// Used by name as the "find" argument of the setter and getter macros, like the helpers on either
// side of it. They share one shape, taking the argument array and returning null for no match.
CLayerSpriteElement* SpriteArg(RValue* args) { return ElementArg<CLayerSpriteElement, eLayerElementType_Sprite>(args, 0); }
CLayerTileElement* TileArg(RValue* args) { return ElementArg<CLayerTileElement, eLayerElementType_Tile>(args, 0); }

// The element an id names on a layer (by walking it), when it has kind K.
bool LayerHolds(RValue* args, eLayerElementType kind)
{
    // The layer may be given by name or id, but the element only by id. An element that exists on
    // another layer of the same room gives false.
    CLayer* layer = Layer_FromArgument(Layer_GetTargetRoom(), args, 0);
    // The second argument is converted only once the layer is known. The caller must already have
    // checked that there are two arguments.
    const CLayerElementBase* element = layer != nullptr ? Layer_FindElementById(layer, Code_GetArgInt32(args, 1)) : nullptr;
    return element != nullptr && element->m_type == kind;
}

// Adds an element made by a built-in; it starts at once only in the running room.
int32_t AddToLayer(CRoom* room, CLayer* layer, CLayerElementBase* element)
{
    // In the running room the element may be put to use during this very call, so the create
    // functions fill in its fields before they come here. The returned number is handed to the
    // script as the element's id.
    return Layer_AddElement(room, layer, element, room == Run_Room);
}

// The destroy built-ins take any kind of element and drop a dynamic layer left empty.
void DestroyElement(RValue* args) { Layer_RemoveElementById(Layer_GetTargetRoom(), Code_GetArgInt32(args, 0), true, false); }

// A real as the 64-bit integer it truncates to, low 32 bits kept.
uint32_t LowWord(double d)
{
    // Converting NaN, an infinity or a value beyond the 64-bit range to an integer is undefined in
    // C++, so these give 0. The limit 9.2e18 lies a little inside the real one of about 9.223e18.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return 0;
    // The fraction is dropped first, then the upper half: 4294967297.9 becomes 4294967297 and then
    // 1. Negative values wrap, so -1 gives 4294967295.
    return static_cast<uint32_t>(static_cast<int64_t>(d));
}

// Field setters (element, value) returning -1 and getters (element) returning
// the field or the default, with the count message they report.
#define ELEMENT_SETTER(name, find, message, body)        \
    ELEMENT_BUILTIN(name)                                 \
    {                                                     \
        RValue_SetReal(&result, -1);                      \
        if (!LayerBuiltin_CountIs(argc, 2, message)) return;           \
        if (auto* e = find(args)) body                    \
    }
// The default is stored first and replaced only when the element was found, so a wrong count and a
// wrong id give the script the same value. The expression reads the element through the name "e",
// which is const here, so a getter cannot change it by accident.
#define ELEMENT_GETTER(name, find, message, fallback, expression)                  \
    ELEMENT_BUILTIN(name)                                                          \
    {                                                                              \
        RValue_SetReal(&result, fallback);                                         \
        if (!LayerBuiltin_CountIs(argc, 1, message)) return;                                    \
        if (const auto* e = find(args)) RValue_SetReal(&result, (expression));     \
    }
// Works by joining string literals at compile time, so the argument has to be a literal and not a
// variable. The quoted form below puts the name itself in quotation marks; which of the two a
// function uses shows in the error text.
#define COUNT_MESSAGE(text) text "() - wrong number of arguments"
#define QUOTED_COUNT_MESSAGE(text) "\"" text "\"() - wrong number of arguments"

// ---- Background elements ----------------------------------------------------

ELEMENT_BUILTIN(F_LayerBackgroundGetId)
{
    // Takes the layer alone and finds the element through the layer's name, not by searching for
    // the first background. A layer can hold a background and still give -1 when that element goes
    // by another name.
    RValue_SetReal(&result, -1);
    if (!LayerBuiltin_CountIs(argc, 1, COUNT_MESSAGE("layer_background_get_id"))) return;
    CLayer* layer = Layer_FromArgument(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) return;
    // A layer without a name passes null here rather than whatever m_name holds, so the search can
    // tell the two apart.
    const CLayerElementBase* e = Layer_FindElementByName(layer, layer->m_hasName ? layer->m_name.c_str() : nullptr);
    // The name may belong to an element of another kind, so the type is checked before its id is
    // given out.
    if (e != nullptr && e->m_type == eLayerElementType_Background) RValue_SetReal(&result, e->m_id);
}

ELEMENT_BUILTIN(F_LayerBackgroundExists)
{
    RValue_SetReal(&result, 0);
    // The count is tested first and the condition stops there on failure, so LayerHolds never
    // reads a missing second argument. The existence functions answer 0 or 1, not the -1 used
    // elsewhere.
    if (LayerBuiltin_CountIs(argc, 2, COUNT_MESSAGE("layer_background_exists")) && LayerHolds(args, eLayerElementType_Background)) {
        RValue_SetReal(&result, 1);
    }
}

ELEMENT_BUILTIN(F_LayerBackgroundCreate)
{
    RValue_SetReal(&result, -1);
    if (!LayerBuiltin_CountIs(argc, 2, COUNT_MESSAGE("layer_background_create"))) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FromArgument(room, args, 0);
    // Tested before the element is made, so a call with an unknown layer leaves nothing behind to
    // free.
    if (layer == nullptr) {
        LayerBuiltin_Console("layer_background_create() - could not find specified layer in current room");
        return;
    }
    CLayerBackgroundElement* e = Layer_NewBackgroundElement();
    // Without this flag BackgroundArg would turn the new element away, and none of the background
    // setters or getters could reach it.
    e->m_hasBlock = true;
    // Resets the whole block to its defaults, so it must come before the sprite index is stored;
    // the other way round the index would be lost.
    e->m_block = CBackgroundBlock{};
    e->m_block.index = Code_GetArgInt32(args, 1);
    RValue_SetReal(&result, AddToLayer(room, layer, e));
}

ELEMENT_BUILTIN(F_LayerBackgroundDestroy)
{
    RValue_SetReal(&result, -1);
    // The result stays -1 whether or not an element was removed, so a script has to ask
    // layer_background_exists to find out.
    if (LayerBuiltin_CountIs(argc, 1, COUNT_MESSAGE("layer_background_destroy"))) DestroyElement(args);
}

// Two pairs are easy to mix up here. layer_background_sprite writes block.index, the sprite to
// show, while layer_background_index writes imageIndex, the frame within it, kept as a float
// because it can be fractional. The getters follow the same split. Their defaults differ as well:
// visible and the two scales give 1 for an element that is not found, the sprite and frame give
// -1, and the rest give 0.
ELEMENT_SETTER(F_LayerBackgroundVisible, BackgroundArg, COUNT_MESSAGE("layer_background_visible"),
               { e->m_block.visible = Code_GetArgBool(args, 1); })
ELEMENT_SETTER(F_LayerBackgroundHTiled, BackgroundArg, COUNT_MESSAGE("layer_background_htiled"),
               { e->m_block.htiled = Code_GetArgBool(args, 1); })
ELEMENT_SETTER(F_LayerBackgroundVTiled, BackgroundArg, COUNT_MESSAGE("layer_background_vtiled"),
               { e->m_block.vtiled = Code_GetArgBool(args, 1); })
ELEMENT_SETTER(F_LayerBackgroundStretch, BackgroundArg, COUNT_MESSAGE("layer_background_stretch"),
               { e->m_block.stretch = Code_GetArgBool(args, 1); })
ELEMENT_SETTER(F_LayerBackgroundXScale, BackgroundArg, COUNT_MESSAGE("layer_background_xscale"),
               { e->m_block.xscale = Code_GetArgFloat(args, 1); })
ELEMENT_SETTER(F_LayerBackgroundYScale, BackgroundArg, COUNT_MESSAGE("layer_background_yscale"),
               { e->m_block.yscale = Code_GetArgFloat(args, 1); })
ELEMENT_SETTER(F_LayerBackgroundBlend, BackgroundArg, COUNT_MESSAGE("layer_background_blend"),
               { e->m_block.blend = Code_GetArgInt32(args, 1); })
ELEMENT_SETTER(F_LayerBackgroundAlpha, BackgroundArg, COUNT_MESSAGE("layer_background_alpha"),
               { e->m_block.alpha = Code_GetArgFloat(args, 1); })
ELEMENT_SETTER(F_LayerBackgroundIndex, BackgroundArg, COUNT_MESSAGE("layer_background_index"),
               { e->m_block.imageIndex = Code_GetArgFloat(args, 1); })
ELEMENT_SETTER(F_LayerBackgroundSpeed, BackgroundArg, COUNT_MESSAGE("layer_background_speed"),
               { e->m_block.imageSpeed = Code_GetArgFloat(args, 1); })
ELEMENT_SETTER(F_LayerBackgroundSprite, BackgroundArg, COUNT_MESSAGE("layer_background_sprite"),
               { e->m_block.index = Code_GetArgInt32(args, 1); })

ELEMENT_GETTER(F_LayerBackgroundGetVisible, BackgroundArg, COUNT_MESSAGE("layer_background_get_visible"), 1,
               e->m_block.visible ? 1 : 0)
ELEMENT_GETTER(F_LayerBackgroundGetHTiled, BackgroundArg, COUNT_MESSAGE("layer_background_get_htiled"), 0,
               e->m_block.htiled ? 1 : 0)
ELEMENT_GETTER(F_LayerBackgroundGetVTiled, BackgroundArg, COUNT_MESSAGE("layer_background_get_vtiled"), 0,
               e->m_block.vtiled ? 1 : 0)
ELEMENT_GETTER(F_LayerBackgroundGetStretch, BackgroundArg, COUNT_MESSAGE("layer_background_get_stretch"), 0,
               e->m_block.stretch ? 1 : 0)
ELEMENT_GETTER(F_LayerBackgroundGetXScale, BackgroundArg, COUNT_MESSAGE("layer_background_get_xscale"), 1, e->m_block.xscale)
ELEMENT_GETTER(F_LayerBackgroundGetYScale, BackgroundArg, COUNT_MESSAGE("layer_background_get_yscale"), 1, e->m_block.yscale)
ELEMENT_GETTER(F_LayerBackgroundGetBlend, BackgroundArg, COUNT_MESSAGE("layer_background_get_blend"), 0, e->m_block.blend)
ELEMENT_GETTER(F_LayerBackgroundGetAlpha, BackgroundArg, COUNT_MESSAGE("layer_background_get_alpha"), 0, e->m_block.alpha)
ELEMENT_GETTER(F_LayerBackgroundGetIndex, BackgroundArg, COUNT_MESSAGE("layer_background_get_index"), -1,
               e->m_block.imageIndex)
ELEMENT_GETTER(F_LayerBackgroundGetSpeed, BackgroundArg, COUNT_MESSAGE("layer_background_get_speed"), 0,
               e->m_block.imageSpeed)
ELEMENT_GETTER(F_LayerBackgroundGetSprite, BackgroundArg, COUNT_MESSAGE("layer_background_get_sprite"), -1, e->m_block.index)

// ---- Sprite elements --------------------------------------------------------

ELEMENT_BUILTIN(F_LayerSpriteGetId)
{
    RValue_SetReal(&result, -1);
    if (!LayerBuiltin_CountIs(argc, 2, COUNT_MESSAGE("layer_sprite_get_id"))) return;
    CLayer* layer = Layer_FromArgument(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) return;
    // Here the script supplies the element's name, unlike layer_background_get_id, which takes it
    // from the layer. The local holds the text for as long as the search needs it.
    const ArgText name = Code_GetArgString(args, 1);
    const CLayerElementBase* e = Layer_FindElementByName(layer, name.get());
    // Checked after the name search, so when the element found under that name is not a sprite the
    // answer is -1.
    if (e != nullptr && e->m_type == eLayerElementType_Sprite) RValue_SetReal(&result, e->m_id);
}

ELEMENT_BUILTIN(F_LayerSpriteExists)
{
    RValue_SetReal(&result, 0);
    // Needs both the right layer and the right kind: a sprite on another layer and a tile on this
    // layer both give 0.
    if (LayerBuiltin_CountIs(argc, 2, COUNT_MESSAGE("layer_sprite_exists")) && LayerHolds(args, eLayerElementType_Sprite)) {
        RValue_SetReal(&result, 1);
    }
}

ELEMENT_BUILTIN(F_LayerSpriteCreate)
{
    RValue_SetReal(&result, -1);
    // All four arguments are read below without further tests, so this check is what guarantees
    // that args[3] exists.
    if (!LayerBuiltin_CountIs(argc, 4, COUNT_MESSAGE("layer_sprite_create"))) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FromArgument(room, args, 0);
    if (layer == nullptr) {
        LayerBuiltin_Console("layer_sprite_create() - could not find specified layer in current room\n");
        return;
    }
    CLayerSpriteElement* e = Layer_NewSpriteElement();
    // Position and sprite are set while the element is still on no layer. Fields not named here,
    // such as scale and speed, keep what Layer_NewSpriteElement gave them and can be changed
    // through the setters once the script has the id.
    e->m_x = Code_GetArgFloat(args, 1);
    e->m_y = Code_GetArgFloat(args, 2);
    e->m_spriteIndex = Code_GetArgInt32(args, 3);
    RValue_SetReal(&result, AddToLayer(room, layer, e));
}

ELEMENT_BUILTIN(F_LayerSpriteDestroy)
{
    RValue_SetReal(&result, -1);
    // Shares its helper with the background and tile versions; they differ only in the name shown
    // in the count message.
    if (LayerBuiltin_CountIs(argc, 1, COUNT_MESSAGE("layer_sprite_destroy"))) DestroyElement(args);
}

// layer_sprite_change swaps the sprite, while layer_sprite_index sets the frame shown; the getters
// get_sprite and get_index pair up with them in that order. The frame is not reset when the sprite
// changes. Blend is read as a signed integer and then cast, so -1 is stored as 4294967295.
ELEMENT_SETTER(F_LayerSpriteChange, SpriteArg, COUNT_MESSAGE("layer_sprite_change"), { e->m_spriteIndex = Code_GetArgInt32(args, 1); })
ELEMENT_SETTER(F_LayerSpriteIndex, SpriteArg, COUNT_MESSAGE("layer_sprite_index"), { e->m_imageIndex = Code_GetArgFloat(args, 1); })
ELEMENT_SETTER(F_LayerSpriteSpeed, SpriteArg, COUNT_MESSAGE("layer_sprite_speed"), { e->m_imageSpeed = Code_GetArgFloat(args, 1); })
ELEMENT_SETTER(F_LayerSpriteXScale, SpriteArg, COUNT_MESSAGE("layer_sprite_xscale"), { e->m_xscale = Code_GetArgFloat(args, 1); })
ELEMENT_SETTER(F_LayerSpriteYScale, SpriteArg, COUNT_MESSAGE("layer_sprite_yscale"), { e->m_yscale = Code_GetArgFloat(args, 1); })
ELEMENT_SETTER(F_LayerSpriteAngle, SpriteArg, COUNT_MESSAGE("layer_sprite_angle"), { e->m_angle = Code_GetArgFloat(args, 1); })
ELEMENT_SETTER(F_LayerSpriteBlend, SpriteArg, COUNT_MESSAGE("layer_sprite_blend"),
               { e->m_blend = static_cast<uint32_t>(Code_GetArgInt32(args, 1)); })
ELEMENT_SETTER(F_LayerSpriteAlpha, SpriteArg, COUNT_MESSAGE("layer_sprite_alpha"), { e->m_alpha = Code_GetArgFloat(args, 1); })
ELEMENT_SETTER(F_LayerSpriteX, SpriteArg, COUNT_MESSAGE("layer_sprite_x"), { e->m_x = Code_GetArgFloat(args, 1); })
ELEMENT_SETTER(F_LayerSpriteY, SpriteArg, COUNT_MESSAGE("layer_sprite_y"), { e->m_y = Code_GetArgFloat(args, 1); })

ELEMENT_GETTER(F_LayerSpriteGetSprite, SpriteArg, COUNT_MESSAGE("layer_sprite_get_sprite"), -1, e->m_spriteIndex)
ELEMENT_GETTER(F_LayerSpriteGetIndex, SpriteArg, COUNT_MESSAGE("layer_sprite_get_index"), -1, e->m_imageIndex)
ELEMENT_GETTER(F_LayerSpriteGetSpeed, SpriteArg, COUNT_MESSAGE("layer_sprite_get_speed"), 0, e->m_imageSpeed)
ELEMENT_GETTER(F_LayerSpriteGetXScale, SpriteArg, COUNT_MESSAGE("layer_sprite_get_xscale"), 1, e->m_xscale)
ELEMENT_GETTER(F_LayerSpriteGetYScale, SpriteArg, COUNT_MESSAGE("layer_sprite_get_yscale"), 1, e->m_yscale)
ELEMENT_GETTER(F_LayerSpriteGetAngle, SpriteArg, COUNT_MESSAGE("layer_sprite_get_angle"), 0, e->m_angle)
ELEMENT_GETTER(F_LayerSpriteGetBlend, SpriteArg, COUNT_MESSAGE("layer_sprite_get_blend"), 0, e->m_blend)
ELEMENT_GETTER(F_LayerSpriteGetAlpha, SpriteArg, COUNT_MESSAGE("layer_sprite_get_alpha"), 0, e->m_alpha)
ELEMENT_GETTER(F_LayerSpriteGetX, SpriteArg, COUNT_MESSAGE("layer_sprite_get_x"), 0, e->m_x)
ELEMENT_GETTER(F_LayerSpriteGetY, SpriteArg, COUNT_MESSAGE("layer_sprite_get_y"), 0, e->m_y)

// ---- Tile elements ------------------------------------------------------------

ELEMENT_BUILTIN(F_LayerTileExists)
{
    RValue_SetReal(&result, 0);
    // With one argument the whole room is searched and the kind is not looked at, so the id of a
    // sprite or background also gives 1.
    if (argc == 1) {
        if (Layer_GetElementById(Layer_GetTargetRoom(), Code_GetArgInt32(args, 0), nullptr) != nullptr) RValue_SetReal(&result, 1);
    } else if (argc == 2) {
        // With two arguments the question is narrower: the element must be on the given layer and
        // must be a tile. The same sprite id that gives 1 in the short form gives 0 here.
        if (LayerHolds(args, eLayerElementType_Tile)) RValue_SetReal(&result, 1);
    } else {
        Show_Error("layer_tile_exists() - takes one or two parameters", false);
    }
}

ELEMENT_BUILTIN(F_LayerTileCreate)
{
    RValue_SetReal(&result, -1);
    if (!LayerBuiltin_CountIs(argc, 8, COUNT_MESSAGE("layer_tile_create"))) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FromArgument(room, args, 0);
    // As in the other create functions, the missing layer is reported on the console and the
    // script gets -1; no script error is raised for it.
    if (layer == nullptr) {
        LayerBuiltin_Console("layer_tile_create() - could not find specified layer in current room\n");
        return;
    }
    CLayerTileElement* e = Layer_NewTileElement();
    // Set outright, so a new tile shows until layer_tile_visible hides it.
    e->m_visible = true;
    e->m_x = Code_GetArgFloat(args, 1);
    e->m_y = Code_GetArgFloat(args, 2);
    // The index names the image, and the next four values pick the part of it to draw. For
    // example, arguments 4 to 7 of 0, 16, 32, 32 take a piece 32 wide and 32 high whose corner is
    // at (0, 16). The values are stored as given, not fitted to the image.
    e->m_index = Code_GetArgInt32(args, 3);
    e->m_sourceX = Code_GetArgInt32(args, 4);
    e->m_sourceY = Code_GetArgInt32(args, 5);
    e->m_width = Code_GetArgInt32(args, 6);
    e->m_height = Code_GetArgInt32(args, 7);
    RValue_SetReal(&result, AddToLayer(room, layer, e));
}

ELEMENT_BUILTIN(F_LayerTileDestroy)
{
    RValue_SetReal(&result, -1);
    // Any result but -1 is impossible here, so a script should not read the return value as
    // success or failure.
    if (LayerBuiltin_CountIs(argc, 1, COUNT_MESSAGE("layer_tile_destroy"))) DestroyElement(args);
}

// Blend goes through LowWord because it is read as a real: 4294967295 does not fit a signed 32-bit
// integer but is kept whole this way. The position setters move the tile on its layer and leave
// the source region alone, which has its own function below.
ELEMENT_SETTER(F_LayerTileChange, TileArg, QUOTED_COUNT_MESSAGE("layer_tile_change"), { e->m_index = Code_GetArgInt32(args, 1); })
ELEMENT_SETTER(F_LayerTileXScale, TileArg, QUOTED_COUNT_MESSAGE("layer_tile_xscale"), { e->m_xscale = Code_GetArgFloat(args, 1); })
ELEMENT_SETTER(F_LayerTileYScale, TileArg, QUOTED_COUNT_MESSAGE("layer_tile_yscale"), { e->m_yscale = Code_GetArgFloat(args, 1); })
ELEMENT_SETTER(F_LayerTileBlend, TileArg, QUOTED_COUNT_MESSAGE("layer_tile_blend"), { e->m_blend = LowWord(Code_GetArgReal(args, 1)); })
ELEMENT_SETTER(F_LayerTileAlpha, TileArg, QUOTED_COUNT_MESSAGE("layer_tile_alpha"), { e->m_alpha = Code_GetArgFloat(args, 1); })
ELEMENT_SETTER(F_LayerTileX, TileArg, QUOTED_COUNT_MESSAGE("layer_tile_x"), { e->m_x = Code_GetArgFloat(args, 1); })
ELEMENT_SETTER(F_LayerTileY, TileArg, QUOTED_COUNT_MESSAGE("layer_tile_y"), { e->m_y = Code_GetArgFloat(args, 1); })
// Any non-zero real shows the tile, unlike the boolean reader's 0.5 threshold.
ELEMENT_SETTER(F_LayerTileVisible, TileArg, QUOTED_COUNT_MESSAGE("layer_tile_visible"),
               { e->m_visible = Code_GetArgReal(args, 1) != 0.0; })

ELEMENT_BUILTIN(F_LayerTileRegion)
{
    RValue_SetReal(&result, -1);
    if (!LayerBuiltin_CountIs(argc, 5, COUNT_MESSAGE("layer_tile_region"))) return;
    // The four values are replaced together, so a region is never half old and half new. An id
    // that is not a tile changes nothing, and the result is -1 either way.
    if (CLayerTileElement* e = TileArg(args)) {
        e->m_sourceX = Code_GetArgInt32(args, 1);
        e->m_sourceY = Code_GetArgInt32(args, 2);
        e->m_width = Code_GetArgInt32(args, 3);
        e->m_height = Code_GetArgInt32(args, 4);
    }
}

// An element that is not found gives the default in the fourth argument: -1 for the image, 1 for
// the scales and 0 for the rest. Visible is 0 here, whereas the background getter answers 1 for an
// element it cannot find.
ELEMENT_GETTER(F_LayerTileGetSprite, TileArg, QUOTED_COUNT_MESSAGE("layer_tile_get_sprite"), -1, e->m_index)
ELEMENT_GETTER(F_LayerTileGetXScale, TileArg, QUOTED_COUNT_MESSAGE("layer_tile_get_xscale"), 1, e->m_xscale)
ELEMENT_GETTER(F_LayerTileGetYScale, TileArg, QUOTED_COUNT_MESSAGE("layer_tile_get_yscale"), 1, e->m_yscale)
ELEMENT_GETTER(F_LayerTileGetBlend, TileArg, QUOTED_COUNT_MESSAGE("layer_tile_get_blend"), 0, e->m_blend)
ELEMENT_GETTER(F_LayerTileGetAlpha, TileArg, QUOTED_COUNT_MESSAGE("layer_tile_get_alpha"), 0, e->m_alpha)
ELEMENT_GETTER(F_LayerTileGetX, TileArg, QUOTED_COUNT_MESSAGE("layer_tile_get_x"), 0, e->m_x)
ELEMENT_GETTER(F_LayerTileGetY, TileArg, QUOTED_COUNT_MESSAGE("layer_tile_get_y"), 0, e->m_y)
ELEMENT_GETTER(F_LayerTileGetVisible, TileArg, QUOTED_COUNT_MESSAGE("layer_tile_get_visible"), 0, e->m_visible ? 1 : 0)

ELEMENT_BUILTIN(F_LayerTileGetRegion)
{
    RValue_SetReal(&result, -1);
    if (!LayerBuiltin_CountIs(argc, 1, COUNT_MESSAGE("layer_tile_get_region"))) return;
    const CLayerTileElement* e = TileArg(args);
    // Leaves the real -1 in place, so a script should check that it got an array before it indexes
    // the result.
    if (e == nullptr) return;
    // The order matches arguments 1 to 4 of layer_tile_region, so a script can read a region,
    // change one entry and write it back. The casts are spelled out because braces do not accept
    // an implicit conversion from an integer variable to double.
    const double region[4] = {static_cast<double>(e->m_sourceX), static_cast<double>(e->m_sourceY),
                              static_cast<double>(e->m_width), static_cast<double>(e->m_height)};
    RValue_SetRealArray(&result, region);
}

ELEMENT_BUILTIN(F_LayerInstanceGetInstance)
{
    // The default here is -4, not the -1 of the other functions, so a caller testing for a miss
    // has to compare with that value.
    RValue_SetReal(&result, -4);
    if (!LayerBuiltin_CountIs(argc, 1, COUNT_MESSAGE("layer_instance_get_instance"))) return;
    // Reads the id stored in the element and not the instance itself, so it also answers for a
    // room that is not running, where layer_add_instance stores only the id.
    if (const auto* e = ElementArg<CLayerInstanceElement, eLayerElementType_Instance>(args, 0)) RValue_SetReal(&result, e->m_instanceId);
}

// layer_background_change and layer_background_sprite are two names for one function, so a change
// to that function affects both.
constexpr FunctionRegistration kBackgroundSpriteFunctions[] = {
    {"layer_background_get_id", F_LayerBackgroundGetId, 1, 1},
    {"layer_background_exists", F_LayerBackgroundExists, 2, 1},
    {"layer_background_create", F_LayerBackgroundCreate, 2, 1},
    {"layer_background_destroy", F_LayerBackgroundDestroy, 1, 1},
    {"layer_background_visible", F_LayerBackgroundVisible, 2, 1},
    {"layer_background_htiled", F_LayerBackgroundHTiled, 2, 1},
    {"layer_background_vtiled", F_LayerBackgroundVTiled, 2, 1},
    {"layer_background_stretch", F_LayerBackgroundStretch, 2, 1},
    {"layer_background_xscale", F_LayerBackgroundXScale, 2, 1},
    {"layer_background_yscale", F_LayerBackgroundYScale, 2, 1},
    {"layer_background_blend", F_LayerBackgroundBlend, 2, 1},
    {"layer_background_alpha", F_LayerBackgroundAlpha, 2, 1},
    {"layer_background_index", F_LayerBackgroundIndex, 2, 1},
    {"layer_background_speed", F_LayerBackgroundSpeed, 2, 1},
    {"layer_background_sprite", F_LayerBackgroundSprite, 2, 1},
    {"layer_background_change", F_LayerBackgroundSprite, 2, 1},
    {"layer_background_get_visible", F_LayerBackgroundGetVisible, 1, 1},
    {"layer_background_get_htiled", F_LayerBackgroundGetHTiled, 1, 1},
    {"layer_background_get_vtiled", F_LayerBackgroundGetVTiled, 1, 1},
    {"layer_background_get_stretch", F_LayerBackgroundGetStretch, 1, 1},
    {"layer_background_get_xscale", F_LayerBackgroundGetXScale, 1, 1},
    {"layer_background_get_yscale", F_LayerBackgroundGetYScale, 1, 1},
    {"layer_background_get_blend", F_LayerBackgroundGetBlend, 1, 1},
    {"layer_background_get_alpha", F_LayerBackgroundGetAlpha, 1, 1},
    {"layer_background_get_index", F_LayerBackgroundGetIndex, 1, 1},
    {"layer_background_get_speed", F_LayerBackgroundGetSpeed, 1, 1},
    {"layer_background_get_sprite", F_LayerBackgroundGetSprite, 1, 1},
    {"layer_sprite_get_id", F_LayerSpriteGetId, 2, 1},
    {"layer_sprite_exists", F_LayerSpriteExists, 2, 1},
    {"layer_sprite_create", F_LayerSpriteCreate, 4, 1},
    {"layer_sprite_destroy", F_LayerSpriteDestroy, 1, 1},
    {"layer_sprite_change", F_LayerSpriteChange, 2, 1},
    {"layer_sprite_index", F_LayerSpriteIndex, 2, 1},
    {"layer_sprite_speed", F_LayerSpriteSpeed, 2, 1},
    {"layer_sprite_xscale", F_LayerSpriteXScale, 2, 1},
    {"layer_sprite_yscale", F_LayerSpriteYScale, 2, 1},
    {"layer_sprite_angle", F_LayerSpriteAngle, 2, 1},
    {"layer_sprite_blend", F_LayerSpriteBlend, 2, 1},
    {"layer_sprite_alpha", F_LayerSpriteAlpha, 2, 1},
    {"layer_sprite_x", F_LayerSpriteX, 2, 1},
    {"layer_sprite_y", F_LayerSpriteY, 2, 1},
    {"layer_sprite_get_sprite", F_LayerSpriteGetSprite, 1, 1},
    {"layer_sprite_get_index", F_LayerSpriteGetIndex, 1, 1},
    {"layer_sprite_get_speed", F_LayerSpriteGetSpeed, 1, 1},
    {"layer_sprite_get_xscale", F_LayerSpriteGetXScale, 1, 1},
    {"layer_sprite_get_yscale", F_LayerSpriteGetYScale, 1, 1},
    {"layer_sprite_get_angle", F_LayerSpriteGetAngle, 1, 1},
    {"layer_sprite_get_blend", F_LayerSpriteGetBlend, 1, 1},
    {"layer_sprite_get_alpha", F_LayerSpriteGetAlpha, 1, 1},
    {"layer_sprite_get_x", F_LayerSpriteGetX, 1, 1},
    {"layer_sprite_get_y", F_LayerSpriteGetY, 1, 1},
};

// layer_tile_exists has -1 as its count because it accepts one or two arguments and checks them
// itself. The instance lookup sits at the end of this table and is registered along with the tile
// functions.
constexpr FunctionRegistration kTileFunctions[] = {
    {"layer_tile_exists", F_LayerTileExists, -1, 1},
    {"layer_tile_create", F_LayerTileCreate, 8, 1},
    {"layer_tile_destroy", F_LayerTileDestroy, 1, 1},
    {"layer_tile_change", F_LayerTileChange, 2, 1},
    {"layer_tile_xscale", F_LayerTileXScale, 2, 1},
    {"layer_tile_yscale", F_LayerTileYScale, 2, 1},
    {"layer_tile_blend", F_LayerTileBlend, 2, 1},
    {"layer_tile_alpha", F_LayerTileAlpha, 2, 1},
    {"layer_tile_x", F_LayerTileX, 2, 1},
    {"layer_tile_y", F_LayerTileY, 2, 1},
    {"layer_tile_region", F_LayerTileRegion, 5, 1},
    {"layer_tile_visible", F_LayerTileVisible, 2, 1},
    {"layer_tile_get_sprite", F_LayerTileGetSprite, 1, 1},
    {"layer_tile_get_xscale", F_LayerTileGetXScale, 1, 1},
    {"layer_tile_get_yscale", F_LayerTileGetYScale, 1, 1},
    {"layer_tile_get_blend", F_LayerTileGetBlend, 1, 1},
    {"layer_tile_get_alpha", F_LayerTileGetAlpha, 1, 1},
    {"layer_tile_get_x", F_LayerTileGetX, 1, 1},
    {"layer_tile_get_y", F_LayerTileGetY, 1, 1},
    {"layer_tile_get_region", F_LayerTileGetRegion, 1, 1},
    {"layer_tile_get_visible", F_LayerTileGetVisible, 1, 1},
    {"layer_instance_get_instance", F_LayerInstanceGetInstance, 1, 1},
};

}  // namespace

// The one place that decides how a script names a layer; the whole-layer and the element functions
// both go through it. The caller must have checked that args[i] exists, and has to handle a null
// result.
CLayer* Layer_FromArgument(CRoom* room, RValue* args, int i)
{
    // The type decides, not the content: the string "5" is searched for as a name and never as id
    // 5. The test must come before any conversion, which would hide the original type.
    if (RValue_Kind(args[i]) == KIND_STRING) {
        const ArgText name = Code_GetArgString(args, i);
        return Layer_FindByName(room, name.get());
    }
    return Layer_GetById(room, Code_GetArgInt32(args, i));
}

// Split from the tile group because Layer_RegisterFunctions adds the layer instance and tilemap
// functions between the two. Joining them would shift the order of the function table.
void LayerElement_RegisterBackgroundSpriteFunctions() { FunctionTable_AddAll(kBackgroundSpriteFunctions); }
void LayerElement_RegisterTileFunctions() { FunctionTable_AddAll(kTileFunctions); }

void LayerBuiltin_Console(const char* line)
{
    // Does nothing when there is no console. The line is passed as data through "%s", so a percent
    // sign in it is printed as it stands. No line break is added; the caller puts one in the text
    // if it wants it.
    if (DebugConsole != nullptr) DebugConsole->Output("%s", line);
}

// Only judges the count and reports a mismatch; it does not touch the result. Callers must
// therefore store their default before calling it, or a wrong count would leave the result unset.
bool LayerBuiltin_CountIs(int argc, int want, const char* message)
{
    if (argc == want) return true;
    Show_Error(message, false);
    return false;
}

#undef ELEMENT_BUILTIN
#undef ELEMENT_SETTER
#undef ELEMENT_GETTER
#undef COUNT_MESSAGE
#undef QUOTED_COUNT_MESSAGE
