// Drawing a layer-format room: its visible layers from the deepest, each
// between its begin and end scripts and under its shader, and each layer's
// elements first to last by kind.

#include "runner/room/layers_draw.h"

#include <algorithm>
#include <cmath>

#include "runner/asset/script_table.h"
#include "runner/asset/sprite.h"
#include "runner/draw/sprite_draw.h"
#include "runner/graphics/draw_primitives.h"
#include "runner/graphics/draw_state.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/shader.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/instance.h"
#include "runner/room/tilemap.h"
#include "runner/asset/object_table.h"
#include "runner/object/object.h"
#include "runner/particle/particle.h"
#include "runner/room/layers.h"
#include "runner/room/room.h"
#include "runner/script/value.h"

namespace {

// Gives nullptr for an index with no sprite, so the draw functions below need a single test before
// they draw.
const CSprite* SpriteOf(int32_t index) { return Sprite_Exists(index) ? Sprite_Data(index) : nullptr; }

// Rounds down rather than toward zero: 2.9 gives frame 2, and -0.5 gives -1 where a plain cast
// would give 0.
int Frame(float index) { return static_cast<int>(std::floor(index)); }

// The flush comes first because vertices already batched belong to the shader that was active when
// they were queued; changing it before they go out would draw them with the wrong one. A null
// shader is what Room_DrawLayers passes to end a layer's own shader.
void SetShader(CShader* shader)
{
    GraphicsFlush();
    Shader_SetPending(shader);
    if (Shader_Dirty()) Shader_Commit();
}

// Draws the element's block in one of two ways: as a plain colour fill when its index names no
// sprite, otherwise as a sprite that can be tiled and stretched.
void DrawBackground(const CullRect& c, const CLayer* layer, const CLayerBackgroundElement* e)
{
    if (!e->m_hasBlock || !e->m_block.visible) return;
    const CBackgroundBlock& b = e->m_block;
    const CSprite* sprite = SpriteOf(b.index);
    if (sprite == nullptr) {
        // A colour fill over everything the view shows.
        const float keptAlpha = GR_Draw_GetAlpha();
        // The rectangle takes its alpha from the global draw state, so the block's alpha is set
        // there for this one call and the old value is put back for whatever draws next.
        GR_Draw_SetAlpha(b.alpha);
        // Drops the top byte, so 0xFF3366CC becomes the colour 0x3366CC.
        const auto colour = static_cast<uint32_t>(b.blend) & 0xFFFFFFu;
        GR_Draw_RectangleColour(static_cast<float>(c.left), static_cast<float>(c.top), static_cast<float>(c.right),
                                static_cast<float>(c.bottom), colour, colour, colour, colour, false);
        GR_Draw_SetAlpha(keptAlpha);
        return;
    }
    float xscale = b.xscale, yscale = b.yscale;
    // Stretching replaces the block's own scales with room size over sprite size: a 320 wide
    // sprite in a 1280 wide room gets xscale 4. The size tests keep a zero out of the divisor.
    if (b.stretch && Run_Room != nullptr && sprite->m_width > 0 && sprite->m_height > 0) {
        xscale = static_cast<float>(Run_Room->m_width) / static_cast<float>(sprite->m_width);
        yscale = static_cast<float>(Run_Room->m_height) / static_cast<float>(sprite->m_height);
    }
    // Backgrounds are drawn from their top-left corner whatever the sprite's origin.
    auto* mutableSprite = const_cast<CSprite*>(sprite);
    // The sprite is shared by everything that draws it, so both origin values must be put back
    // after the call. An early return added between here and the restore would leave the sprite
    // shifted elsewhere.
    const int32_t keptX = sprite->m_xOrigin, keptY = sprite->m_yOrigin;
    mutableSprite->m_xOrigin = 0;
    mutableSprite->m_yOrigin = 0;
    // The view is handed over as a corner and a size, not two corners: left 100 and right 740
    // become a width of 640.
    SpriteDrawTiled(sprite, Frame(b.imageIndex), layer->m_xoffset, layer->m_yoffset, xscale, yscale, b.htiled, b.vtiled,
                    static_cast<float>(c.left), static_cast<float>(c.top), static_cast<float>(c.right - c.left),
                    static_cast<float>(c.bottom - c.top), static_cast<uint32_t>(b.blend) & 0xFFFFFFu, b.alpha);
    mutableSprite->m_xOrigin = keptX;
    mutableSprite->m_yOrigin = keptY;
}

void DrawInstance(CInstance* instance)
{
    if (instance == nullptr || instance->m_markedDestroyed || instance->m_deactivated || !instance->m_visible) return;
    CObject* object = Object_Data(instance->m_objectIndex);
    if (object == nullptr) return;
    // A draw event takes over completely: the default drawing below is skipped, so such an object
    // shows its sprite only if its event draws it.
    if (object->HasEvent(ev_draw, 0)) {
        Event_Perform(instance, instance, ev_draw, 0);
        return;
    }
    if (SpriteOf(instance->m_spriteIndex) != nullptr) GR_Draw_Self(instance);
}

// Element positions are relative to the layer, so scrolling the layer offsets moves its sprites
// without touching them. There is no cull test here, unlike for tiles.
void DrawSprite(const CLayer* layer, const CLayerSpriteElement* e)
{
    const CSprite* sprite = SpriteOf(e->m_spriteIndex);
    if (sprite == nullptr) return;
    SpriteDraw(sprite, Frame(e->m_imageIndex), layer->m_xoffset + e->m_x, layer->m_yoffset + e->m_y, e->m_xscale, e->m_yscale,
               e->m_angle, e->m_blend & 0xFFFFFFu, e->m_alpha);
}

// The cull test uses the tile's own position, not the layer offsets.
bool TouchesCull(const CullRect& c, float x, float y, float w, float h)
{
    // A negative scale gives a negative size, so the edges are sorted before comparing: x 100 with
    // w -32 spans 68 to 100. Edges that merely touch the rectangle count as inside.
    const float x1 = x + w, y1 = y + h;
    return static_cast<float>(c.right) >= std::min(x, x1) && static_cast<float>(c.bottom) >= std::min(y, y1) &&
           std::max(x, x1) >= static_cast<float>(c.left) && std::max(y, y1) >= static_cast<float>(c.top);
}

// The cull size is the source size times the scale, so a 16 pixel tile at scale 2 is tested as 32
// wide, while SpriteDrawPart gets the unscaled source size and the scale separately.
void DrawTile(const CullRect& c, const CLayer* layer, const CLayerTileElement* e)
{
    const CSprite* sprite = SpriteOf(e->m_index);
    if (!e->m_visible || sprite == nullptr) return;
    if (!TouchesCull(c, e->m_x, e->m_y, static_cast<float>(e->m_width) * e->m_xscale, static_cast<float>(e->m_height) * e->m_yscale))
        return;
    SpriteDrawPart(sprite, 0, static_cast<float>(e->m_sourceX), static_cast<float>(e->m_sourceY), static_cast<float>(e->m_width),
                   static_cast<float>(e->m_height), layer->m_xoffset + e->m_x, layer->m_yoffset + e->m_y, e->m_xscale, e->m_yscale,
                   e->m_blend & 0xFFFFFFu, e->m_alpha);
}

// Applies the same tests as DrawTile to each stored tile; a hidden, culled or spriteless tile is
// skipped and the rest are still drawn.
void DrawOldTilemap(const CullRect& c, const CLayer* layer, const CLayerOldTilemapElement* e)
{
    for (const LayerOldTile& t : e->m_tiles) {
        const CSprite* sprite = SpriteOf(t.index);
        if (!t.visible || sprite == nullptr) continue;
        if (!TouchesCull(c, t.x, t.y, static_cast<float>(t.width) * t.xscale, static_cast<float>(t.height) * t.yscale)) continue;
        SpriteDrawPart(sprite, 0, static_cast<float>(t.sourceX), static_cast<float>(t.sourceY), static_cast<float>(t.width),
                       static_cast<float>(t.height), layer->m_xoffset + t.x, layer->m_yoffset + t.y, t.xscale, t.yscale,
                       static_cast<uint32_t>(t.blend) & 0xFFFFFFu, t.alpha);
    }
}

}  // namespace

