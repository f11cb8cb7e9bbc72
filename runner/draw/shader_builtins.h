#pragma once
// The shader built-ins: choosing the shader, its uniforms by handle, the
// texture stages its samplers read and the texel sizes of textures.

void InitShaderFunctions();
