/*
 * Exercises the table of named constants: how it is built, searched, extended and checked for
 * valid names, and how a name shared with an asset is resolved. The table is process-wide and is
 * filled by Code_Constant_Init, which reads the version flag and the command line switches as they
 * stand at that moment, so a test sets them first and frees the table before building it again.
 * Find ignores case and looks at constants, while Resolve wants the exact name and tries assets
 * first. The last test writes a small container and loads it, to see which asset kind answers.
 */
#include "runner/object/constants.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "runner/core/command_line.h"
#include "runner/asset/asset_chunks.h"
#include "runner/asset/object_table.h"
#include "runner/asset/path.h"
#include "runner/asset/script_table.h"
#include "runner/asset/sprite.h"
#include "runner/asset/timeline_table.h"
#include "runner/engine/container_loader.h"
#include "runner/object/misc_builtins.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"
#include "runner/room/room_table.h"
#include "tests/object/fixture_game.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/object_chunks.h"
#include "tools/container_writer/path_chunks.h"
#include "tools/container_writer/room_chunks.h"
#include "tools/container_writer/sprite_chunks.h"

namespace {

// Ties headless mode to a scope, so it is switched off again even when the test returns early. The
// destructor sets it to false without regard to the earlier value, so scopes must not be nested.
struct ScopedHeadless {
    ScopedHeadless() { Platform_SetHeadless(true); }
    ~ScopedHeadless() { Platform_SetHeadless(false); }
};

// Gives each test a version-1 setup and an empty table afterwards. The tests call
// Code_Constant_Init themselves, because some have to change the conditions first.
class Constants : public ::testing::Test {
protected:
    void SetUp() override
    {
        GameData_Get().runtimeVersion2 = false;
    }
    void TearDown() override
    {
        Code_Constant_Free();
        // One test turns this switch on through the command line; left on, it would change which
        // constants later tests get.
        Runner_Switches().steam = false;
        GameData_Get().runtimeVersion2 = false;
    }
    // Compares names exactly, so entries that differ only in case are not counted together, and
    // repeated entries show up as a count above 1.
    static int Occurrences(const char* name)
    {
        int n = 0;
        for (int i = 0; i < Code_Constant_Count(); ++i) n += std::string(Code_Constant_Name(i)) == name;
        return n;
    }
    // Gives the first match, so for a constant registered twice this is the older entry. An absent
    // name gives -1.
    static int Position(const char* name)
    {
        for (int i = 0; i < Code_Constant_Count(); ++i) {
            if (std::string(Code_Constant_Name(i)) == name) return i;
        }
        return -1;
    }
};

// Looks up without regard to case. The expectation does not stop the test on a missing name, so
// the fallback number avoids a null read and makes the caller's comparison fail too.
double Value(const char* name)
{
    const RValue* v = Code_Constant_Find(name);
    EXPECT_NE(v, nullptr) << name << " should be a constant";
    return v != nullptr ? v->val : -12345;
}

TEST_F(Constants, FindIgnoresCaseAndResolveDoesNot)
{
    Code_Constant_Init();
    EXPECT_EQ(Value("VK_ENTER"), 13);
    EXPECT_EQ(Value("c_Orange"), 4235519);
    // This is pi rounded to single precision and then widened, so the double value of pi would not
    // compare equal.
    EXPECT_EQ(Value("pi"), 3.1415927410125732);
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    EXPECT_FALSE(Code_Constant_Resolve("VK_ENTER", &result)) << "Resolve compares names exactly";
    // A failed look-up leaves -1 as the number in the result.
    EXPECT_EQ(result.val, -1);
    EXPECT_TRUE(Code_Constant_Resolve("vk_enter", &result));
    EXPECT_EQ(result.val, 13);
    EXPECT_EQ(Code_Constant_Find("no_such_constant"), nullptr);
}

TEST_F(Constants, TheNewestEntryWinsAndOlderOnesStay)
{
    Code_Constant_Init();
    EXPECT_EQ(Occurrences("audio_mono"), 2) << "the audio group is registered twice";
    // Added in capitals, this entry is newest for Find, which gives 5. Resolve passes over it to
    // the older lower-case entry and gives 0, until 9 is added under the exact name. The count
    // then goes from 2 to 3, as the capitals do not match.
    Code_Constant_AddReal("AUDIO_MONO", 5);
    EXPECT_EQ(Value("audio_mono"), 5) << "the newest entry answers, whatever its case";
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    Code_Constant_Resolve("audio_mono", &result);
    EXPECT_EQ(result.val, 0) << "an exact look-up skips the differently cased newer entry";
    Code_Constant_AddReal("audio_mono", 9);
    Code_Constant_Resolve("audio_mono", &result);
    EXPECT_EQ(result.val, 9);
    EXPECT_EQ(Occurrences("audio_mono"), 3);

    RValue text = RValue_MakeKind(KIND_UNDEFINED);
    RValue_SetString(&text, "texto");
    Code_Constant_Add("a_text", &text);
    // The local reference is dropped before the look-up, so the text read back can only come from
    // what the table holds.
    RValue_Release(&text);
    Code_Constant_Resolve("a_text", &result);
    EXPECT_STREQ(RValue_GetString(&result), "texto") << "the table keeps its own reference to a string";
    RValue_Release(&result);
}

TEST_F(Constants, ConditionsAreReadWhenTheTableIsBuilt)
{
    Code_Constant_Init();
    EXPECT_EQ(Code_Constant_Find("ev_cleanup"), nullptr) << "ev_cleanup is a version-2 constant";
    EXPECT_EQ(Value("ev_clean_up"), 12);
    EXPECT_EQ(Value("os_psp"), 2);
    EXPECT_EQ(Code_Constant_Find("tf_linear"), nullptr);
    EXPECT_EQ(Code_Constant_Find("ev_gesture_tap"), nullptr);
    EXPECT_EQ(Value("dll_cdecl"), 0);
    EXPECT_EQ(Value("dll_stdcall"), 1);
    // The table has to be emptied and built again, since changing the flags alone does not touch
    // entries already made.
    Code_Constant_Free();

    GameData_Get().runtimeVersion2 = true;
    Runner_ParseArguments({"runner", "-steam"});
    Code_Constant_Init();
    EXPECT_EQ(Value("ev_cleanup"), 12);
    EXPECT_EQ(Value("ev_pre_create"), 14);
    EXPECT_EQ(Value("ev_global_gesture_rotate_end"), 76);
    EXPECT_EQ(Value("mip_markedonly"), 2);
    EXPECT_EQ(Code_Constant_Find("os_psp"), nullptr) << "os_psp is left out of version-2 projects";
    EXPECT_EQ(Code_Constant_Find("dll_cdecl"), nullptr) << "no dll_* constants while external calls are disabled";
    EXPECT_EQ(Code_Constant_Find("dll_stdcall"), nullptr);
}

TEST_F(Constants, FamiliesRegisterInTheirOrder)
{
    Code_Constant_Init();
    // A sample of names from the start to the end of the families, in the order expected. Names
    // between them are not checked here, only the total further down.
    const char* anchors[] = {
        "self", "local", "true", "pi", "pr_pointlist", "c_aqua", "c_orange", "bm_normal", "bm_src_alpha_sat",
        "audio_falloff_none", "audio_3d", "fa_left", "fa_bottom", "mb_any", "vk_nokey", "vk_ralt", "gp_face1",
        "gp_axisrv", "ev_create", "ev_destroy", "ev_clean_up", "ev_step", "ev_trigger", "ev_left_button",
        "ev_mouse_wheel_down", "ev_outside", "ev_user15", "ev_close_button", "ev_step_normal", "ev_step_end",
        "ev_async", "ev_dialog", "ev_gui", "ev_cloud", "ev_system_event", "ty_real", "ty_string", "dll_cdecl",
        "fa_readonly", "cr_default", "cr_size_all", "pt_shape_pixel", "ps_distr_linear", "ps_change_motion",
        "ef_explosion", "display_landscape", "os_unknown", "os_uwp", "phy_joint_anchor_1_x",
        "phy_debug_render_collision_pairs", "matrix_view", "ov_friends", "lb_sort_none", "ugc_result_success",
        "ugc_match_ControllerBindings", "timezone_local", "buffer_fixed", "buffer_seek_end",
    };
    // Starting at -1 lets the first name sit at index 0, and also makes a missing first name fail,
    // as -1 is not greater than -1.
    int last = -1;
    for (const char* name : anchors) {
        const int at = Position(name);
        EXPECT_GT(at, last) << name << " should come after the constant before it in the list";
        last = at;
    }
    EXPECT_EQ(Value("ev_joystick1_button8"), 28);
    EXPECT_EQ(Value("ev_joystick2_button1"), 36);
    EXPECT_EQ(Value("ev_user0"), 10);
    EXPECT_EQ(Value("phy_joint_angle"), 8);
    EXPECT_EQ(Occurrences("os_win32"), 2) << "the platform registers the operating systems again";
    EXPECT_EQ(Occurrences("audio_falloff_none"), 2);
    // 512 core entries less the 35 of version-2 projects, then the 93 maker-named ones.
    EXPECT_EQ(Code_Constant_Count(), 570) << "core constants on the first turn, then the maker-named ones";
    EXPECT_EQ(Value("os_llvm_winphone"), 65543);
    EXPECT_EQ(Value("device_tablet"), 2);
    EXPECT_EQ(Value("browser_ie_mobile"), 10);
    EXPECT_EQ(Value("achievement_challenge_launched"), 1011);
    EXPECT_EQ(Value("asset_timeline"), 8);
    EXPECT_EQ(Value("fb_login_forcing_safari"), 5);
    // Position finds the first match, so this also shows that the name does not occur earlier in
    // the table.
    EXPECT_EQ(Position("fb_login_forcing_safari"), Code_Constant_Count() - 1) << "the maker-named constants close the table";
}

struct NameCase {
    const char* text;
    bool valid;
};

TEST_F(Constants, DefineTrimsAndChecksTheName)
{
    // A name starts with a letter or underscore and goes on with letters, digits or underscores;
    // an empty one is refused.
    const NameCase cases[] = {
        {"_a1", true}, {"Zeta_9", true}, {"", false}, {"9lives", false}, {"with space", false}, {"dash-ed", false},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(Code_Constant_IsValidName(c.text), c.valid) << "\"" << c.text << "\"";
    }
    // Nobody could see a message box here: it is written to standard error.
    const ScopedHeadless headless;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Code_Constant_Define("  my_const\t", "42"));
    EXPECT_EQ(Value("my_const"), 0) << "a declared constant is entered with the number 0";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    // Trimming leaves nothing of the three spaces, so the message has an empty name between the
    // one space before it and the two after it.
    EXPECT_FALSE(Code_Constant_Define("   ", "1"));
    EXPECT_FALSE(Code_Constant_Define("bad name", "1"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Constant name   is not valid.\nConstant name bad name  is not valid.\n");
}

using ConstantsWithAssets = GameTest;

// The constant is added under the object's own name, so both could answer, and 99 would show that
// the constant had won. The table is freed here because this fixture is not the one that does so
// in TearDown.
TEST_F(ConstantsWithAssets, AnAssetNameIsResolvedBeforeAnyConstant)
{
    Code_Constant_AddReal("oWall", 99);
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    EXPECT_TRUE(Code_Constant_Resolve("oWall", &result));
    EXPECT_EQ(result.val, fixture::oWall) << "the object index, not the constant";
    EXPECT_TRUE(Code_Constant_Resolve("scr_add", &result));
    EXPECT_EQ(result.val, 0);
    Code_Constant_Free();
}

// Builds a record with just its name set, as the look-up test needs nothing else; the other fields
// keep their defaults.
template <typename Record>
std::optional<Record> Named(const char* name)
{
    Record record;
    record.name = name;
    return record;
}

// Every kind that the runner loads, each name shared with the next kind of
// the look-up order at another index, so the index found tells which kind
// answered.
TEST(ConstantsResolve, AssetKindsAreSearchedSpritesObjectsPathsTimeLinesScriptsRooms)
{
    ContainerWriter writer;
    Gen8Header header;
    // Room 0 is r0, the first record of the room chunk written below.
    header.roomOrder = {0};
    WriteGen8Chunk(writer, header);
    WriteSprtChunk(writer, false, {Named<SpriteRecord>("s0"), Named<SpriteRecord>("a")});
    WriteObjtChunk(writer, 16, {Named<ObjectRecord>("a"), Named<ObjectRecord>("b")});
    WritePathChunk(writer, {Named<PathRecord>("p0"), Named<PathRecord>("p1"), Named<PathRecord>("b"),
                            Named<PathRecord>("c")});
    WriteTmlnChunk(writer, {Named<TimeLineRecord>("c"), Named<TimeLineRecord>("d")});
    WriteScptChunk(writer, {Named<ScriptRecord>("x"), Named<ScriptRecord>("d"), Named<ScriptRecord>("e")});
    WriteRoomChunk(writer, 16, {Named<RoomRecord>("r0"), Named<RoomRecord>("r1"), Named<RoomRecord>("e")});
    // Written after the chunks, once all the named records have been handed to the writer.
    writer.WriteStringPool();
    const std::vector<uint8_t> container = writer.Finish();
    // The scan must come first: LoadGameData is given no buffer and relies on what the scan has
    // set up. The container stays in scope until the game is unloaded.
    ASSERT_TRUE(Runner_ScanHeaders(container.data(), container.size()).ok);
    const LoadResult loaded = LoadGameData();
    ASSERT_TRUE(loaded.ok) << loaded.message;

    struct Case {
        const char* name;
        double index;
        const char* kind;
    } const cases[] = {
        {"a", 1, "the sprite before the object"},    {"b", 1, "the object before the path"},
        {"c", 3, "the path before the time line"},  {"d", 1, "the time line before the script"},
        {"e", 2, "the script before the room"},     {"r1", 1, "a room"},
        {"s0", 0, "a sprite"},
    };
    for (const Case& c : cases) {
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        EXPECT_TRUE(Code_Constant_Resolve(c.name, &result)) << c.name;
        EXPECT_EQ(result.val, c.index) << "\"" << c.name << "\" should be " << c.kind;
    }
    // No fixture cleans up after this test, so the asset tables are emptied here one by one;
    // otherwise these names could answer look-ups in later tests.
    Runner_UnloadGame();
    Sprite_Free();
    Object_Free();
    Path_Free();
    TimeLine_Free();
    Script_Free();
    Room_Free();
}

}  // namespace
