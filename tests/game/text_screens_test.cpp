// The text screens through the game's turn: the typewriter text box that
// scr_text opens, the old placeholder screen, the intro story with its pages
// timed by alarms and animation ends, the boss pages, the two endings with
// their way out chosen from the save file, the credits roll, and the help and
// tutorial pages chosen by language, leafed by input and left for level 1.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/link/game_code.h"
#include "game/startup/text_box.h"
#include "gamedata/texts/english.h"
#include "gamedata/texts/portuguese.h"
#include "runner/core/files.h"
#include "runner/draw/text_layout.h"
#include "runner/input/gamepad.h"
#include "runner/input/input_state.h"
#include "runner/object/code.h"
#include "runner/object/instance.h"
#include "runner/object/run_commands.h"
#include "runner/object/variable_access.h"
#include "runner/room/room.h"
#include "runner/script/shared_string.h"
#include "runner/script/variable_registry.h"
#include "runner/script/utf8.h"
#include "tests/game/key_codes.h"
#include "tests/game/game_fixture.h"
#include "tests/support/png_file.h"

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sprite = game_assets::sprite;
using game::Instance;

// The save file's language line; the section is opened by StartIn.
std::string Saved(const char* language) { return std::string("idioma=\"") + language + "\"\r\n"; }

// Brings the game to a text screen with a chosen save file and drives it step by step. StartIn
// does the whole way there, Press and Click each spend one step, and Var, Element and OpenBox
// reach into the instances' script variables. StartIn returns nothing because the ASSERT macros
// need a void function; OpenBox returns a pointer and so has to make do with EXPECT.
class TextScreens : public GameTest {
protected:
    void TearDown() override
    {
        // Pads are disconnected before the notices are taken, so that neither a connected pad nor
        // a pending notice is carried into the next case. Loops below call this by hand between
        // cases and the framework calls it again at the end.
        for (int pad = 0; pad < 4; ++pad) {
            if (CGamepad* gamepad = Gamepad_Get(pad)) gamepad->SetConnected(false);
        }
        Gamepad_TakeNotices();
        GameTest::TearDown();
    }
    void Press(uint32_t key)
    {
        IO_OnKeyDown(key, false);
        Steps(1);
        IO_OnKeyUp(key);
    }
    void Click(int x, int y)
    {
        // The pointer is moved first and the button let go after the step, so the game sees a
        // press at this position in that one step. The release is left for the following step.
        IO_SetWindowMouse(x, y);
        IO_OnMouseDown(1, x, y);
        Steps(1);
        IO_OnMouseUp(1, x, y);
    }
    // Starts the game with the language chosen, goes through the splashes to
    // the title (which sets up the music and the start-up's globals), waits
    // for its fader to finish and then goes to the room as room_goto does.
    void StartIn(int target, const std::string& save)
    {
        // The caller's text is put behind the open [preferencias] section: a language line belongs
        // to it, and any section the caller opens has to come after that line.
        ReachTitle("[preferencias]\r\nidiomaSelecionado=\"true\"\r\n" + save);
        ASSERT_EQ(Count(object::oTransicao), 0);
        // The room changes during the step that follows the request, so that step is already spent
        // when StartIn returns; the timers counted in the tests start from there.
        RoomGoto(target);
        Steps(1);
        ASSERT_EQ(Run_RoomIndex, target);
    }
    double Var(CInstance* instance, Instance variable) { return game::GetOn(instance, variable).Real(); }
    // Var reads a plain variable, this one an element of an array variable. The enumerator's
    // number is its offset from VARIABLE_ID_BASE, and the index picks the element.
    double Element(CInstance* instance, Instance variable, int index)
    {
        RValue value = RValue_MakeKind(KIND_UNDEFINED);
        Variable_GetValue(instance, VARIABLE_ID_BASE + static_cast<int>(variable), index, &value);
        return game::Value::Adopt(value).Real();
    }
    // A box opened by scr_text for the instance, as the story objects open theirs.
    CInstance* OpenBox(CInstance* caller, const char* text, double spd, double x = 480, double y = 378)
    {
        // The script takes its arguments as a count and a list of pointers, as a call from game
        // code would pass them. Just the text owns memory, so it is released by hand once the call
        // is over; the three reals need nothing.
        RValue args[4] = {RValue_MakeKind(KIND_UNDEFINED), RValue_MakeReal(spd), RValue_MakeReal(x),
                          RValue_MakeReal(y)};
        RValue_SetString(&args[0], text);
        RValue* pointers[4] = {&args[0], &args[1], &args[2], &args[3]};
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        game::Script_scr_text(caller, caller, result, 4, pointers);
        EXPECT_TRUE(game::Value::Adopt(result).Equals(0)) << "scr_text answers 0";
        RValue_Release(&args[0]);
        // The script answers 0 and not the box, so the box is looked up by the id left in the
        // caller's txt variable. The lookup can fail, which is why the tests check the pointer
        // before using it.
        return Instance_Find(static_cast<int32_t>(Var(caller, Instance::txt)));
    }
};

