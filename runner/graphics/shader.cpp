/*
 * Keeps the shaders in one table, turns their texts into device programs and feeds uniforms to the
 * bound one. A choice goes from Shader_SetPending to Shader_Commit, which compiles if needed,
 * binds the program and uploads the matrices and lights. Handles are looked up in a given shader,
 * but the setters resolve them against whichever shader is bound, so a handle is only meaningful
 * while its own shader is bound. All of this state lives in g_Shaders; Shader_Init drops it, which
 * leaves earlier CShader pointers dangling.
 */
#include "runner/graphics/shader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "runner/core/console.h"
#include "runner/graphics/lights.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/shader_translate.h"
#include "runner/graphics/vertex_batch.h"

namespace {

// The table owns the shaders; pending and bound point into it. Because it holds unique_ptrs, those
// pointers stay valid when the vector grows.
struct ShaderState {
    std::vector<std::unique_ptr<CShader>> table;
    CShader* pending = nullptr;
    CShader* bound = nullptr;
    bool dirty = false;
    int baseTextureStage = 0;
};
ShaderState g_Shaders;

// Vertex data by attribute name; names the list lacks read nothing.
struct AttributeName {
    const char* name;
    uint32_t location;
};
constexpr AttributeName kAttributes[] = {
    {"in_Position", VERTEX_ATTRIB_POSITION},
    {"in_Colour", VERTEX_ATTRIB_COLOUR},
    {"in_Color", VERTEX_ATTRIB_COLOUR},
    {"in_TextureCoord", VERTEX_ATTRIB_TEXCOORD},
    {"in_TextureCoord0", VERTEX_ATTRIB_TEXCOORD},
    {"in_Normal", VERTEX_ATTRIB_NORMAL},
};

// The standard uniforms under the GLSL texts' names, then the HLSL texts'.
int FindStandard(CShader* shader, const char* suffix)
{
    // With GR_Shader_GetUniform trying the underscored form first, the suffix "Matrices" is sought
    // as _gm_Matrices, gm_Matrices, _cv_Matrices and then cv_Matrices.
    for (const char* prefix : {"gm_", "cv_"}) {
        const int found = GR_Shader_GetUniform(shader, (std::string(prefix) + suffix).c_str());
        if (found >= 0) return found;
    }
    return -1;
}

// The uniform behind a handle of the bound shader, or null.
const ProgramUniform* Bound(int handle)
{
    const CShader* s = g_Shaders.bound;
    // A shader that failed to compile can be bound with program 0; its handles are refused here,
    // so the setters return false instead of reaching the device.
    if (handle < 0 || s == nullptr || s->program == 0 || handle >= static_cast<int>(s->uniforms.size())) return nullptr;
    return &s->uniforms[static_cast<size_t>(handle)];
}

void Send(const ProgramUniform& u, int count, const void* values)
{
    // The bound shader is dereferenced without a check, so u must come from Bound, which returns
    // null when no shader is bound.
    GraphicsDevice* device = GR_Device();
    if (device != nullptr) device->SetProgramUniform(g_Shaders.bound->program, u, count, values);
}

bool SetScalar(int handle, int count, const float* values, bool integer)
{
    const ProgramUniform* u = Bound(handle);
    if (u == nullptr) return false;
    // Callers must supply at least this many values. Four values for a two-component uniform lose
    // the last two; two values for a four-component one leave the rest 0.
    count = std::clamp(count, 0, 4);
    // One element; a matrix takes the values as its first row.
    const size_t size = static_cast<size_t>(u->columns * u->rows);
    if (u->integer) {
        std::vector<int32_t> v(size, 0);
        for (size_t i = 0; i < std::min<size_t>(static_cast<size_t>(count), size); ++i)
            v[i] = static_cast<int32_t>(values[i]);
        Send(*u, 1, v.data());
    } else {
        std::vector<float> v(size, 0.0f);
        // The integer setters still cut the fraction when the uniform is float: -1.5 is sent as
        // -1.0.
        for (size_t i = 0; i < std::min<size_t>(static_cast<size_t>(count), size); ++i)
            v[i] = integer ? static_cast<float>(static_cast<int32_t>(values[i])) : values[i];
        Send(*u, 1, v.data());
    }
    return true;
}

// count values packed element after element; the last element is padded with
// zeros and elements beyond the uniform's are dropped.
template <class T>
bool SetArray(int handle, int count, const T* values)
{
    const ProgramUniform* u = Bound(handle);
    if (u == nullptr || count < 1 || values == nullptr) return false;
    const int per = u->columns * u->rows;
    // Rounds up to whole elements, then caps at the uniform's size. Ten values for four-component
    // elements give (10 + 3) / 4 = 3 elements, with the last two of the 12 floats 0; if the
    // uniform has only 2 elements, 8 values are sent.
    const int elements = std::min((count + per - 1) / per, u->elements);
    const size_t size = static_cast<size_t>(elements * per);
    const size_t used = std::min(size, static_cast<size_t>(count));
    if (u->integer) {
        std::vector<int32_t> v(size, 0);
        for (size_t i = 0; i < used; ++i) v[i] = static_cast<int32_t>(values[i]);
        Send(*u, elements, v.data());
    } else {
        std::vector<float> v(size, 0.0f);
        for (size_t i = 0; i < used; ++i) v[i] = static_cast<float>(values[i]);
        Send(*u, elements, v.data());
    }
    return true;
}

void UploadMatrices()
{
    const CShader* s = g_Shaders.bound;
    // A handle of -1 means the shader does not use the standard matrices, which is no error.
    if (s == nullptr || s->matrices < 0) return;
    float all[5 * 16];
    for (int slot = 0; slot < 5; ++slot) {
        Matrix44 m;
        GR_D3D_GetMatrix(slot, m);
        std::memcpy(all + slot * 16, m.m, sizeof m.m);
    }
    GR_Shader_SetUniformMatrix(s->matrices, 5, all);
}

// The light table into the standard light uniforms; each colour is scaled
// by its light's enable factor, so a defined but disabled light is black.
void UploadLights(const CShader& s)
{
    const LightState& state = Light_GetState();
    // 32 floats are eight lights of four components, so LIGHT_COUNT must not exceed 8 without
    // enlarging these arrays and the counts below.
    float ambient[4], direction[32], colour[32], positionRange[32];
    // Takes the lowest byte first: 0xFF804020 gives about 0.125, 0.251, 0.502 and 1.0.
    for (int i = 0; i < 4; ++i) ambient[i] = static_cast<float>((state.ambient >> (8 * i)) & 0xFF) / 255.0f;
    for (int l = 0; l < LIGHT_COUNT; ++l) {
        const LightEntry& e = state.lights[l];
        for (int i = 0; i < 4; ++i) {
            direction[l * 4 + i] = e.direction[i];
            colour[l * 4 + i] = e.colour[i] * e.enable;
            positionRange[l * 4 + i] = e.positionRange[i];
        }
    }
    // Uniforms the shader lacks have handle -1, which the setters refuse, so no test is needed
    // here. The setters write to the bound shader, so s must already be the bound one.
    GR_Shader_SetUniformFArray(s.ambientColour, 4, ambient);
    GR_Shader_SetUniformFArray(s.lightsDirection, 32, direction);
    GR_Shader_SetUniformFArray(s.lightsColour, 32, colour);
    GR_Shader_SetUniformFArray(s.lightsPosRange, 32, positionRange);
    const float on[4] = {state.lighting ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f};
    GR_Shader_SetUniformB(s.lightingEnabled, 1, on);
}

}  // namespace

