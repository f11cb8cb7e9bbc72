// Bytecode runs: a container is loaded as the runner loads it (every chunk
// loader the runner installs, then the bytecode verifier), and when it loads,
// the code of every CODE entry is run for a bounded number of instructions
// through the interpreter's instruction budget. Verified code must run
// without reading or writing outside its stack or the container; errors it
// reports (an unknown variable, a bad operand) end a run the way a fatal
// report ends the process.

#include <cstddef>
#include <cstdint>

#include "runner/asset/object_table.h"
#include "runner/asset/path.h"
#include "runner/asset/script_table.h"
#include "runner/asset/sprite.h"
#include "runner/asset/timeline_table.h"
#include "runner/engine/container_loader.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/variable_registry.h"
#include "runner/object/code.h"
#include "runner/object/object_runtime.h"
#include "runner/object/variable_access.h"
#include "runner/room/room_table.h"
#include "runner/script/value.h"
#include "runner/vm/vm_exec.h"
#include "tests/fuzz/ending_errors.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

constexpr uint64_t kInstructionsPerRun = 20000;

// Built-ins that act outside the process (files, the clipboard, the window,
// the process's priority, libraries) or wait are not run here.
constexpr const char* kOutside[] = {
    "sleep",          "game_save",         "game_load",        "game_end",            "game_restart",
    "highscore_add",  "highscore_add_current", "highscore_clear", "highscore_show",   "highscore_show_ext",
    "draw_highscore", "clipboard_set_text", "clipboard_get_text", "clipboard_has_text", "set_program_priority",
    "set_application_title", "window_handle", "window_device", "show_debug_overlay", "show_debug_message",
    "mp_grid_draw",   "external_define",   "external_call",    "external_free",
};

void Nothing(RValue& result, CInstance*, CInstance*, int, RValue*) { result = RValue_MakeReal(0); }

void RunBounded(CCode* code)
{
    VM_SetInstructionBudget(kInstructionsPerRun);
    RuntimeError_ClearAbort();
    RValue args[2] = {RValue_MakeReal(1), RValue_MakeReal(2)};
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    RunToEnd([&] { VM_ExecCode(code, nullptr, nullptr, &result, nullptr, 2, args, nullptr); });
    RValue_Release(&result);
}

}  // namespace

int Fuzz_BytecodeRun(const uint8_t* data, size_t size)
{
    LoadResult result = Runner_ScanHeaders(data, size);
    for (const char* name : kOutside) Function_Replace(name, Nothing);
    if (result.ok) result = LoadGameData();
    if (result.ok) {
        // The scripts are bound as Script_Prepare binds them. Its run of the
        // global initialisation code is left out: that code runs with the
        // global object standing in for an instance, which is not one (the
        // code entries still run below, with no instance).
        for (int32_t i = 0; i < Script_Count(); ++i) {
            if (CScript* script = Script_Data(i)) script->Compile();
        }
        const uint32_t count = GameData_Get().codeCount;
        for (uint32_t i = 0; i < count && i < 64; ++i) {
            CCode code(static_cast<int32_t>(i), false);
            RunBounded(&code);
        }
    }
    VM_SetInstructionBudget(VM_UNLIMITED_INSTRUCTIONS);
    Script_Free();
    Object_Free();
    TimeLine_Free();
    Room_Free();
    Sprite_Free();
    Path_Free();
    Runner_UnloadGame();
    Variable_FreeGlobalObject();
    Code_Variable_Free();
    FunctionTable_Free();
    return 0;
}
