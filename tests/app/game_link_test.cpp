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

#include "game/link/compiled_game.h"
#include "game/link/game_code.h"
#include "game/link/references.h"
#include "runner/core/byte_reader.h"
#include "runner/engine/runner_entry.h"
#include "runner/object/compiled_game_link.h"
#include "runner/object/game_globals.h"
#include "runner/script/function_table.h"
#include "runner/script/variable_registry.h"
#include "runner/object/builtin_variables.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/ending_error_capture.h"
#include "tests/support/runner_harness.h"
#include "tests/support/temp_world.h"

namespace {

// Checks the record through which a compiled game hands the runner its container and its tables of
// variables, functions and code. The first test binds the game's own fill function and compares
// the tables with name lists and fixed counts. The second gives Runner_Main a small link made by
// hand, and the last two set the process's compiledGame before a harness load, which resolves the
// references by name. The bound link is process-wide state, so the tests that bind or set it
// directly clear it again at their end.
TEST(GameLink, TheGamesFillCarriesItsContainerEveryVariableAndEveryCodeEntry)
{
    namespace variable = game_assets::variable;
    namespace code = game_assets::code;
    // Binding comes first: CompiledGame_Link hands back the link that is bound.
    CompiledGame_Bind(CompiledGame_GetLink);
    const CompiledGameLink* link = CompiledGame_Link();
    ASSERT_NE(link, nullptr);
    ASSERT_NE(link->containerData, nullptr) << "the game carries its container";
    // The tag and the size field take 8 bytes, so this has to hold before either is read.
    ASSERT_GE(link->containerSize, 8u);
    EXPECT_EQ(std::memcmp(link->containerData, "FORM", 4), 0);
    uint32_t formSize = 0;
    // The size field follows the 4-byte tag and does not count those 8 header bytes: a FORM size
    // of 100 means a container of 108 bytes.
    ASSERT_TRUE(ByteReader(std::span<const uint8_t>(link->containerData, link->containerSize)).U32(4, formSize));
    EXPECT_EQ(link->containerSize, formSize + 8) << "the whole container, its FORM header included";
    EXPECT_EQ(variable::kGlobalCount, 67);
    EXPECT_EQ(variable::kInstanceCount, 423);
    // 67 + 423 = 490. Globals hold ids 0 to 66 and instance variables go on from 67 to 489, so
    // neither count is the number of its own kind.
    EXPECT_EQ(link->globalVariableCount, 490) << "one sequence of variable ids: both counts hold the sum";
    EXPECT_EQ(link->instanceVariableCount, 490);

    // Every game variable at its id, the three shared names through the global's one entry.
    ASSERT_NE(link->variableRefs, nullptr);
    for (int k = 0; k < variable::kCount; ++k) {
        ASSERT_NE(link->variableRefs[k], nullptr) << "variable id " << k;
        EXPECT_STREQ(link->variableRefs[k]->name, variable::kNames[k]) << "variable id " << k;
    }
    // These names are used both as a global and as an instance variable. Each keeps two positions
    // in the table, but both positions point to the same entry.
    struct Shared {
        game::Global global;
        game::Instance instance;
    };
    for (const Shared& s : {Shared{game::Global::targetRoom, game::Instance::targetRoom},
                            Shared{game::Global::faseBonus, game::Instance::faseBonus},
                            Shared{game::Global::passaTela, game::Instance::passaTela}}) {
        const int g = static_cast<int>(s.global), i = static_cast<int>(s.instance);
        EXPECT_EQ(link->variableRefs[g], link->variableRefs[i]) << variable::kNames[g] << " is one entry";
        EXPECT_EQ(link->variableRefs[i]->id, g) << "holding the global's id";
    }
    // With 67 globals counted from 0, id 66 is the last of them; the instance ids below are
    // therefore all 67 or more. Fixed numbers catch a shift that the name comparison alone would
    // follow.
    EXPECT_EQ(static_cast<int>(game::Global::limpaTextura), 66);
    EXPECT_EQ(static_cast<int>(game::Instance::targetRoom), 71);
    EXPECT_EQ(static_cast<int>(game::Instance::faseBonus), 101);
    EXPECT_EQ(static_cast<int>(game::Instance::passaTela), 388);
    int builtins = 0;
    // The built-in variables come after the game's own, and the list ends at a null pointer
    // instead of carrying a count.
    for (const VariableRef* const* ref = link->variableRefs + variable::kCount; *ref != nullptr; ++ref, ++builtins) {
        EXPECT_EQ((*ref)->id, -1) << (*ref)->name << " is stored unresolved";
    }
    EXPECT_EQ(builtins, 39);

    // Every code entry bound, under its name in the table's order.
    ASSERT_EQ(link->functionCount, 815);
    ASSERT_EQ(link->functionCount, code::kCount);
    ASSERT_NE(link->codeTable, nullptr);
    for (int i = 0; i < code::kCount; ++i) {
        EXPECT_NE(link->codeTable[i].event, nullptr) << "code entry " << i << " " << code::kNames[i];
        EXPECT_STREQ(link->codeTable[i].name, code::kNames[i]) << "code entry " << i;
    }
    // Entry 737 + 77 = 814 is the last of the 815, so these two names pin both ends of that
    // stretch of the table.
    EXPECT_STREQ(link->codeTable[737].name, "cvl_Room_room_intro_Create");
    EXPECT_STREQ(link->codeTable[737 + 77].name, "cvl_Room_room_level_final_Create");

    ASSERT_NE(link->functionRefs, nullptr);
    ASSERT_NE(link->stackTraceHead, nullptr);
    // The link carries the address of the chain's head, not the head itself, so the runner sees
    // frames pushed after binding.
    EXPECT_EQ(*link->stackTraceHead, nullptr) << "no compiled function runs";
    EXPECT_EQ(StackTrace_Head(), link->stackTraceHead) << "error reports walk the game's chain";
    CompiledGame_Unbind();
}

// A link like the game's, carrying a bytecode game whose room creation code
// (code index 0) is bound to a compiled function.
std::vector<uint8_t> g_container;
int g_creationRuns = 0;
// The global slot the creation code found for the link's one variable.
int g_linkGlobalSlot = -2;
// One entry, matching the functionCount of 1 that FillLink reports.
CompiledCodeEntry g_code[1];
VariableRef g_linkVariable = {"link_total", -1};
// The closing null ends the list for whoever walks it; an empty list, as below, is a lone null and
// not a null pointer to the list.
VariableRef* g_variables[] = {&g_linkVariable, nullptr};
FunctionRef* g_noFunctions[] = {nullptr};
StackTraceFrame* g_stackHead = nullptr;

// The table takes a plain function pointer, so this cannot capture anything and reports through
// globals. The slot is looked up here because the game is loaded while its creation code runs.
void RoomCreation(CInstance*, CInstance*)
{
    ++g_creationRuns;
    g_linkGlobalSlot = Code_Variable_FindGlobal(g_linkVariable.name);
}

// Stores pointers to the globals above and copies nothing, so g_container must be filled before
// the call and left alone while the runner uses it.
void FillLink(CompiledGameLink* link)
{
    g_code[0].name = "cvl_Room_rm_start_Create";
    g_code[0].event = RoomCreation;
    link->containerData = g_container.data();
    link->containerSize = static_cast<uint32_t>(g_container.size());
    link->functionCount = 1;
    link->globalVariableCount = 1;
    link->instanceVariableCount = 1;
    // Set back to unresolved at each fill, so a number written during the first run cannot pass
    // for a result of the second.
    g_linkVariable.id = -1;
    link->variableRefs = g_variables;
    link->functionRefs = g_noFunctions;
    link->codeTable = g_code;
    link->stackTraceHead = &g_stackHead;
}

std::string ReadLinkFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GameLink, RunnerMainPlaysTheContainerOfTheLinkItIsHandedRunAfterRun)
{
    // The bytecode prints a line and the compiled function does not, so the log tells which of the
    // two ran.
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_RoomCC_rm_start_0_Create");
    create.Print("bytecode ran");
    game.AddRoom("rm_start", create.Index());
    g_container = game.Build();

    // A headless run ends inside its first room; the run after it in the same
    // process starts from nothing the first one held.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // Both results are reset for each run, since values left by the first would satisfy the
        // checks of the second. The -2 is not a valid slot and remains if the creation code never
        // runs.
        g_creationRuns = 0;
        g_linkGlobalSlot = -2;
        TempFolder folder("zb_game_link");
        const std::string log = (folder.Path() / "log.txt").string();
        EndingErrorCapture capture;
        // The run is expected to finish by raising an ending error, which the capture returns; an
        // empty result means Runner_Main simply returned.
        const auto ending = capture.Run([&] {
            // The arguments name no game file, so the container can come from nowhere but the
            // link.
            Runner_Main({(folder.Path() / "game").string(), "-headless", "-output", log}, FillLink);
        });
        ASSERT_TRUE(ending.has_value()) << "a headless run ends after the first room's creation code";
        EXPECT_EQ(ending->exitCode, 0) << ending->what();
        EXPECT_EQ(g_creationRuns, 1) << "the room's creation code is the link's compiled function";
        EXPECT_EQ(ReadLinkFile(log).find("bytecode ran"), std::string::npos) << "the compiled function, not the bytecode";
        EXPECT_EQ(g_linkGlobalSlot, 0) << "the link's variable names global slot 0";
    }
}