void Shader_Init()
{
    GraphicsDevice* device = GR_Device();
    // Batched vertices are drawn and the program is unbound before the loop below releases it.
    if (g_Shaders.bound != nullptr) {
        GraphicsFlush();
        if (device != nullptr) device->SetProgram(0);
    }
    for (auto& shader : g_Shaders.table) {
        if (device != nullptr && shader->program != 0) device->ReleaseProgram(shader->program);
    }
    g_Shaders = ShaderState{};
}

CShader* Shader_Create(const std::string& name, int kind, const std::array<std::string, 8>& texts,
                       const std::vector<std::string>& attributes)
{
    auto shader = std::make_unique<CShader>();
    // The index is the position in the table. Shaders are never removed singly, so it stays valid
    // for Shader_Data until Shader_Init.
    shader->index = static_cast<int>(g_Shaders.table.size());
    shader->name = name;
    shader->kind = kind;
    shader->texts = texts;
    shader->attributes = attributes;
    g_Shaders.table.push_back(std::move(shader));
    return g_Shaders.table.back().get();
}

int Shader_Count() { return static_cast<int>(g_Shaders.table.size()); }

CShader* Shader_Data(int index)
{
    if (index < 0 || index >= Shader_Count()) return nullptr;
    return g_Shaders.table[static_cast<size_t>(index)].get();
}

