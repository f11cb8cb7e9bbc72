/*
 * Reads a room from its entry in the game data, turns it into a running copy, and keeps that
 * copy's instances, tiles, backgrounds and layers up to date. LoadFromChunk fills a room's
 * settings and a shared template of instance and tile records; CopyFrom then copies the settings
 * and, when asked to, creates live instances and tiles from those records. Live instances sit in a
 * depth-ordered active list or in a deactivated list, and are also entered in an id map, in layers
 * and, while active, in the collision structures, so creation and removal have to touch several
 * places in order. Destruction and activation are first marked by flags on the instance, and
 * RemoveDestroyedInstances and MoveDeactivatedInstances later bring the lists in line with them.
 */
#include "runner/asset/background.h"
#include "runner/room/room.h"
#include "runner/room/entry_reader.h"
#include "runner/room/layers_room_data.h"
#include "runner/room/tilemap.h"

#include <cstring>

#include "runner/core/game_data.h"
#include "runner/graphics/camera.h"
#include "runner/object/code.h"
#include "runner/object/collision.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/object.h"
#include "runner/physics/physics.h"
#include "runner/asset/sprite.h"
#include "runner/core/frame_clock.h"
#include "runner/core/game_data.h"

// The last id handed out; creation increments it first, so 100000 here makes the next instance
// 100001. Live instances and template records added at run time draw from this same counter.
int32_t g_RoomLastInstanceId = 0;
// The matching counter for tile records, separate from instance ids, so a tile and an instance may
// carry the same number.
int32_t g_RoomLastTileId = 0;
// Compared with the rebuild limit, then set back to 0, by RemoveDestroyedInstances.
int g_RoomDestroyedCount = 0;

namespace {
// More destructions than this between two removals rebuild the collision tree.
constexpr int ROOM_TREE_REBUILD_DESTROYED = 250;
}  // namespace
CRoom* Run_Room = nullptr;
int32_t Run_RoomIndex = -1;

namespace {

constexpr uint32_t kEntrySize = 56;          // up to the tile list
constexpr uint32_t kEntryPhysicsSize = 88;   // with the physics block
// Each record is a run of four-byte fields, so the size is the last offset read plus 4: a
// background's last field is at 36, giving 40.
constexpr uint32_t kBackgroundRecordSize = 40;
constexpr uint32_t kViewRecordSize = 56;
constexpr uint32_t kInstanceRecordSize = 40;
constexpr uint32_t kTileRecordSize = 48;

// Toward zero; a value no int holds (or NaN) gives 0 rather than undefined behaviour.
int32_t TruncateToInt(float value)
{
    // NaN fails both comparisons and so gives 0. The bounds are strict, so -2147483648 gives 0
    // too. Otherwise the fraction is dropped: 3.9 gives 3 and -3.9 gives -3.
    return value > -2147483648.0f && value < 2147483648.0f ? static_cast<int32_t>(value) : 0;
}

// Which list an instance is in, so it can be taken out of the right one.
bool InList(const CInstanceList& list, const CInstance* instance) { return list.Contains(instance); }

// These lists hold pointers to instances waiting for a change to be handled. An instance about to
// be freed has to leave them first, or they would point at dead memory.
void UnlinkFromDeferredLists(CInstance* instance)
{
    Instance_DepthChangedList().Remove(instance);
    Instance_ObjectChangedList().Remove(instance);
    Instance_ActivationChangedList().Remove(instance);
}

}  // namespace

// Clear holds the default values, so a new room and an emptied one start from the same state.
CRoom::CRoom() { Clear(); }

// Makes this the current room while it is torn down, so that code reached from Clear that goes by
// Run_Room sees the room being emptied and not another one.
CRoom::~CRoom()
{
    CRoom* const previous = Run_Room;
    Run_Room = this;
    Clear();
    // After the instances, whose bodies live in it.
    m_physicsWorld.reset();
    // If this was the current room, the global becomes null rather than pointing at a destroyed
    // object.
    Run_Room = previous == this ? nullptr : previous;
}

