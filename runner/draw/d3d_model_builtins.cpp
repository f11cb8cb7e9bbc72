/*
 * Gives scripts the d3d_model_* calls: making and clearing models, recording drawing commands into
 * them, moving them to and from text in files or buffers, and drawing them. A script holds a model
 * as an index, which is looked up again on every call. Recording runs through one template whose
 * command type and value count come from the table at the end, while loading and saving leave the
 * text format to Model3D_LoadText and Model3D_SaveText.
 */
#include <string>

#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/core/memory_manager.h"
#include "runner/data/buffer_table.h"
#include "runner/draw/d3d_builtins.h"
#include "runner/draw/d3d_model.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/value_convert.h"

namespace {

#define BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
#define NO_RESULT (void)self, (void)other, (void)argc, (void)result

// Callers have to test for null, which they treat as nothing to do.
Model3D* ModelArg(RValue* args) { return Model3D_Get(Code_GetArgInt32(args, 0)); }

void SetReal(RValue& result, double d)
{
    RValue_Release(&result);
    result = RValue_MakeReal(d);
}

// Records command type with the arguments after the model, read as the
// matching d3d built-in reads them.
template <int Type, int Count>
BUILTIN(F_ModelCommand)
{
    NO_RESULT;
    Model3D* model = ModelArg(args);
    if (model == nullptr) return;
    ModelCommand c;
    c.type = Type;
    // Argument 0 is the model, so slot n comes from argument n + 1. Count may not exceed the ten
    // values a ModelCommand holds; vertex type 9, the cylinder and the cone use all ten.
    for (int slot = 0; slot < Count; ++slot) {
        if (Model_IsIntegerValue(Type, slot)) {
            // closed is a switch; colours and steps are integers.
            const bool closed = (Type == 11 || Type == 12) && slot == 8;
            // The union carries no tag, so the member written has to match what
            // Model_IsIntegerValue says for this type and slot; code reading the slot depends on
            // the same answer.
            c.values[static_cast<size_t>(slot)].i = closed ? (Code_GetArgBool(args, slot + 1) ? 1 : 0) : Code_GetArgInt32(args, slot + 1);
        } else {
            c.values[static_cast<size_t>(slot)].f = Code_GetArgFloat(args, slot + 1);
        }
    }
    Model3D_AddCommand(*model, c);
}

BUILTIN(F_ModelCreate)
{
    (void)self, (void)other, (void)argc, (void)args;
    SetReal(result, Model3D_Create());
}
BUILTIN(F_ModelDestroy)
{
    NO_RESULT;
    Model3D_Destroy(Code_GetArgInt32(args, 0));
}
BUILTIN(F_ModelClear)
{
    NO_RESULT;
    if (Model3D* model = ModelArg(args)) Model3D_Clear(*model);
}

// The result tells whether the file was found, not whether it parsed: a text that is refused gives
// a console message and still returns 1, with the model left empty.
BUILTIN(F_ModelLoad)
{
    (void)self, (void)other, (void)argc;
    const ArgText name = Code_GetArgString(args, 1);
    // file points into the text held by name, so name has to stay alive to the end of the
    // function.
    const char* file = name.get() != nullptr ? name.get() : "";
    size_t size = 0;
    void* bytes = nullptr;
    // The save area is asked first, so a saved file hides a bundled one with the same name.
    if (LoadSave_SaveFileExists(file)) bytes = LoadSave_ReadSaveFile(file, &size);
    else if (LoadSave_BundleFileExists(file)) bytes = LoadSave_ReadBundleFile(file, &size);
    else {
        if (DebugConsole != nullptr) DebugConsole->Output("d3d_model_load - unable to find file %s\n", file);
        SetReal(result, 0);
        return;
    }
    if (Model3D* model = ModelArg(args)) {
        // The load stands before the console test on purpose of order: the other way round,
        // nothing would be loaded when there is no console. If reading gave no bytes, the length
        // is forced to 0 and size is not relied on.
        if (!Model3D_LoadText(*model, static_cast<const char*>(bytes), bytes != nullptr ? size : 0) && DebugConsole != nullptr)
            DebugConsole->Output("d3d_model_load - %s is not a model\n", file);
    }
    // The bytes are freed whether or not the model index was valid, because the read happens
    // before the lookup.
    MemoryManager_Free(bytes);
    SetReal(result, 1);
}

BUILTIN(F_ModelLoadBuffer)
{
    NO_RESULT;
    if (DebugConsole != nullptr) DebugConsole->Output("Calling d3d_model_load_buffer");
    Model3D* model = ModelArg(args);
    Buffer_Standard* buffer = Buffer_Get(Code_GetArgInt32(args, 1));
    if (model == nullptr || buffer == nullptr) return;
    // Only the used part of the buffer is parsed, from its start and not from the cursor. A size
    // of zero or less becomes 0, so the cast cannot turn a negative number into a huge length.
    const int32_t used = buffer->UsedSize();
    Model3D_LoadText(*model, reinterpret_cast<const char*>(buffer->Data()), used > 0 ? static_cast<size_t>(used) : 0);
}

BUILTIN(F_ModelSave)
{
    NO_RESULT;
    Model3D* model = ModelArg(args);
    const ArgText name = Code_GetArgString(args, 1);
    if (model == nullptr || name.get() == nullptr) return;
    // The false picks the file variant of the text, with padded values; F_ModelSaveBuffer passes
    // true for the unpadded one.
    const std::string text = Model3D_SaveText(*model, false);
    LoadSave_WriteFile(name.get(), text.data(), text.size());
}

BUILTIN(F_ModelSaveBuffer)
{
    NO_RESULT;
    Model3D* model = ModelArg(args);
    Buffer_Standard* buffer = Buffer_Get(Code_GetArgInt32(args, 1));
    if (model == nullptr || buffer == nullptr) return;
    // One NUL-terminated string per line, then the cursor back to the start.
    const std::string text = Model3D_SaveText(*model, true);
    size_t start = 0;
    // Each piece keeps its newline. With "100\n2\n" the first pass finds end 3 and writes four
    // characters, the second finds end 5 and writes two, and start is then 6, the size, which ends
    // the loop. This relies on the last line ending in a newline too.
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        buffer->WriteString(text.substr(start, end - start + 1).c_str());
        start = end + 1;
    }
    // Without this a script reading the buffer next would begin behind the text just written.
    buffer->Seek(0, 0);
}

