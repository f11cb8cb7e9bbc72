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

size_t FindInSave(const Bytes& bytes, const void* pattern, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(pattern);
    const auto at = std::search(bytes.begin(), bytes.end(), p, p + n);
    return at == bytes.end() ? std::string::npos : static_cast<size_t>(at - bytes.begin());
}

void PutU32(Bytes& bytes, size_t at, uint32_t n) { std::memcpy(bytes.data() + at, &n, 4); }

Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each run is slow under the sanitizers on a loaded machine.
constexpr std::chrono::seconds kRunLimit{60};

// Plays the saving game with the save area in data and gives back the
// "real.sav" it wrote there (empty when it wrote none).
Bytes SavedInArea(const Bytes& container, const TempFolder& data)
{
    RunOptions saving;
    saving.timeout = kRunLimit;
    saving.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult first = RunRunner(container, saving);
    EXPECT_EQ(first.ExitCode(), 0) << first.Describe();
    ExpectLogLines(first, {"saved 1"});
    Bytes saved;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data.Path())) {
        if (entry.path().filename() == "real.sav") saved = ReadFile(entry.path());
    }
    return saved;
}

TEST(GameSaveRunner, ADamagedSaveIsRefusedWholeAndTheGameRunsOn)
{
    const Bytes container = SavingGame();
    TempFolder data("zb_save_area");
    const Bytes saved = SavedInArea(container, data);
    ASSERT_FALSE(saved.empty()) << "game_save wrote real.sav into the save area";

    // The instance record holds x 56 bytes in and its depth 48 in; the view
    // record holds its view size and then its port.
    const size_t xAt = FindInSave(saved, &kSaverX, 4);
    ASSERT_NE(xAt, std::string::npos);
    const int32_t viewTail[] = {320, 240, 0, 0, 321, 241};
    const size_t viewAt = FindInSave(saved, viewTail, sizeof viewTail);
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
        PutU32(damaged, d.at, d.value);
        RunOptions loading;
        loading.headless = false;  // the console's warning reaches standard output
        loading.timeout = kRunLimit;
        loading.files.push_back({"damaged.sav", std::string(damaged.begin(), damaged.end())});
        const RunResult run = RunRunner(container, loading);
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
        ExpectLogLines(run, {"queued 1", "hp after the refused load 7", "x 12345.50"});
        EXPECT_NE(run.out.find("WARNING: Game load failed, the saved game is damaged"), std::string::npos)
            << run.Describe();
    }
}

// A layer-format game whose room has one background element (x scale 3.25,
// y scale 4.75 to find it in the save). Run without "damaged.sav" it saves
// "real.sav" and ends; run with it, it loads that file and prints what the
// element then holds.
Bytes BackgroundSavingGame()
{
    BytecodeGame game;
    game.Header().majorVersion = 2;
    Code& create = game.AddCode("gml_Object_oSaver_Create_0");
    create.PushInt(0).PopVar(kSelf, "tries");
    create.PushInt(0).Call("layer_create", 1).PopVar(kGlobal, "bgLayer");
    create.PushInt(-1).PushVar(kGlobal, "bgLayer").Call("layer_background_create", 2).PopVar(kSelf, "el");
    const auto set = [&](const char* setter, double value) {
        create.PushReal(value).PushVar(kSelf, "el").CallAndDrop(setter, 2);
    };
    set("layer_background_xscale", 3.25);
    set("layer_background_yscale", 4.75);
    set("layer_background_alpha", 0.5);
    set("layer_background_speed", 0);
    set("layer_background_index", 0);
    Code& step = game.AddCode("gml_Object_oSaver_Step_0");
    BytecodeBuilder::Label loading = step.Asm().NewLabel();
    BytecodeBuilder::Label loaded = step.Asm().NewLabel();
    step.PushText("damaged.sav").Call("file_exists", 1).PushInt(0).Compare(kNotEqual);
    step.Asm().Branch(OP_BT, loading);
    step.PushInt(1).PopVar(kSelf, "tries");  // the save holds it: no second load after the first
    PrintLabelled(step.PushText("real.sav").Call("game_save", 1), "saved ");
    step.CallAndDrop("game_end", 0);
    step.Exit();
    step.Asm().Bind(loading);
    step.PushVar(kSelf, "tries").PushInt(0).Compare(kGreater);
    step.Asm().Branch(OP_BT, loaded);
    step.PushInt(1).PopVar(kSelf, "tries");
    PrintLabelled(step.PushText("damaged.sav").Call("game_load", 1), "queued ");
    step.Exit();
    step.Asm().Bind(loaded);
    // The restored element has a new id: the layer's one element.
    step.PushVar(kGlobal, "bgLayer").Call("layer_get_all_elements", 1).PopVar(kGlobal, "elements");
    for (const char* getter : {"layer_background_get_visible", "layer_background_get_htiled",
                               "layer_background_get_alpha", "layer_background_get_index"}) {
        step.PushIndex(0).PushVarArray(kGlobal, "elements").Call(getter, 1);
        PrintLabelled(step, std::string(getter) + " ");
    }
    step.CallAndDrop("game_end", 0);
    const int saver = game.AddObject("oSaver", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), saver);
    return game.Build();
}

TEST(GameSaveRunner, ABackgroundRecordReadsFlagsAboveZeroAsSetAndNaNOrInfiniteNumbersAsZero)
{
    const Bytes container = BackgroundSavingGame();
    TempFolder data("zb_save_area");
    const Bytes saved = SavedInArea(container, data);
    ASSERT_FALSE(saved.empty()) << "game_save wrote real.sav into the save area";

    // The record: visible, foreground, sprite, h tiled, v tiled, x scale,
    // y scale, stretch, blend, alpha, frame index, speed, speed type.
    const float scales[] = {3.25f, 4.75f};
    const size_t scalesAt = FindInSave(saved, scales, sizeof scales);
    ASSERT_NE(scalesAt, std::string::npos);
    ASSERT_GE(scalesAt, 20u);
    const size_t record = scalesAt - 20;
    Bytes damaged = saved;
    PutU32(damaged, record + 0, 0xffffffffu);   // visible -1: clear
    PutU32(damaged, record + 12, 5);            // h tiled 5: set
    PutU32(damaged, record + 36, 0x7fc00000u);  // alpha NaN: 0
    PutU32(damaged, record + 40, 0x7f800000u);  // frame index +infinity: 0
    RunOptions loading;
    loading.timeout = kRunLimit;
    loading.files.push_back({"damaged.sav", std::string(damaged.begin(), damaged.end())});
    const RunResult run = RunRunner(container, loading);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"queued 1", "layer_background_get_visible 0", "layer_background_get_htiled 1",
                         "layer_background_get_alpha 0", "layer_background_get_index 0"});
}

}  // namespace