// ---- the text box ------------------------------------------------------------------

TEST_F(TextScreens, TheBoxRevealsSpdCharactersPerDrawnFrameAndThenStays)
{
    struct Case {
        const char* text;
        double spd;
        std::vector<int> shown;  // characters shown after frames 1, 2, ...
    };
    // The count shown is the whole part of frames times speed, capped at the length. At 0.3 a
    // frame, frames 1 to 7 give 0.3, 0.6, 0.9, 1.2, 1.5, 1.8 and 2.1, so 0, 0, 0, 1, 1, 1, 2
    // characters; at 3 a frame, frame 4 would give 12 and stops at 10.
    const Case cases[] = {
        {"0123456789", 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10}},
        {"0123456789", 3, {3, 6, 9, 10, 10}},
        {"Thank you for playing!", 0.3, {0, 0, 0, 1, 1, 1, 2}},
        {"", 1, {0, 0, 0}},
        {"Aç", 1, {1, 2, 2}},  // characters, not bytes
    };
    StartIn(room::room_history_text, Saved("ingles"));
    CInstance* caller = FirstOf(object::oText_OLD);
    ASSERT_NE(caller, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" at " + std::to_string(c.spd));
        CInstance* box = OpenBox(caller, c.text, c.spd);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(game::GetOn(box, Instance::print).Text(), "") << "nothing before the first drawn frame";
        EXPECT_TRUE(game::GetOn(box, Instance::textLength).Equals(UTF8_Length(c.text)));
        for (size_t frame = 0; frame < c.shown.size(); ++frame) {
            Steps(1);
            const std::string print = game::GetOn(box, Instance::print).Text();
            EXPECT_EQ(UTF8_Length(print.c_str()), c.shown[frame]) << "frame " << frame + 1 << ": \"" << print << "\"";
        }
        // Enough for the slowest case: 22 characters at 0.3 a frame take 74 frames, and 7 + 80 =
        // 87 have run by then.
        Steps(80);
        EXPECT_EQ(game::GetOn(box, Instance::print).Text(), c.text) << "the whole text in the end";
        const double time = Var(box, Instance::time);
        Steps(5);
        EXPECT_EQ(Var(box, Instance::time), time) << "a complete box stops counting";
        // Removes the finished box, so that the cases do not pile up boxes in the room.
        Command_Destroy(box);
    }
}

