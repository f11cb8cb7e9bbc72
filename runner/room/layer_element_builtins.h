#pragma once
// The layer element built-ins: background, sprite and tile elements and the
// instance of an instance element, each family in its fixed order. The layer
// group registers the background and sprite families after its own layer
// built-ins, and the tile family (with layer_instance_get_instance) last.

#include <cstdint>

struct CLayer;
class CRoom;
struct RValue;

void LayerElement_RegisterBackgroundSpriteFunctions();
void LayerElement_RegisterTileFunctions();

// A layer argument: a string names a layer (ignoring case), any other value
// is read as a layer id. Null when the room has no such layer.
CLayer* Layer_FromArgument(CRoom* room, RValue* args, int i);

// Shared by the layer, element and tilemap built-ins: a line on the debug
// console, and the count test that shows the message and answers false.
void LayerBuiltin_Console(const char* line);
bool LayerBuiltin_CountIs(int argc, int want, const char* message);
