// The global built-ins, on a small game whose one object counts its
// no-more-lives and no-more-health events, in the game's own room.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <memory>
#include <string>

#include "runner/input/input_state.h"
#include "runner/core/console.h"
#include "runner/core/frame_clock.h"
#include "runner/script/runtime_error.h"
#include "runner/object/game_globals.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/builtin_variables_owners.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/variable_access.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/room/views.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "tests/object/fixture_game.h"
#include "tests/support/test_game.h"
#include "tools/container_writer/object_chunks.h"

namespace {

// Reads and writes the global built-in variables by name, as scripts do, and checks both the value
// read back and the place where it is stored. Set-up loads a game with one object, whose two
// events are the counting functions here, and puts the shared globals back to their defaults. Set
// and Get look a name up and go through the common variable access with no instance; tests then
// compare with the current room, the runner's record or the input state. These are process
// globals, so what a test changes is restored by it or by TearDown.
int g_noMoreLives = 0;
int g_noMoreHealth = 0;

// These two take the place of the game's event code: they have its signature and only count how
// often they are run.
void NoMoreLives(CInstance*, CInstance*) { ++g_noMoreLives; }
void NoMoreHealth(CInstance*, CInstance*) { ++g_noMoreHealth; }

// Keeps what is printed as text, so that a test can compare whole messages, line ends included.
class RecordingConsole : public tagIConsole {
public:
    void OutputV(const char* format, va_list args) override
    {
        // One message is cut at 4095 characters; the texts compared in these tests are far
        // shorter.
        char buffer[4096];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        text += buffer;
    }
    std::string text;
};

class GlobalBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counters outlive a test, so each one starts them from 0.
        g_noMoreLives = g_noMoreHealth = 0;
        TestGameSpec spec;
        // The position in this list is the code index that the event records below refer to: entry
        // 0 counts lost lives, entry 1 lost health.
        spec.code.resize(2);
        spec.code[0].name = "cvl_Object_oWatcher_Other_6";
        spec.code[0].event = NoMoreLives;
        spec.code[1].name = "cvl_Object_oWatcher_Other_9";
        spec.code[1].event = NoMoreHealth;
        spec.variables = {"counter"};
        m_game = std::make_unique<TestGame>(spec);
        std::vector<std::optional<ObjectRecord>> objects(1);
        objects[0] = ObjectRecord{};
        objects[0]->name = "oWatcher";
        objects[0]->parent = -100;
        // The lists are indexed by event type, so there must be enough of them to reach ev_other.
        objects[0]->eventLists.resize(13);
        // Each record pairs a sub-event with its code entries: sub-event 6 runs entry 0 and
        // sub-event 9 runs entry 1.
        objects[0]->eventLists[ev_other] = {ObjectEventRecord{6, {0}}, ObjectEventRecord{9, {1}}};
        const LoadResult loaded = m_game->Load(TestGame_Container(objects));
        ASSERT_TRUE(loaded.ok) << loaded.message;
        // Fills the table of built-in names, without which Id finds nothing.
        Variable_BuiltIn_Init();
        PendingOwners_Reset();
        Runner_GameGlobals() = RunnerGameGlobals{};
        GameData_Get().runtimeVersion2 = false;
        // The console in place is remembered, so that TearDown can put it back.
        m_debug = DebugConsole;
        DebugConsole = &m_log;
    }
    void TearDown() override
    {
        // The recording console is a member of the fixture, so the global pointer has to leave it
        // before the fixture is destroyed.
        DebugConsole = m_debug;
        PendingOwners_Reset();
        Runner_GameGlobals() = RunnerGameGlobals{};
        // A test with the version 2 flag changes the frame rate held here, and that must not carry
        // over.
        Timing_Source() = CTimingSource{};
        m_game.reset();
    }

    static int Id(const char* name)
    {
        const int id = Variable_BuiltIn_Find(name);
        EXPECT_GE(id, 0) << name << " should be a built-in variable";
        return id;
    }
    // Takes the value over: a string's reference is released after the write.
    static bool Set(const char* name, RValue value, int index = ARRAY_INDEX_NONE)
    {
        // The result is false when a setter refuses the value, as room_speed does for 0.4. A
        // setter that merely ignores a value still gives true.
        const bool ok = Variable_SetValue(nullptr, Id(name), index, &value);
        RValue_Release(&value);
        return ok;
    }
    // The caller owns the result; for a string it must be released, which GetText does.
    static RValue Get(const char* name, int index = ARRAY_INDEX_NONE)
    {
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        Variable_GetValue(nullptr, Id(name), index, &result);
        return result;
    }
    static std::string GetText(const char* name)
    {
        RValue v = Get(name);
        EXPECT_EQ(RValue_Kind(v), KIND_STRING) << name << " reads as a string";
        // Copied into a std::string first, because the release may end the life of the characters.
        std::string text = RValue_GetString(&v) != nullptr ? RValue_GetString(&v) : "";
        RValue_Release(&v);
        return text;
    }
    // Makes a string value with a reference of its own, meant to be handed to Set, which releases
    // it.
    static RValue Text(const char* text)
    {
        RValue v = RValue_MakeKind(KIND_UNDEFINED);
        RValue_SetString(&v, text);
        return v;
    }

    std::unique_ptr<TestGame> m_game;
    RecordingConsole m_log;
    tagIConsole* m_debug = nullptr;
};