bool Shader_Exists(int index) { return Shader_Data(index) != nullptr; }

int Shader_Find(const char* name)
{
    if (name == nullptr) return -1;
    // With duplicate names the one created first is found.
    for (const auto& shader : g_Shaders.table) {
        if (shader->name == name) return shader->index;
    }
    return -1;
}

bool Shader_IsCompiled(CShader* shader)
{
    if (shader == nullptr) return false;
    // Without a device nothing is marked as tried, so a later call can still compile. Once tried,
    // a failure is final and this returns false at once.
    if (!shader->compileTried && GR_Device() != nullptr) {
        // GR_Shader_Compile also fails, without setting an error, when a source text is empty; the
        // generic text makes sure a failed shader has a message.
        if (!GR_Shader_Compile(shader) && !shader->hasError) {
            shader->hasError = true;
            shader->error = "Invalid shader";
        }
    }
    return shader->compileTried && !shader->hasError;
}

bool GR_Shader_Compile(CShader* shader)
{
    GraphicsDevice* device = GR_Device();
    if (shader == nullptr || device == nullptr) return false;
    shader->compileTried = true;
    // The two texts are chosen as a pair, so stages of different dialects are never mixed: a
    // shader with text 3 but no text 4 uses texts 1 and 2.
    const bool desktop = !shader->texts[2].empty() && !shader->texts[3].empty();
    const std::string& vertex = desktop ? shader->texts[2] : shader->texts[0];
    const std::string& fragment = desktop ? shader->texts[3] : shader->texts[1];
    if (vertex.empty() || fragment.empty()) return false;
    std::vector<std::pair<std::string, uint32_t>> attributes;
    for (const std::string& name : shader->attributes) {
        for (const AttributeName& a : kAttributes) {
            if (name == a.name) attributes.emplace_back(name, a.location);
        }
    }
    ProgramBuild build = device->CreateProgram(Shader_TranslateGlsl(vertex, ShaderStage::Vertex),
                                               Shader_TranslateGlsl(fragment, ShaderStage::Fragment), attributes);
    if (build.program == 0) {
        shader->hasError = true;
        // Any failed stage other than 1 is reported as the vertex stage.
        shader->errorStage = build.failedStage == 1 ? 1 : 0;
        shader->error = build.log.empty() ? std::string("Compilation failed\n") : build.log;
        if (DebugConsole != nullptr) {
            DebugConsole->Output(shader->errorStage == 0 ? "Error in vertex shader \"%s\":\n\n %s\n" : "Error in fragment shader \"%s\"\n\n %s\n",
                                 shader->name.c_str(), shader->error.c_str());
        }
        return false;
    }
    shader->program = build.program;
    shader->uniforms = std::move(build.uniforms);
    // Stages: the base texture on 0, every other sampler on the next free one.
    shader->stages.assign(shader->uniforms.size(), -1);
    // The test on base ends the search at the first match, so cv_BaseTexture counts only when
    // gm_BaseTexture is absent.
    int base = -1;
    for (const char* name : {"gm_BaseTexture", "cv_BaseTexture"}) {
        for (size_t i = 0; i < shader->uniforms.size() && base < 0; ++i) {
            if (shader->uniforms[i].sampler && shader->uniforms[i].name == name) base = static_cast<int>(i);
        }
    }
    // Samplers in the order s_mask, gm_BaseTexture, s_noise get stages 1, 0 and 2. Without a base
    // texture the numbering starts at 0.
    int next = base >= 0 ? 1 : 0;
    for (size_t i = 0; i < shader->uniforms.size(); ++i) {
        if (!shader->uniforms[i].sampler) continue;
        int stage = static_cast<int>(i) == base ? 0 : next++;
        if (stage >= 8) stage = -1;  // beyond the device's stages: reads nothing
        shader->stages[i] = stage;
        // A sampler left without a stage is pointed at unit 15, outside the stages 0 to 7 handed
        // out here, so it does not share a texture with another sampler.
        const int32_t unit = stage >= 0 ? stage : 15;
        device->SetProgramUniform(shader->program, shader->uniforms[i], 1, &unit);
    }
    // These lookups need the program, uniforms and stages filled in above; GR_Shader_GetUniform
    // finds nothing while the program is 0.
    shader->baseTexture = GR_Shader_GetSamplerIndex(shader, "gm_BaseTexture");
    if (shader->baseTexture < 0) shader->baseTexture = GR_Shader_GetSamplerIndex(shader, "cv_BaseTexture");
    shader->matrices = FindStandard(shader, "Matrices");
    shader->lightsDirection = FindStandard(shader, "Lights_Direction");
    shader->lightsPosRange = FindStandard(shader, "Lights_PosRange");
    shader->lightsColour = FindStandard(shader, "Lights_Colour");
    shader->ambientColour = FindStandard(shader, "AmbientColour");
    shader->lightingEnabled = FindStandard(shader, "LightingEnabled");
    return true;
}