// Empties the room and restores its defaults, but leaves the name, the creation code pointer, the
// physics world and the template ownership flag alone. CopyFrom depends on this: it keeps a name
// already given and tests the ownership flag after clearing.
void CRoom::Clear()
{
    // A room ending drops the collision tree of its instances first, so they
    // are not taken out of it one by one.
    Collision_FreeRoomTree(this);
    // Layers go first: their elements point at the instances deleted below.
    Layer_FreeRoomLayers(this);
    DeleteAllInstances();
    DeleteDeactivatedInstances();
    m_pendingCreationIds.clear();
    m_tiles.clear();
    m_caption.clear();
    m_hasCaption = false;
    m_creationCodeText.clear();
    m_speed = 30;
    m_width = 640;
    m_height = 480;
    m_persistent = false;
    m_colour = 0xC0C0C0;
    m_showColour = true;
    for (RoomBackground& background : m_backgrounds) background = RoomBackground{};
    m_viewsEnabled = false;
    m_clearViewBackground = false;
    m_clearDisplayBuffer = false;
    for (RoomView& view : m_views) {
        // The surface id outlives the reset, while the camera is destroyed. The camera has to go
        // first, because overwriting the view loses its id.
        const int32_t surface = view.surfaceId;
        if (view.cameraId != -1) Camera_Manager().DestroyCamera(view.cameraId);
        view = RoomView{};
        view.surfaceId = surface;
    }
    m_physicsWorldEnabled = false;
    m_gravityX = 0;
    m_gravityY = 0;
    m_pixelsToMetres = 0.0f;
    // Gives up this room's share of the template; a running copy that holds it too keeps the
    // records alive.
    m_template.reset();
}

void CRoom::SetName(const char* name) { m_name = name != nullptr ? name : ""; }

