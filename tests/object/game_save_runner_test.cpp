// A damaged save played by the runner executable: a real game_save file,
// patched by the test, is given back to game_load; the load is refused whole
// with a warning and the game runs on in the state it had.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/temp_world.h"

namespace {

using Code = BytecodeGame::Code;
using Bytes = std::vector<uint8_t>;

constexpr float kSaverX = 12345.5f;

// Run without "damaged.sav" beside it, the game saves "real.sav" and ends;
// run with it, the game changes hp from 5 to 7, loads the damaged file and
// reports, a step later, what it then holds.
Bytes SavingGame()
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_Object_oSaver_Create_0");
    create.PushReal(kSaverX).PopBuiltin("x");
    create.PushInt(5).PopVar(kSelf, "hp");
    create.PushInt(0).PopVar(kSelf, "tries");
    Code& step = game.AddCode("gml_Object_oSaver_Step_0");
    BytecodeBuilder::Label loading = step.Asm().NewLabel();
    BytecodeBuilder::Label loaded = step.Asm().NewLabel();
    step.PushText("damaged.sav").Call("file_exists", 1).PushInt(0).Compare(kNotEqual);
    step.Asm().Branch(OP_BT, loading);
    PrintLabelled(step.PushText("real.sav").Call("game_save", 1), "saved ");
    step.CallAndDrop("game_end", 0);
    step.Exit();
    step.Asm().Bind(loading);
    step.PushVar(kSelf, "tries").PushInt(0).Compare(kGreater);
    step.Asm().Branch(OP_BT, loaded);
    step.PushInt(1).PopVar(kSelf, "tries");
    step.PushInt(7).PopVar(kSelf, "hp");
    PrintLabelled(step.PushText("damaged.sav").Call("game_load", 1), "queued ");
    step.Exit();
    step.Asm().Bind(loaded);
    PrintLabelled(step.PushVar(kSelf, "hp"), "hp after the refused load ");
    PrintLabelled(step.PushBuiltin("x"), "x ");
    step.CallAndDrop("game_end", 0);
    const int saver = game.AddObject("oSaver", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    const int room = game.AddRoom("rm_start");
    // View 0 on, with a port of 321 x 241 to find in the save.
    game.Room(room).flags |= 1;
    RoomViewRecord& view = game.Room(room).views[0];
    view.visible = true;
    view.width = 320;
    view.height = 240;
    view.portWidth = 321;
    view.portHeight = 241;
    game.AddInstance(room, saver);
    return game.Build();
}

size_t Find(const Bytes& bytes, const void* pattern, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(pattern);
    const auto at = std::search(bytes.begin(), bytes.end(), p, p + n);
    return at == bytes.end() ? std::string::npos : static_cast<size_t>(at - bytes.begin());
}

void Put32(Bytes& bytes, size_t at, uint32_t n) { std::memcpy(bytes.data() + at, &n, 4); }

Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(GameSaveRunner, ADamagedSaveIsRefusedWholeAndTheGameRunsOn)
{
    const Bytes container = SavingGame();
    TempFolder data("zb_save_area");
    // Three runs, each slow under the sanitizers on a loaded machine.
    RunOptions saving;
    saving.timeout = std::chrono::seconds(60);
    saving.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult first = RunRunner(container, saving);
    ASSERT_EQ(first.ExitCode(), 0) << first.Describe();
    ExpectLogLines(first, {"saved 1"});
    Bytes saved;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data.Path())) {
        if (entry.path().filename() == "real.sav") saved = ReadFile(entry.path());
    }
    ASSERT_FALSE(saved.empty()) << "game_save wrote real.sav into the save area";

    // The instance record holds x 56 bytes in and its depth 48 in; the view
    // record holds its view size and then its port.
    const size_t xAt = Find(saved, &kSaverX, 4);
    ASSERT_NE(xAt, std::string::npos);
    const int32_t viewTail[] = {320, 240, 0, 0, 321, 241};
    const size_t viewAt = Find(saved, viewTail, sizeof viewTail);
    ASSERT_NE(viewAt, std::string::npos);
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
    } damage[] = {
        {"a depth that is NaN", xAt - 8, 0x7fc00000u},
        {"a view port whose right edge passes 2^31 - 1", viewAt + 8, 0x7fffffffu},
    };
    for (const auto& d : damage) {
        SCOPED_TRACE(d.what);
        Bytes damaged = saved;
        Put32(damaged, d.at, d.value);
        RunOptions loading;
        loading.headless = false;  // the console's warning reaches standard output
        loading.timeout = saving.timeout;
        loading.files.push_back({"damaged.sav", std::string(damaged.begin(), damaged.end())});
        const RunResult run = RunRunner(container, loading);
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
        ExpectLogLines(run, {"queued 1", "hp after the refused load 7", "x 12345.50"});
        EXPECT_NE(run.out.find("WARNING: Game load failed, the saved game is damaged"), std::string::npos)
            << run.Describe();
    }
}

}  // namespace
