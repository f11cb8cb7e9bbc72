#include "runner/object/run_commands.h"

#include <cstdio>

// Nothing in the room is ever met until the collision tests exist.

const char* Command_Message(const char* prefix, int32_t number)
{
    static char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%s%d", prefix != nullptr ? prefix : "", number);
    return buffer;
}
int32_t Command_DestroyedCount() { return 0; }
void Command_ResetDestroyedCount() {}
CInstance* Command_Create(int32_t, float, float) { return nullptr; }
CInstance* Command_CreateDepth(int32_t, float, float, int32_t) { return nullptr; }
CInstance* Command_CreateLayer(int32_t, float, float, int32_t) { return nullptr; }
CInstance* Command_CreateLayerByName(int32_t, float, float, const char*) { return nullptr; }
void Command_Destroy(CInstance*) {}
void Command_ChangeObject(CInstance*, int32_t, bool) {}
void Command_SetSprite(CInstance*, int32_t) {}
void Command_GotoRoom(int32_t) {}
void Command_PreviousRoom() {}
void Command_NextRoom() {}
void Command_RestartRoom() {}
void Command_EndGame() {}
void Command_RestartGame() {}
void Command_SaveScreenshot(const char*) {}
int32_t Command_Unzip(const char*, const char*) { return 0; }
CInstance* Command_CollisionPoint(CInstance*, float, float, int32_t, bool, bool) { return nullptr; }
CInstance* Command_CollisionRectangle(CInstance*, float, float, float, float, int32_t, bool, bool) { return nullptr; }
CInstance* Command_CollisionEllipse(CInstance*, float, float, float, float, int32_t, bool, bool) { return nullptr; }
CInstance* Command_CollisionLine(CInstance*, float, float, float, float, int32_t, bool, bool) { return nullptr; }
CInstance* Command_InstancePlace(CInstance*, float, float, int32_t) { return nullptr; }
bool Command_PlaceMeeting(CInstance*, int32_t, float, float) { return false; }
bool Command_PlaceEmpty(CInstance*, float, float) { return true; }
bool Command_PlaceFree(CInstance*, float, float) { return true; }
CInstance* Command_InstancePosition(float, float, int32_t) { return nullptr; }
bool Command_PositionMeeting(float, float, int32_t) { return false; }
int32_t Command_InstanceNumber(int32_t) { return 0; }
CInstance* Command_InstanceNearest(float, float, int32_t) { return nullptr; }
CInstance* Command_InstanceFurthest(float, float, int32_t) { return nullptr; }
void Command_PositionDestroy(float, float) {}
void Command_PositionChange(float, float, int32_t, bool) {}
void Command_MoveContact(CInstance*, float, float, bool) {}
bool Command_MoveOutside(CInstance*, float, float, bool) { return true; }
void Command_MoveBounce(CInstance*, bool, bool) {}
void Command_MoveSnap(CInstance*, float, float) {}
void Command_MoveWrap(CInstance*, bool, bool) {}
void Command_MoveTowardsPoint(CInstance*, float, float, float) {}