// Checks the whole entry, its texts and its four lists before it stores most of the settings, so a
// fault found early leaves the room close to its cleared state. A fault in the layers, which are
// built last, is handled by clearing again.
bool CRoom::LoadFromChunk(std::span<const uint8_t> container, uint32_t entry, int dataVersion, std::string* error)
{
    Clear();
    // Set here because Clear does not touch it, and an early failure must not leave the code of an
    // earlier load behind.
    m_creationCode = nullptr;
    EntryReader r(container, error);
    const uint32_t entrySize = dataVersion >= 6 ? kEntryPhysicsSize : kEntrySize;
    if (!r.Has(entry, entrySize)) return r.Fail("its entry of " + std::to_string(entrySize) + " bytes runs past the container");

    std::string name;
    bool present = false;
    if (!r.Text(r.U32(entry + 0), "its name text", name, present)) return false;
    std::string caption;
    // This call writes straight into the member, unlike the name's flag, which is why the failure
    // paths below set m_hasCaption back to false.
    if (!r.Text(r.U32(entry + 4), "its caption text", caption, m_hasCaption)) return false;

    std::vector<uint32_t> backgrounds, views, instances, tiles;
    if (!r.List(r.U32(entry + 40), kBackgroundRecordSize, "background", backgrounds) ||
        !r.List(r.U32(entry + 44), kViewRecordSize, "view", views) ||
        !r.List(r.U32(entry + 48), kInstanceRecordSize, "instance", instances) ||
        !r.List(r.U32(entry + 52), kTileRecordSize, "tile", tiles)) {
        m_hasCaption = false;
        return false;
    }
    // The arrays have a fixed number of slots and the loops below index them by list position, so
    // a longer list must be refused before they run.
    if (backgrounds.size() > ROOM_BACKGROUND_COUNT || views.size() > ROOM_VIEW_COUNT) {
        m_hasCaption = false;
        return r.Fail("it lists " + std::to_string(backgrounds.size()) + " backgrounds and " +
                      std::to_string(views.size()) + " views, more than the 8 slots of each");
    }

    SetName(name.c_str());
    m_caption = caption;
    m_width = r.I32(entry + 8);
    m_height = r.I32(entry + 12);
    m_speed = r.I32(entry + 16);
    m_persistent = r.I32(entry + 20) != 0;
    m_colour = r.U32(entry + 24);
    m_showColour = r.I32(entry + 28) != 0;
    const int32_t creationCode = r.I32(entry + 32);
    // The number in the entry is first registered, and what Code_AddCode returns is then looked
    // up. Instance records below keep that returned position instead and look it up in CopyFrom.
    m_creationCode = Code_Data(Code_AddCode(creationCode, false));
    const uint16_t flags = r.U16(entry + 36);
    m_viewsEnabled = (flags & 1) != 0;
    m_clearViewBackground = (flags & 2) != 0;
    // This bit works the other way round from the two above: flags 3 leaves the display buffer
    // clearing on, flags 7 turns it off.
    m_clearDisplayBuffer = (flags & 4) == 0;
    if (dataVersion >= 6) {
        m_physicsWorldEnabled = r.I32(entry + 56) != 0;
        // Gravity is a float in the entry but a whole number in the room, so 9.8 is kept as 9, and
        // the physics world below receives 9 as well.
        m_gravityX = TruncateToInt(r.F32(entry + 76));
        m_gravityY = TruncateToInt(r.F32(entry + 80));
        m_pixelsToMetres = r.F32(entry + 84);
        if (m_physicsWorldEnabled) {
            const GameData& game = GameData_Get();
            // With the newer runtime and a game speed in the header, physics steps at the game's
            // rate; in other cases it uses the room's own speed.
            const int updateSpeed = game.runtimeVersion2 && game.header.gameSpeed ? static_cast<int>(*game.header.gameSpeed) : m_speed;
            m_physicsWorld = std::make_unique<CPhysicsWorld>(m_pixelsToMetres, updateSpeed);
            m_physicsWorld->SetGravity(static_cast<float>(m_gravityX), static_cast<float>(m_gravityY));
        }
    }

    for (size_t i = 0; i < backgrounds.size(); ++i) {
        // A zero offset marks an empty slot. Its defaults stay, and the position is still used up,
        // so a record at list position 3 lands in slot 3 even if slot 2 is empty.
        if (backgrounds[i] == 0) continue;
        const uint32_t at = backgrounds[i];
        RoomBackground& b = m_backgrounds[i];
        b.visible = r.I32(at) != 0;
        b.foreground = r.I32(at + 4) != 0;
        b.index = r.I32(at + 8);
        b.x = static_cast<float>(r.I32(at + 12));
        b.y = static_cast<float>(r.I32(at + 16));
        b.htiled = r.I32(at + 20) != 0;
        b.vtiled = r.I32(at + 24) != 0;
        b.hspeed = static_cast<float>(r.I32(at + 28));
        b.vspeed = static_cast<float>(r.I32(at + 32));
        b.blend = 0xFFFFFF;
        b.alpha = 1.0f;
        // Stretched over the room by its scales; the flag itself is not kept.
        const CBackground* asset = r.I32(at + 36) != 0 ? Background_Data(b.index) : nullptr;
        // A 256 pixel wide background in a 1024 wide room gets xscale 4. An asset that is missing
        // or has no size leaves the default scale in place.
        if (asset != nullptr && asset->m_width > 0) b.xscale = static_cast<float>(static_cast<double>(m_width) / asset->m_width);
        if (asset != nullptr && asset->m_height > 0) b.yscale = static_cast<float>(static_cast<double>(m_height) / asset->m_height);
    }
    for (size_t i = 0; i < views.size(); ++i) {
        if (views[i] == 0) continue;
        const uint32_t at = views[i];
        RoomView& v = m_views[i];
        v.visible = r.I32(at) != 0;
        v.xview = static_cast<float>(r.I32(at + 4));
        v.yview = static_cast<float>(r.I32(at + 8));
        v.wview = static_cast<float>(r.I32(at + 12));
        v.hview = static_cast<float>(r.I32(at + 16));
        v.xport = r.I32(at + 20);
        v.yport = r.I32(at + 24);
        v.wport = r.I32(at + 28);
        v.hport = r.I32(at + 32);
        v.angle = 0.0f;
        v.hborder = r.I32(at + 36);
        v.vborder = r.I32(at + 40);
        v.hspeed = r.I32(at + 44);
        v.vspeed = r.I32(at + 48);
        v.object = r.I32(at + 52);
        // With the newer runtime each loaded view gets a camera built from its values. CopyFrom
        // clones these for a running room.
        if (GameData_Get().runtimeVersion2) {
            v.cameraId = Camera_Manager()
                             .CreateCameraFromView(v.xview, v.yview, v.wview, v.hview, static_cast<float>(v.hspeed),
                                                   static_cast<float>(v.vspeed), static_cast<float>(v.hborder),
                                                   static_cast<float>(v.vborder), v.object)
                             ->m_id;
        }
    }

    auto data = std::make_shared<RoomTemplate>();
    data->speed = m_speed;
    data->hasInstances = !instances.empty();
    // The two flags follow different tests: instances count when the list has entries, tiles as
    // soon as the entry has a list offset, even if that list is empty.
    data->hasTiles = r.U32(entry + 52) != 0;
    data->instances.reserve(instances.size());
    for (const uint32_t at : instances) {
        // Absent records are dropped here, not kept as gaps, so positions in the template can
        // differ from positions in the entry.
        if (at == 0) continue;
        RoomInstance record;
        record.x = r.I32(at);
        record.y = r.I32(at + 4);
        record.objectIndex = r.I32(at + 8);
        record.id = r.I32(at + 12);
        record.creationCode = Code_AddCode(r.I32(at + 16), false);
        record.xscale = r.F32(at + 20);
        record.yscale = r.F32(at + 24);
        record.colour = r.U32(at + 28);
        record.rotation = r.F32(at + 32);
        record.preCreateCode = Code_AddCode(r.I32(at + 36), false);
        data->instances.push_back(record);
    }
    for (const uint32_t at : tiles) {
        if (at == 0) continue;
        RoomTileRecord tile;
        tile.x = r.I32(at);
        tile.y = r.I32(at + 4);
        tile.backgroundIndex = r.I32(at + 8);
        tile.sourceX = r.I32(at + 12);
        tile.sourceY = r.I32(at + 16);
        tile.width = r.I32(at + 20);
        tile.height = r.I32(at + 24);
        tile.depth = r.I32(at + 28);
        tile.id = r.I32(at + 32);
        tile.xscale = r.F32(at + 36);
        tile.yscale = r.F32(at + 40);
        tile.colour = r.U32(at + 44);
        data->tiles.push_back(tile);
    }
    m_template = std::move(data);
    // Entries of layer version 2 or more carry a layer list after the physics block.
    const auto layerVersion = static_cast<int16_t>(r.U16(entry + 38));
    if (dataVersion >= 6 && layerVersion >= 2) {
        // The offset occupies the four bytes after the 88 byte physics entry, so 92 bytes must be
        // present. The first size check covered just 88.
        if (!r.Has(entry, kEntryPhysicsSize + 4)) return r.Fail("its layer list offset runs past the container");
        if (!Layer_BuildFromRoomData(this, container, r.U32(entry + kEntryPhysicsSize), error)) {
            // Drops the layers built before the fault, along with the settings and template
            // already stored.
            Clear();
            return false;
        }
    }
    return true;
}

