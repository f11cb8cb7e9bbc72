/*
 * Connects shader and texture calls in scripts to the graphics layer. Choosing a shader only marks
 * it as pending; Commit binds it and turns a failed one into a game-ending report. The uniform
 * setters share one path: read the arguments, draw what is batched, bind the pending shader if the
 * state is dirty, then write through the handle. Handles come from the two lookup built-ins, which
 * share one template. Texture arguments go through TextureArg, which can succeed with a null
 * texture. The table at the end pairs the script names with these functions.
 */
#include "runner/draw/shader_builtins.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "runner/core/ending_error.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/display.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/shader.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/object/object.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_array.h"

namespace {

#define BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
#define UNUSED (void)self, (void)other, (void)argc

void SetReal(RValue& result, double d) { result = RValue_MakeReal(d); }

// The shader named by an argument; reports a bad index (not -1) and gives false.
bool ShaderArg(RValue* args, int i, CShader*& shader)
{
    const int index = Code_GetArgInt32(args, i);
    // An index of -1 passes the check even without a shader, so callers that need one also test
    // for null.
    shader = Shader_Data(index);
    if (shader != nullptr || index == -1) return true;
    Runtime_Error("Illegal shader handle", false);
    return false;
}

// A bound shader that failed to compile ends the game with its report.
void Commit()
{
    // Null means the bind worked; otherwise this is the shader that failed.
    CShader* failed = Shader_Commit();
    if (failed == nullptr) return;
    // The event type, shader name and failed stage go into globals before the error is raised, so
    // they are in place while it is reported.
    Current_Event_Type = EVENT_TYPE_SHADER;
    Current_Action_Number = -1;
    g_ShaderErrorName = failed->name.c_str();
    g_ShaderFragmentFailed = failed->errorStage == 1;
    Runtime_Error(failed->error.c_str(), true);
    // The report holds the compiler's message: the log takes it once.
    Runner_EndAfterShownReport(1, failed->error);
}

// Every setter draws what was batched and binds the chosen shader first.
void BeforeUniform()
{
    // Batched vertices must be drawn before the uniform changes, or earlier draws would be
    // rendered with the new value.
    GraphicsFlush();
    if (Shader_Dirty()) Commit();
}

// The first row of an array argument as numbers; false (reported) when the
// argument is no array or the row is empty (or shorter than minimum).
template <class T>
bool ArrayRow(RValue* args, int i, int minimum, std::vector<T>& out)
{
    const RValue& value = args[i];
    if (RValue_Kind(value) != KIND_ARRAY) {
        Runtime_Error("Illegal argument type", false);
        return false;
    }
    const SharedArray* array = value.pRefArray;
    // A null array, one without rows or one with null rows counts as length 0, which fails every
    // minimum of 1 or more.
    const int length = array != nullptr && array->m_rowCount > 0 && array->m_rows != nullptr ? array->m_rows[0].m_length : 0;
    if (length < minimum) {
        Runtime_Error("Illegal array count", false);
        return false;
    }
    out.clear();
    // The whole row is taken, not just the first minimum elements.
    for (int k = 0; k < length; ++k) {
        RValue* item = &array->m_rows[0].m_items[k];
        // The readers take an argument list and a position, so each element is passed as a list of
        // its own, read at position 0.
        if constexpr (std::is_same_v<T, int32_t>) out.push_back(Code_GetArgInt32(item, 0));
        else out.push_back(Code_GetArgFloat(item, 0));
    }
    return true;
}

BUILTIN(F_ShaderSet)
{
    UNUSED;
    (void)result;
    CShader* shader = nullptr;
    if (!ShaderArg(args, 0, shader)) return;
    Shader_SetPending(shader);
    if (Shader_Dirty()) Commit();
}

BUILTIN(F_ShaderReset)
{
    (void)self, (void)other, (void)args, (void)result;
    if (argc != 0) {
        Runtime_Error("shader_set: Illegal argument count", false);
        return;
    }
    GraphicsFlush();
    // A null pending shader means none is chosen; shader_current then answers -1.
    Shader_SetPending(nullptr);
    if (Shader_Dirty()) Commit();
}

BUILTIN(F_ShaderCurrent)
{
    UNUSED;
    (void)args;
    const CShader* pending = Shader_Pending();
    SetReal(result, pending != nullptr ? pending->index : -1);
}

BUILTIN(F_ShaderIsCompiled)
{
    UNUSED;
    // Set first, so a bad index or -1 answers 0.
    SetReal(result, 0);
    CShader* shader = nullptr;
    if (!ShaderArg(args, 0, shader) || shader == nullptr) return;
    SetReal(result, Shader_IsCompiled(shader) ? 1 : 0);
}

// Serves both uniform and sampler lookups; Find is fixed at compile time. The answer stays -1
// without a shader or a name.
template <int (*Find)(CShader*, const char*)>
BUILTIN(F_ShaderFind)
{
    UNUSED;
    SetReal(result, -1);
    CShader* shader = nullptr;
    if (!ShaderArg(args, 0, shader) || shader == nullptr) return;
    // The answer is dropped, so the lookup goes ahead even when the shader is reported as not
    // compiled.
    Shader_IsCompiled(shader);
    const ArgText name = Code_GetArgString(args, 1);
    if (name.get() == nullptr) return;
    SetReal(result, Find(shader, name.get()));
}

template <bool (*Set)(int, int, const float*)>
BUILTIN(F_ShaderSetUniform)
{
    UNUSED;
    (void)result;
    // Registered with a count of -1, so the number of arguments is checked here.
    if (argc < 1) return;
    BeforeUniform();
    float values[4] = {};
    // The handle is not counted and values past the fourth are ignored: 4 arguments give a count
    // of 3, and 7 give 4.
    const int count = std::min(argc - 1, 4);
    for (int i = 0; i < count; ++i) values[i] = Code_GetArgFloat(args, i + 1);
    Set(Code_GetArgInt32(args, 0), count, values);
}

BUILTIN(F_ShaderSetUniformIArray)
{
    UNUSED;
    (void)result;
    std::vector<int32_t> values;
    // The array is read before BeforeUniform, so a bad argument neither flushes the batch nor
    // binds a shader.
    if (!ArrayRow(args, 1, 1, values)) return;
    BeforeUniform();
    GR_Shader_SetUniformIArray(Code_GetArgInt32(args, 0), static_cast<int>(values.size()), values.data());
}

BUILTIN(F_ShaderSetUniformFArray)
{
    UNUSED;
    (void)result;
    std::vector<float> values;
    if (!ArrayRow(args, 1, 1, values)) return;
    BeforeUniform();
    GR_Shader_SetUniformFArray(Code_GetArgInt32(args, 0), static_cast<int>(values.size()), values.data());
}

BUILTIN(F_ShaderSetUniformMatrix)
{
    UNUSED;
    (void)result;
    BeforeUniform();
    // The script passes only the handle; the value is the world matrix at the time of the call.
    Matrix44 world;
    GR_D3D_GetMatrix(MATRIX_WORLD, world);
    GR_Shader_SetUniformMatrix(Code_GetArgInt32(args, 0), 1, world.m);
}

BUILTIN(F_ShaderSetUniformMatrixArray)
{
    UNUSED;
    (void)result;
    std::vector<float> values;
    if (!ArrayRow(args, 1, 16, values)) return;
    BeforeUniform();
    // Sixteen floats make one matrix and a partial one at the end is not counted: 40 values give 2
    // matrices.
    GR_Shader_SetUniformMatrix(Code_GetArgInt32(args, 0), static_cast<int>(values.size() / 16), values.data());
}

BUILTIN(F_ShadersAreSupported)
{
    UNUSED;
    (void)args;
    SetReal(result, GR_D3D_ShadersSupported() ? 1 : 0);
}

// The slot a texture handle argument names: a slot id, -1, or a page entry's page.
bool TextureArg(RValue* args, int i, DeviceTexture*& texture)
{
    const int64_t handle = static_cast<int64_t>(Code_GetArgPtr(args, i));
    texture = nullptr;
    // For a page entry a missing page is a failure. Other handles succeed even when no texture is
    // found, leaving null for the caller to handle.
    if (GR_TPage_FromHandle(handle) != nullptr) {
        texture = GR_Texture_Get(GR_Texture_FromHandle(handle));
        return texture != nullptr;
    }
    texture = GR_Texture_Get(GR_Texture_FromHandle(handle));
    return true;
}

BUILTIN(F_TextureSetStage)
{
    UNUSED;
    (void)result;
    const int stage = Code_GetArgInt32(args, 0);
    DeviceTexture* texture = nullptr;
    if (!TextureArg(args, 1, texture)) return;  // a page entry whose page is gone
    // What is batched so far has to be drawn with the texture the stage still holds.
    GraphicsFlush();
    GR_D3D_SetTexture(stage, texture);
}

template <bool Width>
BUILTIN(F_TextureTexel)
{
    UNUSED;
    // Stays 1 when there is no texture or its size is not positive; otherwise a width of 256 gives
    // 1 / 256 = 0.00390625.
    SetReal(result, 1);
    DeviceTexture* texture = nullptr;
    if (!TextureArg(args, 0, texture) || texture == nullptr) return;
    const int size = Width ? texture->width : texture->height;
    if (size > 0) SetReal(result, 1.0 / size);
}

// Each row holds the script name, the function and its argument count, with -1 for a variable
// number.
constexpr FunctionRegistration kShaderBuiltins[] = {
    {"shader_set", F_ShaderSet, 1, 0},
    {"shader_reset", F_ShaderReset, 0, 0},
    {"shader_current", F_ShaderCurrent, 0, 0},
    {"shader_is_compiled", F_ShaderIsCompiled, 1, 0},
    {"shader_get_uniform", F_ShaderFind<GR_Shader_GetUniform>, 2, 0},
    {"shader_get_sampler_index", F_ShaderFind<GR_Shader_GetSamplerIndex>, 2, 0},
    {"shader_set_uniform_i", F_ShaderSetUniform<GR_Shader_SetUniformI>, -1, 0},
    {"shader_set_uniform_f", F_ShaderSetUniform<GR_Shader_SetUniformF>, -1, 0},
    {"shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2, 0},
    {"shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2, 0},
    {"shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1, 0},
    {"shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2, 0},
    {"shaders_are_supported", F_ShadersAreSupported, 0, 0},
    {"texture_set_stage", F_TextureSetStage, 2, 0},
    {"texture_get_texel_width", F_TextureTexel<true>, 1, 0},
    {"texture_get_texel_height", F_TextureTexel<false>, 1, 0},
};

}  // namespace

void InitShaderFunctions() { FunctionTable_AddAll(kShaderBuiltins); }

#undef BUILTIN
#undef UNUSED
