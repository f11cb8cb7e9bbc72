#pragma once
// The layer, layer element and tilemap built-ins, registered after every
// other group whatever the project version.

void Layer_RegisterFunctions();
