#pragma once
// The stand-in game data's two post-effect shaders, written by this project
// in the GLSL ES dialect the runner translates: god rays (white rays from two
// sources above the top edge, mirrored left to right, fading downwards) and
// an under-water wobble (the water texture redrawn with a moving sine
// displacement). Each declares the uniforms and samplers its manifest entry
// names.

#include <optional>
#include <string>
#include <vector>

#include "tools/container_writer/shader_chunks.h"
#include "tools/gamedata_generator/manifest.h"

// Throws when a shader of the manifest has no text here or its text lacks a
// uniform or sampler the manifest names.
std::vector<std::optional<ShaderRecord>> PlaceholderShaders(const GameManifest& manifest);

// How many floats the shader's text declares a uniform to hold (float 1,
// vec2 2, vec3 3, vec4 4); 0 when the shader or the uniform is not there.
int PlaceholderShader_UniformFloats(const std::string& shader, const std::string& uniform);