using fixture::N;

// One write and the value expected from the read after it. For a variable that is not an array the
// index is ARRAY_INDEX_NONE.
struct GlobalRoundTrip {
    const char* name;
    int index;
    double written;
    double read;
};

TEST_F(GlobalBuiltins, SettersRoundAsTheirFieldsStoreThem)
{
    // Halves go to the even neighbour: 2.5 gives 2, -3.5 gives -4, 800.5 gives 800 and 599.5 gives
    // 600. The order of the rows matters, since an ignored write reads back what an earlier row
    // left: mouse_button 7 still reads 2 and keyboard_key 300 still reads 65.
    const GlobalRoundTrip cases[] = {
        {"score", ARRAY_INDEX_NONE, 2.5, 2},
        {"score", ARRAY_INDEX_NONE, -3.5, -4},
        {"health", ARRAY_INDEX_NONE, 50.25, 50.25},  // stored unrounded
        {"room_width", ARRAY_INDEX_NONE, 800.5, 800},
        {"room_height", ARRAY_INDEX_NONE, 599.5, 600},
        {"room_persistent", ARRAY_INDEX_NONE, 0.6, 1},
        {"room_persistent", ARRAY_INDEX_NONE, 0.4, 0},
        {"background_color", ARRAY_INDEX_NONE, 255.5, 256},
        {"background_colour", ARRAY_INDEX_NONE, 4, 4},
        {"background_showcolour", ARRAY_INDEX_NONE, 0.2, 0},
        {"view_enabled", ARRAY_INDEX_NONE, 1, 1},
        {"view_camera", 5, 3.2, 3},
        {"background_visible", 3, 2, 1},
        {"background_x", 3, 1.1, static_cast<float>(1.1)},
        {"background_alpha", 7, 0.3, static_cast<float>(0.3)},
        {"view_xport", 2, 10.5, 10},
        {"view_angle", 1, 33.3, static_cast<float>(33.3)},
        {"view_xview", 9, 5, 5},     // element 9 is element 0
        {"view_xview", -1, 12, 12},  // element -1 too
        {"view_xview", 0, 12, 12},
        {"cursor_sprite", ARRAY_INDEX_NONE, 1.5, 2},
        {"mouse_button", ARRAY_INDEX_NONE, 2, 2},
        {"mouse_button", ARRAY_INDEX_NONE, 7, 2},  // values other than 1..3 are ignored
        {"keyboard_key", ARRAY_INDEX_NONE, 65, 65},
        {"keyboard_key", ARRAY_INDEX_NONE, 300, 65},  // above 255 ignored
        {"show_lives", ARRAY_INDEX_NONE, 1.4, 1},
        {"transition_steps", ARRAY_INDEX_NONE, 9, 0},
    };
    for (const GlobalRoundTrip& c : cases) {
        EXPECT_TRUE(Set(c.name, N(c.written), c.index)) << c.name;
        // Fields of single precision read back as the nearest float, so their rows expect 1.1 or
        // 0.3 cast to float and can be compared exactly.
        EXPECT_EQ(Get(c.name, c.index).val, c.read)
            << c.name << "[" << c.index << "] = " << c.written << " should read back " << c.read;
    }
    // The writes went into the current room's record.
    ASSERT_NE(Run_Room, nullptr);
    const CRoom& room = *Run_Room;
    EXPECT_EQ(room.m_views[0].xview, 12.0f) << "view_xview[-1] writes view 0 of the room";
    EXPECT_EQ(room.m_width, 800) << "room_width writes the room's width";
    EXPECT_EQ(room.m_height, 600);
    EXPECT_EQ(room.m_colour, 4u) << "background_colour writes the room's colour";
    EXPECT_FALSE(room.m_showColour);
    EXPECT_TRUE(room.m_viewsEnabled);
    EXPECT_EQ(room.m_views[5].cameraId, 3);
    EXPECT_EQ(room.m_views[2].xport, 10);
    EXPECT_TRUE(room.m_backgrounds[3].visible);
    EXPECT_EQ(room.m_backgrounds[7].alpha, static_cast<float>(0.3));
    // Two rows wrote this flag, 0.6 and then 0.4; the later one rounds to 0 and is what remains.
    EXPECT_FALSE(room.m_persistent);
}

