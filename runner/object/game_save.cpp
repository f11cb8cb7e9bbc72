/*
 * Turns the running game into one byte stream and back. Saving runs the Write functions in a fixed
 * order into a buffer, which Game_Save then puts in a file. Loading goes in two stages: Game_Load
 * or Game_LoadBuffer notes a buffer in g_queuedBuffer, and Game_ApplyQueuedLoad later parses it
 * into a LoadedGame and, if every check passes, hands that to ApplyGame. The stream has no field
 * names, so each Read function must take the same fields in the same order as its Write partner.
 */
#include "runner/object/game_save.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/containers.h"
#include "runner/core/files.h"
#include "runner/core/frame_clock.h"
#include "runner/core/memory_manager.h"
#include "runner/core/pending_room.h"
#include "runner/data/buffer.h"
#include "runner/graphics/camera.h"
#include "runner/data/buffer_table.h"
#include "runner/debugger/debugger.h"
#include "runner/input/input_state.h"
#include "runner/object/collision.h"
#include "runner/object/game_globals.h"
#include "runner/object/instance.h"
#include "runner/object/instance_state.h"
#include "runner/object/object.h"
#include "runner/object/room_state.h"
#include "runner/asset/object_table.h"
#include "runner/physics/physics.h"
#include "runner/room/layers.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/room/views.h"
#include "runner/script/vm_error.h"