// Gives the room an empty template of its own. The ownership flag makes a later CopyFrom duplicate
// the source's records instead of sharing them.
void CRoom::CreateEmptyData()
{
    auto data = std::make_shared<RoomTemplate>();
    data->speed = 30;
    data->hasInstances = true;
    data->hasTiles = true;
    m_template = std::move(data);
    m_ownsTemplate = true;
}

// Copies in a fixed order: settings, cameras, layers, template, then new instances and tiles from
// the template if instantiate is set, and last the source's live instances. A null source leaves
// the room cleared.
void CRoom::CopyFrom(const CRoom* source, bool instantiate)
{
    Clear();
    if (source == nullptr) return;
    m_caption = source->m_caption;
    m_hasCaption = source->m_hasCaption;
    m_width = source->m_width;
    m_height = source->m_height;
    m_speed = source->m_speed;
    m_persistent = source->m_persistent;
    m_colour = source->m_colour;
    m_showColour = source->m_showColour;
    m_creationCode = source->m_creationCode;
    m_creationCodeText = source->m_creationCodeText;
    m_physicsWorldEnabled = source->m_physicsWorldEnabled;
    m_gravityX = source->m_gravityX;
    m_gravityY = source->m_gravityY;
    m_pixelsToMetres = source->m_pixelsToMetres;
    // Bodies, joints and particles are not copied: the copy's instances make their own.
    if (source->m_physicsWorld != nullptr) m_physicsWorld = std::make_unique<CPhysicsWorld>(*source->m_physicsWorld);
    for (int i = 0; i < ROOM_BACKGROUND_COUNT; ++i) m_backgrounds[i] = source->m_backgrounds[i];
    m_viewsEnabled = source->m_viewsEnabled;
    m_clearViewBackground = source->m_clearViewBackground;
    m_clearDisplayBuffer = source->m_clearDisplayBuffer;
    for (int i = 0; i < ROOM_VIEW_COUNT; ++i) {
        // The surface and camera belong to this room's view, so both ids are set aside while the
        // rest of the view is overwritten from the source.
        const int32_t surface = m_views[i].surfaceId;
        const int32_t camera = m_views[i].cameraId;
        m_views[i] = source->m_views[i];
        m_views[i].surfaceId = surface;
        m_views[i].cameraId = camera;
        if (!GameData_Get().runtimeVersion2) continue;
        // Each running room has cameras of its own, copies of the template's.
        if (camera != -1) Camera_Manager().DestroyCamera(camera);
        const CCamera* clone = Camera_Manager().CloneCamera(source->m_views[i].cameraId);
        // Without a camera to clone the view gets -1, the value that Clear takes to mean there is
        // none to destroy.
        m_views[i].cameraId = clone != nullptr ? clone->m_id : -1;
    }
    // A name given before the copy wins over the source's.
    if (m_name.empty()) m_name = source->m_name;
    // Has to come before the instances are created, because they look up their layer in this room
    // by instance id.
    Layer_CopyRoomLayers(this, source);

    // An owning room gets records of its own, so adding to them later leaves the source unchanged.
    // The other branch shares one template, where a record added through either room is seen by
    // both.
    if (m_ownsTemplate) {
        auto data = std::make_shared<RoomTemplate>();
        data->hasInstances = true;
        data->hasTiles = true;
        if (source->m_template != nullptr) {
            data->speed = source->m_template->speed;
            if (source->m_template->hasInstances) data->instances = source->m_template->instances;
            if (source->m_template->hasTiles) data->tiles = source->m_template->tiles;
        }
        m_template = std::move(data);
    } else {
        m_template = source->m_template;
    }

    if (instantiate && source->m_template != nullptr) {
        const RoomTemplate& data = *source->m_template;
        m_pendingCreationIds.reserve(data.instances.size());
        for (const RoomInstance& record : data.instances) {
            // A record without an object makes no instance, and its id is not added to the pending
            // list.
            if (record.objectIndex < 0) continue;
            auto* instance =
                new CInstance(static_cast<float>(record.x), static_cast<float>(record.y), record.id, record.objectIndex, true);
            CCode* const creationCode = Code_Data(record.creationCode);
            CCode* const preCreationCode = Code_Data(record.preCreateCode);
            if (creationCode != nullptr || preCreationCode != nullptr) {
                // Pointers are stored only when at least one of the two codes exists, so an
                // instance without either leaves its extra data alone.
                instance->EditExtra().m_creationCode = creationCode;
                instance->EditExtra().m_preCreationCode = preCreationCode;
            }
            instance->m_imageXScale = record.xscale;
            instance->m_imageYScale = record.yscale;
            instance->m_imageBlend = record.colour & 0xFFFFFF;
            // The top byte is the alpha and the rest the blend: 0xFF0000FF gives blend 0x0000FF at
            // alpha 1.
            instance->m_imageAlpha = static_cast<float>(record.colour >> 24) / 255.0f;
            instance->m_imageAngle = record.rotation;
            Current_Event_Object = record.objectIndex;
            instance->CreatePhysicsFixture(this);
            // Takes its layer's depth before it is placed by depth.
            Layer_AddInstance(this, Layer_GetById(this, Layer_GetInstanceLayerId(this, instance->m_id)), instance);
            m_active.InsertByDepth(instance);
            InstanceMap_Insert(instance->m_id, instance);
            Collision_AddInstance(instance);
            // Ids are kept in record order, which can differ from the active list, since that is
            // sorted by depth.
            m_pendingCreationIds.push_back(instance->m_id);
        }
        m_tiles.reserve(data.tiles.size());
        for (const RoomTileRecord& record : data.tiles) {
            RoomTile tile;
            tile.x = static_cast<float>(record.x);
            tile.y = static_cast<float>(record.y);
            tile.depth = static_cast<float>(record.depth);
            tile.backgroundIndex = record.backgroundIndex;
            tile.sourceX = record.sourceX;
            tile.sourceY = record.sourceY;
            tile.width = record.width;
            tile.height = record.height;
            tile.id = record.id;
            tile.xscale = record.xscale;
            tile.yscale = record.yscale;
            tile.blend = static_cast<int32_t>(record.colour & 0xFFFFFF);
            tile.alpha = static_cast<float>(record.colour >> 24) / 255.0f;
            tile.visible = true;
            m_tiles.push_back(tile);
        }
    } else if (!instantiate && !m_ownsTemplate) {
        // Without instantiation the source's live tiles are taken as they stand, including changes
        // made since they were created from records.
        m_tiles = source->m_tiles;
    }

    // Live instances are duplicated with their ids, so an id held elsewhere still names the
    // matching instance in the copy.
    for (CInstance* at = source->m_active.m_first; at != nullptr; at = at->m_next) {
        auto* copy = new CInstance(at->m_x, at->m_y, at->m_id, at->m_objectIndex, false);
        copy->CopyFrom(at, true);
        // This loop enters the copy in no layer, so the flag must not say that it is on one.
        copy->m_onLayer = false;
        m_active.InsertByDepth(copy);
        InstanceMap_Insert(copy->m_id, copy);
        Collision_AddInstance(copy);
    }
    // Deactivated instances get an id entry like the others but are not added to the collision
    // structures.
    for (CInstance* at = source->m_deactivated.m_first; at != nullptr; at = at->m_next) {
        auto* copy = new CInstance(at->m_x, at->m_y, at->m_id, at->m_objectIndex, false);
        copy->CopyFrom(at, false);
        copy->m_onLayer = false;
        // Append at the tail: the deactivated list keeps arrival order.
        copy->m_previous = m_deactivated.m_last;
        copy->m_next = nullptr;
        if (m_deactivated.m_last != nullptr) m_deactivated.m_last->m_next = copy;
        else m_deactivated.m_first = copy;
        m_deactivated.m_last = copy;
        ++m_deactivated.m_count;
        InstanceMap_Insert(copy->m_id, copy);
    }
}

