// Every built-in of the table the runner registers, called the way a game
// may call it: with no arguments at all, and with as many undefined values
// as it is registered for. Each call must come back (an error report is
// fine, a fatal one too) without reading or writing memory it does not own;
// the suite's sanitizer build is where that is checked.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "runner/core/message_pump.h"
#include "runner/object/instance.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/value.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/ending_error_capture.h"
#include "tests/support/runner_harness.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_world.h"

namespace {

// Built-ins a sweep cannot call and go on: they end, restart or reload the
// game, wait for a key or a click, or start another program.
const std::set<std::string> kLeftOut = {
    "game_end",      "game_restart", "game_load",     "game_load_buffer",
    "keyboard_wait", "mouse_wait",   "execute_shell", "execute_program",
};

// One room with one instance, whose id the create event leaves in global.me;
// version 2 makes it a layer-format game, whose table differs.
std::vector<uint8_t> OneInstanceGame(uint32_t majorVersion)
{
    BytecodeGame game;
    game.Header().majorVersion = majorVersion;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oSelf_Create_0");
    create.PushBuiltin("id").PopVar(kGlobal, "me");
    const int object = game.AddObject("oSelf", {{ev_create, 0, create.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), object);
    return game.Build();
}

// A new instance of the game's one object, by the game's own built-in; its id.
int32_t CreateSelf()
{
    int index = -1;
    if (!Function_Find("instance_create_depth", &index)) return -1;
    RValue args[4] = {RValue_MakeReal(0), RValue_MakeReal(0), RValue_MakeReal(0), RValue_MakeReal(0)};
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    const FunctionEntry* entry = Function_Entry(index);
    const FunctionEntry* saved = CurrentBuiltin;
    CurrentBuiltin = entry;
    Function_Run(*entry, result, nullptr, nullptr, 4, args);
    CurrentBuiltin = saved;
    const int32_t id = Code_GetArgInt32(&result, 0);
    RValue_Release(&result);
    return id;
}

class BuiltinSweep : public ::testing::TestWithParam<uint32_t> {};

TEST_P(BuiltinSweep, EveryBuiltinComesBackFromNoArgumentsAndFromItsCountOfUndefinedValues)
{
    // What the built-ins write (files named "undefined" and the like) goes
    // to a folder of the test's own.
    TempFolder folder("zb_builtin_sweep");
    ScopedEnv saveArea("XDG_DATA_HOME", folder.Path().string());
    struct WorkingFolder {
        std::filesystem::path kept = std::filesystem::current_path();
        explicit WorkingFolder(const std::filesystem::path& to) { std::filesystem::current_path(to); }
        ~WorkingFolder() { std::filesystem::current_path(kept); }
    } working(folder.Path());
    RunnerHarness harness(HarnessFrames::Game);
    const LoadResult loaded = harness.Load(OneInstanceGame(GetParam()));
    ASSERT_TRUE(loaded.ok) << loaded.message;
    harness.Step(1);
    RValue me = RValue_MakeKind(KIND_UNDEFINED);
    ASSERT_TRUE(harness.ReadGlobal("me", me));
    int32_t selfId = static_cast<int32_t>(me.val);
    CInstance* self = Instance_Find(selfId);
    ASSERT_NE(self, nullptr);

    EndingErrorCapture capture;
    int called = 0;
    const int count = FunctionTable_Count();
    for (int index = 0; index < count; ++index) {
        const FunctionEntry* entry = Function_Entry(index);
        ASSERT_NE(entry, nullptr);
        if (entry->m_routine == nullptr || kLeftOut.count(entry->m_name) != 0) continue;
        SCOPED_TRACE(entry->m_name);
        const int registered = entry->m_argumentCount < 0 ? 0 : entry->m_argumentCount;
        for (const int argc : {0, registered}) {
            // A block of exactly argc values, so that a read past it is caught.
            std::vector<RValue> args(static_cast<size_t>(argc), RValue_MakeKind(KIND_UNDEFINED));
            RValue result = RValue_MakeKind(KIND_UNDEFINED);
            const FunctionEntry* saved = CurrentBuiltin;
            CurrentBuiltin = entry;
            capture.Run([&] { Function_Run(*entry, result, self, self, argc, argc > 0 ? args.data() : nullptr); });
            CurrentBuiltin = saved;
            RValue_Release(&result);
            for (RValue& arg : args) RValue_Release(&arg);
            if (Instance_Find(selfId) == nullptr) {
                // A built-in freed the instance (instance_destroy and its kind): make another.
                selfId = CreateSelf();
                self = Instance_Find(selfId);
                ASSERT_NE(self, nullptr) << "after " << entry->m_name << " no instance can be made";
            }
        }
        ++called;
    }
    RecordProperty("called", called);
    EXPECT_GT(called, 1000) << "the sweep reached the table";
}

INSTANTIATE_TEST_SUITE_P(BothGameFormats, BuiltinSweep, ::testing::Values(1u, 2u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return info.param == 1 ? std::string("LegacyFormat") : std::string("LayerFormat");
                         });

}  // namespace