// The texture is chosen at each draw and is not part of the recorded commands.
BUILTIN(F_ModelDraw)
{
    NO_RESULT;
    Model3D* model = ModelArg(args);
    if (model == nullptr) return;
    Model3D_Draw(*model, Code_GetArgFloat(args, 1), Code_GetArgFloat(args, 2), Code_GetArgFloat(args, 3),
                 static_cast<int64_t>(Code_GetArgPtr(args, 4)));
}

// In the command rows the argument count is the template's value count plus one for the model: the
// plain vertex has 3 values and 4 arguments. Shapes have one value fewer than the matching
// d3d_draw_* call has arguments, because the texture is left out: a block records 8 where
// d3d_draw_block takes 9.
constexpr FunctionRegistration kModelBuiltins[] = {
    {"d3d_model_create", F_ModelCreate, 0, 0},
    {"d3d_model_destroy", F_ModelDestroy, 1, 0},
    {"d3d_model_clear", F_ModelClear, 1, 0},
    {"d3d_model_load", F_ModelLoad, 2, 0},
    {"d3d_model_load_buffer", F_ModelLoadBuffer, 2, 0},
    {"d3d_model_save", F_ModelSave, 2, 0},
    {"d3d_model_save_buffer", F_ModelSaveBuffer, 2, 0},
    {"d3d_model_draw", F_ModelDraw, 5, 0},
    {"d3d_model_primitive_begin", F_ModelCommand<0, 1>, 2, 0},
    {"d3d_model_primitive_end", F_ModelCommand<1, 0>, 1, 0},
    {"d3d_model_vertex", F_ModelCommand<2, 3>, 4, 0},
    {"d3d_model_vertex_colour", F_ModelCommand<3, 5>, 6, 0},
    {"d3d_model_vertex_color", F_ModelCommand<3, 5>, 6, 0},
    {"d3d_model_vertex_texture", F_ModelCommand<4, 5>, 6, 0},
    {"d3d_model_vertex_texture_colour", F_ModelCommand<5, 7>, 8, 0},
    {"d3d_model_vertex_texture_color", F_ModelCommand<5, 7>, 8, 0},
    {"d3d_model_vertex_normal", F_ModelCommand<6, 6>, 7, 0},
    {"d3d_model_vertex_normal_colour", F_ModelCommand<7, 8>, 9, 0},
    {"d3d_model_vertex_normal_color", F_ModelCommand<7, 8>, 9, 0},
    {"d3d_model_vertex_normal_texture", F_ModelCommand<8, 8>, 9, 0},
    {"d3d_model_vertex_normal_texture_colour", F_ModelCommand<9, 10>, 11, 0},
    {"d3d_model_vertex_normal_texture_color", F_ModelCommand<9, 10>, 11, 0},
    {"d3d_model_block", F_ModelCommand<10, 8>, 9, 0},
    {"d3d_model_cylinder", F_ModelCommand<11, 10>, 11, 0},
    {"d3d_model_cone", F_ModelCommand<12, 10>, 11, 0},
    {"d3d_model_ellipsoid", F_ModelCommand<13, 9>, 10, 0},
    {"d3d_model_wall", F_ModelCommand<14, 8>, 9, 0},
    {"d3d_model_floor", F_ModelCommand<15, 8>, 9, 0},
};

}  // namespace

void D3DModel_RegisterFunctions() { FunctionTable_AddAll(kModelBuiltins); }

#undef BUILTIN
#undef NO_RESULT
