#pragma once
// The global object's share of script-object mode: its constants and global
// functions, the built-in library object ("cv": every built-in function,
// named constant and global built-in variable, linked as the global object's
// next scope) and the resource object (every asset name to its index).
// Made once per load of a game in script-object mode; the objects belong to
// the object table and stay alive through the global object.

// Adds the constants, the global functions, "cv" and "global" to the global
// object and links the library object behind it.
void JS_InitGlobalObject();
// Makes the resource object and stores it as the global object's "resource".
void JS_CreateResourceObject();
