/*
 * Keeps a room's layers in a depth-sorted linked list and each layer's elements in another, with
 * maps in RoomLayers that resolve layer, element and instance ids. Records come from growing pools
 * and are reset when they go back. Layer_CopyRoomLayers fills a room from a source room,
 * Layer_StartRoom binds instance elements to live instances and finds layers for the remaining
 * instances, and Layer_EndRoom unbinds them. A bound instance and its element refer to each other
 * through m_instance, m_layerId and m_onLayer, so code that links, moves or removes an element has
 * to keep both sides, the lists and the maps in step.
 */
#include "runner/room/layers.h"

#include <strings.h>

#include <algorithm>
#include <memory>

#include "runner/core/console.h"
#include "runner/core/game_data.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/script/value_convert.h"

// The value -1 means no target is set, and Layer_GetTargetRoom then answers the running room.
int32_t g_LayerTargetRoom = -1;
bool g_LayerForceDepth = false;
int32_t g_LayerForcedDepth = 0;
uint32_t g_TilemapGlobalMask = TILEMAP_DEFAULT_MASK;
// The next element id to hand out. It is one counter for all rooms, not one per room.
int32_t g_LayerElementIdCounter = 0;
// Layer ids made at run time start above this value, so they do not collide with ids from room
// data.
int32_t g_LayerHighestRoomDataId = 0;
int32_t g_LayerLastRuntimeId = 0;

// ---- intrusive list ---------------------------------------------------------------

template <typename T>
void LayerList<T>::AddFirst(T* node)
{
    InsertAfter(nullptr, node);
}

// On an empty list m_last is null, which turns this into an insertion at the head.
template <typename T>
void LayerList<T>::AddLast(T* node)
{
    InsertAfter(m_last, node);
}

// A null `after` inserts at the head. The node must not be in a list already, because its links
// are overwritten. Inserting X after A in the list A, B gives X the neighbours A and B, points
// both of them at X and raises the count to 3.
template <typename T>
void LayerList<T>::InsertAfter(T* after, T* node)
{
    node->m_prev = after;
    // Must be read before after->m_next is redirected to the node below, or the rest of the list
    // would be lost.
    node->m_next = after != nullptr ? after->m_next : m_first;
    if (node->m_next != nullptr) node->m_next->m_prev = node;
    else m_last = node;
    if (after != nullptr) after->m_next = node;
    else m_first = node;
    ++m_count;
}

// The node must belong to this list. Membership is not checked, and a node with null links is
// taken to be both the first and the last one.
template <typename T>
void LayerList<T>::Remove(T* node)
{
    if (node->m_prev != nullptr) node->m_prev->m_next = node->m_next;
    else m_first = node->m_next;
    if (node->m_next != nullptr) node->m_next->m_prev = node->m_prev;
    else m_last = node->m_prev;
    // With the links cleared, a loop that removes nodes has to read the neighbour it wants next
    // before it calls Remove.
    node->m_next = node->m_prev = nullptr;
    --m_count;
}

// Splices the whole of `other` onto the end without visiting its nodes. Owner fields such as
// m_layer are therefore unchanged, and Layer_SetDepth updates them itself before it calls this.
template <typename T>
void LayerList<T>::Append(LayerList& other)
{
    if (other.m_first == nullptr) return;
    if (m_last != nullptr) {
        m_last->m_next = other.m_first;
        other.m_first->m_prev = m_last;
    } else {
        m_first = other.m_first;
    }
    m_last = other.m_last;
    m_count += other.m_count;
    // The nodes now belong to this list, so `other` only forgets them and can be reset or reused.
    other.m_first = other.m_last = nullptr;
    other.m_count = 0;
}

// The member templates are defined in this source file, so other sources can link only against the
// types instantiated here. A list of a further type needs its own line.
template struct LayerList<CLayer>;
template struct LayerList<CLayerElementBase>;

// ---- record defaults ------------------------------------------------------------

void CLayerElementBase::Reset()
{
    // m_type is not reset, because Layer_GiveBackElement picks the pool by it and the record stays
    // in that pool for good.
    m_id = -1;
    m_started = false;
    m_hasName = false;
    m_name.clear();
    m_layer = nullptr;
    m_next = m_prev = nullptr;
}

void CLayerBackgroundElement::Reset()
{
    CLayerElementBase::Reset();
    m_hasBlock = false;
    m_block = CBackgroundBlock{};
}

void CLayerInstanceElement::Reset()
{
    CLayerElementBase::Reset();
    m_instanceId = -1;
    m_instance = nullptr;
}

void CLayerOldTilemapElement::Reset()
{
    CLayerElementBase::Reset();
    m_tiles.clear();
}

void CLayerSpriteElement::Reset()
{
    // The assignment below replaces the whole record, base fields included, so the type is saved
    // and put back.
    const eLayerElementType type = m_type;
    *this = CLayerSpriteElement{};
    m_type = type;
}

void CLayerTilemapElement::Reset()
{
    CLayerElementBase::Reset();
    m_backgroundIndex = -1;
    m_x = m_y = 0.0f;
    m_width = m_height = 0;
    m_frame = 0.0f;
    m_cells.clear();
    m_mask = TILEMAP_DEFAULT_MASK;
}

void CLayerParticleElement::Reset()
{
    CLayerElementBase::Reset();
    m_systemIndex = -1;
}

void CLayerTileElement::Reset()
{
    const eLayerElementType type = m_type;
    *this = CLayerTileElement{};
    m_type = type;
}

