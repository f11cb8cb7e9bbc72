#pragma once
// The uniforms a shader text declares, read from its plain
// "uniform type name[n];" lines, for the devices that compile no shaders (the
// recording and the null device): each new name is added to out with the
// next location, its shape taken from its GLSL type; a declaration of an
// unknown type is skipped.

#include <string>
#include <vector>

#include "runner/graphics/graphics_device.h"

void GR_ScanUniformDeclarations(const std::string& text, std::vector<ProgramUniform>& out);
