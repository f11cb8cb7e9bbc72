// A container through the runner's own load, with every chunk loader and
// link the runner has, then the preparation start-up makes and the shutdown's release.

#include <stdlib.h>

#include "platform/headless.h"
#include "runner/asset/object_table.h"
#include "runner/asset/script_table.h"
#include "runner/asset/timeline_table.h"
#include "runner/core/console.h"
#include "runner/engine/container_loader.h"
#include "runner/script/function_table.h"
#include "runner/engine/startup.h"
#include "runner/script/variable_registry.h"
#include "runner/object/constants.h"
#include "runner/object/object_runtime.h"
#include "runner/room/room_table.h"
#include "tests/fuzz/ending_errors.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

void Setup()
{
    // The header names the save area, and loading reads from it: never the
    // user's own, nor any folder that can exist.
    setenv("XDG_DATA_HOME", "/dev/null/zb_fuzz", 1);
    Platform_SetHeadless(true);
    Console_SetHeadless(true);
}

}  // namespace

int Fuzz_ContainerLoader(const uint8_t* data, size_t size)
{
    static const bool ready = (Setup(), true);
    (void)ready;
    Code_Constant_Init();
    Variable_BuiltIn_Init();
    RunToEnd([&] {
        LoadResult result = Runner_ScanHeaders(data, size);
        if (result.ok) result = LoadGameData();
        if (result.ok) {
            Room_LoadOrder(GameData_Get().header);
            PrepareGame();
        }
    });
    // The ".zbdebug" file beside a game file has a reader of its own.
    DebugFile_Scan(data, size);
    // What the shutdown gives back at the end of a turn.
    Runner_FreeGame();
    return 0;
}
