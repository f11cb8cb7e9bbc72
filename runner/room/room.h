#pragma once
// CRoom: a room of the game, either a template loaded from the ROOM chunk or
// the live room the game is in.
//
// A template never holds instances. Entering a room copies its template into
// a fresh CRoom (CopyFrom with instantiate), which creates the template's
// instances without running any event and lists their ids in template order
// for the room start. A live room keeps every instance in exactly one of its
// two lists (active by depth, deactivated in arrival order) and in the id map
// while it is there; instances leave only through the deletion operations
// below, which the step calls between stages.
//
// The template records (instances and legacy tiles) are read field by field
// into a RoomTemplate, never pointed at inside the container. Rooms that share
// a template hold the same RoomTemplate; a room that owns its template
// (duplicated or made at run time) holds its own copy. The two code fields of
// an instance record hold code-list positions after loading.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "runner/core/pending_room.h"

#include "runner/object/instance.h"
#include "runner/room/layers.h"

class CCode;
class CPhysicsWorld;

inline constexpr int ROOM_BACKGROUND_COUNT = 8;
inline constexpr int ROOM_VIEW_COUNT = 8;

struct RoomBackground {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    float x = 0.0f, y = 0.0f;
    bool htiled = true, vtiled = true;
    float hspeed = 0.0f, vspeed = 0.0f;
    float xscale = 1.0f, yscale = 1.0f;
    int32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
};

struct RoomView {
    bool visible = false;
    float xview = 0.0f, yview = 0.0f;
    float wview = 640.0f, hview = 480.0f;
    int32_t xport = 0, yport = 0;
    int32_t wport = 640, hport = 480;
    float angle = 0.0f;
    int32_t hborder = 32, vborder = 32;
    int32_t hspeed = -1, vspeed = -1;
    int32_t object = -1;
    int32_t surfaceId = -1;
    int32_t cameraId = -1;
};

// A template instance (data form; the code fields are code-list positions).
struct RoomInstance {
    int32_t x = 0, y = 0;
    int32_t objectIndex = -1;
    int32_t id = 0;
    int32_t creationCode = -1;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
    float rotation = 0.0f;
    int32_t preCreateCode = -1;
};

// A template legacy tile (data form).
struct RoomTileRecord {
    int32_t x = 0, y = 0;
    int32_t backgroundIndex = -1;
    int32_t sourceX = 0, sourceY = 0;
    int32_t width = 0, height = 0;
    int32_t depth = 0;
    int32_t id = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
};

// An in-memory legacy tile of a live room.
struct RoomTile {
    float x = 0.0f, y = 0.0f;
    int32_t backgroundIndex = -1;
    int32_t sourceX = 0, sourceY = 0;
    int32_t width = 0, height = 0;
    float depth = 0.0f;
    int32_t id = 0;
    float xscale = 1.0f, yscale = 1.0f;
    int32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
    bool visible = true;
};

struct RoomTemplate {
    int32_t speed = 30;
    bool hasInstances = false;  // the entry's instance-list field is non-zero
    bool hasTiles = false;      // the entry's tile-list field is non-zero
    std::vector<RoomInstance> instances;
    std::vector<RoomTileRecord> tiles;
};

class CRoom {
public:
    CRoom();
    virtual ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    void Clear();
    // Whether entering the room makes instances from its template.
    bool TemplateHasInstances() const { return m_template != nullptr && !m_template->instances.empty(); }
    // Reads the RoomEntry at entry (a container offset); every offset, count
    // and record is checked against the container. False with the reason in
    // *error, the room then being left cleared.
    bool LoadFromChunk(std::span<const uint8_t> container, uint32_t entry, int dataVersion, std::string* error);
    void SetName(const char* name);
    void CreateEmptyData();

    void CopyFrom(const CRoom* source, bool instantiate);

    CInstance* CreateInstance(float x, float y, int32_t objectIndex);
    CInstance* CreateInstanceDepth(float x, float y, int depth, int32_t objectIndex);
    // On the given layer, at its depth.
    CInstance* CreateInstanceLayer(float x, float y, CLayer* layer, int32_t objectIndex);
    void DeleteAllInstances();
    void DeleteDeactivatedInstances();
    void DeleteInstance(CInstance* instance);
    void RemoveDestroyedInstances();
    void MoveDeactivatedInstances();
    void CleanUpPersistentInstances();

    int32_t AddInstanceRecord(float x, float y, int32_t objectIndex);
    int32_t AddTileRecord(int32_t background, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height, int32_t x,
                          int32_t y, int32_t depth, float xscale, float yscale, uint32_t colour);
    void ClearTileRecords();
    void ClearInstanceRecords() {}

    // Legacy tiles of a live room (room_tiles.cpp). Depths compare exactly.
    int FindTileIndex(int32_t id);
    void SortTiles();
    int AddTile(const RoomTile& tile);
    void DeleteTile(int index);
    void HideTileLayer(double depth);
    void ShowTileLayer(double depth);
    void ShiftTileLayer(double depth, float dx, float dy);
    void SetTileLayerDepth(double depth, float newDepth);
    int FindTileAt(double depth, float px, float py) const;
    void DeleteTileLayer(double depth);
    void DeleteTilesAt(double depth, float px, float py);

    void ScrollBackgrounds();
    void UpdateLayers();

    std::string m_caption;
    bool m_hasCaption = false;
    int32_t m_speed = 30;
    int32_t m_width = 640;
    int32_t m_height = 480;
    bool m_persistent = false;
    uint32_t m_colour = 0xC0C0C0;
    bool m_showColour = true;
    RoomBackground m_backgrounds[ROOM_BACKGROUND_COUNT];
    bool m_viewsEnabled = false;
    bool m_clearViewBackground = false;
    bool m_clearDisplayBuffer = false;
    RoomView m_views[ROOM_VIEW_COUNT];
    CCode* m_creationCode = nullptr;  // held by the code list
    // The creation code's text, kept for room_set_code and saved games; the
    // code that runs is m_creationCode.
    std::string m_creationCodeText;
    bool m_physicsWorldEnabled = false;
    int32_t m_gravityX = 0;
    int32_t m_gravityY = 0;
    float m_pixelsToMetres = 0.0f;
    // The room's physics world (null without physics); instances made in
    // the room get their bodies in it.
    std::unique_ptr<CPhysicsWorld> m_physicsWorld;
    CInstanceList m_active;
    CInstanceList m_deactivated;
    std::vector<int32_t> m_pendingCreationIds;
    std::shared_ptr<RoomTemplate> m_template;
    bool m_ownsTemplate = false;
    std::vector<RoomTile> m_tiles;
    RoomLayers m_layers;
    int m_lastFoundTile = 0;
    std::string m_name;
};

// The last instance and tile ids (from the game header); new ones pre-increment.
extern int32_t g_RoomLastInstanceId;
extern int32_t g_RoomLastTileId;
// Instances destroyed since the last RemoveDestroyedInstances.
extern int g_RoomDestroyedCount;

// The current room and its index (null / -1 when there is none).
extern CRoom* Run_Room;
extern int32_t Run_RoomIndex;
// The current room's active list; null without a current room.
inline CInstanceList* Room_ActiveList() { return Run_Room != nullptr ? &Run_Room->m_active : nullptr; }