// This also blanks m_elements without giving the elements back, so a layer's list must be emptied
// before the layer is returned to its pool.
void CLayer::Reset()
{
    *this = CLayer{};
}

// ---- pools --------------------------------------------------------------------------

namespace {

// A stack of free records that grows by its grow count, which doubles each time.
template <typename T>
class ObjectPool {
public:
    // Only the size of the first batch is stored; nothing is allocated until Fill or Take.
    explicit ObjectPool(int initial) : m_grow(initial) {}
    void Fill()
    {
        if (m_free.empty()) Grow();
    }
    // The pool keeps ownership and the caller borrows the record until GiveBack. A reused record
    // already has its default values, since GiveBack resets it before it is pushed.
    T* Take()
    {
        if (m_free.empty()) Grow();
        T* record = m_free.back();
        m_free.pop_back();
        return record;
    }
    // A record may come back only once per Take; a second return would put it on the stack twice
    // and hand it to two users.
    void GiveBack(T* record)
    {
        record->Reset();
        m_free.push_back(record);
    }
    // Counts the records in use as well as the free ones, as m_all never shrinks.
    int Allocated() const { return static_cast<int>(m_all.size()); }

private:
    // A pool that starts at 32 adds 32, then 64, then 128 records, for totals of 32, 96 and 224.
    void Grow()
    {
        // The newest records are taken first, in allocation order.
        for (int i = 0; i < m_grow; ++i) m_all.push_back(std::make_unique<T>());
        // The batch is pushed from its last record to its first. In a first batch of 32, indexes
        // 31 down to 0 are pushed and Take returns index 0 first. Counting i one above the index
        // keeps the unsigned counter from wrapping below zero.
        for (size_t i = m_all.size(); i > m_all.size() - static_cast<size_t>(m_grow); --i) m_free.push_back(m_all[i - 1].get());
        m_grow *= 2;
    }
    int m_grow;
    // Holding pointers keeps the records at fixed addresses when the vector reallocates, which the
    // list links and maps depend on.
    std::vector<std::unique_ptr<T>> m_all;
    std::vector<T*> m_free;
};

struct LayerPools {
    ObjectPool<CLayer> layers{32};
    ObjectPool<CLayerBackgroundElement> backgrounds{32};
    ObjectPool<CLayerInstanceElement> instances{256};
    ObjectPool<CLayerOldTilemapElement> oldTilemaps{32};
    ObjectPool<CLayerSpriteElement> sprites{64};
    ObjectPool<CLayerTilemapElement> tilemaps{32};
    ObjectPool<CLayerParticleElement> particles{32};
    ObjectPool<CLayerTileElement> tiles{1024};
};

LayerPools* g_Pools = nullptr;
// Created by Layer_StartRoom and deleted by Layer_EndRoom or Layer_InitPools, so it is null
// between rooms.
CInstance* g_DummyInstance = nullptr;

// Creates the pools on first use, so the Layer_New functions work even if Layer_InitPools was not
// called before.
LayerPools& Pools()
{
    if (g_Pools == nullptr) Layer_InitPools();
    return *g_Pools;
}

void DeleteDummyInstance()
{
    delete g_DummyInstance;
    g_DummyInstance = nullptr;
}

// When this is false, Layer_StartRoom, Layer_AddInstanceToRoom and Layer_UpdateInstanceActiveState
// return without doing anything.
bool LayerFormatGame() { return GameData_Get().runtimeVersion2; }

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace

// A repeated call leaves the pools and the tilemap mask as they are and only drops the dummy
// instance.
void Layer_InitPools()
{
    if (g_Pools == nullptr) {
        // Records live for the whole run.
        g_Pools = new LayerPools();
        g_Pools->layers.Fill();
        g_Pools->backgrounds.Fill();
        g_Pools->instances.Fill();
        g_Pools->oldTilemaps.Fill();
        g_Pools->sprites.Fill();
        g_Pools->tilemaps.Fill();
        g_Pools->particles.Fill();
        g_Pools->tiles.Fill();
        g_TilemapGlobalMask = TILEMAP_DEFAULT_MASK;
    }
    DeleteDummyInstance();
}

bool Layer_PoolsMade() { return g_Pools != nullptr; }
CLayer* Layer_NewLayer() { return Pools().layers.Take(); }
// Element records come out unlinked and with id -1. The id must be set before Layer_LinkElement,
// which uses it as a map key.
CLayerBackgroundElement* Layer_NewBackgroundElement() { return Pools().backgrounds.Take(); }
CLayerInstanceElement* Layer_NewInstanceElement() { return Pools().instances.Take(); }
CLayerOldTilemapElement* Layer_NewOldTilemapElement() { return Pools().oldTilemaps.Take(); }
CLayerSpriteElement* Layer_NewSpriteElement() { return Pools().sprites.Take(); }
CLayerTilemapElement* Layer_NewTilemapElement() { return Pools().tilemaps.Take(); }
CLayerParticleElement* Layer_NewParticleSystemElement() { return Pools().particles.Take(); }
CLayerTileElement* Layer_NewTileElement() { return Pools().tiles.Take(); }

// The element must already be out of its layer's list and the room's maps, because the reset wipes
// the links and ids needed to take it out.
void Layer_GiveBackElement(CLayerElementBase* element)
{
    if (element == nullptr) return;
    LayerPools& pools = Pools();
    switch (element->m_type) {
    case eLayerElementType_Background: pools.backgrounds.GiveBack(static_cast<CLayerBackgroundElement*>(element)); break;
    case eLayerElementType_Instance: {
        auto* e = static_cast<CLayerInstanceElement*>(element);
        // An instance that is still bound is told it has no layer. Callers that want its fields
        // left alone set m_instance to null first.
        if (e->m_instance != nullptr) {
            e->m_instance->m_onLayer = false;
            e->m_instance->m_layerId = -1;
        }
        pools.instances.GiveBack(e);
        break;
    }
    case eLayerElementType_OldTilemap: pools.oldTilemaps.GiveBack(static_cast<CLayerOldTilemapElement*>(element)); break;
    case eLayerElementType_Sprite: pools.sprites.GiveBack(static_cast<CLayerSpriteElement*>(element)); break;
    case eLayerElementType_Tilemap: pools.tilemaps.GiveBack(static_cast<CLayerTilemapElement*>(element)); break;
    case eLayerElementType_ParticleSystem: pools.particles.GiveBack(static_cast<CLayerParticleElement*>(element)); break;
    case eLayerElementType_Tile: pools.tiles.GiveBack(static_cast<CLayerTileElement*>(element)); break;
    default: break;
    }
}

void Layer_GiveBackLayer(CLayer* layer)
{
    if (layer != nullptr) Pools().layers.GiveBack(layer);
}

// Answers 0 for a type that has no pool.
int Layer_PoolAllocated(eLayerElementType type)
{
    LayerPools& p = Pools();
    switch (type) {
    case eLayerElementType_Background: return p.backgrounds.Allocated();
    case eLayerElementType_Instance: return p.instances.Allocated();
    case eLayerElementType_OldTilemap: return p.oldTilemaps.Allocated();
    case eLayerElementType_Sprite: return p.sprites.Allocated();
    case eLayerElementType_Tilemap: return p.tilemaps.Allocated();
    case eLayerElementType_ParticleSystem: return p.particles.Allocated();
    case eLayerElementType_Tile: return p.tiles.Allocated();
    default: return 0;
    }
}

int Layer_LayerPoolAllocated() { return Pools().layers.Allocated(); }

// ---- look-ups ---------------------------------------------------------------------

CRoom* Layer_GetTargetRoom()
{
    if (g_LayerTargetRoom != -1) {
        CRoom* room = Room_Data(g_LayerTargetRoom);
        if (room != nullptr) return room;
    }
    // Also reached when a target index is set but Room_Data has no room for it.
    return Run_Room;
}

CLayer* Layer_GetById(CRoom* room, int32_t id)
{
    if (room == nullptr) return nullptr;
    auto it = room->m_layers.m_layerIds.find(id);
    return it != room->m_layers.m_layerIds.end() ? it->second : nullptr;
}

// Layers are tried in depth order, so of two layers with the same name the one with the lower
// depth is found.
CLayer* Layer_FindByName(CRoom* room, const char* name)
{
    if (room == nullptr || name == nullptr) return nullptr;
    for (CLayer* layer = room->m_layers.m_layers.m_first; layer != nullptr; layer = layer->m_next) {
        // m_hasName is tested separately, so a layer without a name does not match even an empty
        // search string.
        if (layer->m_hasName && SameName(layer->m_name, name)) return layer;
    }
    return nullptr;
}

// With dynamicOnly, layers that are not dynamic are passed over. If a plain and a dynamic layer
// share depth 100, the dynamic one is returned even when it comes second.
CLayer* Layer_FindAtDepth(CRoom* room, int32_t depth, bool dynamicOnly)
{
    if (room == nullptr) return nullptr;
    for (CLayer* layer = room->m_layers.m_layers.m_first; layer != nullptr; layer = layer->m_next) {
        // The list is in ascending depth, so no later layer can match.
        if (layer->m_depth > depth) break;
        if (layer->m_depth == depth && (!dynamicOnly || layer->m_dynamic)) return layer;
    }
    return nullptr;
}

// `*layer` is written only when the element is found, so the caller must give it a starting value.
CLayerElementBase* Layer_GetElementById(CRoom* room, int32_t id, CLayer** layer)
{
    if (room == nullptr) return nullptr;
    RoomLayers& data = room->m_layers;
    CLayerElementBase* element = nullptr;
    // Repeated calls for the same id skip the map. Code that recycles an element must clear
    // m_lastElement, or this would return a record that is back in the pool.
    if (data.m_lastElement != nullptr && data.m_lastElement->m_id == id) {
        element = data.m_lastElement;
    } else {
        auto it = data.m_elementIds.find(id);
        if (it == data.m_elementIds.end()) return nullptr;
        element = it->second;
        data.m_lastElement = element;
    }
    if (layer != nullptr) *layer = element->m_layer;
    return element;
}

CLayerElementBase* Layer_FindElementByName(CLayer* layer, const char* name)
{
    if (layer == nullptr || name == nullptr) return nullptr;
    for (CLayerElementBase* e = layer->m_elements.m_first; e != nullptr; e = e->m_next) {
        if (e->m_hasName && SameName(e->m_name, name)) return e;
    }
    return nullptr;
}

// Searches only this layer, so an element on another layer gives null, and the room's
// m_lastElement is neither used nor changed.
CLayerElementBase* Layer_FindElementById(CLayer* layer, int32_t id)
{
    if (layer == nullptr) return nullptr;
    for (CLayerElementBase* e = layer->m_elements.m_first; e != nullptr; e = e->m_next) {
        if (e->m_id == id) return e;
    }
    return nullptr;
}

// Answers from the room's element map, not from the instance's own m_layerId. The result is -1
// when the instance has no element or its element has no layer.
int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId)
{
    if (room == nullptr) return -1;
    auto it = room->m_layers.m_instanceElements.find(instanceId);
    if (it == room->m_layers.m_instanceElements.end() || it->second->m_layer == nullptr) return -1;
    return it->second->m_layer->m_id;
}

