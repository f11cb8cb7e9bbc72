// Hostile inputs played by the runner executable: containers mutated as an
// attacker would, each of which once crashed, overflowed or asked for
// gigabytes. Each must end cleanly (a normal exit, no sanitizer report: the
// ASan build runs these under ASan and UBSan), with the result it names.

#include <unistd.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/temp_world.h"
#include "tools/container_reader/container_reader.h"

namespace {

using InputBytes = std::vector<uint8_t>;

void PutU32(InputBytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes.at(at + static_cast<size_t>(i)) = static_cast<uint8_t>(value >> (8 * i));
}

// A game whose room creation code prints "ready" and ends the game, with two
// objects: oFirst collides with oSecond and oSecond has many user events;
// then fillers, objects without events.
InputBytes TwoObjectGame(int fillers = 0)
{
    BytecodeGame game;
    BytecodeGame::Code& hit = game.AddCode("gml_Object_oFirst_Collision_oSecond");
    hit.Print("hit");
    BytecodeGame::Code& user = game.AddCode("gml_Object_oSecond_Other_10");
    user.Print("user event");
    const int first = game.AddObject("oFirst", {{ev_collision, 1, hit.Index()}});
    std::vector<BytecodeGame::EventCode> users;
    for (int sub = 0; sub < 40; ++sub) users.push_back({ev_other, sub, user.Index()});
    game.AddObject("oSecond", users);
    for (int i = 0; i < fillers; ++i) game.AddObject("oFiller" + std::to_string(i));
    BytecodeGame::Code& create = game.AddCode("gml_RoomCC_rm_start_0_Create");
    create.Print("ready").CallAndDrop("game_end", 0);
    const int room = game.AddRoom("rm_start", create.Index());
    game.AddInstance(room, first);
    return game.Build();
}

// The offset of the first event entry of the object's list of the given
// type, in a container of bytecode version 16 (physics block and no points).
size_t FirstEventOf(const InputBytes& bytes, uint32_t object, uint32_t type)
{
    const ContainerReader reader(bytes);
    const ReadChunk objt = reader.Chunk("OBJT");
    const uint32_t entry = reader.U32(objt.data + 4 + 4 * size_t{object});
    const uint32_t list = reader.U32(size_t{entry} + 80 + 4 + 4 * size_t{type});
    return reader.U32(size_t{list} + 4);
}

// A sprite entry of no frames and no masks at the end of the container, in a
// SPRT chunk of its own.
InputBytes WithSprite(InputBytes bytes, int32_t width, int32_t height, int32_t xOrigin, int32_t yOrigin)
{
    const size_t chunk = bytes.size();
    const uint32_t entry = static_cast<uint32_t>(chunk + 8 + 8);
    const int32_t fields[] = {0, width, height, 0, width - 1, height - 1, 0, 1, 0, 1, 0, 1, xOrigin, yOrigin, 0, 0};
    InputBytes data(8);
    PutU32(data, 0, 1);
    PutU32(data, 4, entry);
    for (const int32_t field : fields) {
        data.resize(data.size() + 4);
        PutU32(data, data.size() - 4, static_cast<uint32_t>(field));
    }
    bytes.insert(bytes.end(), {'S', 'P', 'R', 'T', 0, 0, 0, 0});
    PutU32(bytes, chunk + 4, static_cast<uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    PutU32(bytes, 4, static_cast<uint32_t>(bytes.size() - 8));
    return bytes;
}

struct HostileCase {
    const char* what;
    std::function<InputBytes()> container;
    int exitCode;
    const char* expected;  // a line of the log (exit 0) or a text of the load error (exit 1)
};

const HostileCase kCases[] = {
    {"a collision sub-number of 0x7fffffff (once a 16 GiB event list)",
     [] {
         InputBytes bytes = TwoObjectGame();
         PutU32(bytes, FirstEventOf(bytes, 0, ev_collision), 0x7fffffff);
         return bytes;
     },
     0, "ready"},
    {"an event sub-number no event can have",
     [] {
         InputBytes bytes = TwoObjectGame();
         PutU32(bytes, FirstEventOf(bytes, 0, ev_collision), 0x80000000);
         return bytes;
     },
     1, "(object oFirst): its event of type 4 has the sub-number 2147483648"},
    {"a hundred object slots sharing one entry of forty events",
     [] {
         InputBytes bytes = TwoObjectGame(100);
         const ContainerReader reader(bytes);
         const ReadChunk objt = reader.Chunk("OBJT");
         const uint32_t shared = reader.U32(objt.data + 8);
         for (size_t i = 2; i < 102; ++i) PutU32(bytes, objt.data + 4 + 4 * i, shared);
         return bytes;
     },
     1, "(object oSecond): its events are more than the container can hold"},
    {"a sprite whose corners lie 2^32 - 1 from its origin",
     [] { return WithSprite(TwoObjectGame(), INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN); }, 0, "ready"},
};

TEST(HostileInput, EachMutatedContainerEndsCleanly)
{
    for (const HostileCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const RunResult run = RunRunner(c.container());
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), c.exitCode) << run.Describe();
        EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.Describe();
        EXPECT_EQ(run.err.find("runtime error:"), std::string::npos) << run.Describe();
        if (c.exitCode == 0) {
            EXPECT_NE(FindLine(run.log, c.expected), std::string::npos) << run.Describe();
        } else {
            // A load error reaches the player's log.
            EXPECT_NE(run.log.find(c.expected), std::string::npos) << run.Describe();
        }
    }
}

// Temporaries left in the save area by writers that were killed are removed
// when the game next starts; a game's own files stay.
TEST(HostileInput, StartUpRemovesTheTemporariesOfKilledWriters)
{
    TempFolder data("zb_stale_saves");
    const std::filesystem::path save = data.Path() / "Zorbit";
    // A process that has ended: its pid names no writer any more.
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string stale = ".zbtmp." + std::to_string(gone) + ".0";
    WriteFileText(save / stale, std::string(4096, 's'));
    WriteFileText(save / "slots" / (".zbtmp." + std::to_string(gone) + ".3"), "half a save");
    WriteFileText(save / "slots" / "slot1.sav", "a whole save");

    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_RoomCC_rm_start_0_Create");
    create.Print("ready").CallAndDrop("game_end", 0);
    game.AddRoom("rm_start", create.Index());
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_FALSE(std::filesystem::exists(save / stale)) << "a killed writer's temporary is removed at start-up";
    EXPECT_FALSE(std::filesystem::exists(save / "slots" / (".zbtmp." + std::to_string(gone) + ".3")))
        << "also in the save area's folders";
    EXPECT_EQ(ReadFileText(save / "slots" / "slot1.sav"), "a whole save");
}

}  // namespace