int GR_Shader_GetUniform(CShader* shader, const char* name)
{
    if (shader == nullptr || name == nullptr || shader->program == 0 || std::strlen(name) > 1022) return -1;
    // The HLSL texts carry the names with a leading underscore; the GLSL texts as written.
    const std::string underscored = std::string("_") + name;
    // The whole list is searched for the underscored name first, so _tint wins over tint even if
    // it stands later.
    for (size_t i = 0; i < shader->uniforms.size(); ++i) {
        if (shader->uniforms[i].name == underscored) return static_cast<int>(i);
    }
    for (size_t i = 0; i < shader->uniforms.size(); ++i) {
        if (shader->uniforms[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

int GR_Shader_GetSamplerIndex(CShader* shader, const char* name)
{
    const int found = GR_Shader_GetUniform(shader, name);
    // The result is -1 both for an unknown name and for a uniform that is not a sampler.
    return found >= 0 ? shader->stages[static_cast<size_t>(found)] : -1;
}

bool GR_Shader_SetUniformB(int handle, int count, const float* values) { return SetScalar(handle, count, values, true); }
bool GR_Shader_SetUniformI(int handle, int count, const float* values) { return SetScalar(handle, count, values, true); }
bool GR_Shader_SetUniformF(int handle, int count, const float* values) { return SetScalar(handle, count, values, false); }
bool GR_Shader_SetUniformIArray(int handle, int count, const int32_t* values) { return SetArray(handle, count, values); }
bool GR_Shader_SetUniformFArray(int handle, int count, const float* values) { return SetArray(handle, count, values); }

bool GR_Shader_SetUniformMatrix(int handle, int matrices, const float* values)
{
    const ProgramUniform* u = Bound(handle);
    if (u == nullptr || matrices < 1 || values == nullptr) return false;
    if (u->rows == 4 && u->columns == 4) {
        // Matrices beyond the uniform's element count are dropped.
        Send(*u, std::min(matrices, u->elements), values);
        return true;
    }
    // Not a 4 x 4 matrix: the floats fill it as an array would.
    return SetArray(handle, matrices * 16, values);
}

void Shader_SetPending(CShader* shader)
{
    if (shader == g_Shaders.pending) return;
    g_Shaders.pending = shader;
    // Choosing B and then going back to the bound A clears the flag again, so no commit is needed.
    g_Shaders.dirty = shader != g_Shaders.bound;
}

CShader* Shader_Pending() { return g_Shaders.pending; }
CShader* Shader_Bound() { return g_Shaders.bound; }
bool Shader_Dirty() { return g_Shaders.dirty; }

CShader* Shader_Commit()
{
    GraphicsFlush();
    // Cleared even if the bind fails below, so a broken shader is not flagged again until the
    // pending choice changes.
    g_Shaders.dirty = false;
    CShader* shader = g_Shaders.pending;
    if (shader != nullptr && !Shader_IsCompiled(shader)) {
        // The device keeps what it had; the pending choice stays, as on the original.
        g_Shaders.bound = shader;
        return shader;
    }
    // Must be set before the uploads below, because Send takes the program from the bound shader.
    g_Shaders.bound = shader;
    GraphicsDevice* device = GR_Device();
    if (device != nullptr) device->SetProgram(shader != nullptr ? shader->program : 0);
    if (shader == nullptr) {
        g_Shaders.baseTextureStage = 0;
        return nullptr;
    }
    // Uploaded at every bind, since matrix changes made while another shader was bound did not
    // reach this one.
    UploadMatrices();
    g_Shaders.baseTextureStage = shader->baseTexture;
    UploadLights(*shader);
    return nullptr;
}

int GR_Shader_BaseTextureStage()
{
    const CShader* s = g_Shaders.bound;
    // A bound shader that failed to compile has program 0 and counts as no shader, so the stage
    // kept from an earlier commit is not used.
    return s == nullptr || s->program == 0 ? 0 : g_Shaders.baseTextureStage;
}

void GR_Shader_MatricesChanged() { UploadMatrices(); }
