#pragma once
// Layers and layer elements of layer-format rooms.
//
// A room keeps its layers in one intrusive list in ascending depth; layers of
// equal depth keep their insertion order. Each layer keeps an ordered element
// list: the renderer draws it first to last, and every builder that adds one
// element puts it at the front, so a later element draws under the older
// ones. Instance elements keep the active instances in front of the
// deactivated ones. A layer does not know its kind: it may hold elements of
// every kind.
//
// Every element in a room is in the room's element-id map, and every instance
// element also in the instance-element map under its instance id; every
// layer is in the layer-id map. Ids the game passes are resolved only through
// these maps, so a stale id finds nothing rather than a freed record. Records
// come from per-kind pools that grow by doubling and are given back, reset,
// when removed; records are never freed while the program runs.
//
// Element ids come from one counter that is never reset; elements copied from
// a template room keep the template's ids, so ids are unique within a room.
// Run-time layer ids start above the highest id seen in room data.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CInstance;
class CRoom;

enum eLayerType : int32_t {
    eLayerType_Background = 1,
    eLayerType_Instance = 2,
    eLayerType_Asset = 3,
    eLayerType_Tilemap = 4,
};

enum eLayerElementType : int32_t {
    eLayerElementType_Undefined = 0,
    eLayerElementType_Background = 1,
    eLayerElementType_Instance = 2,
    eLayerElementType_OldTilemap = 3,
    eLayerElementType_Sprite = 4,
    eLayerElementType_Tilemap = 5,
    eLayerElementType_ParticleSystem = 6,
    eLayerElementType_Tile = 7,
};

// The -14 instance id marks an element whose instance is never destroyed with it.
inline constexpr int32_t LAYER_INSTANCE_KEEP_ID = -14;
inline constexpr uint32_t TILEMAP_DEFAULT_MASK = 0x7FFFFFFF;

struct CLayer;

// An intrusive doubly linked list over records with m_next / m_prev.
template <typename T>
struct LayerList {
    T* m_first = nullptr;
    T* m_last = nullptr;
    int m_count = 0;

    void AddFirst(T* node);
    void AddLast(T* node);
    // Puts node after `after` (at the front when `after` is null).
    void InsertAfter(T* after, T* node);
    void Remove(T* node);
    // Moves every node of `other` to the end of this list.
    void Append(LayerList& other);
};

struct CLayerElementBase {
    explicit CLayerElementBase(eLayerElementType type) : m_type(type) {}
    virtual ~CLayerElementBase() = default;
    // Back to pool defaults (the kind stays).
    virtual void Reset();

    eLayerElementType m_type;
    int32_t m_id = -1;
    bool m_started = false;
    bool m_hasName = false;
    std::string m_name;
    CLayer* m_layer = nullptr;
    CLayerElementBase* m_next = nullptr;
    CLayerElementBase* m_prev = nullptr;
};

struct CBackgroundBlock {
    bool visible = true;
    bool foreground = false;
    int32_t index = -1;  // sprite
    bool htiled = false, vtiled = false;
    float xscale = 1.0f, yscale = 1.0f;
    bool stretch = false;
    int32_t blend = -1;
    float alpha = 1.0f;
    float imageIndex = 0.0f;
    float imageSpeed = 1.0f;
    int32_t speedType = 0;  // 1: per step, else per second
};

struct CLayerBackgroundElement : CLayerElementBase {
    CLayerBackgroundElement() : CLayerElementBase(eLayerElementType_Background) {}
    void Reset() override;
    bool m_hasBlock = false;
    CBackgroundBlock m_block;
};

struct CLayerInstanceElement : CLayerElementBase {
    CLayerInstanceElement() : CLayerElementBase(eLayerElementType_Instance) {}
    void Reset() override;
    int32_t m_instanceId = -1;
    CInstance* m_instance = nullptr;
};

// One legacy tile held by an old tilemap element.
struct LayerOldTile {
    float x = 0.0f, y = 0.0f;
    int32_t index = -1;  // sprite
    int32_t sourceX = 0, sourceY = 0;
    int32_t width = 0, height = 0;
    float depth = 0.0f;
    int32_t id = 0;
    float xscale = 1.0f, yscale = 1.0f;
    int32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
    bool visible = true;
};

struct CLayerOldTilemapElement : CLayerElementBase {
    CLayerOldTilemapElement() : CLayerElementBase(eLayerElementType_OldTilemap) {}
    void Reset() override;
    std::vector<LayerOldTile> m_tiles;
};

struct CLayerSpriteElement : CLayerElementBase {
    CLayerSpriteElement() : CLayerElementBase(eLayerElementType_Sprite) {}
    void Reset() override;
    int32_t m_spriteIndex = -1;
    float m_imageIndex = 0.0f;
    float m_imageSpeed = 1.0f;
    int32_t m_speedType = 0;
    float m_xscale = 1.0f, m_yscale = 1.0f;
    float m_angle = 0.0f;
    uint32_t m_blend = 0xFFFFFFFF;
    float m_alpha = 1.0f;
    float m_x = 0.0f, m_y = 0.0f;
};

// A grid of TileData cells over a tile set; cell (x, y) is m_cells[x + y * m_width].
struct CLayerTilemapElement : CLayerElementBase {
    CLayerTilemapElement() : CLayerElementBase(eLayerElementType_Tilemap) {}
    void Reset() override;
    int32_t m_backgroundIndex = -1;  // tile set
    float m_x = 0.0f, m_y = 0.0f;
    int32_t m_width = 0, m_height = 0;
    float m_frame = 0.0f;
    std::vector<uint32_t> m_cells;
    uint32_t m_mask = TILEMAP_DEFAULT_MASK;
};

