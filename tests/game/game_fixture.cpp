/*
 * Runs the whole game inside a test: Start makes a temporary world, may put a save file in it,
 * loads the game data into a harness and starts it. The other methods then drive the game by
 * frames, keys and room changes, or look at its live instances and globals. They work through the
 * harness, the world or the runner's global state, so Start has to run first. TearDown drops what
 * Start set up, which lets a test start the game again.
 */
#include "tests/game/key_codes.h"
#include "tests/game/game_fixture.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "game/link/game_code.h"

#include "game/link/compiled_game.h"
#include "runner/graphics/null/null_device.h"
#include "runner/input/input_state.h"
#include "runner/object/code.h"
#include "runner/object/game_globals.h"
#include "runner/object/compiled_game_link.h"
#include "runner/object/instance.h"
#include "runner/object/run_commands.h"
#include "runner/room/room.h"
#include "runner/script/value.h"

namespace {

// The game data's name, and so the save area's folder.
constexpr const char* kSaveName = "Zorbit";
// The GUI frames the fader takes each way.
constexpr int kFadeFrames = 34;

std::vector<uint8_t> GameContainer()
{
    return ReadFileBytes(ZB_GAME_DATA);
}

}  // namespace

void GameTest::Start(const std::optional<std::string>& saveFile)
{
    m_world = std::make_unique<TempWorld>();
    // The save has to be on disk before the game loads and starts. The check is for presence, so
    // an empty string still writes a file.
    if (saveFile) WriteFileText(SavePath(), *saveFile);
    Runner_Process().compiledGame = CompiledGame_GetLink;
    m_harness = std::make_unique<RunnerHarness>(HarnessFrames::Game, m_clockStart);
    std::vector<std::string> switches;
    if (!m_drawForReal) switches.push_back("-nographics");
    const LoadResult loaded = m_harness->Load(GameContainer(), switches);
    ASSERT_TRUE(loaded.ok) << loaded.message;
    ASSERT_EQ(dynamic_cast<NullDevice*>(GR_Device()) != nullptr, !m_drawForReal) << "the device the switches chose";
    m_harness->Start();
}

void GameTest::TearDown()
{
    // The harness goes while the game link and the temporary world still exist; the world goes
    // last.
    m_harness.reset();
    Runner_Process().compiledGame = nullptr;
    CompiledGame_Unbind();
    m_world.reset();
}

std::filesystem::path GameTest::SavePath() const { return m_world->root / "data" / kSaveName / "SaveGame.sav"; }

game::Value GameTest::Global(const char* name)
{
    RValue value = RValue_MakeKind(KIND_UNDEFINED);
    EXPECT_TRUE(m_harness->ReadGlobal(name, value)) << "the game has a global " << name;
    return game::Value::Adopt(value);
}

CInstance* GameTest::Create(int objectIndex, float x, float y) { return Command_Create(objectIndex, x, y); }

int GameTest::Count(int objectIndex) { return static_cast<int>(AllOf(objectIndex).size()); }

std::vector<CInstance*> GameTest::AllOf(int objectIndex)
{
    std::vector<CInstance*> found;
    if (CInstanceList* list = Room_ActiveList()) {
        for (CInstance* instance = list->m_first; instance != nullptr; instance = instance->m_next) {
            // The object index must match exactly, so instances of child objects are not counted,
            // nor are ones no longer live.
            if (instance->m_objectIndex == objectIndex && instance->IsLive()) found.push_back(instance);
        }
    }
    return found;
}

CInstance* GameTest::FirstOf(int objectIndex)
{
    const std::vector<CInstance*> found = AllOf(objectIndex);
    return found.empty() ? nullptr : found.front();
}

void GameTest::Steps(int frames) { m_harness->Step(frames); }

void GameTest::TapKey(uint32_t key)
{
    IO_OnKeyDown(key, false);
    Steps(1);
    IO_OnKeyUp(key);
    Steps(1);
}

bool GameTest::StepsToRoom(int room, int limit)
{
    // The room is looked at before each step, so being there already costs no frame.
    for (int n = 0; n < limit && Run_RoomIndex != room; ++n) Steps(1);
    return Run_RoomIndex == room;
}

void GameTest::RoomGoto(int room)
{
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    RValue number = RValue_MakeReal(room);
    RValue* args[] = {&number};
    VM_CallBuiltin(nullptr, nullptr, result, 1, game::FunctionNumber(game::Fn::room_goto), args);
    RValue_Release(&result);
}

void GameTest::ReachTitle(const std::string& save)
{
    Start(save);
    IO_SetWindowMouse(5, 5);
    for (int splash = 0; splash < 2; ++splash) {
        IO_OnKeyDown(kEnter, false);
        Steps(1);
        IO_OnKeyUp(kEnter);
        // The key's frame and these 33 make the 34 of one fade; the steps after the room check let
        // the title fade in.
        Steps(kFadeFrames - 1);
    }
    ASSERT_EQ(Run_RoomIndex, game_assets::room::room_title);
    Steps(kFadeFrames);
}

std::string GameTest::BoxText()
{
    const std::vector<CInstance*> boxes = AllOf(game_assets::object::oWriteText);
    // No box or several give a marker text instead of a failure, so a comparison shows which it
    // was.
    if (boxes.size() != 1) return boxes.empty() ? "<none>" : "<several>";
    return game::GetOn(boxes[0], game::Instance::text).Text();
}