void Layer_RunScript(int32_t layerId, int32_t script, int32_t type, int32_t number)
{
    if (script == -1) return;
    CInstance* dummy = Layer_DummyInstance();
    if (dummy == nullptr) return;
    // Scripts can run while another event is in progress, so the event globals are saved here and
    // put back after the call.
    const int32_t keptObject = Current_Event_Object, keptType = Current_Event_Type, keptNumber = Current_Event_Number;
    // While the script runs, the object slot of the current event holds the layer id rather than
    // an object index.
    Current_Event_Object = layerId;
    Current_Event_Type = type;
    Current_Event_Number = number;
    RValue result{};
    Script_Perform(script, dummy, dummy, 0, &result, nullptr);
    // The script's return value is not used, but whatever it holds still has to be released.
    RValue_Free(&result);
    Current_Event_Object = keptObject;
    Current_Event_Type = keptType;
    Current_Event_Number = keptNumber;
}

void Room_DrawLayers(const CullRect& cull)
{
    if (Run_Room == nullptr) return;
    for (CLayer* layer = Run_Room->m_layers.m_layers.m_last; layer != nullptr;) {
        // Taken before scripts run, as the fallback for going on when the layer itself has gone by
        // the end of the pass.
        CLayer* previous = layer->m_prev;
        if (!layer->m_visible) {
            layer = previous;
            continue;
        }
        GR_SetDrawDepth(static_cast<float>(g_LayerForceDepth ? g_LayerForcedDepth : layer->m_depth));
        CShader* shader = layer->m_shader != -1 ? Shader_Data(layer->m_shader) : nullptr;
        if (shader != nullptr) SetShader(shader);
        // Copied out because the layer pointer may not outlive the begin script, while the id can
        // still be looked up.
        const int32_t id = layer->m_id;
        Layer_RunScript(id, layer->m_beginScript, 8, 0);
        // A script may destroy the layer; it is looked up again by id.
        layer = Layer_GetById(Run_Room, id);
        // If the begin script removed the layer, no elements are drawn and the end script is
        // skipped, but the shader is still reset below.
        for (CLayerElementBase* e = layer != nullptr ? layer->m_elements.m_first : nullptr; e != nullptr;) {
            CLayerElementBase* next = e->m_next;
            switch (e->m_type) {
            case eLayerElementType_Background: DrawBackground(cull, layer, static_cast<CLayerBackgroundElement*>(e)); break;
            case eLayerElementType_Instance: {
                CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_instance;
                // A deactivated instance ends the walk of this layer, so the elements after it are
                // not drawn either. CRoom::UpdateLayers stops its animation at the same point.
                if (instance != nullptr && instance->m_deactivated) next = nullptr;
                else DrawInstance(instance);
                break;
            }
            case eLayerElementType_OldTilemap: DrawOldTilemap(cull, layer, static_cast<CLayerOldTilemapElement*>(e)); break;
            case eLayerElementType_Sprite: DrawSprite(layer, static_cast<CLayerSpriteElement*>(e)); break;
            case eLayerElementType_Tile: DrawTile(cull, layer, static_cast<CLayerTileElement*>(e)); break;
            case eLayerElementType_Tilemap: Tilemap_Draw(cull, layer, static_cast<CLayerTilemapElement*>(e), 0.0f, 0.0f, 0.0f); break;
            case eLayerElementType_ParticleSystem: ParticleSystem_Draw(static_cast<CLayerParticleElement*>(e)->m_systemIndex); break;
            default: break;
            }
            e = next;
        }
        if (layer != nullptr) Layer_RunScript(id, layer->m_endScript, 8, 0);
        if (shader != nullptr) SetShader(nullptr);
        // Tested again after the scripts and events, before the lookup needs a room.
        if (Run_Room == nullptr) break;
        CLayer* still = Layer_GetById(Run_Room, id);
        // The link is read afresh when the layer still exists, so a change in the layer order made
        // by its scripts is followed.
        layer = still != nullptr ? still->m_prev : previous;
    }
    // Sends out what the last layers left in the batch before control returns to the caller.
    GraphicsFlush();
}