// The layer step comes before InsertByDepth because joining a layer can change the depth, and the
// list is sorted by the depth the instance has at that moment. The two variants below keep the
// same order.
CInstance* CRoom::CreateInstance(float x, float y, int32_t objectIndex)
{
    auto* instance = new CInstance(x, y, ++g_RoomLastInstanceId, objectIndex, true);
    instance->CreatePhysicsFixture(this);
    Layer_AddInstanceToRoom(this, instance);
    m_active.InsertByDepth(instance);
    InstanceMap_Insert(instance->m_id, instance);
    Collision_AddInstance(instance);
    return instance;
}

CInstance* CRoom::CreateInstanceDepth(float x, float y, int depth, int32_t objectIndex)
{
    auto* instance = new CInstance(x, y, ++g_RoomLastInstanceId, objectIndex, true);
    // Set before the layer call, so the layer is chosen with the requested depth already in place.
    instance->m_depth = static_cast<float>(depth);
    instance->CreatePhysicsFixture(this);
    Layer_AddInstanceToRoom(this, instance);
    m_active.InsertByDepth(instance);
    InstanceMap_Insert(instance->m_id, instance);
    Collision_AddInstance(instance);
    return instance;
}

// Here the caller names the layer, where the other two leave the choice to
// Layer_AddInstanceToRoom.
CInstance* CRoom::CreateInstanceLayer(float x, float y, CLayer* layer, int32_t objectIndex)
{
    auto* instance = new CInstance(x, y, ++g_RoomLastInstanceId, objectIndex, true);
    instance->CreatePhysicsFixture(this);
    Layer_AddInstance(this, layer, instance);
    m_active.InsertByDepth(instance);
    InstanceMap_Insert(instance->m_id, instance);
    Collision_AddInstance(instance);
    return instance;
}

