#pragma once
// The vertex-format and vertex-buffer built-ins: building formats, writing
// vertices into buffers element by element (every write checked before it
// is stored) and submitting them for drawing.

void InitVertexFormatFunctions();
void InitVertexBufferFunctions();
