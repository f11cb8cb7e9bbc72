#pragma once
// The GLSL dialect translator: shader texts written for GLSL ES 1.00 or
// desktop GLSL 1.20 become GLSL 3.30 core, which is what the OpenGL device
// compiles. The work is token by token (comments and preprocessor lines are
// copied, save #version and the derivatives extension, which 3.30 has built
// in): precision statements and qualifiers go, attribute and varying become
// in and out, gl_FragColor and gl_FragData become declared outputs, the old
// texture functions take their 3.30 names, and identifiers that 3.30 reserves
// are renamed. The program's own main is renamed zb_main and wrapped by a main
// of the device's, which moves the position into the device's conventions
// (see the OpenGL device) and applies the alpha test.

#include <string>
#include <string_view>

enum class ShaderStage { Vertex, Fragment };

// The names the wrapper adds; the device sets them.
inline constexpr const char* SHADER_PLACEMENT_UNIFORM = "zb_placement";
inline constexpr const char* SHADER_ALPHA_TEST_UNIFORM = "zb_alphaTest";

// The 3.30 text of source.
std::string Shader_TranslateGlsl(std::string_view source, ShaderStage stage);
