#pragma once
// The sprite_* built-ins, first of the resource group.

void Sprite_RegisterFunctions();
