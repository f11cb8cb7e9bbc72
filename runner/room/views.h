#pragma once
// The room side of views and cameras: the view being drawn (view_current),
// following a target with a view slot or a camera, applying a camera to the
// graphics layer and running camera scripts. Main thread only.

#include <cstdint>

class CCamera;
class CRoom;
struct RoomView;

// The view the renderer is drawing; 0 when none.
extern int32_t g_ViewCurrent;

// Moves the rectangle (x, y, w, h) toward the target (an instance id from
// 100000, else an object index; negative none) inside its borders, clamped
// to the current room and limited by the speeds (negative: no limit). False
// when there is no live target instance (nothing changes).
bool View_FollowTarget(int32_t target, double& x, double& y, double w, double h, double borderX, double borderY,
                       double speedX, double speedY);
// The legacy following of a view slot by its object.
void View_FollowSlot(RoomView& view);

// Makes the camera current: view rectangle, culling rectangle and matrices.
void Camera_Apply(CCamera* camera);
// Follows the target or runs the update script.
void Camera_Update(CCamera* camera);
void Camera_RunScript(CCamera* camera, int32_t script);
// Points the default camera at a rectangle and makes it active; nothing
// without a default camera.
void Camera_SetDefaultViewArea(float x, float y, float w, float h, float angle);
// The window size the current room needs: the extent of its visible view
// ports (at least 8 each way) with views on, else the room's size, capped
// at the display. Asks for that window size when it is not the game's base
// size (room start and game load).
void Room_SetWindowSize();
void Room_WantedWindowSize(const CRoom& room, int& width, int& height);

// The dummy self of camera scripts, made at room start in layer-format games.
void Camera_EnsureDummyInstance();
void Camera_DeleteDummyInstance();