TEST_F(TextScreens, TheBoxIsSizedOnceFromTheWrappedTextAndDrawnOverOlderBoxes)
{
    StartIn(room::room_history_text, Saved("ingles"));
    CInstance* caller = FirstOf(object::oText_OLD);
    ASSERT_NE(caller, nullptr);
    ASSERT_EQ(Count(object::oWriteText), 1) << "the old screen opens its own box";
    // A lower depth is drawn later and so in front; a new box has to go below the depths already
    // taken, -1 for the first and -2 for the next.
    EXPECT_EQ(AllOf(object::oWriteText)[0]->m_depth, -1) << "the first box of the room";
    EXPECT_EQ(UTF8_Length(game::GetOn(AllOf(object::oWriteText)[0], Instance::text).Text().c_str()), 308)
        << "the placeholder text";

    CInstance* line = OpenBox(caller, "A short line", 1);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->m_depth, -2) << "a newer box in front";
    EXPECT_EQ(GR_Text_GetFont(), game_assets::font::fSmall) << "scr_text leaves fSmall as the draw font";
    EXPECT_TRUE(game::GetOn(line, Instance::fontSize).Equals(24));
    EXPECT_TRUE(game::GetOn(line, Instance::maxLength).Equals(960)) << "wrapped at view 0's width";
    EXPECT_TRUE(game::GetOn(line, Instance::boxWidth).Equals(960));
    EXPECT_TRUE(game::GetOn(line, Instance::padding).Equals(0));
    // The height of one line serves as the measure for the page below. It is compared with
    // textHeight because with a padding of 0 the box is exactly as high as its text.
    const double oneLine = Var(line, Instance::boxHeight);
    EXPECT_GT(oneLine, 24);
    EXPECT_EQ(oneLine, Var(line, Instance::textHeight));

    // A boss page wraps to several lines 36 pixels apart.
    CInstance* page = OpenBox(caller, game_texts::kPortuguese.bossPages[1], 1);
    ASSERT_NE(page, nullptr);
    // The first line cancels out, leaving 36 for each further one: 72 means three lines, 108 four.
    // The remainder check needs whole numbers, hence the cast.
    const double extra = Var(page, Instance::boxHeight) - oneLine;
    EXPECT_GE(extra, 72) << "at least three lines";
    EXPECT_EQ(static_cast<int>(extra) % 36, 0) << "lines 36 apart, " << extra;
    // The height stays while the text is typed.
    Steps(20);
    // After 20 steps part of the page has been typed, yet the height is the full one: it comes
    // from the whole text, not from what is shown so far.
    EXPECT_EQ(Var(page, Instance::boxHeight), oneLine + extra);

    // Empty text is a case of its own: the height is 0 and not that of one blank line.
    CInstance* empty = OpenBox(caller, "", 1);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(game::GetOn(empty, Instance::textLength).Equals(0));
    EXPECT_TRUE(game::GetOn(empty, Instance::boxHeight).Equals(0)) << "an empty text measures 0";
}