// The built-in and extension functions the game's code calls by number, in
// the order of its reference table.
const char* const kGameFunctionNames[] = {
    "ini_close",
    "ini_write_string",
    "audio_is_playing",
    "audio_is_paused",
    "audio_play_sound",
    "url_open",
    "achievement_login_status",
    "achievement_show_leaderboards",
    "achievement_login",
    "achievement_show_achievements",
    "audio_sound_gain",
    "string",
    "achievement_available",
    "achievement_post_score",
    "achievement_post",
    "steam_get_achievement",
    "steam_set_achievement",
    "ini_read_string",
    "GoogleAnalytics_SendEventExt",
    "room_get_name",
    "virtual_key_delete",
    "randomize",
    "object_exists",
    "draw_text",
    "display_get_gui_width",
    "window_get_width",
    "display_get_width",
    "display_get_gui_height",
    "window_get_height",
    "display_get_height",
    "highscore_value",
    "highscore_add",
    "show_question",
    "file_exists",
    "file_delete",
    "room_exists",
    "room_next",
    "instance_deactivate_object",
    "surface_create",
    "draw_clear_alpha",
    "event_perform",
    "instance_deactivate_all",
    "instance_activate_object",
    "surface_free",
    "instance_activate_all",
    "virtual_key_add",
    "display_reset",
    "texture_set_interpolation",
    "audio_pause_all",
    "audio_resume_all",
    "surface_resize",
    "median",
    "string_length",
    "font_get_size",
    "string_width_ext",
    "string_height_ext",
    "string_char_at",
    "floor",
    "chr",
    "effect_clear",
    "round",
    "clamp",
    "lerp",
    "gamepad_button_check",
    "gamepad_axis_value",
    "mouse_check_button_pressed",
    "mouse_check_button",
    "place_meeting",
    "gamepad_set_axis_deadzone",
    "gamepad_set_button_threshold",
    "gamepad_button_check_pressed",
    "keyboard_check_pressed",
    "window_mouse_set",
    "array_length_1d",
    "ds_map_find_value",
    "string_repeat",
    "display_set_gui_size",
    "room_goto",
    "display_mouse_set",
    "instance_place",
    "distance_to_object",
    "action_inherited",
    "move_towards_point",
    "mouse_check_button_released",
    "gamepad_button_check_released",
    "keyboard_check_released",
    "surface_exists",
    "draw_surface",
    "draw_rectangle_colour",
    "collision_rectangle",
    "string_copy",
    "draw_text_ext",
    "audio_stop_all",
    "audio_get_name",
    "virtual_key_show",
    "GoogleAnalytics_Init",
    "display_set_gui_maximise",
    "application_surface_draw_enable",
    "shader_get_uniform",
    "shader_get_sampler_index",
    "draw_surface_stretched",
    "shader_set",
    "shader_set_uniform_f",
    "texture_set_stage",
    "surface_get_texture",
    "shader_reset",
    "application_get_position",
    "draw_circle_color",
    "device_mouse_check_button",
    "device_mouse_raw_x",
    "device_mouse_raw_y",
    "point_distance",
    "draw_clear",
    "draw_surface_ext",
    "effect_create_above",
    "draw_texture_flush",
};

