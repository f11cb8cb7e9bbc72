#pragma once
// Touch gestures of the pointer devices, raised as gesture events in
// version-2 projects: tap, double tap, drag start, dragging, drag end and
// flick of one finger, pinch and rotate of two, for the instances under the
// gesture and globally. A touch is a device whose left button is down in the
// step's input state: device 0 is the mouse (or the first finger), devices
// 1..9 the further fingers of a touch surface. Main thread only.

// Once per step from the mouse stage; nothing outside version-2 projects.
void Gesture_Process();
// Deletes every touch, gesture and pending event (shutdown, tests).
void Gesture_Shutdown();
// The 22 settings built-ins (the interaction group).
void InitGestureFunctions();