TEST_F(TextScreens, TheOldTextScreenLeavesForTheTitleOnInputOrForTheNextRoomAfterTwentySeconds)
{
    struct Case {
        const char* what;
        uint32_t key;  // 0: a left click
        int button;  // >= 0: this button of pad 0 instead
    };
    // Pad 0's face 1 and start buttons are its buttons 12 and 4.
    const Case cases[] = {{"space", kSpace, -1},
                          {"enter", kEnter, -1},
                          {"left click", 0, -1},
                          {"gamepad face 1", 0, 12},
                          {"gamepad start", 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartIn(room::room_history_text, Saved("ingles"));
        // Raised by hand so that the 0 read after leaving proves that the way out lowers it.
        game::SetGlobal(game::Global::options, 1);
        Steps(kFade);  // nothing pending from the start
        Press(kEscape);
        EXPECT_EQ(Count(object::oTransicao), 0) << "a back key is no confirm";
        if (c.button >= 0) {
            CGamepad* gamepad = Gamepad_Get(0);
            ASSERT_NE(gamepad, nullptr);
            gamepad->SetCounts(16, 4);
            gamepad->SetConnected(true);
            float buttons[16] = {};
            const float axes[4] = {};
            // One step with the pad connected and nothing pressed, so that the button's change
            // from 0 to 1 counts as a press in the next step. It also shows that a pad turning up
            // is no confirm.
            gamepad->SetValues(buttons, axes);
            Steps(1);
            EXPECT_EQ(Count(object::oTransicao), 0);
            buttons[c.button] = 1;
            gamepad->SetValues(buttons, axes);
            Steps(1);
        } else if (c.key != 0) {
            Press(c.key);
        } else {
            Click(300, 300);
        }
        EXPECT_EQ(Count(object::oTransicao), 1);
        EXPECT_TRUE(Global("targetRoom").Equals(room::room_title));
        EXPECT_TRUE(Global("options").Equals(0));
        TearDown();
    }
    StartIn(room::room_history_text, Saved("ingles"));
    // The time-out takes another way out than the inputs: it goes to the next room in the order,
    // they go to the title. Steps 1199 and 1200 are checked on both sides of the limit.
    Steps(1199);
    EXPECT_EQ(Count(object::oTransicao), 0);
    Steps(1);
    EXPECT_EQ(Count(object::oTransicao), 1) << "the time-out after 1200 steps";
    EXPECT_TRUE(Global("targetRoom").Equals(room::modeloPrimeiroMundo1)) << "the room after it in the room order";
}

// ---- the story -------------------------------------------------------------------

TEST_F(TextScreens, TheIntroTurnsItsFivePagesByTimersAndAnimationsAndGoesOnToTheTutorial)
{
    StartIn(room::room_story, Saved("ingles"));
    CInstance* story = FirstOf(object::oStory);
    ASSERT_NE(story, nullptr);
    const auto& pages = game_texts::kEnglish.intro;
    EXPECT_EQ(BoxText(), pages[0]);
    // The checks fall at steps 599, 600, 810, 1400, 1950, 2050, 2850 counted from here. The first
    // page's end is exact; the later ones depend on animations as well, so they are looked at some
    // way before or after the turn.
    Steps(599);
    EXPECT_EQ(BoxText(), pages[0]) << "page 1 holds for ten seconds";
    EXPECT_EQ(story->m_imageIndex, 0) << "the first animation stands still";
    Steps(1);
    EXPECT_EQ(BoxText(), pages[1]) << "the timer shows page 2";
    Steps(210);
    EXPECT_EQ(story->m_spriteIndex, sprite::sAnimacaoStory1);
    // Index 59 is the last of 60 frames. By step 810 the animation has run through and must rest
    // there, not start over, until the timer turns the page.
    EXPECT_FLOAT_EQ(story->m_imageIndex, 59) << "it holds its last frame";
    Steps(590);
    EXPECT_EQ(BoxText(), pages[2]) << "the timer shows page 3";
    EXPECT_EQ(story->m_spriteIndex, sprite::sAnimacaoStory2);
    EXPECT_LT(story->m_imageIndex, 1) << "page 3's animation starts on its first frame";
    Steps(550);
    EXPECT_EQ(BoxText(), pages[2]) << "it loops six times";
    Steps(100);
    EXPECT_EQ(BoxText(), pages[3]);
    EXPECT_EQ(story->m_spriteIndex, sprite::sAnimacaoStory3);
    Steps(800);
    EXPECT_EQ(BoxText(), pages[4]);
    EXPECT_EQ(story->m_spriteIndex, sprite::sAnimacaoStory4);
    EXPECT_EQ(Count(object::oTransicao), 0);
    int steps = 0;
    // The last page ends by its animation and then a ten-second hold, so the steps are counted
    // instead of fixed. The limit of 1200 keeps a story that does not leave from looping for ever.
    while (Count(object::oTransicao) == 0 && steps < 1200) {
        Steps(1);
        ++steps;
    }
    EXPECT_GT(steps, 600) << "the last page holds its final frame ten seconds";
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_tutorial));
    Steps(kFade);
    EXPECT_EQ(Run_RoomIndex, room::room_tutorial);
}

TEST_F(TextScreens, AConfirmOrAClickLeavesTheStoryAtOnceAndEachFurtherOneStartsAnotherFader)
{
    StartIn(room::room_story, Saved("portugues"));
    EXPECT_EQ(BoxText(), game_texts::kPortuguese.intro[0]);
    Steps(3);
    EXPECT_LT(UTF8_Length(game::GetOn(FirstOf(object::oWriteText), Instance::print).Text().c_str()), 10)
        << "still typing";
    Press(kKeyD);
    EXPECT_EQ(Count(object::oTransicao), 0) << "other keys do nothing";
    // A click and a confirm key in the same step: one fader.
    IO_OnKeyDown(kSpace, false);
    // Click runs the step while the space key is still down, so both inputs arrive in the same
    // frame. They are one reason to leave, not two, and make one fader; an input in a later step
    // makes another.
    Click(100, 100);
    IO_OnKeyUp(kSpace);
    EXPECT_EQ(Count(object::oTransicao), 1);
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_tutorial));
    Press(kEnter);
    EXPECT_EQ(Count(object::oTransicao), 2) << "nothing looks for a fader already there";
}

