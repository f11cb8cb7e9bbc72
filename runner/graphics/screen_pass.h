#pragma once
// A drawing pass in window pixels over whatever the frame drew (the
// overlays drawn after the step: virtual buttons, debug displays). Begin
// keeps the render states, the matrices, the viewport and the 3D mode, and
// draws flat and without depth; End draws what was batched and puts them
// back. Passes do not nest.

void Debug_BeginScreenPass();
void Debug_EndScreenPass();
