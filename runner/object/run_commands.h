#pragma once
// Run commands: the engine operations behind the instance built-ins and the
// drag-and-drop actions. They create, change and destroy instances, move
// between rooms, end or restart the game, save the screen, unpack zip files
// and answer geometric questions about the current room's instances. All run
// on the main thread, on the current room.
//
// Targets: -3 every active instance of the room, an object index (the
// object's own-and-descendant list), an instance id (100000 and up). Self and
// other are turned into ids by the callers that accept them. A live instance
// is neither marked destroyed nor deactivated. Scans return the first match.

#include <cstdint>

class CInstance;

// Writes prefix and number into one static buffer the next call overwrites.
const char* Command_Message(const char* prefix, int32_t number);

// Instance life.
CInstance* Command_Create(int32_t object, float x, float y);
// As Command_Create, with the speed and then the direction set before the
// creation events run.
CInstance* Command_CreateMoving(int32_t object, float x, float y, float speed, float direction);
CInstance* Command_CreateDepth(int32_t object, float x, float y, int32_t depth);
CInstance* Command_CreateLayer(int32_t object, float x, float y, int32_t layerId);
CInstance* Command_CreateLayerByName(int32_t object, float x, float y, const char* layerName);
void Command_Destroy(CInstance* instance);
void Command_ChangeObject(CInstance* instance, int32_t object, bool performEvents);
void Command_SetSprite(CInstance* instance, int32_t sprite);

// Rooms and the game.
void Command_GotoRoom(int32_t room);
void Command_PreviousRoom();
void Command_NextRoom();
void Command_RestartRoom();
void Command_EndGame();
void Command_RestartGame();

// Files.
void Command_SaveScreenshot(const char* fileName);
// A rectangle of the back buffer, clipped to it; nothing when none is left.
void Command_SaveScreenshotPart(const char* fileName, int x, int y, int width, int height);
// Unpacks the archive into a folder of the save area; the number of entries
// in the archive. An entry whose name would leave the folder (absolute, a
// ".." part, a backslash or a drive) is not written, and an archive cannot
// make more than the limits below: an entry claiming more than entryBytes is
// refused before anything is allocated for it, and once totalBytes have been
// written the remaining entries are skipped.
struct UnzipLimits {
    uint64_t entryBytes = uint64_t{256} << 20;
    uint64_t totalBytes = uint64_t{1} << 30;
};
UnzipLimits& Command_UnzipLimits();
int32_t Command_Unzip(const char* zipPath, const char* folder);

// Queries.
CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notMe);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notMe);
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notMe);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notMe);
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target);
bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y);
bool Command_PlaceEmpty(CInstance* self, float x, float y);
bool Command_PlaceFree(CInstance* self, float x, float y);
CInstance* Command_InstancePosition(float x, float y, int32_t target);
bool Command_PositionMeeting(float x, float y, int32_t target);
int32_t Command_InstanceNumber(int32_t target);
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
void Command_PositionDestroy(float x, float y);
void Command_PositionChange(float x, float y, int32_t object, bool performEvents);

// Moves of self.
void Command_MoveContact(CInstance* self, float direction, float maximum, bool all);
bool Command_MoveOutside(CInstance* self, float direction, float maximum, bool all);
void Command_MoveBounce(CInstance* self, bool advanced, bool all);
void Command_MoveSnap(CInstance* self, float hsnap, float vsnap);
void Command_MoveWrap(CInstance* self, bool horizontal, bool vertical);
void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed);