// ---- structure ----------------------------------------------------------------------

void Layer_InsertByDepth(CRoom* room, CLayer* layer)
{
    // A new layer goes behind those of equal depth. Inserting depth 100 into 0, 100, 200 stops at
    // 200 and links the layer between 100 and 200.
    if (room == nullptr || layer == nullptr) return;
    LayerList<CLayer>& list = room->m_layers.m_layers;
    CLayer* before = list.m_first;
    while (before != nullptr && before->m_depth <= layer->m_depth) before = before->m_next;
    // If `before` is the first layer its m_prev is null, which inserts at the head. If no deeper
    // layer exists, the layer goes to the end.
    list.InsertAfter(before != nullptr ? before->m_prev : list.m_last, layer);
    room->m_layers.m_layerIds[layer->m_id] = layer;
}

namespace {

// With a last id of 0 and a highest room data id of 57 this gives 58, then 59. If the room data id
// later rises to 80, the next one is 81.
int32_t NextRuntimeLayerId()
{
    g_LayerLastRuntimeId = std::max(g_LayerLastRuntimeId, g_LayerHighestRoomDataId) + 1;
    return g_LayerLastRuntimeId;
}

// Clears the element from the room's maps and the m_lastElement shortcut, but not from its layer's
// list. It reads the element's ids, so it must run before the record is given back.
void ForgetElement(CRoom* room, CLayerElementBase* element)
{
    RoomLayers& data = room->m_layers;
    data.m_elementIds.erase(element->m_id);
    if (data.m_lastElement == element) data.m_lastElement = nullptr;
    if (element->m_type == eLayerElementType_Instance) {
        auto* e = static_cast<CLayerInstanceElement*>(element);
        auto it = data.m_instanceElements.find(e->m_instanceId);
        // Another element for the same instance id may have taken over the entry, and that one has
        // to stay.
        if (it != data.m_instanceElements.end() && it->second == e) data.m_instanceElements.erase(it);
    }
}

// Afterwards the layer may be back in its pool, so callers must not use the pointer again.
void DestroyIfEmptyDynamic(CRoom* room, CLayer* layer)
{
    if (layer != nullptr && layer->m_dynamic && layer->m_elements.m_count == 0) Layer_Destroy(room, layer->m_id);
}

}  // namespace

