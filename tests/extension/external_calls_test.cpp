// External libraries through the real runner: bytecode games define and call
// the functions of the tests' own shared library (placed in the game's folder
// as "zbext.so" and named "zbext.dll" or "zbext.so" by the game), and their
// extension packages bind to it at start-up.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tools/container_writer/extension_chunks.h"

namespace {

std::string ExternalLibraryBytes()
{
    std::ifstream in(ZB_TEST_LIBRARY, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

RunOptions WithLibrary(RunOptions options = {})
{
    options.files.push_back({"zbext.so", ExternalLibraryBytes()});
    return options;
}

// One room with one instance whose create event is the given code; it ends
// the game.
struct OneObjectGame {
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oCaller_Create_0");
    std::vector<BytecodeGame::EventCode> events;
    bool endInCreate = true;  // else another event ends the game

    std::vector<uint8_t> Build()
    {
        if (endInCreate) create.CallAndDrop("game_end", 0);
        events.push_back({ev_create, 0, create.Index()});
        const int object = game.AddObject("oCaller", events);
        game.AddInstance(game.AddRoom("rm_calls"), object);
        return game.Build();
    }
};

// external_define(dll, name, dll_cdecl, resultKind, n, kinds...) into global f.
void Define(BytecodeGame::Code& code, const std::string& dll, const std::string& name, int resultKind,
            const std::vector<int>& kinds, const std::string& into = "f")
{
    for (auto kind = kinds.rbegin(); kind != kinds.rend(); ++kind) code.PushInt(*kind);
    code.PushInt(static_cast<int32_t>(kinds.size())).PushInt(resultKind).PushInt(0).PushText(name).PushText(dll);
    code.Call("external_define", static_cast<uint16_t>(5 + kinds.size())).PopVar(kGlobal, into);
}

// A call shape of the library: its argument kinds (0 real, 1 text) and result kind.
struct Shape {
    std::string name;
    std::vector<int> kinds;
    int result;
};

std::vector<Shape> EveryShape()
{
    std::vector<Shape> shapes;
    for (int count = 0; count <= 4; ++count) {
        for (int mask = 0; mask < (1 << count); ++mask) {
            for (int result = 0; result <= 1; ++result) {
                std::string letters;
                std::vector<int> kinds;
                for (int i = 0; i < count; ++i) {
                    kinds.push_back((mask >> i) & 1);
                    letters.push_back((mask >> i) & 1 ? 's' : 'r');
                }
                shapes.push_back({"m" + letters + (result == 1 ? "_s" : "_r"), kinds, result});
            }
        }
    }
    for (int count = 5; count <= 16; ++count) {
        for (int result = 0; result <= 1; ++result) {
            char name[16];
            std::snprintf(name, sizeof name, "r%d_%c", count, result == 1 ? 's' : 'r');
            shapes.push_back({name, std::vector<int>(static_cast<size_t>(count), 0), result});
        }
    }
    return shapes;
}

// Argument i is the real i + 1, or the text of 10 * (i + 1); the library
// answers the sum of (i + 1) * argument i.
void PushArguments(BytecodeGame::Code& code, const std::vector<int>& kinds)
{
    for (int i = static_cast<int>(kinds.size()) - 1; i >= 0; --i) {
        if (kinds[static_cast<size_t>(i)] == 1) code.PushText(std::to_string(10 * (i + 1)));
        else code.PushInt(i + 1);
    }
}

std::string Expected(const Shape& shape)
{
    long sum = 0;
    for (size_t i = 0; i < shape.kinds.size(); ++i) {
        sum += static_cast<long>(i + 1) * static_cast<long>(shape.kinds[i] == 1 ? 10 * (i + 1) : i + 1);
    }
    std::string text = std::to_string(sum);
    if (shape.result == 1) text.insert(0, "s=");
    return text;
}

TEST(ExternalCalls, EveryCallShapeReachesTheLibraryWithItsArgumentsAndBringsBackItsResult)
{
    OneObjectGame g;
    const std::vector<Shape> shapes = EveryShape();
    ASSERT_EQ(shapes.size(), 62u + 24u);
    for (const Shape& shape : shapes) {
        Define(g.create, "zbext.dll", shape.name, shape.result, shape.kinds);
        PushArguments(g.create, shape.kinds);
        g.create.PushVar(kGlobal, "f").Call("external_call", static_cast<uint16_t>(1 + shape.kinds.size()));
        PrintLabelled(g.create, shape.name + "=");
    }
    // The fixed-count forms: external_define2 (dll, name, kind, kind, result)
    // and external_define5 (dll, name, result), called by external_call2 / 5.
    g.create.PushInt(1).PushInt(1).PushInt(0).PushText("mrs_s").PushText("zbext.so").Call("external_define2", 5);
    g.create.PopVar(kGlobal, "f2");
    PushArguments(g.create, {0, 1});
    g.create.PushVar(kGlobal, "f2").Call("external_call2", 3);
    PrintLabelled(g.create, "define2=");
    g.create.PushInt(0).PushText("r5_r").PushText("zbext.so").Call("external_define5", 3).PopVar(kGlobal, "f5");
    PushArguments(g.create, {0, 0, 0, 0, 0});
    g.create.PushVar(kGlobal, "f5").Call("external_call5", 6);
    PrintLabelled(g.create, "define5=");

    const RunResult run = RunRunner(g.Build(), WithLibrary());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    for (const Shape& shape : shapes) {
        EXPECT_NE(FindLine(run.log, shape.name + "=" + Expected(shape)), std::string::npos)
            << "the shape " << shape.name << " should answer " << Expected(shape) << "\n" << run.log;
    }
    EXPECT_NE(FindLine(run.log, "define2=s=41"), std::string::npos) << run.log;
    EXPECT_NE(FindLine(run.log, "define5=55"), std::string::npos) << run.log;
}

struct RefusedDefine {
    std::string dll;
    std::string name;
    const char* why;
};

TEST(ExternalCalls, MissingOrOutsideLibrariesAndMissingFunctionsAreRefusedAndBadCallsAnswerZero)
{
    const std::vector<RefusedDefine> refused = {
        {"nothere.dll", "m_r", "a library that is not in the game's folder"},
        {"zbext.dll", "no_such_function", "a function the library does not export"},
        {ZB_TEST_LIBRARY, "m_r", "an absolute path, though the file exists"},
        {"../zbext.so", "m_r", "a name that climbs out of the game's folder"},
        {"sub\\..\\zbext.dll", "m_r", "a name with a '..' component"},
    };
    OneObjectGame g;
    for (size_t i = 0; i < refused.size(); ++i) {
        Define(g.create, refused[i].dll, refused[i].name, 0, {});
        g.create.PushVar(kGlobal, "f");
        PrintLabelled(g.create, "refused " + std::to_string(i) + "=");
    }
    // Two real arguments defined, one or three passed: no call.
    Define(g.create, "zbext.dll", "mrr_r", 0, {0, 0});
    g.create.PushInt(7).PushVar(kGlobal, "f").Call("external_call", 2);
    PrintLabelled(g.create, "too few=");
    g.create.PushInt(3).PushInt(2).PushInt(1).PushVar(kGlobal, "f").Call("external_call", 4);
    PrintLabelled(g.create, "too many=");
    g.create.PushInt(2).PushInt(1).PushInt(9999).Call("external_call", 3);
    PrintLabelled(g.create, "unknown id=");
    // A text result given as null reads as the empty text.
    Define(g.create, "zbext.dll", "null_text", 1, {});
    g.create.PushText("[").PushVar(kGlobal, "f").Call("external_call", 1).Add().PushText("]").Add().PrintTop();
    const RunResult run = RunRunner(g.Build(), WithLibrary());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    for (size_t i = 0; i < refused.size(); ++i) {
        EXPECT_NE(FindLine(run.log, "refused " + std::to_string(i) + "=-1"), std::string::npos)
            << refused[i].why << " is refused\n" << run.log;
    }
    EXPECT_NE(run.log.find("Error defining an external function."), std::string::npos) << run.log;
    EXPECT_NE(FindLine(run.log, "LoadLibraryA failed with error code 126"), std::string::npos) << run.log;
    ExpectLogLines(run, {"too few=0", "too many=0", "unknown id=0", "[]"});
}

// A number (or anything not a text) where the definition says text would
// reach the library as a null pointer: the call is refused with an error the
// game survives, and its result stays 0; the same function takes a text.
TEST(ExternalCalls, ATextArgumentGivenNoTextIsRefusedWithoutCallingTheLibrary)
{
    OneObjectGame g;
    Define(g.create, "zbext.dll", "msr_r", 0, {1, 0});
    g.create.PushInt(2).PushInt(5).PushVar(kGlobal, "f").Call("external_call", 3);
    PrintLabelled(g.create, "number=");
    g.create.PushInt(2).PushInt(0).Call("ptr", 1).PushVar(kGlobal, "f").Call("external_call", 3);
    PrintLabelled(g.create, "pointer=");
    g.create.PushInt(2).PushText("5").PushVar(kGlobal, "f").Call("external_call", 3);
    PrintLabelled(g.create, "text=");
    const RunResult run = RunRunner(g.Build(), WithLibrary());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"number=0", "pointer=0", "text=9"});
    EXPECT_NE(run.log.find("argument 1 of msr_r is defined as a string but is not one"), std::string::npos) << run.log;
}

TEST(ExternalCalls, FreeingALibraryStopsEveryFunctionOfItAndADefinitionLoadsItAfresh)
{
    OneObjectGame g;
    Define(g.create, "zbext.dll", "ext_calls", 0, {}, "a");
    Define(g.create, "zbext.dll", "ext_calls", 0, {}, "b");
    g.create.PushVar(kGlobal, "a").Call("external_call", 1);
    PrintLabelled(g.create, "a=");
    g.create.PushVar(kGlobal, "b").Call("external_call", 1);
    PrintLabelled(g.create, "b=");
    g.create.PushText("zbext.dll").CallAndDrop("external_free", 1);
    g.create.PushVar(kGlobal, "a").Call("external_call", 1);
    PrintLabelled(g.create, "a freed=");
    g.create.PushVar(kGlobal, "b").Call("external_call", 1);
    PrintLabelled(g.create, "b freed=");
    Define(g.create, "zbext.dll", "ext_calls", 0, {}, "c");
    g.create.PushVar(kGlobal, "c").Call("external_call", 1);
    PrintLabelled(g.create, "c=");

    const RunResult run = RunRunner(g.Build(), WithLibrary());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    // Both entries share one loaded library and so its call count; a fresh
    // load starts the count again.
    ExpectLogLines(run, {"a=1", "b=2", "a freed=0", "b freed=0", "c=1"});
}

TEST(ExternalCalls, WithTheExtSwitchNoLibraryCodeRuns)
{
    OneObjectGame g;
    Define(g.create, "zbext.dll", "ext_calls", 0, {});
    g.create.PushVar(kGlobal, "f");
    PrintLabelled(g.create, "id=");
    g.create.PushVar(kGlobal, "f").Call("external_call", 1);
    PrintLabelled(g.create, "called=");
    g.create.PushVar(kGlobal, "f").Call("external_call", 1);
    PrintLabelled(g.create, "called again=");
    RunOptions options = WithLibrary();
    options.arguments = {"-ext"};
    const RunResult run = RunRunner(g.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"id=0", "called=0", "called again=0"});
}

// A library's "RegisterCallbacks" function receives the runner's entry points
// at its definition, and through them posts an asynchronous event with a map.
TEST(ExternalCalls, ALibraryGivenTheCallbacksPostsAnAsynchronousEventWithItsMap)
{
    OneObjectGame g;
    Define(g.create, "zbext.dll", "zb_RegisterCallbacks", 0, {});
    Define(g.create, "zbext.dll", "post_event", 0, {0, 0});
    g.create.PushInt(21).PushInt(70).PushVar(kGlobal, "f").CallAndDrop("external_call", 3);
    BytecodeGame::Code& async = g.game.AddCode("gml_Object_oCaller_Other_70");
    for (const char* key : {"value", "from", "twice"}) {
        async.PushText(key).PushBuiltin("async_load").Call("ds_map_find_value", 2);
        PrintLabelled(async, std::string(key) + "=");
    }
    async.CallAndDrop("game_end", 0);
    g.events.push_back({ev_other, 70, async.Index()});
    g.endInCreate = false;
    RunOptions options = WithLibrary();
    options.headless = false;
    const RunResult run = RunRunner(g.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"value=21", "from=library", "twice=42"});
}

}  // namespace