TEST_F(TextScreens, EachBossPageTypesItsTextAndReturnsToTheMapAfterTwentySeconds)
{
    const int rooms[4] = {room::room_story_boss1, room::room_story_boss2, room::room_story_boss3,
                          room::room_story_boss4};
    const int objects[4] = {object::oStoryBoss1, object::oStoryBoss2, object::oStoryBoss3, object::oStoryBoss4};
    // The rooms, the objects and the texts' bossPages run in parallel, so one index picks all
    // three.
    for (int member = 0; member < 4; ++member) {
        for (const bool portuguese : {false, true}) {
            SCOPED_TRACE(std::to_string(member + 1) + (portuguese ? " in Portuguese" : " in English"));
            StartIn(rooms[member], Saved(portuguese ? "portugues" : "ingles"));
            const auto& texts = portuguese ? game_texts::kPortuguese : game_texts::kEnglish;
            EXPECT_EQ(BoxText(), texts.bossPages[member]);
            CInstance* page = FirstOf(objects[member]);
            ASSERT_NE(page, nullptr);
            // Gives the animation a step to move off its first frame. This step belongs to the
            // time-out as well: 1 + 1198 + 1 = 1200.
            Steps(1);
            EXPECT_FLOAT_EQ(page->m_x, 480);
            EXPECT_NEAR(page->m_y, 540 / 2.8, 1e-3) << "the animation above the text box";
            EXPECT_TRUE(page->m_imageIndex > 0) << "the animation plays";
            if (member == 0 && !portuguese) {
                // The members share their code: one waits out the timer.
                Steps(1198);
                EXPECT_EQ(Count(object::oTransicao), 0);
                Steps(1);
                EXPECT_EQ(Count(object::oTransicao), 1) << "alarm 0 fires and the same step leaves";
            } else {
                Press(kRight);
                EXPECT_EQ(Count(object::oTransicao), 0) << "other keys do nothing";
                Click(500, 500);
                EXPECT_EQ(Count(object::oTransicao), 1) << "a left press anywhere leaves";
            }
            EXPECT_TRUE(Global("targetRoom").Equals(room::room_map1));
            TearDown();
        }
    }
}

TEST_F(TextScreens, TheEndingLeavesForTheSpecialEndingOnlyWithEverySpecialCoinAndTheFinalLevelDone)
{
    struct Case {
        const char* what;
        const char* save;
        int destination;
    };
    // The way out needs both 135 coins and a value of 2 for the last level. The middle cases miss
    // one condition each, 134 coins or a value of 1, and a save without the keys counts as
    // neither.
    const Case cases[] = {
        {"all clear", "[desbloqueaveis]\r\nTotalMoedaEspecial=\"135.000000\"\r\n[Levels]\r\nLevel50=\"2.000000\"\r\n",
         room::room_story_final_special},
        {"one coin short",
         "[desbloqueaveis]\r\nTotalMoedaEspecial=\"134.000000\"\r\n[Levels]\r\nLevel50=\"2.000000\"\r\n",
         room::room_map1},
        {"final level open only",
         "[desbloqueaveis]\r\nTotalMoedaEspecial=\"135.000000\"\r\n[Levels]\r\nLevel50=\"1.000000\"\r\n",
         room::room_map1},
        {"no keys", "", room::room_map1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The language line has to stand first: put after c.save, it would land in the [Levels]
        // section and not be found among the preferences.
        StartIn(room::room_story_final, Saved("ingles") + c.save);
        EXPECT_EQ(BoxText(), game_texts::kEnglish.ending[0]);
        Press(kEnter);
        EXPECT_EQ(Count(object::oTransicao), 1);
        EXPECT_TRUE(Global("targetRoom").Equals(c.destination)) << Global("targetRoom").Real();
        TearDown();
    }
}

TEST_F(TextScreens, TheEndingsPagesAndTheThanksCaptionFollowTheirTimers)
{
    StartIn(room::room_story_final, Saved("portugues"));
    CInstance* ending = FirstOf(object::oStoryFinal);
    ASSERT_NE(ending, nullptr);
    Steps(240);
    EXPECT_EQ(BoxText(), game_texts::kPortuguese.ending[0]) << "the first timer only starts the animation";
    // The page turns after several waits in a row, 300 and 480 steps on top of the first 240; the
    // extra 10 are slack, so that the check does not hang on the exact step.
    Steps(300 + 480 + 10);
    EXPECT_EQ(BoxText(), game_texts::kPortuguese.ending[1]);
    EXPECT_EQ(ending->m_spriteIndex, sprite::sAnimacaoBossFinal2);
    TearDown();

    StartIn(room::room_story_final_special, Saved("ingles"));
    EXPECT_EQ(BoxText(), game_texts::kEnglish.specialEnding);
    Steps(300 + 900 + 10);
    EXPECT_EQ(BoxText(), "Thank you for playing!");
    CInstance* caption = FirstOf(object::oWriteText);
    ASSERT_NE(caption, nullptr);
    EXPECT_NEAR(caption->m_y, 540 * 0.8, 1e-3);
    EXPECT_TRUE(game::GetOn(caption, Instance::spd).Equals(0.3));
    // Checked before the click as well, so that the 1 afterwards is known to come from leaving
    // this screen and not from reaching it.
    EXPECT_FALSE(Global("finishGame").Equals(1));
    Click(10, 10);
    EXPECT_TRUE(Global("finishGame").Equals(1)) << "the game counts as finished for the credits";
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_credits));
}

