#pragma once
// The matrix built-ins: the device's matrix slots as 16-element arrays, the
// matrix builders, multiplication and vertex transforms, the view frustum
// test, the script matrix stack (layer-format games) and the d3d_transform_*
// edits of the world matrix (older games).

// Registered in every game.
void Matrix_RegisterFunctions();
// Only in games that are not layer-format games.
void Matrix_RegisterTransformFunctions();
// Only in layer-format games; also sets the stack's base to the identity.
void Matrix_RegisterStackFunctions();