// Makes an unnamed layer marked dynamic, which means it is destroyed when its last element is
// taken off by id or as an instance.
CLayer* Layer_CreateAtDepth(CRoom* room, int32_t depth)
{
    if (room == nullptr) return nullptr;
    CLayer* layer = Layer_NewLayer();
    layer->m_id = NextRuntimeLayerId();
    layer->m_depth = depth;
    layer->m_dynamic = true;
    Layer_InsertByDepth(room, layer);
    return layer;
}

// Does not mark the layer dynamic, so it survives being empty and searches with dynamicOnly pass
// over it.
CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name)
{
    if (room == nullptr) return nullptr;
    CLayer* layer = Layer_NewLayer();
    layer->m_id = NextRuntimeLayerId();
    layer->m_depth = depth;
    if (name != nullptr) {
        layer->m_hasName = true;
        layer->m_name = name;
    }
    Layer_InsertByDepth(room, layer);
    return layer;
}

// Sets the depth and relinks the layer only if its neighbours no longer fit. With `merge`, a
// dynamic layer whose depth grows to that of another dynamic layer is dissolved into it. `layer`
// is then back in the pool, so the caller must not touch it afterwards.
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge)
{
    if (room == nullptr || layer == nullptr || layer->m_depth == depth) return;
    LayerList<CLayer>& list = room->m_layers.m_layers;
    const int32_t old = layer->m_depth;
    layer->m_depth = depth;
    if (depth < old) {
        // Towards the front, the layer lands ahead of those with equal depth. In 0, 100, 200,
        // changing 200 to 100 walks past 100, stops at 0 and links the layer right after it.
        CLayer* walk = layer->m_prev;
        while (walk != nullptr && walk->m_depth >= depth) walk = walk->m_prev;
        if (walk == layer->m_prev) return;
        list.Remove(layer);
        list.InsertAfter(walk, layer);
        return;
    }
    CLayer* walk = layer->m_next;
    // Towards the back, the layer lands behind those with equal depth. In 0, 100, 200, changing 0
    // to 100 walks past 100 and stops at 200, so the layer is linked between them.
    while (walk != nullptr && walk->m_depth <= depth) {
        if (merge && walk->m_depth == depth && walk->m_dynamic && layer->m_dynamic) {
            // Each element and bound instance is pointed at the surviving layer before Append,
            // which leaves this list empty. The element maps need no change, since ids and records
            // stay the same.
            for (CLayerElementBase* e = layer->m_elements.m_first; e != nullptr; e = e->m_next) {
                if (e->m_type == eLayerElementType_Instance) {
                    auto* ie = static_cast<CLayerInstanceElement*>(e);
                    if (ie->m_instance != nullptr) ie->m_instance->m_layerId = walk->m_id;
                }
                e->m_layer = walk;
            }
            walk->m_elements.Append(layer->m_elements);
            list.Remove(layer);
            // Must happen before the layer is given back, as the reset wipes m_id.
            room->m_layers.m_layerIds.erase(layer->m_id);
            Layer_GiveBackLayer(layer);
            return;
        }
        walk = walk->m_next;
    }
    if (walk == layer->m_next) return;
    list.Remove(layer);
    list.InsertAfter(walk != nullptr ? walk->m_prev : list.m_last, layer);
}

