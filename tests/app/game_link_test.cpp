// The compiled-code link of the game build: the game's own fill function, and
// Runner_Main binding the link it is handed and playing the container the
// link carries, with no game file named.

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/game/compiled_game.h"
#include "runner/core/byte_reader.h"
#include "runner/engine/runner_entry.h"
#include "runner/object/compiled_game_link.h"
#include "runner/object/game_globals.h"
#include "runner/script/function_table.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/ending_error_capture.h"
#include "tests/support/runner_harness.h"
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

// The built-in and extension functions the game's code calls by number, in
// the order of its reference table.
const char* const kGameFunctionNames[] = {
    "ini_close", "ini_write_string", "audio_is_playing", "audio_is_paused", "audio_play_sound", "url_open",
    "achievement_login_status", "achievement_show_leaderboards", "achievement_login", "achievement_show_achievements",
    "audio_sound_gain", "string", "achievement_available", "achievement_post_score", "achievement_post",
    "steam_get_achievement", "steam_set_achievement", "ini_read_string", "GoogleAnalytics_SendEventExt",
    "room_get_name", "virtual_key_delete", "randomize", "object_exists", "draw_text", "display_get_gui_width",
    "window_get_width", "display_get_width", "display_get_gui_height", "window_get_height", "display_get_height",
    "highscore_value", "highscore_add", "show_question", "file_exists", "file_delete", "room_exists", "room_next",
    "instance_deactivate_object", "surface_create", "draw_clear_alpha", "event_perform", "instance_deactivate_all",
    "instance_activate_object", "surface_free", "instance_activate_all", "virtual_key_add", "display_reset",
    "texture_set_interpolation", "audio_pause_all", "audio_resume_all", "surface_resize", "median", "string_length",
    "font_get_size", "string_width_ext", "string_height_ext", "string_char_at", "floor", "chr", "effect_clear",
    "round", "clamp", "lerp", "gamepad_button_check", "gamepad_axis_value", "mouse_check_button_pressed",
    "mouse_check_button", "place_meeting", "gamepad_set_axis_deadzone", "gamepad_set_button_threshold",
    "gamepad_button_check_pressed", "keyboard_check_pressed", "window_mouse_set", "array_length_1d",
    "ds_map_find_value", "string_repeat", "display_set_gui_size", "room_goto", "display_mouse_set", "instance_place",
    "distance_to_object", "action_inherited", "move_towards_point", "mouse_check_button_released",
    "gamepad_button_check_released", "keyboard_check_released", "surface_exists", "draw_surface",
    "draw_rectangle_colour", "collision_rectangle", "string_copy", "draw_text_ext", "audio_stop_all",
    "audio_get_name", "virtual_key_show", "GoogleAnalytics_Init", "display_set_gui_maximise",
    "application_surface_draw_enable", "shader_get_uniform", "shader_get_sampler_index", "draw_surface_stretched",
    "shader_set", "shader_set_uniform_f", "texture_set_stage", "surface_get_texture", "shader_reset",
    "application_get_position", "draw_circle_color", "device_mouse_check_button", "device_mouse_raw_x",
    "device_mouse_raw_y", "point_distance", "draw_clear", "draw_surface_ext", "effect_create_above",
    "draw_texture_flush",
};

std::vector<FunctionRef> g_gameRefs;
std::vector<std::string> g_addedNames;
std::vector<FunctionRef*> g_gameRefPointers;
VariableRef* g_noGameVariables[] = {nullptr};
StackTraceFrame* g_gameStackHead = nullptr;

// A link like the game's, its container read from the game file, naming the
// references listed.
void FillGameLink(CompiledGameLink* link)
{
    link->variableRefs = g_noGameVariables;
    link->functionRefs = g_gameRefPointers.data();
    link->stackTraceHead = &g_gameStackHead;
}

void ListReferences(const std::vector<std::string>& add)
{
    g_gameRefs.clear();
    for (const char* name : kGameFunctionNames) g_gameRefs.push_back({name, 0});
    g_addedNames = add;
    for (const std::string& name : g_addedNames) g_gameRefs.push_back({name.c_str(), 0});
    g_gameRefPointers.clear();
    for (FunctionRef& ref : g_gameRefs) g_gameRefPointers.push_back(&ref);
    g_gameRefPointers.push_back(nullptr);
}

std::vector<uint8_t> GameContainer()
{
    std::ifstream in(ZB_GAME_DATA, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(GameLink, EveryFunctionTheGamesCodeCallsByNumberResolvesOnItsContainer)
{
    ASSERT_EQ(std::size(kGameFunctionNames), 116u);
    ListReferences({});
    Runner_Process().compiledGame = FillGameLink;
    {
        RunnerHarness harness;
        const LoadResult loaded = harness.Load(GameContainer());
        ASSERT_TRUE(loaded.ok) << loaded.message;
        for (const FunctionRef& ref : g_gameRefs) {
            int index = -2;
            ASSERT_TRUE(Function_Find(ref.name, &index)) << ref.name;
            EXPECT_EQ(ref.index, index) << ref.name << " holds its place in the built-in table";
        }
    }
    Runner_Process().compiledGame = nullptr;
    CompiledGame_Unbind();
}

TEST(GameLink, AReferenceToAFunctionTheRunnerLacksStopsTheGameLoading)
{
    static const std::string bogus = "zorbit_no_such_builtin";
    ListReferences({bogus});
    Runner_Process().compiledGame = FillGameLink;
    {
        RunnerHarness harness;
        const LoadResult loaded = harness.Load(GameContainer());
        EXPECT_FALSE(loaded.ok) << "the game must not start with a call that reaches nothing";
        EXPECT_NE(loaded.message.find("Unable to find function " + bogus), std::string::npos) << loaded.message;
    }
    Runner_Process().compiledGame = nullptr;
    CompiledGame_Unbind();
}

}  // namespace