// Takes the head of the list until none is left, so each pass must really unlink it. The layer, id
// map and deferred lists are cleaned before Delete, while the instance's id and address can still
// be used.
void CRoom::DeleteAllInstances()
{
    while (m_active.m_first != nullptr) {
        CInstance* instance = m_active.m_first;
        Layer_RemoveInstance(this, instance);
        InstanceMap_Remove(instance->m_id);
        UnlinkFromDeferredLists(instance);
        m_active.Delete(instance);
    }
}

void CRoom::DeleteDeactivatedInstances()
{
    while (m_deactivated.m_first != nullptr) {
        CInstance* instance = m_deactivated.m_first;
        Layer_RemoveInstance(this, instance);
        InstanceMap_Remove(instance->m_id);
        m_deactivated.Delete(instance);
    }
}

// Finds out which list holds the instance before deleting it, since unlinking from the wrong one
// would upset that list's ends and count. An instance in neither list just leaves its layer and
// the id map. Null is ignored.
void CRoom::DeleteInstance(CInstance* instance)
{
    if (instance == nullptr) return;
    Layer_RemoveInstance(this, instance);
    InstanceMap_Remove(instance->m_id);
    if (InList(m_deactivated, instance)) m_deactivated.Delete(instance);
    else if (InList(m_active, instance)) m_active.Delete(instance);
}

