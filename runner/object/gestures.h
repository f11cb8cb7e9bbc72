#pragma once
// Touch gestures of the pointer devices, raised as gesture events in
// version-2 projects: tap, double tap, drag start, dragging, drag end and
// flick, for the instances under the gesture and globally. A touch is a
// device whose left button is down in the step's input state; on this
// platform only device 0, the mouse, is ever down, so gestures come from the
// left mouse button and the two-finger gestures (pinch, rotate) never start.
// Main thread only.

// Once per step from the mouse stage; nothing outside version-2 projects.
void Gesture_Process();
// Deletes every touch, gesture and pending event (shutdown, tests).
void Gesture_Shutdown();
// The 22 settings built-ins (the interaction group).
void InitGestureFunctions();
