#pragma once
// Shaders: the table of the game's shaders, each compiled once from its GLSL
// texts (texts 3 and 4, else the GLSL ES texts 1 and 2, through the dialect
// translator) into a device program, with the flat list of its uniforms.
// A uniform handle is an index into that list; a sampler's index is the
// texture stage the shader reads it from (gm_BaseTexture on stage 0, the
// others from stage 1 on, in the program's order).
//
// The game's choice is held as pending and becomes bound at the next commit,
// which first flushes the vertex batch so that what was batched keeps the old
// shader. Binding uploads the standard matrices and decides the stage of the
// batch's texture. A shader that failed to compile keeps its error text and
// stays in the table; binding it fails and the caller reports it. Uniform
// setters act on the bound shader only. Main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/graphics/graphics_device.h"

struct CShader {
    int index = -1;
    std::string name;
    int kind = 0;  // the entry's kind word without bit 31
    // Source texts 1..8 (index 0..7); empty: none. 1/2 GLSL ES, 3/4 GLSL,
    // 5/6 HLSL (not compiled here), 7/8 unused.
    std::array<std::string, 8> texts;
    std::vector<std::string> attributes;
    // Null while the shader is usable (or not compiled yet: see compiled).
    std::string error;
    bool hasError = false;
    int errorStage = 0;  // 0 vertex, 1 fragment
    bool compileTried = false;
    GpuProgram program = 0;
    std::vector<ProgramUniform> uniforms;
    std::vector<int> stages;  // per uniform: its texture stage, -1 for no sampler
    // Standard uniforms: the base texture's stage, then uniform handles (-1: absent).
    int baseTexture = -1;
    int matrices = -1, lightsDirection = -1, lightsPosRange = -1, lightsColour = -1, ambientColour = -1,
        lightingEnabled = -1;
};

// Table.
void Shader_Init();  // empties the table (releasing the programs) and unbinds
CShader* Shader_Create(const std::string& name, int kind, const std::array<std::string, 8>& texts,
                       const std::vector<std::string>& attributes);
int Shader_Count();
CShader* Shader_Data(int index);
bool Shader_Exists(int index);
int Shader_Find(const char* name);
// Whether the shader compiled (compiling it now when the device came late).
bool Shader_IsCompiled(CShader* shader);

// Device layer.
bool GR_Shader_Compile(CShader* shader);
int GR_Shader_GetUniform(CShader* shader, const char* name);
int GR_Shader_GetSamplerIndex(CShader* shader, const char* name);
// values: four values, the first count used, the rest 0.
bool GR_Shader_SetUniformB(int handle, int count, const float* values);
bool GR_Shader_SetUniformI(int handle, int count, const float* values);
bool GR_Shader_SetUniformF(int handle, int count, const float* values);
bool GR_Shader_SetUniformIArray(int handle, int count, const int32_t* values);
bool GR_Shader_SetUniformFArray(int handle, int count, const float* values);
bool GR_Shader_SetUniformMatrix(int handle, int matrices, const float* values);

// Pending and bound.
void Shader_SetPending(CShader* shader);
CShader* Shader_Pending();
CShader* Shader_Bound();
bool Shader_Dirty();
// Binds the pending shader when it differs from the bound one (after a batch
// flush). Returns the shader when it could not be bound (it has an error
// text; the device keeps its program), else null.
CShader* Shader_Commit();
// The stage the batch's texture goes on: 0 without a shader, else the bound
// shader's base texture stage, -1 when it has none.
int GR_Shader_BaseTextureStage();
// Sends the matrix slots to the bound shader; the matrices call it on every change.
void GR_Shader_MatricesChanged();