TEST_F(GlobalBuiltins, RoomVariablesReadTheCurrentRoom)
{
    // The other direction from the test above: the fields are set directly and read through the
    // names, so a getter and setter that agree on a wrong field can't hide it.
    CRoom& room = *Run_Room;
    room.m_width = 1024;
    room.m_caption = "Castelo";
    room.m_speed = 60;
    room.m_persistent = true;
    room.m_backgrounds[2].index = 9;
    room.m_views[4].wview = 320.0f;
    room.m_views[0].hview = 200.0f;
    EXPECT_EQ(Get("room_width").val, 1024) << "room_width reads the current room's width";
    EXPECT_EQ(GetText("room_caption"), "Castelo");
    EXPECT_EQ(Get("room_speed").val, 60);
    EXPECT_EQ(Get("room_persistent").val, 1);
    EXPECT_EQ(Get("background_index", 2).val, 9);
    EXPECT_EQ(Get("view_wview", 4).val, 320);
    EXPECT_EQ(Get("view_hview", 9).val, 200) << "view_hview[9] reads view 0";
    EXPECT_EQ(Get("background_colour").val, 0xC0C0C0) << "a room starts grey";

    const int32_t savedIndex = Run_RoomIndex;
    // Only the index is changed, not the room pointer, so the read must come from the index. It is
    // put back at once, as no such room was entered.
    Run_RoomIndex = 6;
    EXPECT_EQ(Get("room").val, 6) << "room reads the current room's index";
    Run_RoomIndex = savedIndex;

    GameHeader header;
    // First and last go by position and not by number: room 2 comes first although room 0 has the
    // lower index.
    header.roomOrder = {2, 0, 5};
    Room_LoadOrder(header);
    EXPECT_EQ(Get("room_first").val, 2) << "room_first is the first room of the room order";
    EXPECT_EQ(Get("room_last").val, 5);
    // The order is global too, so it is emptied again for the tests that follow.
    Room_LoadOrder(GameHeader{});
}

