#pragma once
// The 3-D group's registrar: which families it registers depends on whether
// the game is a layer-format game, read from the header at that moment.

void Init3DFunctions();

// The d3d_model_* family, registered within the group's order.
void D3DModel_RegisterFunctions();
