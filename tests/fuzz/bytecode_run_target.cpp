// A container is loaded as the runner loads it (the built-in variables
// registered first, every chunk loader the runner installs, then the
// bytecode verifier), and when it loads, its scripts are prepared as start-up
// prepares them, which runs the global initialisation code for the global
// object as self; then the code of every CODE entry is run with no instance.
// Every run is bounded through the interpreter's instruction budget. Verified
// code must run without reading or writing outside its stack, the container
// or the objects it runs for; errors it reports (an unknown variable, a bad
// operand) end a run the way a fatal report ends the process.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>

#include "platform/headless.h"
#include "runner/asset/object_table.h"
#include "runner/asset/path.h"
#include "runner/asset/script_table.h"
#include "runner/asset/sprite.h"
#include "runner/asset/timeline_table.h"
#include "runner/core/console.h"
#include "runner/engine/container_loader.h"
#include "runner/engine/startup.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/variable_registry.h"
#include "runner/object/builtin_variables.h"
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

void Setup()
{
    // What the code writes to the save area lands nowhere: never in the
    // user's own, nor in any folder that can exist.
    setenv("XDG_DATA_HOME", "/dev/null/zb_fuzz", 1);
    Platform_SetHeadless(true);
    Console_SetHeadless(true);
}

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
    static const bool ready = (Setup(), true);
    (void)ready;
    // Registered before the load, as the runner does: the load binds the
    // names of built-in variables to them, so code reaches their routines.
    Variable_BuiltIn_Init();
    LoadResult result = Runner_ScanHeaders(data, size);
    for (const char* name : kOutside) Function_Replace(name, Nothing);
    if (result.ok) result = LoadGameData();
    if (result.ok) {
        VM_SetInstructionBudget(kInstructionsPerRun);
        RuntimeError_ClearAbort();
        RunToEnd([] { Script_Prepare(); });
        const uint32_t count = GameData_Get().codeCount;
        for (uint32_t i = 0; i < count && i < 64; ++i) {
            CCode code(static_cast<int32_t>(i), false);
            RunBounded(&code);
        }
    }
    VM_SetInstructionBudget(VM_UNLIMITED_INSTRUCTIONS);
    Room_Free();
    Sprite_Free();
    Path_Free();
    // The game is let go as a turn's end lets it go, script objects
    // included, so that nothing one input made is kept for the next.
    Runner_FreeGame();
    Variable_FreeGlobalObject();
    return 0;
}