// Frees the active instances that were marked as destroyed. Marking and freeing are separate
// steps, so an instance marked in the middle of a step stays in memory until this runs.
void CRoom::RemoveDestroyedInstances()
{
    // After mass destruction the tree is rebuilt from the survivors instead of
    // losing its entries one by one.
    const bool rebuild = g_UseCollisionTree && g_RoomDestroyedCount > ROOM_TREE_REBUILD_DESTROYED;
    // The limit is exclusive: 250 destructions still go one by one, 251 drop the tree. It goes
    // before the loop so that deletions have no tree to update.
    if (rebuild) Collision_DeleteTree();
    for (CInstance* instance = m_active.m_first; instance != nullptr;) {
        // Read before Delete frees the instance that holds the link.
        CInstance* next = instance->m_next;
        if (instance->m_markedDestroyed) {
            Instance_DepthChangedList().Remove(instance);
            Layer_RemoveInstance(this, instance);
            InstanceMap_Remove(instance->m_id);
            m_active.Delete(instance);
        }
        instance = next;
    }
    // Runs after the loop, so that just the survivors are entered.
    if (rebuild) Collision_BuildTree();
    g_RoomDestroyedCount = 0;
}

// The flag on an instance is the request, and this makes the lists match it. Reactivated instances
// move first; their flag is clear, so the second pass does not send them back. Each move also
// updates the object's own list, so walking an object's instances finds the active ones.
void CRoom::MoveDeactivatedInstances()
{
    for (CInstance* instance = m_deactivated.m_first; instance != nullptr;) {
        CInstance* next = instance->m_next;
        if (!instance->m_deactivated) {
            m_deactivated.Unlink(instance);
            // Placed by its present depth, which may have changed while it was out of the list.
            m_active.InsertByDepth(instance);
            if (instance->m_object != nullptr) instance->m_object->AddInstance(instance);
        }
        instance = next;
    }
    for (CInstance* instance = m_active.m_first; instance != nullptr;) {
        CInstance* next = instance->m_next;
        if (instance->m_deactivated) {
            m_active.Unlink(instance);
            // Linked by hand at the tail to keep the order of deactivation. The links, both list
            // ends and the count must change together, as no list method does it here.
            instance->m_previous = m_deactivated.m_last;
            instance->m_next = nullptr;
            if (m_deactivated.m_last != nullptr) m_deactivated.m_last->m_next = instance;
            else m_deactivated.m_first = instance;
            m_deactivated.m_last = instance;
            ++m_deactivated.m_count;
            if (instance->m_object != nullptr) instance->m_object->RemoveInstance(instance);
        }
        instance = next;
    }
}

// Sends the clean-up event to active persistent instances without removing them. Deactivated ones
// are not visited. The next link is read before the event, whose code may alter the current
// instance's place in the list.
void CRoom::CleanUpPersistentInstances()
{
    for (CInstance* instance = m_active.m_first; instance != nullptr;) {
        CInstance* next = instance->m_next;
        if (instance->m_persistent) Event_Perform(instance, instance, ev_cleanup, 0);
        instance = next;
    }
}

// Adds to the template, not to the running room: no instance appears until a CopyFrom with
// instantiate set reads the record. Rooms that share the template see the addition too.
int32_t CRoom::AddInstanceRecord(float x, float y, int32_t objectIndex)
{
    if (m_template == nullptr) m_template = std::make_shared<RoomTemplate>();
    RoomInstance record;
    // Records hold whole positions, so 10.7 is stored as 10, and a value out of range as 0.
    record.x = TruncateToInt(x);
    record.y = TruncateToInt(y);
    record.objectIndex = objectIndex;
    record.id = ++g_RoomLastInstanceId;
    // Positions that stand for no code: an added instance runs no creation code.
    record.creationCode = -1;
    record.preCreateCode = -1;
    m_template->instances.push_back(record);
    m_template->hasInstances = true;
    return record.id;
}