// Its elements go first, and in the running room the instances on the layer are destroyed with
// them. An unknown id does nothing.
void Layer_Destroy(CRoom* room, int32_t id)
{
    CLayer* layer = Layer_GetById(room, id);
    if (layer == nullptr) return;
    // Keeps an empty dynamic layer from being destroyed again from within.
    layer->m_dynamic = false;
    while (layer->m_elements.m_first != nullptr) Layer_RemoveElement(room, layer, layer->m_elements.m_first, true);
    room->m_layers.m_layers.Remove(layer);
    room->m_layers.m_layerIds.erase(layer->m_id);
    Layer_GiveBackLayer(layer);
}

// Neither assigns an id nor starts the element. m_id, and m_instanceId for an instance element,
// must be set before the call because they become map keys.
void Layer_LinkElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool atEnd)
{
    if (room == nullptr || layer == nullptr || element == nullptr) return;
    if (atEnd) layer->m_elements.AddLast(element);
    else layer->m_elements.AddFirst(element);
    element->m_layer = layer;
    room->m_layers.m_elementIds[element->m_id] = element;
    if (element->m_type == eLayerElementType_Instance) {
        auto* e = static_cast<CLayerInstanceElement*>(element);
        room->m_layers.m_instanceElements[e->m_instanceId] = e;
    }
}

// Gives the element a fresh id and puts it at the front of the layer. The result is that id, or -1
// when an argument is null.
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool start)
{
    if (room == nullptr || layer == nullptr || element == nullptr) return -1;
    element->m_id = g_LayerElementIdCounter++;
    Layer_LinkElement(room, layer, element, false);
    if (start) LayerElement_Start(room, layer, element);
    return element->m_id;
}

// `create` also decides which layers count. When true, only a dynamic layer at that depth is used,
// and one is made if there is none. When false, any layer at that depth will do, and without one
// the result is -1 and the element stays with the caller.
int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElementBase* element, bool start, bool create)
{
    if (room == nullptr || element == nullptr) return -1;
    CLayer* layer = Layer_FindAtDepth(room, depth, create);
    if (layer == nullptr) {
        if (!create) return -1;
        layer = Layer_CreateAtDepth(room, depth);
    }
    return Layer_AddElement(room, layer, element, start);
}

// Drops the element from the maps, stops it, unlinks it and returns it to the pool, and only then
// destroys the instance. By that time the instance is off the layer, so a Layer_RemoveInstance
// call for it returns at once.
void Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool destroyInstance)
{
    if (room == nullptr || layer == nullptr || element == nullptr) return;
    ForgetElement(room, element);
    int32_t destroyId = LAYER_INSTANCE_KEEP_ID;
    // The id is saved now because giving the element back resets m_instanceId to -1.
    if (element->m_type == eLayerElementType_Instance) destroyId = static_cast<CLayerInstanceElement*>(element)->m_instanceId;
    LayerElement_Stop(element);
    layer->m_elements.Remove(element);
    Layer_GiveBackElement(element);
    // Outside the running room the element is removed but no instance is destroyed.
    if (destroyInstance && destroyId != LAYER_INSTANCE_KEEP_ID && room == Run_Room) {
        CInstance* instance = Instance_Find(destroyId);
        if (instance != nullptr) Instance_DestroyTarget(instance, instance, destroyId, true);
    }
}

void Layer_RemoveElementById(CRoom* room, int32_t id, bool destroyEmptyDynamic, bool destroyInstance)
{
    CLayer* layer = nullptr;
    CLayerElementBase* element = Layer_GetElementById(room, id, &layer);
    if (element == nullptr || layer == nullptr) return;
    Layer_RemoveElement(room, layer, element, destroyInstance);
    if (destroyEmptyDynamic) DestroyIfEmptyDynamic(room, layer);
}

// The room's maps stay valid, since they lead to the element and not to its layer. Only the two
// lists, m_layer and the instance's layer fields change.
void Layer_MoveElement(CRoom* room, CLayerElementBase* element, CLayer* layer)
{
    if (room == nullptr || element == nullptr || layer == nullptr || element->m_layer == layer) return;
    if (element->m_layer != nullptr) element->m_layer->m_elements.Remove(element);
    layer->m_elements.AddFirst(element);
    element->m_layer = layer;
    if (element->m_type == eLayerElementType_Instance) {
        CInstance* instance = static_cast<CLayerInstanceElement*>(element)->m_instance;
        if (instance != nullptr) {
            instance->m_layerId = layer->m_id;
            instance->m_onLayer = true;
            // The element was put at the front, where active instances go; this moves it to the
            // end if the instance is deactivated. It needs m_onLayer set first, or it returns
            // early.
            Layer_UpdateInstanceActiveState(room, instance);
        }
    }
}