std::vector<FunctionRef> g_gameRefs;
// Owns the text of the added names, because a FunctionRef holds just a character pointer.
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

// Rebuilds the lists in an order that keeps pointers valid: the added names are stored before
// their c_str is taken, and g_gameRefs is complete before addresses into it are.
void ListReferences(const std::vector<std::string>& add)
{
    g_gameRefs.clear();
    for (const char* name : kGameFunctionNames) g_gameRefs.push_back({name, 0});
    g_addedNames = add;
    for (const std::string& name : g_addedNames) g_gameRefs.push_back({name.c_str(), 0});
    g_gameRefPointers.clear();
    // A push_back on g_gameRefs after this point could move its entries and leave these pointers
    // dangling.
    for (FunctionRef& ref : g_gameRefs) g_gameRefPointers.push_back(&ref);
    g_gameRefPointers.push_back(nullptr);
}

std::vector<uint8_t> GameContainer()
{
    return ReadFileBytes(ZB_GAME_DATA);
}

TEST(GameLink, TheGamesLoadResolvesEveryReferenceAndNamesEverySlot)
{
    // Both lengths are fixed first, and fatally, because the loop below uses one index for both
    // arrays.
    ASSERT_EQ(std::size(kGameFunctionNames), 116u);
    ASSERT_EQ(game::kFunctionCount, 116);
    for (int f = 0; f < game::kFunctionCount; ++f) {
        EXPECT_STREQ(game::g_FunctionRefs[f].name, kGameFunctionNames[f]) << "function reference " << f;
    }
    // Set before the harness loads, and cleared only after the inner scope has destroyed the
    // harness and its world.
    Runner_Process().compiledGame = CompiledGame_GetLink;
    {
        TempWorld world;
        RunnerHarness harness;
        const LoadResult loaded = harness.Load(GameContainer());
        ASSERT_TRUE(loaded.ok) << loaded.message;
        const CompiledGameLink* link = CompiledGame_Link();
        for (FunctionRef* const* ref = link->functionRefs; *ref != nullptr; ++ref) {
            // Starts at a value that is neither a function number nor the unresolved -1, so a
            // lookup that leaves it untouched cannot match.
            int index = -2;
            ASSERT_TRUE(Function_Find((*ref)->name, &index)) << (*ref)->name;
            EXPECT_NE((*ref)->index, -1) << (*ref)->name;
            EXPECT_EQ((*ref)->index, index) << (*ref)->name << " holds its number";
        }
        EXPECT_GE(game::FunctionNumber(game::Fn::GoogleAnalytics_SendEventExt), 500000) << "an extension function";
        for (int b = 0; b < game::kBuiltinVariableCount; ++b) {
            const VariableRef& ref = game::g_BuiltinVariableRefs[b];
            EXPECT_GE(ref.id, 0) << ref.name << " is a built-in variable of the runner";
            EXPECT_EQ(ref.id, Variable_BuiltIn_Find(ref.name)) << ref.name << " keeps its number in both passes";
        }
        // Each slot is named by the entry at its position.
        namespace variable = game_assets::variable;
        for (int k = 0; k < variable::kGlobalCount; ++k) {
            EXPECT_EQ(Code_Variable_FindGlobal(variable::kNames[k]), k) << variable::kNames[k];
        }
        for (int k = variable::kGlobalCount; k < variable::kCount; ++k) {
            const std::string_view name = variable::kNames[k];
            // The entry for these three holds the global's id, so they have no instance slot at
            // their own position: targetRoom, for one, sits at 71 but carries an id below 67.
            if (name == "targetRoom" || name == "faseBonus" || name == "passaTela") continue;
            EXPECT_EQ(Code_Variable_FindInstance(variable::kNames[k]), k) << name;
        }
    }
    // Left set, this would hand the game's link to whichever test loads a game next in the same
    // process.
    Runner_Process().compiledGame = nullptr;
    CompiledGame_Unbind();
}

TEST(GameLink, AReferenceToAFunctionTheRunnerLacksStopsTheGameLoading)
{
    static const std::string bogus = "zorbit_no_such_builtin";
    // The unknown name goes after the 116 known ones, so every other reference in the list is one
    // the game really uses and the message must single out this one.
    ListReferences({bogus});
    Runner_Process().compiledGame = FillGameLink;
    {
        RunnerHarness harness;
        const LoadResult loaded = harness.Load(GameContainer());
        EXPECT_FALSE(loaded.ok) << "the game must not start with a call that reaches nothing";
        // The text is searched for, not compared whole, so the message may say more around it.
        EXPECT_NE(loaded.message.find("Unable to find function " + bogus), std::string::npos) << loaded.message;
    }
    Runner_Process().compiledGame = nullptr;
    CompiledGame_Unbind();
}

}  // namespace