struct CLayerParticleElement : CLayerElementBase {
    CLayerParticleElement() : CLayerElementBase(eLayerElementType_ParticleSystem) {}
    void Reset() override;
    int32_t m_systemIndex = -1;
};

struct CLayerTileElement : CLayerElementBase {
    CLayerTileElement() : CLayerElementBase(eLayerElementType_Tile) {}
    void Reset() override;
    bool m_visible = true;
    int32_t m_index = -1;  // sprite
    float m_x = 0.0f, m_y = 0.0f;
    int32_t m_width = 0, m_height = 0;
    float m_xscale = 1.0f, m_yscale = 1.0f;
    float m_spare = 0.0f;
    uint32_t m_blend = 0xFFFFFFFF;
    float m_alpha = 1.0f;
    int32_t m_sourceX = 0, m_sourceY = 0;
};

struct CLayer {
    void Reset();

    int32_t m_id = -1;
    int32_t m_depth = 0;
    float m_xoffset = 0.0f, m_yoffset = 0.0f;
    float m_hspeed = 0.0f, m_vspeed = 0.0f;
    bool m_visible = true;
    bool m_dynamic = false;
    bool m_hasName = false;
    std::string m_name;
    int32_t m_beginScript = -1;
    int32_t m_endScript = -1;
    int32_t m_shader = -1;
    LayerList<CLayerElementBase> m_elements;
    CLayer* m_next = nullptr;
    CLayer* m_prev = nullptr;
};

// The layer state a room owns.
struct RoomLayers {
    LayerList<CLayer> m_layers;
    std::unordered_map<int32_t, CLayer*> m_layerIds;
    std::unordered_map<int32_t, CLayerElementBase*> m_elementIds;
    std::unordered_map<int32_t, CLayerInstanceElement*> m_instanceElements;
    CLayerElementBase* m_lastElement = nullptr;
};

// ---- global state -------------------------------------------------------------

// layer_set_target_room's index (-1: the current room).
extern int32_t g_LayerTargetRoom;
// layer_force_draw_depth: every layer drawn at one depth while set.
extern bool g_LayerForceDepth;
extern int32_t g_LayerForcedDepth;
// ANDed with every cell drawn (tilemap_set_global_mask).
extern uint32_t g_TilemapGlobalMask;
// The next element id (never reset), the highest room-data layer id and the
// last run-time layer id.
extern int32_t g_LayerElementIdCounter;
extern int32_t g_LayerHighestRoomDataId;
extern int32_t g_LayerLastRuntimeId;

// ---- pools ---------------------------------------------------------------------

void Layer_InitPools();
bool Layer_PoolsMade();
CLayer* Layer_NewLayer();
CLayerBackgroundElement* Layer_NewBackgroundElement();
CLayerInstanceElement* Layer_NewInstanceElement();
CLayerOldTilemapElement* Layer_NewOldTilemapElement();
CLayerSpriteElement* Layer_NewSpriteElement();
CLayerTilemapElement* Layer_NewTilemapElement();
CLayerParticleElement* Layer_NewParticleSystemElement();
CLayerTileElement* Layer_NewTileElement();
// Gives a record that is in no list back to its pool.
void Layer_GiveBackElement(CLayerElementBase* element);
void Layer_GiveBackLayer(CLayer* layer);
// Records allocated so far in a kind's pool (for tests of the growth).
int Layer_PoolAllocated(eLayerElementType type);
int Layer_LayerPoolAllocated();

// ---- look-ups (a null room gives null / -1) -------------------------------------

CRoom* Layer_GetTargetRoom();
CLayer* Layer_GetById(CRoom* room, int32_t id);
CLayer* Layer_FindByName(CRoom* room, const char* name);
CLayer* Layer_FindAtDepth(CRoom* room, int32_t depth, bool dynamicOnly);
CLayerElementBase* Layer_GetElementById(CRoom* room, int32_t id, CLayer** layer);
CLayerElementBase* Layer_FindElementByName(CLayer* layer, const char* name);
CLayerElementBase* Layer_FindElementById(CLayer* layer, int32_t id);
int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId);

// ---- structure ------------------------------------------------------------------

void Layer_InsertByDepth(CRoom* room, CLayer* layer);
CLayer* Layer_CreateAtDepth(CRoom* room, int32_t depth);
CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name);
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
void Layer_Destroy(CRoom* room, int32_t id);
void Layer_LinkElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool atEnd);
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool start);
int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElementBase* element, bool start, bool create);
void Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool destroyInstance);
void Layer_RemoveElementById(CRoom* room, int32_t id, bool destroyEmptyDynamic, bool destroyInstance);
void Layer_MoveElement(CRoom* room, CLayerElementBase* element, CLayer* layer);
void Layer_FreeRoomLayers(CRoom* room);

// ---- room start and end, instances -------------------------------------------------

void Layer_CopyRoomLayers(CRoom* room, const CRoom* source);
void LayerElement_Start(CRoom* room, CLayer* layer, CLayerElementBase* element);
void LayerElement_Stop(CLayerElementBase* element);
void Layer_StartRoom(CRoom* room);
void Layer_EndRoom(CRoom* room);
void Layer_SortInstanceElements(CLayer* layer);
void Layer_AddInstance(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_AddInstanceToRoom(CRoom* room, CInstance* instance);
void Layer_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_RemoveInstanceById(CRoom* room, CLayer* layer, int32_t instanceId);
void Layer_RemoveInstance(CRoom* room, CInstance* instance);
void Layer_InstanceDepthChanged(CRoom* room, CInstance* instance);
void Layer_UpdateInstanceActiveState(CRoom* room, CInstance* instance);
// The self and other of layer scripts; null outside a layer-format room.
CInstance* Layer_DummyInstance();