namespace {

// Opens both the state block and the virtual-key block. A mismatch at the second one shows that
// the blocks between were not read to the right length.
constexpr int32_t kMarker = 851;
// The starting size; the buffer is made as a growing one, so a larger save still fits.
constexpr int32_t kSaveBufferSize = 131072;
// A camera record: id, six 4x4 matrices, nine floats, six integers.
constexpr int64_t kCameraBytes = 4 * (1 + 6 * 16 + 9 + 6);
// Upper limits handed to SaveReader's Count, so a damaged count is refused before storage is sized
// by it.
constexpr int32_t kMaxRooms = 1 << 20;
constexpr int32_t kMaxCameras = 1 << 20;

// The buffer the next Game_ApplyQueuedLoad reads, or -1 when no load is waiting.
int32_t g_queuedBuffer = -1;
// The buffer Game_Load made itself, or -1. This code owns it and must delete it, while a buffer
// passed to Game_LoadBuffer by the game stays the game's. A value of 0 or more also blocks further
// loads from being queued.
int32_t g_fileBuffer = -1;
// The name last passed to Game_Load, for Game_LoadKeptFile. It is a copy, so it outlives the
// caller's string.
std::optional<std::string> g_keptFileName;

// ---- The state block ----------------------------------------------------

struct SavedState {
    // The fields stand in stream order, after the marker. A new field has to be added at the same
    // place in WriteState and ReadState, and copied in ApplyState.
    int32_t gameId = 0;
    int32_t room = -1;
    int32_t pendingRoom = -1;
    int32_t transitionKind = 0;
    int32_t score = 0;
    bool showScore = false;
    bool scoreShownSet = false;
    std::string captionScore;
    int32_t lives = 0;
    bool showLives = false;
    std::string captionLives;
    double health = 0.0;
    bool showHealth = false;
    std::string captionHealth;
    int32_t cursorSprite = -1;
    int32_t stepCounter = 0;
    bool drawEnabled = true;
};

// Writes straight from the live globals. A caption without a value is written as empty text, so
// after a load it is set and empty instead of unset.
void WriteState(SaveWriter& out)
{
    const RunnerGameGlobals& g = Runner_GameGlobals();
    out.S32(kMarker);
    // The unsigned id goes through a signed field and ApplyState casts it back, so large ids
    // survive: 3000000000 is stored as -1294967296 and returns as 3000000000.
    out.S32(static_cast<int32_t>(g.gameId));
    out.S32(Run_RoomIndex);
    out.S32(g_PendingRoom);
    out.S32(g.transitionKind);
    out.S32(g.score);
    out.Bool(g.showScore);
    out.Bool(g.scoreShownSet);
    out.Text(g.captionScore.value_or("").c_str());
    out.S32(g.lives);
    out.Bool(g.showLives);
    out.Text(g.captionLives.value_or("").c_str());
    out.F64(g.health);
    out.Bool(g.showHealth);
    out.Text(g.captionHealth.value_or("").c_str());
    out.S32(g.cursorSprite);
    out.S32(g_StepCounter);
    out.Bool(g_AutomaticDrawing);
}

// Fills the struct and leaves the live globals alone. The chain of && stops at the first read that
// fails, so the fields after it keep their defaults.
bool ReadState(SaveReader& in, SavedState* s)
{
    int32_t marker = 0;
    if (!in.S32(&marker)) return false;
    if (marker != kMarker) return in.Fail("it does not start as a saved game");
    return in.S32(&s->gameId) && in.S32(&s->room) && in.S32(&s->pendingRoom) && in.S32(&s->transitionKind) &&
           in.S32(&s->score) && in.Bool(&s->showScore) && in.Bool(&s->scoreShownSet) && in.Text(&s->captionScore) &&
           in.S32(&s->lives) && in.Bool(&s->showLives) && in.Text(&s->captionLives) && in.F64(&s->health) &&
           in.Bool(&s->showHealth) && in.Text(&s->captionHealth) && in.S32(&s->cursorSprite) &&
           in.S32(&s->stepCounter) && in.Bool(&s->drawEnabled);
}

// Copies the block into the live globals, apart from the room index: ApplyGame sets Run_RoomIndex
// itself once the loaded rooms are in place.
void ApplyState(const SavedState& s)
{
    RunnerGameGlobals& g = Runner_GameGlobals();
    g.gameId = static_cast<uint32_t>(s.gameId);
    g_PendingRoom = s.pendingRoom;
    g.transitionKind = s.transitionKind;
    g.score = s.score;
    g.showScore = s.showScore;
    g.scoreShownSet = s.scoreShownSet;
    g.captionScore = s.captionScore;
    g.lives = s.lives;
    g.showLives = s.showLives;
    g.captionLives = s.captionLives;
    g.health = s.health;
    g.showHealth = s.showHealth;
    g.captionHealth = s.captionHealth;
    g.cursorSprite = s.cursorSprite;
    g_StepCounter = s.stepCounter;
    g_AutomaticDrawing = s.drawEnabled;
}

// ---- Cameras ----------------------------------------------------------------

void WriteCamera(const CCamera& c, SaveWriter& out)
{
    // The record must stay in step with ReadCamera and with kCameraBytes, which counts 4 * 112 =
    // 448 bytes. Its six integers are the four numbers and the two flags written last.
    out.S32(c.m_id);
    for (const Matrix44* m : {&c.m_projection, &c.m_view, &c.m_viewProjection, &c.m_invProjection, &c.m_invView,
                              &c.m_invViewProjection}) {
        for (float f : m->m) out.F32(f);
    }
    for (float f : {c.m_viewX, c.m_viewY, c.m_viewWidth, c.m_viewHeight, c.m_speedX, c.m_speedY, c.m_borderX,
                    c.m_borderY, c.m_angle}) {
        out.F32(f);
    }
    for (int32_t n : {c.m_target, c.m_beginScript, c.m_endScript, c.m_updateScript}) out.S32(n);
    out.Bool(c.m_2d);
    out.Bool(c.m_viewChanged);
}

bool ReadCamera(CCamera& c, SaveReader& in)
{
    // What the record does not carry keeps the value Init gives it.
    c.Init();
    if (!in.S32(&c.m_id)) return false;
    for (Matrix44* m : {&c.m_projection, &c.m_view, &c.m_viewProjection, &c.m_invProjection, &c.m_invView,
                        &c.m_invViewProjection}) {
        for (float& f : m->m) {
            if (!in.F32(&f)) return false;
        }
    }
    // The view rectangle becomes the integer culling rectangle.
    for (float* f : {&c.m_viewX, &c.m_viewY, &c.m_viewWidth, &c.m_viewHeight}) {
        if (!in.F32Whole(f, "a camera view")) return false;
    }
    for (float* f : {&c.m_speedX, &c.m_speedY, &c.m_borderX, &c.m_borderY, &c.m_angle}) {
        if (!in.F32(f)) return false;
    }
    for (int* n : {&c.m_target, &c.m_beginScript, &c.m_endScript, &c.m_updateScript}) {
        if (!in.S32(n)) return false;
    }
    return in.Bool(&c.m_2d) && in.Bool(&c.m_viewChanged);
}

// Writes a presence flag for every slot, followed by the camera if there is one.
void WriteCameras(SaveWriter& out)
{
    const CCameraManager& manager = Camera_Manager();
    out.S32(manager.Count());
    for (int slot = 0; slot < manager.Count(); ++slot) {
        const CCamera* camera = manager.At(slot);
        out.Bool(camera != nullptr);
        if (camera != nullptr) WriteCamera(*camera, out);
    }
}

// Empty slots are dropped, so the vector is packed: the slots camera, empty, camera come back as
// two neighbouring cameras. They are told apart by the m_id in their records, not by position.
bool ReadCameras(SaveReader& in, std::vector<CCamera>* cameras)
{
    int32_t count = 0;
    if (!in.Count(&count, 4, kMaxCameras)) return false;
    for (int32_t slot = 0; slot < count; ++slot) {
        bool present = false;
        if (!in.Bool(&present)) return false;
        if (!present) continue;
        // Checked before the record is read, so a cut-off save is reported as ending inside a
        // camera.
        if (in.BytesLeft() < kCameraBytes) return in.Fail("the save ends inside a camera");
        // The camera joins the vector before it is filled. After a failure a half-read one stays
        // there, which does no harm because the caller then drops the whole LoadedGame.
        if (!ReadCamera(cameras->emplace_back(), in)) return false;
    }
    return true;
}

// ---- Virtual keys -----------------------------------------------------------

void WriteVirtualKeys(SaveWriter& out)
{
    out.S32(kMarker);
    out.S32(IO_VIRTUAL_KEYS);
    for (int slot = 0; slot < IO_VIRTUAL_KEYS; ++slot) {
        const VirtualKey* found = IO_VirtualKey(slot);
        // A slot without a key is written as a default one, so the block has IO_VIRTUAL_KEYS
        // records whatever is in use.
        const VirtualKey key = found != nullptr ? *found : VirtualKey{};
        out.S16(key.flags);
        out.S16(key.index);
        for (int32_t value : {key.x1, key.y1, key.x2, key.y2, key.w, key.h, key.u, key.v, key.key}) out.S32(value);
        out.S32(key.button);
    }
}

bool ReadVirtualKeys(SaveReader& in, std::vector<VirtualKey>* keys)
{
    int32_t marker = 0;
    int32_t count = 0;
    if (!in.S32(&marker)) return false;
    if (marker != kMarker) return in.Fail("the virtual-key block is damaged");
    // A slot is two s16 and ten s32.
    if (!in.Count(&count, 2 * 2 + 10 * 4, IO_VIRTUAL_KEYS)) return false;
    // The count may be below IO_VIRTUAL_KEYS; ApplyGame then overwrites just that many slots from
    // the start.
    keys->resize(static_cast<size_t>(count));
    for (VirtualKey& key : *keys) {
        // S16 fills an int32_t, while the key keeps 16 unsigned bits. The casts below take the low
        // 16 bits, so a flag in the top bit comes back unchanged.
        int32_t flags = 0, index = 0;
        if (!(in.S16(&flags) && in.S16(&index) && in.S32(&key.x1) && in.S32(&key.y1) && in.S32(&key.x2) &&
              in.S32(&key.y2) && in.S32(&key.w) && in.S32(&key.h) && in.S32(&key.u) && in.S32(&key.v) &&
              in.S32(&key.key) && in.S32(&key.button))) {
            return false;
        }
        key.flags = static_cast<uint16_t>(flags);
        key.index = static_cast<uint16_t>(index);
    }
    return true;
}

// ---- Rooms ------------------------------------------------------------------

void WriteRooms(SaveWriter& out)
{
    // The position in this list is the room's index, so missing rooms are written as a bare flag
    // to keep the later ones at their places.
    const std::vector<CRoom*>& rooms = Room_KeptRooms();
    out.S32(static_cast<int32_t>(rooms.size()));
    out.S32(g_RoomLastInstanceId);
    out.S32(g_RoomLastTileId);
    for (CRoom* room : rooms) {
        out.Bool(room != nullptr);
        if (room != nullptr) RoomState_Write(room, out);
    }
}

// Everything a save holds, read and checked before any of it is used.
struct LoadedGame {
    // Until ApplyGame takes over, everything read lives here and nowhere else, so abandoning a
    // load means just destroying this object.
    SavedState state;
    SavedGlobals globals;
    // Owned by this object and indexed by room number, with null for a room the save does not
    // hold.
    std::vector<CRoom*> rooms;
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
    // Not stored in the save: CheckCurrentRoom finds it by walking the layers.
    int32_t lastLayerId = 0;
    std::vector<VirtualKey> keys;
    std::vector<CCamera> cameras;
    LoadedGame() = default;
    // Two copies would both discard the same rooms, so copying is ruled out.
    LoadedGame(const LoadedGame&) = delete;
    LoadedGame& operator=(const LoadedGame&) = delete;
    ~LoadedGame()
    {
        // ApplyGame empties the list when it takes the rooms, so this loop has work to do just
        // after a failed load.
        for (CRoom* room : rooms) RoomState_Discard(room);
    }
};

bool ReadRooms(SaveReader& in, LoadedGame* game)
{
    int32_t count = 0;
    if (!in.Count(&count, 4, kMaxRooms) || !in.S32(&game->lastInstanceId) || !in.S32(&game->lastTileId)) return false;
    // Filled with nulls first, so when a later room fails the destructor finds the rooms read so
    // far and nulls for the rest.
    game->rooms.assign(static_cast<size_t>(count), nullptr);
    for (int32_t i = 0; i < count; ++i) {
        bool present = false;
        if (!in.Bool(&present)) return false;
        if (!present) continue;
        // The index has to be one of the game's own rooms, because the name below is looked up by
        // it.
        if (!Room_Exists(i)) return in.Fail("a room " + std::to_string(i) + " that the game does not have");
        CRoom* room = RoomState_Read(in);
        if (room == nullptr) return false;
        // The name comes from the game's room table instead of the save.
        room->SetName(Room_Name(i));
        game->rooms[static_cast<size_t>(i)] = room;
    }
    return true;
}

// Runs last in ReadGame, since it needs the rooms. It proves what ApplyGame relies on without
// testing: the current room exists, and its instance ids are unique, as the instance map is keyed
// by them.
bool CheckCurrentRoom(SaveReader& in, LoadedGame* game)
{
    const int32_t index = game->state.room;
    if (index < 0 || static_cast<size_t>(index) >= game->rooms.size() || game->rooms[static_cast<size_t>(index)] == nullptr) {
        return in.Fail("its current room is not in it");
    }
    // The ids of the room the game continues in name one instance each, and
    // new instances must be numbered past all of them.
    std::set<int32_t> ids;
    const CRoom* room = game->rooms[static_cast<size_t>(index)];
    for (const CInstanceList* list : {&room->m_active, &room->m_deactivated}) {
        for (const CInstance* at = list->m_first; at != nullptr; at = at->m_next) {
            if (!ids.insert(at->m_id).second) return in.Fail("two instances with the id " + std::to_string(at->m_id));
        }
    }
    // Raises the saved counters where a kept room holds a higher id. With a saved last id of
    // 100005 and an instance 100010 in some room, the counter becomes 100010, so the next new
    // instance does not repeat an id.
    for (const CRoom* kept : game->rooms) {
        if (kept == nullptr) continue;
        for (const CInstanceList* list : {&kept->m_active, &kept->m_deactivated}) {
            for (const CInstance* at = list->m_first; at != nullptr; at = at->m_next) {
                if (at->m_id > game->lastInstanceId) game->lastInstanceId = at->m_id;
            }
        }
        for (const RoomTile& tile : kept->m_tiles) {
            if (tile.id > game->lastTileId) game->lastTileId = tile.id;
        }
        for (const CLayer* layer = kept->m_layers.m_layers.m_first; layer != nullptr; layer = layer->m_next) {
            game->lastLayerId = std::max(game->lastLayerId, layer->m_id);
        }
    }
    return true;
}

bool ReadGame(SaveReader& in, LoadedGame* game, bool* formatChanged)
{
    *formatChanged = false;
    // The order is that of Game_SaveBuffer. Evaluation stops at the first failure, and
    // formatChanged lets the caller tell changed globals from plain damage.
    return ReadState(in, &game->state) && Variable_ReadGlobals(in, &game->globals, formatChanged) &&
           ReadCameras(in, &game->cameras) && ReadRooms(in, game) && ReadVirtualKeys(in, &game->keys) && CheckCurrentRoom(in, game);
}

// Replaces the running game by the loaded one; nothing here can fail.
void ApplyGame(LoadedGame* game)
{
    ApplyState(game->state);
    Variable_ApplyGlobals(&game->globals);
    Camera_Manager().ReplaceAll(std::move(game->cameras));

    // The collision tree and Run_Room go first, so neither is left pointing at the rooms deleted
    // below.
    Collision_FreeTree();
    std::vector<CRoom*>& kept = Room_KeptRooms();
    Run_Room = nullptr;
    for (CRoom*& room : kept) {
        if (room == nullptr) continue;
        // The camera manager holds the loaded cameras by now, so the old room has to let go of its
        // own before it is deleted.
        RoomState_ForgetCameras(room);
        delete room;
        room = nullptr;
    }
    // The object lists and the id map still name instances of the old rooms. Both are refilled
    // from the loaded current room further down.
    Object_ClearAllInstanceLists();
    InstanceMap_Clear(CONTAINER_DELETE_VALUE);

    kept = std::move(game->rooms);
    // Ownership has passed to the running game. Clearing the list keeps the LoadedGame destructor
    // from discarding rooms now in use.
    game->rooms.clear();
    Run_RoomIndex = game->state.room;
    // CheckCurrentRoom has made sure that this index is in range and the entry is not null.
    Run_Room = kept[static_cast<size_t>(Run_RoomIndex)];
    // Layers made from now on (the instances' own among them) are numbered
    // past the loaded ones.
    g_LayerLastRuntimeId = std::max(g_LayerLastRuntimeId, game->lastLayerId);
    for (CInstance* at = Run_Room->m_active.m_first; at != nullptr; at = at->m_next) {
        InstanceMap_Insert(at->m_id, at);
        // An instance in the active list can already carry the deactivated mark; it stays out of
        // its object's list but still gets an id entry and a layer.
        if (!at->m_deactivated && at->m_object != nullptr) at->m_object->AddInstance(at);
        Layer_AddInstanceToRoom(Run_Room, at);
    }
    // The current room's elements start now; the other rooms' start with them.
    for (CLayer* layer = Run_Room->m_layers.m_layers.m_first; layer != nullptr; layer = layer->m_next) {
        for (CLayerElementBase* e = layer->m_elements.m_first; e != nullptr; e = e->m_next) {
            if (e->m_type != eLayerElementType_Tile) LayerElement_Start(Run_Room, layer, e);
        }
    }
    // Deactivated instances can be found by id, but they join neither an object list nor a layer
    // here.
    for (CInstance* at = Run_Room->m_deactivated.m_first; at != nullptr; at = at->m_next) {
        InstanceMap_Insert(at->m_id, at);
    }
    // Assigned outright, unlike the layer counter above: the old instances are gone, and
    // CheckCurrentRoom has raised these values past the loaded ids.
    g_RoomLastInstanceId = game->lastInstanceId;
    g_RoomLastTileId = game->lastTileId;
    // The running rooms' joints are gone: the loaded ones take their ids.
    for (CRoom* room : kept) {
        if (room != nullptr && room->m_physicsWorld != nullptr) room->m_physicsWorld->AdoptRestoredJoints();
    }
    for (size_t slot = 0; slot < game->keys.size(); ++slot) {
        if (VirtualKey* key = IO_VirtualKey(static_cast<int>(slot))) *key = game->keys[slot];
    }
    // Comes after Run_Room has been switched to the loaded room.
    Room_SetWindowSize();
}

// Deletes the buffer Game_Load made, if there is one, and so lets loads be queued again. A buffer
// belonging to the game is not touched.
void ForgetFileBuffer()
{
    if (g_fileBuffer >= 0) Buffer_Delete(g_fileBuffer);
    g_fileBuffer = -1;
}

}  // namespace