// ---- the credits -------------------------------------------------------------------

TEST_F(TextScreens, TheCreditsPictureRisesAtEighteenPixelsASecondAndStartsAgainFromBelow)
{
    for (const bool portuguese : {false, true}) {
        SCOPED_TRACE(portuguese ? "Portuguese" : "English");
        StartIn(room::room_credits, Saved(portuguese ? "portugues" : "ingles"));
        CInstance* roll = FirstOf(object::oTextoCreditos);
        ASSERT_NE(roll, nullptr);
        EXPECT_EQ(roll->m_imageIndex, portuguese ? 1 : 0) << "the picture of the language";
        const float y = roll->m_y;
        Steps(60);
        EXPECT_NEAR(y - roll->m_y, 18, 0.01) << "0.3 pixels a step (in single precision)";
        // The language changes the picture and not the movement, so the long climb of over four
        // thousand steps is run for English alone.
        if (portuguese) {
            TearDown();
            continue;
        }
        // Takes off the 60 steps already run, so the total is 4034, the last one on which the
        // first copy exists.
        Steps(4034 - 60);
        ASSERT_EQ(FirstOf(object::oTextoCreditos), roll) << "still above -960 once more";
        // Copied while the instance is still there: after the next step the pointer may no longer
        // be used.
        const int32_t rollId = roll->m_id;
        Steps(1);
        EXPECT_EQ(Count(object::oTextoCreditos), 1) << "one copy at a time";
        CInstance* next = FirstOf(object::oTextoCreditos);
        // By id: the new copy may take the freed one's memory.
        ASSERT_NE(next->m_id, rollId);
        EXPECT_FLOAT_EQ(next->m_y, 768 - 300) << "a fresh copy near the bottom, on step 4035";
        // 100 steps at 0.3 make 30 pixels, so the copy goes from 468 to 438 at the same speed as
        // the first.
        Steps(100);
        EXPECT_NEAR(next->m_y, 468 - 30, 0.01) << "and it rises alike";
        // Leaving the room ends the roll.
        game::SetGlobal(game::Global::targetRoom, room::room_title);
        Create(object::oTransicao);
        Steps(kFade);
        ASSERT_EQ(Run_RoomIndex, room::room_title);
        EXPECT_EQ(Count(object::oTextoCreditos), 0);
        TearDown();
    }
}

// ---- help and tutorial -----------------------------------------------------------

