#pragma once
// The keyboard, joystick and mouse stages of the game step: they turn the
// step's input state into events of the instances, and the mouse's room
// position through the current room's views. Main thread only.

void HandleKeyboard();
void HandleJoystick();
void HandleMouse();

// Room position of a window point: through the topmost visible view that
// holds it, else the lowest; without views the window scaled to the room;
// without a room the window point itself.
void Input_WindowToRoom(int x, int y, int& roomX, int& roomY);
// Device 0's room position as of the last poll.
int Input_MouseRoomX();
int Input_MouseRoomY();

// The keyboard and mouse built-ins (the interaction group).
void Input_RegisterFunctions();
