#include "tests/game/game_fixture.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "game/link/compiled_game.h"
#include "runner/object/game_globals.h"
#include "runner/object/compiled_game_link.h"
#include "runner/object/instance.h"
#include "runner/object/run_commands.h"
#include "runner/room/room.h"
#include "runner/script/value.h"

namespace {

// The game data's name, and so the save area's folder.
constexpr const char* kSaveName = "Zorbit";

std::vector<uint8_t> GameContainer()
{
    std::ifstream in(ZB_GAME_DATA, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

void GameTest::Start(const std::optional<std::string>& saveFile)
{
    m_world = std::make_unique<TempWorld>();
    if (saveFile) WriteFileText(SavePath(), *saveFile);
    Runner_Process().compiledGame = CompiledGame_GetLink;
    m_harness = std::make_unique<RunnerHarness>();
    const LoadResult loaded = m_harness->Load(GameContainer());
    ASSERT_TRUE(loaded.ok) << loaded.message;
    m_harness->Start();
}

void GameTest::TearDown()
{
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

int GameTest::Count(int objectIndex)
{
    int count = 0;
    if (CInstanceList* list = Room_ActiveList()) {
        for (CInstance* instance = list->m_first; instance != nullptr; instance = instance->m_next) {
            if (instance->m_objectIndex == objectIndex && instance->IsLive()) ++count;
        }
    }
    return count;
}
