// How the runner takes in its container: the game file mapped privately, a
// large chunk no loader claims never read, and the game build's own
// container mapped from the executable that carries it.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/link/compiled_game.h"
#include "runner/engine/container_loader.h"
#include "runner/engine/startup.h"
#include "runner/object/compiled_game_link.h"
#include "tests/support/bytecode_game.h"

namespace {

// The container with one more chunk, of a tag the loader's table has but
// nothing reads, size bytes of data.
std::vector<uint8_t> WithUnclaimedChunk(std::vector<uint8_t> container, uint32_t size)
{
    const auto put32 = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) container[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    const size_t at = container.size();
    container.resize(at + 8 + size, 0x5A);
    std::memcpy(container.data() + at, "DAFL", 4);
    put32(at + 4, size);
    put32(4, static_cast<uint32_t>(container.size() - 8));
    return container;
}

TEST(ContainerLoad, TheRunnerPlaysAGameCarryingALargeChunkNoLoaderClaims)
{
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_RoomCC_rm_start_0_Create");
    // Each print is a call the loader patches into the mapped copy.
    create.Print("first").Print("second");
    game.AddRoom("rm_start", create.Index());
    const RunResult run = RunRunner(WithUnclaimedChunk(game.Build(), 24u << 20));
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    const size_t first = FindLine(run.log, "first");
    const size_t second = FindLine(run.log, "second");
    ASSERT_NE(first, std::string::npos) << run.Describe();
    ASSERT_NE(second, std::string::npos) << run.Describe();
    EXPECT_LT(first, second);
}

TEST(ContainerLoad, TheGameBuildsOwnContainerIsMappedFromTheExecutableNotCopied)
{
    CompiledGame_Bind(CompiledGame_GetLink);
    const CompiledGameLink* link = CompiledGame_Link();
    ASSERT_NE(link, nullptr);
    GameLaunch launch;
    launch.embedded = {link->containerData, link->containerSize};
    const LoadResult result = RunnerLoadGame(launch);
    ASSERT_TRUE(result.ok) << result.message;
    const MappedFile& copy = GameData_Get().container;
    EXPECT_TRUE(copy.IsMapped());
    EXPECT_NE(copy.data(), link->containerData) << "a copy of its own, which the loader may patch";
    ASSERT_EQ(copy.size(), link->containerSize);
    EXPECT_EQ(std::memcmp(copy.data(), link->containerData, copy.size()), 0);
    Runner_FreeGame();
    CompiledGame_Unbind();
}

}  // namespace