TEST_F(TextScreens, TheHelpScreenShowsThePagesOfTheSavedLanguageAndLeafsThroughThemInACircle)
{
    for (const bool portuguese : {false, true}) {
        SCOPED_TRACE(portuguese ? "Portuguese" : "English");
        StartIn(room::room_history_text, Saved(portuguese ? "portugues" : "ingles"));
        // Set to the other language on purpose: the right one after the object is made can then
        // only come from the save file.
        game::SetGlobal(game::Global::idioma, portuguese ? "ingles" : "portugues");  // refreshed from the save
        // Has to be up before the object is made, because the screen closes itself in the first
        // step that finds this flag at 0.
        game::SetGlobal(game::Global::comoJogar, 1);
        CInstance* help = Create(object::oTelaAjuda, 480, 270);
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(Global("idioma").Is(portuguese ? "portugues" : "ingles"));
        const int base = portuguese ? 1 : 0;
        // Both languages share one sprite, English on the even frames and Portuguese on the odd
        // ones: pages 0, 4, 6 against 1, 5, 7.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Element(help, Instance::frame, i), base + (i == 0 ? 0 : i == 1 ? 4 : 6));
        EXPECT_GE(Var(help, Instance::key_fecha), 1) << "an on-screen key over the close button";
        // Looks the picture up as the screen does, through the current page's index into its frame
        // array, so a wrong page and a wrong table both show.
        auto shown = [&] { return Element(help, Instance::frame, static_cast<int>(Var(help, Instance::paginaAtual))); };
        const struct {
            std::vector<uint32_t> keys;
            int picture;
        } moves[] = {{{kRight}, 4}, {{kKeyD}, 6}, {{kRight}, 0}, {{kLeft}, 6}, {{kKeyA}, 4}, {{kLeft, kRight}, 4}};
        // The three pages form a ring. In English the pictures go 0, 4, 6, round to 0, left to 6,
        // left to 4, and both directions at once leave 4 in place; Portuguese adds 1 to each.
        for (const auto& move : moves) {
            for (uint32_t key : move.keys) IO_OnKeyDown(key, false);
            Steps(1);
            for (uint32_t key : move.keys) IO_OnKeyUp(key);
            EXPECT_EQ(shown(), base + move.picture) << move.keys[0];
        }
        // y = 60 lies inside the strip of 90 pixels at the top, where the close button is, so
        // closing does not turn a page as well; y = 300 lies below it.
        Click(300, 60);
        EXPECT_EQ(shown(), base + 4) << "a click in the top 90 pixels turns nothing";
        Click(300, 300);
        EXPECT_EQ(shown(), base + 6) << "a click below turns the page";
        EXPECT_EQ(Count(object::oTelaAjuda), 1);
        game::SetGlobal(game::Global::comoJogar, 0);
        Steps(1);
        EXPECT_EQ(Count(object::oTelaAjuda), 0) << "closed once the help flag is down";
        TearDown();
    }
}

TEST_F(TextScreens, TheNewGameRoadGoesThroughTheStoryAndTheTutorialIntoLevelOne)
{
    StartIn(room::room_story, Saved("ingles"));
    Press(kSpace);
    // The space key's own step was the fader's first frame, so kFade - 1 more reach the switch.
    Steps(kFade - 1);
    ASSERT_EQ(Run_RoomIndex, room::room_tutorial);
    EXPECT_EQ(Count(object::oWriteText), 0) << "the story's box ended with its room";
    Steps(kFade);
    CInstance* tutorial = FirstOf(object::oTelaTutorial);
    ASSERT_NE(tutorial, nullptr);
    auto shown = [&] {
        return Element(tutorial, Instance::frame, static_cast<int>(Var(tutorial, Instance::paginaAtual)));
    };
    EXPECT_EQ(shown(), 0) << "the HUD page first";
    EXPECT_EQ(Element(tutorial, Instance::frame, 1), 4) << "the keyboard page on this desktop";
    EXPECT_EQ(Element(tutorial, Instance::frame, 2), 6);
    // The direction keys go round in a ring here too. Confirming does not: Enter and a click go
    // forward, and past the last page they leave for the level instead of returning to the first.
    Press(kLeft);
    EXPECT_EQ(shown(), 6) << "left on the first page wraps to the last";
    Press(kRight);
    EXPECT_EQ(shown(), 0);

    // The stick turns one page per push.
    CGamepad* gamepad = Gamepad_Get(static_cast<int>(Var(tutorial, Instance::pad)));
    ASSERT_NE(gamepad, nullptr);
    gamepad->SetCounts(16, 4);
    gamepad->SetConnected(true);
    const float none[16] = {}, still[4] = {}, right[4] = {1, 0, 0, 0};
    // The same push is reported for five steps and must turn one page, from 0 to 4; the step with
    // the stick at rest then turns nothing either.
    for (int i = 0; i < 5; ++i) {
        gamepad->SetValues(none, right);
        Steps(1);
    }
    EXPECT_EQ(shown(), 4) << "held, one page";
    gamepad->SetValues(none, still);
    Steps(1);
    EXPECT_EQ(shown(), 4);

    Press(kEnter);
    EXPECT_EQ(shown(), 6);
    EXPECT_EQ(Count(object::oTransicao), 0);
    Click(400, 400);
    EXPECT_EQ(shown(), 6) << "going on past the last page keeps it";
    EXPECT_EQ(Count(object::oTransicao), 0);
    // The click on the last page only notes that the tutorial is over, and the fader is made a
    // step later. The page index must stay in range during that step, as the page is still drawn.
    Steps(1);
    EXPECT_EQ(Count(object::oTransicao), 1) << "and leaves in the next step";
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_level1));
    Steps(kHold);
    EXPECT_EQ(Run_RoomIndex, room::room_level1);
}