// Empties the room but leaves its instances alive, merely detached from their layers.
void Layer_FreeRoomLayers(CRoom* room)
{
    if (room == nullptr) return;
    RoomLayers& data = room->m_layers;
    while (CLayer* layer = data.m_layers.m_first) {
        while (layer->m_elements.m_first != nullptr) Layer_RemoveElement(room, layer, layer->m_elements.m_first, false);
        data.m_layers.Remove(layer);
        Layer_GiveBackLayer(layer);
    }
    // The loop does not erase layer ids one by one, so the map still points at recycled layers
    // until this line.
    data.m_layerIds.clear();
    data.m_elementIds.clear();
    data.m_instanceElements.clear();
    data.m_lastElement = nullptr;
}

// ---- room start and end ----------------------------------------------------------------

namespace {

// Copies what is specific to the type and leaves id, name and linking to Layer_CopyRoomLayers. An
// instance element takes over only the instance id, so it stays unbound until it is started. An
// unknown type gives null.
CLayerElementBase* CopyElement(const CLayerElementBase* source)
{
    switch (source->m_type) {
    case eLayerElementType_Background: {
        auto* e = Layer_NewBackgroundElement();
        const auto* s = static_cast<const CLayerBackgroundElement*>(source);
        e->m_hasBlock = s->m_hasBlock;
        e->m_block = s->m_block;
        return e;
    }
    case eLayerElementType_Instance: {
        auto* e = Layer_NewInstanceElement();
        e->m_instanceId = static_cast<const CLayerInstanceElement*>(source)->m_instanceId;
        return e;
    }
    case eLayerElementType_OldTilemap: {
        auto* e = Layer_NewOldTilemapElement();
        e->m_tiles = static_cast<const CLayerOldTilemapElement*>(source)->m_tiles;
        return e;
    }
    case eLayerElementType_Sprite: {
        auto* e = Layer_NewSpriteElement();
        const eLayerElementType type = e->m_type;
        *e = *static_cast<const CLayerSpriteElement*>(source);
        e->m_type = type;
        // The whole-record assignment also copied the started flag, links and owner. The flag is
        // cleared here so the copy can be started, and Layer_LinkElement replaces the rest.
        e->m_started = false;
        return e;
    }
    case eLayerElementType_Tilemap: {
        auto* e = Layer_NewTilemapElement();
        const auto* s = static_cast<const CLayerTilemapElement*>(source);
        e->m_backgroundIndex = s->m_backgroundIndex;
        e->m_x = s->m_x;
        e->m_y = s->m_y;
        e->m_width = s->m_width;
        e->m_height = s->m_height;
        e->m_frame = s->m_frame;
        e->m_cells = s->m_cells;
        return e;
    }
    case eLayerElementType_ParticleSystem: {
        auto* e = Layer_NewParticleSystemElement();
        e->m_systemIndex = static_cast<const CLayerParticleElement*>(source)->m_systemIndex;
        return e;
    }
    case eLayerElementType_Tile: {
        auto* e = Layer_NewTileElement();
        *e = *static_cast<const CLayerTileElement*>(source);
        e->m_started = false;
        return e;
    }
    default: return nullptr;
    }
}

// If the instance does not exist, m_started stays false, so a later start can try again.
void StartInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* element)
{
    CInstance* instance = element->m_instanceId >= 0 ? Instance_Find(element->m_instanceId) : nullptr;
    if (instance == nullptr) return;
    // The instance may still be bound to another element on its old layer. That element is
    // removed, so the instance does not end up with two there.
    if (instance->m_layerId != -1 && instance->m_onLayer) {
        CLayer* old = Layer_GetById(room, instance->m_layerId);
        if (old != nullptr) {
            for (CLayerElementBase* e = old->m_elements.m_first; e != nullptr; e = e->m_next) {
                if (e != element && e->m_type == eLayerElementType_Instance && static_cast<CLayerInstanceElement*>(e)->m_instance == instance) {
                    room->m_layers.m_elementIds.erase(e->m_id);
                    if (room->m_layers.m_lastElement == e) room->m_layers.m_lastElement = nullptr;
                    old->m_elements.Remove(e);
                    static_cast<CLayerInstanceElement*>(e)->m_instance = nullptr;
                    Layer_GiveBackElement(e);
                    // The loop must end here, because `e` is back in the pool and its m_next is
                    // null.
                    break;
                }
            }
        }
    }
    element->m_instance = instance;
    instance->m_layerId = layer->m_id;
    instance->m_onLayer = true;
    element->m_started = true;
}

}  // namespace

// The room's own layers are freed first, so `source` must be a different room. Layers and elements
// keep their source ids, so an id from the source also works in the copy.
void Layer_CopyRoomLayers(CRoom* room, const CRoom* source)
{
    if (room == nullptr || source == nullptr) return;
    Layer_FreeRoomLayers(room);
    RoomLayers& data = room->m_layers;
    for (const CLayer* s = source->m_layers.m_layers.m_first; s != nullptr; s = s->m_next) {
        CLayer* layer = Layer_NewLayer();
        layer->m_id = s->m_id;
        layer->m_depth = s->m_depth;
        layer->m_xoffset = s->m_xoffset;
        layer->m_yoffset = s->m_yoffset;
        layer->m_hspeed = s->m_hspeed;
        layer->m_vspeed = s->m_vspeed;
        layer->m_visible = s->m_visible;
        layer->m_beginScript = s->m_beginScript;
        layer->m_endScript = s->m_endScript;
        layer->m_shader = s->m_shader;
        layer->m_hasName = s->m_hasName;
        layer->m_name = s->m_name;
        for (const CLayerElementBase* se = s->m_elements.m_first; se != nullptr; se = se->m_next) {
            CLayerElementBase* e = CopyElement(se);
            if (e == nullptr) continue;
            e->m_id = se->m_id;
            e->m_hasName = se->m_hasName;
            e->m_name = se->m_name;
            // Front insertion of a template list restores its record order.
            Layer_LinkElement(room, layer, e, false);
        }
        // The source is already in depth order, so appending keeps the order without a search.
        data.m_layers.AddLast(layer);
        data.m_layerIds[layer->m_id] = layer;
    }
}

