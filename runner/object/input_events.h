#pragma once
// The keyboard, joystick and mouse stages of the game step: they turn the
// step's input state into events of the instances, and the mouse's room
// position through the current room's views. Main thread only.

struct RValue;
class CInstance;

void HandleKeyboard();
void HandleJoystick();
void HandleMouse();

// Room position of a window point: through the topmost visible view that
// holds it, else the lowest; without views the window scaled to the room;
// without a room the window point itself.
void Input_WindowToRoom(int x, int y, int& roomX, int& roomY);
// A window point's room position through one view (0..7); false, leaving
// the outputs alone, when the view is out of range or has no port.
bool Input_WindowToView(int view, int x, int y, int& roomX, int& roomY);

// The mouse through the window and the views, for the window built-ins: device
// 0's window position; a device's room position (0, 0 for devices above 9);
// device 0's room position through one view (0 when the view has no port).
int GR_Window_MouseX();
int GR_Window_MouseY();
void GR_Window_DeviceMouseToRoom(int& x, int& y, int device);
int GR_Window_ViewsMouseX(int device);
int GR_Window_ViewsMouseY(int device);
int GR_Window_ViewMouseX(int view);
int GR_Window_ViewMouseY(int view);

// Device 0's room position as of the last poll.
int Input_MouseRoomX();
int Input_MouseRoomY();

// The keyboard and mouse built-ins (the interaction group).
void Input_RegisterFunctions();
// The input built-ins of the maker-named group, which registers them at their places.
void F_VirtualKeyAdd(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VirtualKeyDelete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VirtualKeyShow(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VirtualKeyHide(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DeviceMouseCheckButton(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DeviceMouseCheckButtonPressed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DeviceMouseCheckButtonReleased(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DeviceMouseX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DeviceMouseY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DeviceMouseRawX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DeviceMouseRawY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowHasFocus(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