// The first tutorial page as the player sees it, in both languages: lettered
// (white heading and lines over the page) and not the same picture. The
// English one is kept beside the container as "tutorial_page.png" for a
// look by eye.
TEST_F(TextScreens, TheTutorialPageIsLetteredInTheSavedLanguage)
{
    DrawForReal();
    std::vector<PngPixels> shots;
    for (const char* language : {"ingles", "portugues"}) {
        SCOPED_TRACE(language);
        StartIn(room::room_tutorial, Saved(language));
        Steps(kFade);
        const char* file = "zb_tutorial_page.png";
        Command_SaveScreenshot(file);
        const std::string path = LoadSave_SaveFileName(file);
        // English comes first in the loop, so an empty list marks its picture as the one to keep.
        // The saved file has the same name for both languages and is read before the next round
        // replaces it.
        if (shots.empty())
            std::filesystem::copy_file(path, std::filesystem::path(ZB_GAME_DATA).parent_path() / "tutorial_page.png",
                                       std::filesystem::copy_options::overwrite_existing);
        PngPixels shot;
        // A failed read ends the test here, so the comparison below can rely on two pictures being
        // in the list.
        ASSERT_TRUE(ReadPngFile(path, shot)) << path;
        shots.push_back(shot);
        TearDown();
    }
    // Takes a pixel as lettering when red, green and blue are all above 240, which leaves some
    // room for blended edges of the letters.
    auto white = [](uint32_t rgb) { return (rgb >> 16 & 0xFF) > 240 && (rgb >> 8 & 0xFF) > 240 && (rgb & 0xFF) > 240; };
    int lettered[2] = {0, 0}, differing = 0;
    // Counts over rows 30 to 359 at full width, 330 * 960 = 316800 pixels. The limits of 2000 and
    // 1000 are below one percent of that: enough to show that words are there and differ, without
    // tying the test to their exact shapes.
    for (int y = 30; y < 360; ++y) {
        for (int x = 0; x < 960; ++x) {
            for (int k = 0; k < 2; ++k) lettered[k] += white(shots[k].At(x, y)) ? 1 : 0;
            differing += (shots[0].At(x, y) != shots[1].At(x, y)) ? 1 : 0;
        }
    }
    EXPECT_GT(lettered[0], 2000) << "the English page's heading and lines";
    EXPECT_GT(lettered[1], 2000) << "the Portuguese page's heading and lines";
    EXPECT_GT(differing, 1000) << "each language has its own words";
}

TEST_F(TextScreens, TheTutorialReadsItsLanguageFromTheSaveFile)
{
    StartIn(room::room_tutorial, Saved("portugues"));
    CInstance* tutorial = FirstOf(object::oTelaTutorial);
    ASSERT_NE(tutorial, nullptr);
    // The same odd frames as on the help screen: 1, 5 and 7 are the Portuguese versions of 0, 4
    // and 6.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Element(tutorial, Instance::frame, i), i == 0 ? 1 : i == 1 ? 5 : 7);
}

}  // namespace