TEST_F(GlobalBuiltins, OutsideARoomTheRoomVariablesReadZeroAndIgnoreWrites)
{
    CRoom* room = Run_Room;
    // Between rooms there is no current room, and a getter or setter that follows the pointer
    // unchecked would crash here.
    Run_Room = nullptr;
    struct Case {
        const char* name;
        int index;
    };
    const Case cases[] = {
        {"room_width", ARRAY_INDEX_NONE},     {"room_height", ARRAY_INDEX_NONE}, {"room_speed", ARRAY_INDEX_NONE},
        {"room_persistent", ARRAY_INDEX_NONE}, {"background_colour", ARRAY_INDEX_NONE},
        {"background_showcolour", ARRAY_INDEX_NONE}, {"view_enabled", ARRAY_INDEX_NONE},
        {"background_visible", 1},            {"background_alpha", 0},           {"view_wport", 3},
        {"view_xview", 9},
    };
    for (const Case& c : cases) {
        // The 7 is written so that a stored value would show: the read after it must still give 0.
        EXPECT_TRUE(Set(c.name, N(7), c.index)) << c.name << " outside a room is accepted";
        EXPECT_EQ(Get(c.name, c.index).val, 0) << c.name << " reads 0 when there is no room";
    }
    Set("room_caption", Text("Nada"));
    EXPECT_EQ(GetText("room_caption"), "") << "room_caption reads empty when there is no room";
    // The room comes back before its fields are checked, and TearDown also finds the state it
    // expects.
    Run_Room = room;
    EXPECT_EQ(room->m_width, 640) << "no write outside a room reached the room";
    EXPECT_EQ(room->m_views[0].xview, 0.0f);
    EXPECT_EQ(room->m_caption, "");
}

TEST_F(GlobalBuiltins, RoomSpeedRefusesValuesThatRoundBelowOne)
{
    // The refusal is seen through the error flag, so one left by an earlier test is cleared first.
    error_occurred = false;
    RuntimeError_ClearAbort();
    // 0.4 rounds to 0 and is refused: the write gives false, an error is reported and the speed
    // stays at 30.
    EXPECT_FALSE(Set("room_speed", N(0.4)));
    EXPECT_TRUE(error_occurred);
    EXPECT_THAT(error_last, testing::HasSubstr("Trying to set the room speed to a value <= 0."));
    EXPECT_EQ(Get("room_speed").val, 30) << "the room speed is kept";
    // Truncated and not rounded: 29.7 becomes 29, where rounding would give 30.
    EXPECT_TRUE(Set("room_speed", N(29.7)));
    EXPECT_EQ(Get("room_speed").val, 29) << "a game without layers stores the speed truncated";
    EXPECT_EQ(Run_Room->m_speed, 29) << "as the current room's speed";

    // This setter reads the flag on each write, so no new set-up is needed to change its
    // behaviour. The rate now goes to the timing source, and the room keeps the 29 from before.
    GameData_Get().runtimeVersion2 = true;
    EXPECT_TRUE(Set("room_speed", N(29.7)));
    EXPECT_EQ(Get("room_speed").val, 29.7) << "a game with layers sets the timing source's rate unrounded";
    EXPECT_EQ(Timing_Source().FixedRate(), 29.7) << "the rate that paces the frames";
    EXPECT_EQ(Run_Room->m_speed, 29) << "the room keeps its own speed";
    GameData_Get().runtimeVersion2 = false;
    error_occurred = false;
    RuntimeError_ClearAbort();
}

TEST_F(GlobalBuiltins, LosingTheLastLifeOrAllHealthRunsItsEventOnce)
{
    // The events run on instances, so one is needed, and with just one a raised event adds exactly
    // 1 to its counter.
    m_game->Create(0);
    Set("lives", N(1));
    // What counts is the step from above 0 to 0 or less. Going from 0 to 0 or from 0 to -2 does
    // not cross it, so the counter stays at 1.
    Set("lives", N(0));
    EXPECT_EQ(g_noMoreLives, 1) << "lives going from 1 to 0 raises ev_other 6 once";
    Set("lives", N(0));
    Set("lives", N(-2));
    EXPECT_EQ(g_noMoreLives, 1) << "lives already at 0 raise nothing";

    Set("health", N(5));
    Set("health", N(-1));
    EXPECT_EQ(g_noMoreHealth, 1) << "health going from 5 to -1 raises ev_other 9 once";
    // Health is stored below zero, and going from -1 to -3 is no new loss.
    Set("health", N(-3));
    EXPECT_EQ(g_noMoreHealth, 1);
    EXPECT_EQ(g_noMoreLives, 1);
}

TEST_F(GlobalBuiltins, InstanceIdPastTheLastInstanceReadsNoone)
{
    CInstance* a = m_game->Create(0);
    CInstance* b = m_game->Create(0);
    EXPECT_EQ(Get("instance_count").val, 2);
    EXPECT_EQ(Get("instance_id", 0).val, a->m_id);
    EXPECT_EQ(Get("instance_id", 1).val, b->m_id);
    // An index outside the list gives -4 on both sides. It does not fall back to element 0, as the
    // view arrays do.
    EXPECT_EQ(Get("instance_id", 2).val, -4) << "instance_id[instance_count] reads -4";
    EXPECT_EQ(Get("instance_id", -1).val, -4);
}