// Fails just when the buffer does not exist. The order of the blocks is the save format and must
// match ReadGame.
bool Game_SaveBuffer(int32_t buffer)
{
    Buffer_Standard* target = Buffer_Get(buffer);
    if (target == nullptr) return false;
    Debug_AddTag(DEBUG_TAG_FLOW, "Save game");
    SaveWriter out(target);
    WriteState(out);
    Variable_SaveGlobals(out);
    WriteCameras(out);
    WriteRooms(out);
    WriteVirtualKeys(out);
    return true;
}

// Builds the save in a temporary buffer, which is deleted whether or not the write succeeds.
bool Game_Save(const char* fileName)
{
    if (fileName == nullptr) return false;
    const int32_t index = Buffer_Create(kSaveBufferSize, buffer_grow, 1);
    bool saved = Game_SaveBuffer(index);
    if (saved) {
        Buffer_Standard* buffer = Buffer_Get(index);
        // The length is the cursor, not the buffer's size: a save of 40000 bytes in the
        // 131072-byte buffer gives a 40000-byte file.
        saved = LoadSave_WriteFile(fileName, buffer->Data(), static_cast<size_t>(buffer->Cursor()));
    }
    Buffer_Delete(index);
    return saved;
}

// Notes the buffer's number and reads nothing yet, so the buffer must still exist when the load is
// applied. A waiting file load makes this call fail, whereas a waiting buffer load is replaced by
// the new one.
bool Game_LoadBuffer(int32_t buffer)
{
    if (g_fileBuffer >= 0) {
        DebugConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    if (Buffer_Get(buffer) == nullptr) {
        DebugConsole->Output("WARNING: No buffer available for %d\n", buffer);
        return false;
    }
    g_queuedBuffer = buffer;
    Debug_AddTag(DEBUG_TAG_FLOW, "Load game");
    return true;
}

bool Game_Load(const char* fileName)
{
    if (fileName == nullptr) {
        DebugConsole->Output("WARNING: Game load failed, null filename passed\n");
        return false;
    }
    // Kept before the file is looked for, so the name is remembered even if this load fails.
    g_keptFileName = fileName;
    size_t size = 0;
    void* bytes = nullptr;
    // A file in the save area wins over one of the same name in the bundle.
    if (LoadSave_SaveFileExists(fileName)) bytes = LoadSave_ReadSaveFile(fileName, &size);
    else if (LoadSave_BundleFileExists(fileName)) bytes = LoadSave_ReadBundleFile(fileName, &size);
    // Buffer sizes are int32_t, so a larger file is refused here, before the cast below could cut
    // its size.
    if (bytes == nullptr || size > static_cast<size_t>(INT32_MAX)) {
        MemoryManager_Free(bytes);
        DebugConsole->Output("WARNING: Game load failed, %s not found\n", "");
        return false;
    }
    const int32_t index = Buffer_CreateFromBytes(bytes, static_cast<int32_t>(size));
    MemoryManager_Free(bytes);
    if (!Game_LoadBuffer(index)) {
        Buffer_Delete(index);
        return false;
    }
    // Set after Game_LoadBuffer has accepted the buffer. Set earlier, it would make that call see
    // a queued load and refuse this one.
    g_fileBuffer = index;
    return true;
}

// Returns false both when nothing was queued and when the load failed; in both cases the running
// game is unchanged.
bool Game_ApplyQueuedLoad()
{
    if (g_queuedBuffer < 0) return false;
    const int32_t queued = g_queuedBuffer;
    Buffer_Standard* buffer = Buffer_Get(queued);
    // Cleared before parsing, so a damaged save is tried once and not again at each step.
    g_queuedBuffer = -1;
    bool applied = false;
    if (buffer != nullptr) {
        SaveReader in(buffer);
        LoadedGame game;
        bool formatChanged = false;
        if (ReadGame(in, &game, &formatChanged)) {
            ApplyGame(&game);
            applied = true;
        } else if (formatChanged) {
            // The buffer is released before the error is raised, so loads can be queued again
            // however the error is handled.
            ForgetFileBuffer();
            VM_RuntimeError("Save game format has changed");
            return false;
        } else {
            DebugConsole->Output("WARNING: Game load failed, the saved game is damaged: %s\n", in.Error().c_str());
        }
    } else {
        // The game may delete its own buffer between asking for the load and this step.
        DebugConsole->Output("WARNING: Game load failed, buffer %d was deleted before the load\n", queued);
    }
    ForgetFileBuffer();
    return applied;
}

void Game_LoadKeptFile()
{
    // Cleared so that the same request is not met again; a load that succeeds then sets
    // g_PendingRoom from the save.
    g_PendingRoom = ROOM_PENDING_NONE;
    IO_Clear();
    // A copy, because Game_Load assigns to g_keptFileName while reading the name it was passed.
    // Without a kept name it gets null and reports a failed load.
    const std::optional<std::string> name = g_keptFileName;
    Game_Load(name ? name->c_str() : nullptr);
}

// Deletes a waiting file's buffer, but just forgets one that belongs to the game.
void Game_SaveReset()
{
    g_queuedBuffer = -1;
    ForgetFileBuffer();
    g_keptFileName.reset();
}