// Does nothing for an element that has already started or whose type is out of range. An instance
// element counts as started only once its instance is found.
void LayerElement_Start(CRoom* room, CLayer* layer, CLayerElementBase* element)
{
    if (room == nullptr || layer == nullptr || element == nullptr || element->m_started) return;
    if (element->m_type < eLayerElementType_Background || element->m_type > eLayerElementType_Tile) return;
    if (element->m_type == eLayerElementType_Instance) StartInstanceElement(room, layer, static_cast<CLayerInstanceElement*>(element));
    else element->m_started = true;
}

// The element stays linked in its layer and can be started again; only the tie to its instance is
// cut.
void LayerElement_Stop(CLayerElementBase* element)
{
    if (element == nullptr) return;
    if (element->m_type == eLayerElementType_Instance) {
        auto* e = static_cast<CLayerInstanceElement*>(element);
        if (e->m_instance != nullptr) {
            e->m_instance->m_onLayer = false;
            e->m_instance->m_layerId = -1;
        }
        e->m_instance = nullptr;
    }
    element->m_started = false;
}

// Elements start first, so instances that have one are already on a layer when the lists are
// walked, and Layer_AddInstanceToRoom skips them. The others are placed by layer id or by depth.
// Sorting comes last, when every placed instance has its element.
void Layer_StartRoom(CRoom* room)
{
    if (!LayerFormatGame() || room == nullptr) return;
    for (CLayer* layer = room->m_layers.m_layers.m_first; layer != nullptr; layer = layer->m_next) {
        for (CLayerElementBase* e = layer->m_elements.m_first; e != nullptr;) {
            CLayerElementBase* next = e->m_next;
            if (!e->m_started) LayerElement_Start(room, layer, e);
            e = next;
        }
    }
    for (CInstanceList* list : {&room->m_active, &room->m_deactivated}) {
        for (CInstance* instance = list->m_first; instance != nullptr; instance = instance->m_next) Layer_AddInstanceToRoom(room, instance);
    }
    if (g_DummyInstance == nullptr) g_DummyInstance = new CInstance(0.0f, 0.0f, 0, -1, false);
    for (CLayer* layer = room->m_layers.m_layers.m_first; layer != nullptr; layer = layer->m_next) Layer_SortInstanceElements(layer);
}

// Elements are stopped but stay in their layers; Layer_FreeRoomLayers is what removes them. The
// dummy instance is deleted even when the room is null.
void Layer_EndRoom(CRoom* room)
{
    if (room != nullptr) {
        for (CLayer* layer = room->m_layers.m_layers.m_first; layer != nullptr; layer = layer->m_next) {
            for (CLayerElementBase* e = layer->m_elements.m_first; e != nullptr; e = e->m_next) LayerElement_Stop(e);
        }
    }
    DeleteDummyInstance();
}

CInstance* Layer_DummyInstance() { return g_DummyInstance; }

// Moves elements of deactivated instances to the end. With b and d deactivated, A, b, C, d becomes
// A, C, d, b: the others keep their order and the moved ones end up reversed.
void Layer_SortInstanceElements(CLayer* layer)
{
    if (layer == nullptr) return;
    // Walking backwards, a moved element is never met again.
    CLayerElementBase* e = layer->m_elements.m_last;
    while (e != nullptr) {
        // Read before Remove, which clears the element's links.
        CLayerElementBase* prev = e->m_prev;
        if (e->m_type == eLayerElementType_Instance) {
            CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_instance;
            if (instance != nullptr && instance->m_deactivated) {
                layer->m_elements.Remove(e);
                layer->m_elements.AddLast(e);
            }
        }
        e = prev;
    }
}

// An instance without an element gets a new one, and an element still waiting for its instance is
// reused. If the element is already bound, only a message is printed.
void Layer_AddInstance(CRoom* room, CLayer* layer, CInstance* instance)
{
    if (room == nullptr || layer == nullptr || instance == nullptr || instance->m_onLayer) return;
    CLayerInstanceElement* element = nullptr;
    bool created = false;
    auto it = room->m_layers.m_instanceElements.find(instance->m_id);
    if (it == room->m_layers.m_instanceElements.end() || it->second == nullptr) {
        element = Layer_NewInstanceElement();
        element->m_id = g_LayerElementIdCounter++;
        element->m_instanceId = instance->m_id;
        created = true;
    } else if (it->second->m_instance != nullptr) {
        DebugConsole->Output("Attempting to add instance %d multiple times to a layer", instance->m_id);
        return;
    } else {
        element = it->second;
    }
    element->m_instance = instance;
    instance->m_layerId = layer->m_id;
    instance->m_onLayer = true;
    // The instance takes over the depth of the layer it joins.
    instance->m_depth = static_cast<float>(layer->m_depth);
    element->m_started = true;
    // A new element goes to the front, or to the end for a deactivated instance, the same split
    // that Layer_SortInstanceElements makes. A reused element is already linked, so it is moved
    // only if the instance is deactivated.
    if (created) Layer_LinkElement(room, layer, element, instance->m_deactivated);
    else if (instance->m_deactivated) Layer_UpdateInstanceActiveState(room, instance);
}