int32_t CRoom::AddTileRecord(int32_t background, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                             int32_t x, int32_t y, int32_t depth, float xscale, float yscale, uint32_t colour)
{
    if (m_template == nullptr) m_template = std::make_shared<RoomTemplate>();
    // Filled by position, so the order here must follow the order of the fields in RoomTileRecord.
    RoomTileRecord tile{x, y, background, sourceX, sourceY, width, height, depth, ++g_RoomLastTileId, xscale, yscale, colour};
    m_template->tiles.push_back(tile);
    m_template->hasTiles = true;
    return tile.id;
}

// Empties the records alone; the live tiles of the room and the hasTiles flag stay as they are.
void CRoom::ClearTileRecords()
{
    if (m_template != nullptr) m_template->tiles.clear();
}

// Adds the speed once per call, so hspeed is in pixels per call. The sum is made in double and
// rounded back to float once.
void CRoom::ScrollBackgrounds()
{
    for (RoomBackground& b : m_backgrounds) {
        b.x = static_cast<float>(static_cast<double>(b.x) + static_cast<double>(b.hspeed));
        b.y = static_cast<float>(static_cast<double>(b.y) + static_cast<double>(b.vspeed));
    }
}

namespace {

// One wrap per step, as the frame index may run far past the count.
void AdvanceFrame(float& index, float speed, int32_t speedType, int32_t sprite, double fps)
{
    // Speed type 1 counts frames per call; other types count frames per second, so a speed of 15
    // at 60 fps adds 0.25. With an fps of 0 the second kind stands still instead of dividing by
    // zero.
    if (speedType == 1) index += speed;
    else if (fps != 0.0) index = static_cast<float>(index + speed / fps);
    const CSprite* s = Sprite_Exists(sprite) ? Sprite_Data(sprite) : nullptr;
    // A skeleton sprite counts as one frame, and a missing sprite as none, which makes both wraps
    // below add or subtract 0.
    const int32_t count = s == nullptr ? 0 : s->m_kind == SPRITE_KIND_SKELETON ? 1 : s->m_frameCount;
    const auto n = static_cast<float>(count);
    // With 4 frames, 4.25 wraps to 0.25 and -0.25 to 3.75. An index of 9.5 comes down to 5.5 and
    // needs further calls to get back in range.
    if (n <= index) index -= n;
    else if (index < 0.0f) index += n;
}

}  // namespace

// Scrolls the layers and advances their animations, and does nothing for the older runtime. It
// changes state without drawing; Room_DrawLayers later uses the offsets and frame indices left
// here.
void CRoom::UpdateLayers()
{
    if (!GameData_Get().runtimeVersion2) return;
    // Read once, so that every animation in this update divides by the same rate.
    const double fps = Timing_Source().GetFPS();
    for (CLayer* layer = m_layers.m_layers.m_first; layer != nullptr; layer = layer->m_next) {
        // The offset grows without wrapping; the draw functions add it to element positions, which
        // moves the whole layer at once.
        layer->m_xoffset += layer->m_hspeed;
        layer->m_yoffset += layer->m_vspeed;
        for (CLayerElementBase* e = layer->m_elements.m_first; e != nullptr; e = e->m_next) {
            if (e->m_type == eLayerElementType_Background) {
                auto* b = static_cast<CLayerBackgroundElement*>(e);
                if (b->m_hasBlock) AdvanceFrame(b->m_block.imageIndex, b->m_block.imageSpeed, b->m_block.speedType, b->m_block.index, fps);
            } else if (e->m_type == eLayerElementType_Sprite) {
                auto* sp = static_cast<CLayerSpriteElement*>(e);
                AdvanceFrame(sp->m_imageIndex, sp->m_imageSpeed, sp->m_speedType, sp->m_spriteIndex, fps);
            } else if (e->m_type == eLayerElementType_Tilemap) {
                Tilemap_Animate(static_cast<CLayerTilemapElement*>(e), fps);
            } else if (e->m_type == eLayerElementType_Instance) {
                const CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_instance;
                // Leaves the element loop, not the layer loop: later elements of this layer keep
                // their frame for this step, and the next layer is handled as usual.
                if (instance != nullptr && instance->m_deactivated) break;
            }
        }
    }
}