TEST_F(GlobalBuiltins, GameGlobalsLiveInTheRunnersRecord)
{
    Set("score", N(70));
    Set("lives", N(3));
    Set("cursor_sprite", N(4));
    Set("show_score", N(0));
    Set("caption_lives", Text("Vidas: "));
    const RunnerGameGlobals& globals = Runner_GameGlobals();
    EXPECT_EQ(globals.score, 70);
    EXPECT_EQ(globals.lives, 3);
    EXPECT_EQ(globals.cursorSprite, 4);
    EXPECT_FALSE(globals.showScore);
    EXPECT_TRUE(globals.scoreShownSet) << "game saves keep that show_score was assigned";
    EXPECT_EQ(globals.captionLives, "Vidas: ");

    // The record is written directly and read by name, the reverse of the writes above.
    Runner_GameGlobals().gameId = 4242;
    g_ViewCurrent = 3;
    EXPECT_EQ(Get("game_id").val, 4242);
    EXPECT_EQ(Get("view_current").val, 3);

    Current_Action_Number = 2;
    EXPECT_EQ(Get("event_action").val, 2) << "the action number the error reports name";
    // Error reports use this number, so it goes back to 0 for later tests.
    Current_Action_Number = 0;
}

TEST_F(GlobalBuiltins, TextSettersTakeOnlyStrings)
{
    // Values that are not strings meet two rules here: keyboard_lastchar, caption_score and
    // error_last keep what they had, while keyboard_string and room_caption become empty.
    IO_SetLastChar('q');
    Set("keyboard_lastchar", N(5));
    EXPECT_EQ(IO_GetLastChar(), 'q') << "keyboard_lastchar = 5 changes nothing";
    // Only the first character of a longer text is kept.
    Set("keyboard_lastchar", Text("xyz"));
    EXPECT_EQ(GetText("keyboard_lastchar"), "x");
    Set("keyboard_lastchar", Text(""));
    EXPECT_EQ(IO_GetLastChar(), 0) << "the empty text sets the last character to 0";
    EXPECT_EQ(GetText("keyboard_lastchar"), "");

    Set("keyboard_string", Text("hello"));
    EXPECT_EQ(GetText("keyboard_string"), "hello");
    Set("keyboard_string", N(5));
    EXPECT_EQ(GetText("keyboard_string"), "") << "keyboard_string = 5 empties it";

    // This caption has a default text without being assigned, which caption_score does not.
    EXPECT_EQ(GetText("caption_health"), "Health: ");
    EXPECT_EQ(GetText("caption_score"), "") << "a caption never assigned reads empty";
    Set("caption_score", Text("Pontos: "));
    Set("caption_score", N(12));  // a number is never taken for a text record
    EXPECT_EQ(GetText("caption_score"), "Pontos: ");
    Set("room_caption", Text("Fase 1"));
    EXPECT_EQ(GetText("room_caption"), "Fase 1");
    EXPECT_EQ(Run_Room->m_caption, "Fase 1") << "room_caption writes the current room's caption";
    Set("room_caption", N(1));
    EXPECT_EQ(GetText("room_caption"), "") << "a value that is not a string leaves the room without a caption";

    Set("error_last", Text("oops"));
    Set("error_last", N(3));
    EXPECT_EQ(GetText("error_last"), "oops");
}