// The layer named by m_layerId comes first. Without one, the instance goes to a dynamic layer at
// its own depth, made if needed; a layer at that depth that is not dynamic is not used.
void Layer_AddInstanceToRoom(CRoom* room, CInstance* instance)
{
    if (!LayerFormatGame() || room == nullptr || instance == nullptr || instance->m_onLayer) return;
    CLayer* layer = Layer_GetById(room, instance->m_layerId);
    if (layer == nullptr) {
        const int32_t depth = Real_ToInt32(instance->m_depth);
        layer = Layer_FindAtDepth(room, depth, true);
        if (layer == nullptr) layer = Layer_CreateAtDepth(room, depth);
    }
    Layer_AddInstance(room, layer, instance);
}

// Does nothing if the instance is not on a layer, and only prints a message if its element sits on
// another layer. A dynamic layer left empty is destroyed, so `layer` may be gone on return.
void Layer_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance)
{
    if (room == nullptr || layer == nullptr || instance == nullptr || !instance->m_onLayer) return;
    auto it = room->m_layers.m_instanceElements.find(instance->m_id);
    if (it == room->m_layers.m_instanceElements.end() || it->second == nullptr || it->second->m_layer == nullptr) return;
    CLayerInstanceElement* element = it->second;
    if (element->m_layer != layer) {
        DebugConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", instance->m_id, layer->m_id);
        return;
    }
    ForgetElement(room, element);
    layer->m_elements.Remove(element);
    element->m_instance = nullptr;
    Layer_GiveBackElement(element);
    instance->m_onLayer = false;
    instance->m_layerId = -1;
    DestroyIfEmptyDynamic(room, layer);
}

void Layer_RemoveInstanceById(CRoom* room, CLayer* layer, int32_t instanceId)
{
    if (room == nullptr || layer == nullptr) return;
    auto it = room->m_layers.m_instanceElements.find(instanceId);
    if (it == room->m_layers.m_instanceElements.end() || it->second == nullptr || it->second->m_layer == nullptr) return;
    CLayerInstanceElement* element = it->second;
    if (element->m_layer != layer) {
        DebugConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", instanceId, layer->m_id);
        return;
    }
    ForgetElement(room, element);
    layer->m_elements.Remove(element);
    // Cleared first so that Layer_GiveBackElement does not touch the instance, of which only the
    // id is known here.
    element->m_instance = nullptr;
    Layer_GiveBackElement(element);
    DestroyIfEmptyDynamic(room, layer);
}

void Layer_RemoveInstance(CRoom* room, CInstance* instance)
{
    if (instance == nullptr || !instance->m_onLayer) return;
    CLayer* layer = Layer_GetById(room, instance->m_layerId);
    if (layer != nullptr) {
        Layer_RemoveInstanceFromLayer(room, layer, instance);
        return;
    }
    // The layer no longer exists in this room, so only the instance's own fields are left to
    // clear.
    instance->m_onLayer = false;
    instance->m_layerId = -1;
}

// Depths are compared as integers, so a change that converts to the layer's depth moves nothing.
void Layer_InstanceDepthChanged(CRoom* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr || !instance->m_onLayer) return;
    CLayer* layer = Layer_GetById(room, instance->m_layerId);
    if (layer == nullptr) return;
    const int32_t depth = Real_ToInt32(instance->m_depth);
    if (depth == layer->m_depth) return;
    // An instance alone on a dynamic layer takes the whole layer along, which avoids destroying
    // one layer and making another. The layer keeps its id unless it merges with a dynamic layer
    // at the new depth.
    if (layer->m_dynamic && layer->m_elements.m_count == 1) {
        CLayerElementBase* only = layer->m_elements.m_first;
        if (only->m_type == eLayerElementType_Instance && static_cast<CLayerInstanceElement*>(only)->m_instance == instance)
            Layer_SetDepth(room, layer, depth, true);
        return;
    }
    Layer_RemoveInstance(room, instance);
    // Without a layer id, Layer_AddInstanceToRoom has to choose by depth. If a layer at 100 holds
    // three instances and one changes to 50, the other two stay and that one joins or creates a
    // dynamic layer at 50.
    instance->m_layerId = -1;
    Layer_AddInstanceToRoom(room, instance);
}

// Moves the element within its own layer, to the end when the instance is deactivated and to the
// front when it is active. The maps are not affected.
void Layer_UpdateInstanceActiveState(CRoom* room, CInstance* instance)
{
    if (!LayerFormatGame() || room == nullptr || instance == nullptr || !instance->m_onLayer) return;
    if (Layer_GetById(room, instance->m_layerId) == nullptr) return;
    auto it = room->m_layers.m_instanceElements.find(instance->m_id);
    if (it == room->m_layers.m_instanceElements.end() || it->second == nullptr || it->second->m_layer == nullptr) return;
    CLayerInstanceElement* element = it->second;
    LayerList<CLayerElementBase>& list = element->m_layer->m_elements;
    list.Remove(element);
    if (instance->m_deactivated) list.AddLast(element);
    else list.AddFirst(element);
}
