// The compiled-code link of the game build: the game's own fill function, and
// Runner_Main binding the link it is handed and playing the container the
// link carries, with no game file named.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/game/compiled_game.h"
#include "runner/core/byte_reader.h"
#include "runner/engine/runner_entry.h"
#include "runner/object/compiled_game_link.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/ending_error_capture.h"
#include "tests/support/temp_world.h"

namespace {

TEST(GameLink, TheGamesFillCarriesItsEmbeddedContainerAndEmptyTables)
{
    CompiledGame_Bind(CompiledGame_GetLink);
    const CompiledGameLink* link = CompiledGame_Link();
    ASSERT_NE(link, nullptr);
    ASSERT_NE(link->containerData, nullptr) << "the game carries its container";
    ASSERT_GE(link->containerSize, 8u);
    EXPECT_EQ(std::memcmp(link->containerData, "FORM", 4), 0);
    uint32_t formSize = 0;
    ASSERT_TRUE(ByteReader(std::span<const uint8_t>(link->containerData, link->containerSize)).U32(4, formSize));
    EXPECT_EQ(link->containerSize, formSize + 8) << "the whole container, its FORM header included";
    EXPECT_EQ(link->globalVariableCount, link->instanceVariableCount) << "one sequence of variable ids";
    EXPECT_EQ(link->functionCount, 0) << "no compiled function until the game's logic exists";
    ASSERT_NE(link->variableRefs, nullptr);
    EXPECT_EQ(link->variableRefs[0], nullptr);
    ASSERT_NE(link->functionRefs, nullptr);
    EXPECT_EQ(link->functionRefs[0], nullptr);
    ASSERT_NE(link->stackTraceHead, nullptr);
    EXPECT_EQ(*link->stackTraceHead, nullptr) << "no compiled function runs";
    EXPECT_EQ(StackTrace_Head(), link->stackTraceHead) << "error reports walk the game's chain";
    CompiledGame_Unbind();
}

// A link like the game's, carrying a bytecode game whose room creation code
// (code index 0) is bound to a compiled function.
std::vector<uint8_t> g_container;
int g_creationRuns = 0;
CompiledCodeEntry g_code[1];
VariableRef* g_noVariables[] = {nullptr};
FunctionRef* g_noFunctions[] = {nullptr};
StackTraceFrame* g_stackHead = nullptr;

void RoomCreation(CInstance*, CInstance*) { ++g_creationRuns; }

void FillLink(CompiledGameLink* link)
{
    g_code[0].name = "cvl_Room_rm_start_Create";
    g_code[0].event = RoomCreation;
    link->containerData = g_container.data();
    link->containerSize = static_cast<uint32_t>(g_container.size());
    link->functionCount = 1;
    link->variableRefs = g_noVariables;
    link->functionRefs = g_noFunctions;
    link->codeTable = g_code;
    link->stackTraceHead = &g_stackHead;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GameLink, RunnerMainPlaysTheContainerOfTheLinkItIsHanded)
{
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_RoomCC_rm_start_0_Create");
    create.Print("bytecode ran");
    game.AddRoom("rm_start", create.Index());
    g_container = game.Build();
    g_creationRuns = 0;

    TempFolder folder("zb_game_link");
    const std::string log = (folder.Path() / "log.txt").string();
    EndingErrorCapture capture;
    const auto ending = capture.Run([&] {
        Runner_Main({(folder.Path() / "game").string(), "-headless", "-output", log}, FillLink);
    });
    ASSERT_TRUE(ending.has_value()) << "a headless run ends after the first room's creation code";
    EXPECT_EQ(ending->exitCode, 0) << ending->what();
    EXPECT_EQ(g_creationRuns, 1) << "the room's creation code is the link's compiled function";
    EXPECT_EQ(ReadFile(log).find("bytecode ran"), std::string::npos) << "the compiled function, not the bytecode";
}

}  // namespace