TEST_F(GlobalBuiltins, RoomAndErrorOccurredConvertTheValueTheyAreGiven)
{
    // With no rooms at all, any room number is refused, so the report can be checked for the
    // number that was asked for.
    Room_Init();  // no room exists
    g_PendingRoom = -1;
    error_occurred = false;
    RuntimeError_ClearAbort();
    // The number is stored as an int32, so a setter that took the double field as it stands would
    // not see 3.
    Set("room", RValue_MakeInt32(3));
    EXPECT_THAT(error_last, testing::HasSubstr("Unexisting room number: 3"))
        << "an int32 3 asks for room 3, not for its payload read as a double, and is refused as the room change is";
    // The refusal does more than report: it leaves a request to quit pending, which the next line
    // takes back.
    EXPECT_EQ(g_PendingRoom, ROOM_PENDING_QUIT);
    g_PendingRoom = -1;

    error_occurred = false;
    RuntimeError_ClearAbort();
    Set("error_occurred", RValue_MakeInt32(1));
    EXPECT_EQ(Get("error_occurred").val, 1);
    // The flag is true from 0.5 upwards: 0.4 reads 0, and 0.5 itself reads 1.
    Set("error_occurred", N(0.4));
    EXPECT_EQ(Get("error_occurred").val, 0);
    Set("error_occurred", N(0.5));
    EXPECT_EQ(Get("error_occurred").val, 1);
    error_occurred = false;
    RuntimeError_ClearAbort();
}

TEST_F(GlobalBuiltins, TransitionKindLogsEveryAssignmentAndStaysZero)
{
    Set("transition_kind", N(3));
    EXPECT_EQ(Get("transition_kind").val, 0);
    const std::string line =
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n";
    EXPECT_EQ(m_log.text, line) << "one assignment logs the line once";
    // The line comes with each assignment, not once per game, so two writes leave two copies.
    Set("transition_kind", N(1));
    EXPECT_EQ(m_log.text, line + line);
}

TEST_F(GlobalBuiltins, ConstantsOfTheRunner)
{
    EXPECT_EQ(Get("os_type").val, 0) << "os_type reads 0, the platform the game was made for";
    const RValue invalid = Get("pointer_invalid");
    // The kind is checked before the pointer field is read, since that field means something only
    // for a pointer value.
    EXPECT_EQ(RValue_Kind(invalid), KIND_PTR);
    EXPECT_EQ(reinterpret_cast<intptr_t>(invalid.ptr), -1);
    EXPECT_EQ(RValue_Kind(Get("pointer_null")), KIND_PTR);
    EXPECT_EQ(RValue_Kind(Get("undefined")), KIND_UNDEFINED);
    EXPECT_EQ(Get("webgl_enabled").val, 1);
    EXPECT_EQ(Get("secure_mode").val, 0);
    EXPECT_EQ(GetText("game_guid"), "");
    EXPECT_EQ(RValue_Kind(Get("font_texture_page_size")), KIND_INT64);
    Set("font_texture_page_size", N(2048));
    // Written as a real and kept as a 64-bit integer, so the value is read from v64 and not from
    // val.
    EXPECT_EQ(Get("font_texture_page_size").v64, 2048);
}

TEST_F(GlobalBuiltins, WorkingDirectoryIsTheGameFilesFolderSetOnce)
{
    RecordingConsole out;
    tagIConsole* saved = OutputConsole;
    // These lines go to the output console, not to the debug console that the fixture records, so
    // a second recorder is put in its place for the calls.
    OutputConsole = &out;
    Variable_InitWorkingDirectory("/games/plat/data.win");
    Variable_InitWorkingDirectory("/elsewhere/data.win");
    // The folder is the path up to and including the last separator: "/games/plat/data.win" gives
    // "/games/plat/". The second call changes nothing.
    EXPECT_EQ(GetText("working_directory"), "/games/plat/");
    const std::string bar(73, '#');
    // The whole text is compared, so it also shows that the ignored second call printed nothing.
    EXPECT_EQ(out.text, bar + "\n####!!!!$$$$$$ pwd - /games/plat/\n" + bar + "\n");

    // A new turn starts without one; a name with no separator gives the empty
    // text and no lines.
    Runner_GameGlobals() = RunnerGameGlobals{};
    out.text.clear();
    Variable_InitWorkingDirectory("data.win");
    // The first call gave an empty text and still counts as the one setting. Whether the folder
    // was set therefore can't be told from the text being empty.
    Variable_InitWorkingDirectory("/elsewhere/data.win");
    OutputConsole = saved;
    EXPECT_EQ(GetText("working_directory"), "");
    EXPECT_EQ(out.text, "");
}

}  // namespace
