// The title's menus and the text screens met on the player's own road, frame
// by frame through the game's turn from the splashes: a new game through the
// difficulty choice, the intro story and the tutorial into level 1, and on a
// first run in the language chosen at start-up; the help
// pages over the options menu and back; the credits roll and its close button
// back to the open options menu.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/link/game_code.h"
#include "gamedata/texts/english.h"
#include "gamedata/texts/portuguese.h"
#include "runner/core/files.h"
#include "runner/input/input_state.h"
#include "runner/object/instance.h"
#include "runner/object/variable_access.h"
#include "runner/room/room.h"
#include "runner/script/utf8.h"
#include "runner/script/variable_registry.h"
#include "tests/game/probes.h"
#include "tests/game/key_codes.h"
#include "tests/game/game_fixture.h"

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sprite = game_assets::sprite;
using game::Instance;

// The steps from the one that creates a fader to the one that switches rooms,
// and to a destination that shows a title card (or the story's dark hold)
// first, for three seconds.
constexpr int kFaderToSwitch = 33;
constexpr int kToCard = 180;


class NewGameRoute : public GameTest {
protected:
    // The key down in one step (pressed in it); it comes up before the next.
    void Tap(uint32_t key)
    {
        IO_OnKeyDown(key, false);
        Steps(1);
        IO_OnKeyUp(key);
    }
    // A menu's key: pressed in one step, released in the next.
    void Press(uint32_t key)
    {
        Tap(key);
        Steps(1);
    }
    // A left press at a window point in one step, its release in the next.
    void Click(int x, int y)
    {
        IO_SetWindowMouse(x, y);
        IO_OnMouseDown(1, x, y);
        Steps(1);
        IO_OnMouseUp(1, x, y);
        Steps(1);
    }
    // Steps until the room is the target; the count, or -1 past the limit.
    int StepsToRoom(int target, int limit = 200)
    {
        for (int steps = 1; steps <= limit; ++steps) {
            Steps(1);
            if (Run_RoomIndex == target) return steps;
        }
        return -1;
    }
    double Var(CInstance* instance, Instance variable) { return game::GetOn(instance, variable).Real(); }
    double Element(CInstance* instance, Instance variable, int index)
    {
        RValue value = RValue_MakeKind(KIND_UNDEFINED);
        Variable_GetValue(instance, VARIABLE_ID_BASE + static_cast<int>(variable), index, &value);
        return game::Value::Adopt(value).Real();
    }
    // The sub-image of the page a help or tutorial screen shows.
    double Shown(CInstance* screen)
    {
        return Element(screen, Instance::frame, static_cast<int>(Var(screen, Instance::paginaAtual)));
    }
    std::string Typed() { return game::GetOn(FirstOf(object::oWriteText), Instance::print).Text(); }
    std::string Save() { return ReadFileText(SavePath()); }
    // From a new game's title menu: the options menu opened and faded in.
    CInstance* OpenOptions()
    {
        Press(kDown);
        Press(kEnter);
        Steps(20);
        CInstance* options = FirstOf(object::oMenuOptions);
        EXPECT_TRUE(Global("options").Equals(1));
        EXPECT_DOUBLE_EQ(Var(options, Instance::liberaMenu), 1);
        return options;
    }
};

TEST_F(NewGameRoute, ANewGameGoesFromTheTitleThroughTheDifficultyTheStoryAndTheTutorialIntoLevelOne)
{
    ReachTitle(kChosen);
    CInstance* title = FirstOf(object::oMenuPrincipal);
    ASSERT_NE(title, nullptr);
    ASSERT_DOUBLE_EQ(Var(title, Instance::mpos), 0) << "Start first";
    Tap(kEnter);
    EXPECT_EQ(Count(object::oTransicao), 1);
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_difficulty)) << "no game under way";
    EXPECT_EQ(StepsToRoom(room::room_difficulty), kFaderToSwitch);

    // Normal is selected first; Enter chooses it once the fader has lightened.
    Steps(kFade);
    CInstance* chooser = FirstOf(object::oMenuDificuldade);
    ASSERT_NE(chooser, nullptr);
    EXPECT_DOUBLE_EQ(Var(chooser, Instance::mpos), 0);
    Tap(kEnter);
    EXPECT_TRUE(Global("modoDificuldade").Is("normal"));
    EXPECT_TRUE(Has(Save(), "dificuldade=\"normal\"")) << Save();
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_story));
    EXPECT_EQ(StepsToRoom(room::room_story), kToCard);

    // The story's first page types one character per drawn frame.
    const auto& pages = game_texts::kEnglish.intro;
    ASSERT_NE(FirstOf(object::oStory), nullptr);
    ASSERT_EQ(BoxText(), pages[0]);
    const size_t typedAtStart = UTF8_Length(Typed().c_str());
    for (size_t k = 1; k <= 5; ++k) {
        Steps(1);
        EXPECT_EQ(UTF8_Length(Typed().c_str()), typedAtStart + k);
        EXPECT_EQ(std::string(pages[0]).rfind(Typed(), 0), 0u) << "a prefix of the page";
    }
    // The second page comes with the first alarm, ten seconds into the room.
    Steps(600 - 5 - 1);
    EXPECT_EQ(BoxText(), pages[0]);
    Steps(1);
    EXPECT_EQ(BoxText(), pages[1]);
    EXPECT_EQ(UTF8_Length(Typed().c_str()), 1u) << "typed afresh, drawn in the alarm's step";
    Steps(3);
    EXPECT_EQ(UTF8_Length(Typed().c_str()), 4u);
    EXPECT_EQ(Count(object::oTransicao), 0);

    // Space leaves the story at once for the tutorial.
    Tap(kSpace);
    EXPECT_EQ(Count(object::oTransicao), 1);
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_tutorial));
    EXPECT_TRUE(Global("options").Equals(0));
    EXPECT_EQ(StepsToRoom(room::room_tutorial), kFaderToSwitch);
    EXPECT_EQ(Count(object::oWriteText), 0) << "the box ended with its room";

    Steps(kFade);
    EXPECT_EQ(Count(object::oTransicao), 0) << "the story's fader lightened over the tutorial and went";
    CInstance* tutorial = FirstOf(object::oTelaTutorial);
    ASSERT_NE(tutorial, nullptr);
    const std::vector<double> pictures = {0, 4, 6};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Element(tutorial, Instance::frame, i), pictures[i]) << i;
    const std::string saved = Save();
    EXPECT_EQ(Shown(tutorial), 0);
    Tap(kEnter);
    EXPECT_EQ(Shown(tutorial), 4);
    Tap(kSpace);
    EXPECT_EQ(Shown(tutorial), 6);
    Tap(kEnter);
    EXPECT_EQ(Shown(tutorial), 6) << "the last page stays";
    EXPECT_EQ(Count(object::oTransicao), 0);
    Steps(1);
    EXPECT_EQ(Count(object::oTransicao), 1) << "the change starts in the next step";
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_level1));
    EXPECT_EQ(StepsToRoom(room::room_level1), kToCard);
    EXPECT_EQ(Save(), saved) << "the tutorial writes nothing";
    EXPECT_FALSE(Has(Save(), "tutorial=")) << "only a progress reset writes that key";
    Steps(kFade);
    EXPECT_EQ(Run_RoomIndex, room::room_level1);
    EXPECT_EQ(Count(object::oTransicao), 0) << "the fader lightened over the level and went";
}

TEST_F(NewGameRoute, OnAFirstRunTheLanguageChosenTellsTheStoryAndLettersTheTutorial)
{
    Start();
    for (int splash = 0; splash < 2; ++splash) {
        Tap(kEnter);
        Steps(kFaderToSwitch);
    }
    ASSERT_EQ(Run_RoomIndex, room::room_idioma);
    Steps(kFade);
    Press(kRight);
    Tap(kEnter);
    EXPECT_TRUE(Global("idioma").Is("portugues"));
    ASSERT_EQ(StepsToRoom(room::room_title), kFaderToSwitch);
    Steps(kFade);
    CInstance* title = FirstOf(object::oMenuPrincipal);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(Element(title, Instance::menu, 0), sprite::sBotaoComecar);
    Tap(kEnter);
    ASSERT_EQ(StepsToRoom(room::room_difficulty), kFaderToSwitch);
    Steps(kFade);
    Tap(kEnter);
    ASSERT_EQ(StepsToRoom(room::room_story), kToCard);
    EXPECT_EQ(BoxText(), game_texts::kPortuguese.intro[0]);
    // A left click anywhere leaves the story as a confirm does.
    Click(100, 100);
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_tutorial));
    ASSERT_EQ(StepsToRoom(room::room_tutorial), kFaderToSwitch - 1);
    CInstance* tutorial = FirstOf(object::oTelaTutorial);
    ASSERT_NE(tutorial, nullptr);
    const std::vector<double> pictures = {1, 5, 7};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Element(tutorial, Instance::frame, i), pictures[i]) << i;
    const std::string save = Save();
    EXPECT_TRUE(Has(save, "idioma=\"portugues\"")) << save;
    EXPECT_TRUE(Has(save, "idiomaSelecionado=\"true\"")) << save;
    EXPECT_TRUE(Has(save, "dificuldade=\"normal\"")) << save;
}

TEST_F(NewGameRoute, HelpOpensOverTheOptionsMenuInTheSavedLanguageAndItsBackKeyReturnsToTheMenu)
{
    ReachTitle(kChosen + "idioma=\"portugues\"\r\n");
    CInstance* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(Element(options, Instance::menu, 6), sprite::sBotaoComoJogar);
    Press(kUp);
    ASSERT_DOUBLE_EQ(Var(options, Instance::mpos), 6) << "up from the first entry wraps to help";
    Press(kEnter);
    EXPECT_TRUE(Global("comoJogar").Equals(1));
    ASSERT_EQ(Count(object::oTelaAjuda), 1);
    CInstance* help = FirstOf(object::oTelaAjuda);
    const std::vector<double> portuguese = {1, 5, 7};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Element(help, Instance::frame, i), portuguese[i]) << i;
    EXPECT_EQ(Shown(help), 1);

    // The pages turn; the menu under them takes none of it.
    Press(kRight);
    EXPECT_EQ(Shown(help), 5);
    EXPECT_DOUBLE_EQ(Var(options, Instance::mpos), 6) << "right on help would have moved to back";
    // Esc held does nothing; its release closes the help and only the help.
    IO_OnKeyDown(kEscape, false);
    Steps(3);
    EXPECT_EQ(Count(object::oTelaAjuda), 1);
    IO_OnKeyUp(kEscape);
    Steps(1);
    EXPECT_TRUE(Global("comoJogar").Equals(0));
    EXPECT_EQ(Count(object::oTelaAjuda), 0);
    Steps(2);
    EXPECT_TRUE(Global("options").Equals(1)) << "the options menu stays open";
    EXPECT_DOUBLE_EQ(Var(options, Instance::liberaMenu), 1);
    EXPECT_DOUBLE_EQ(Var(options, Instance::mpos), 6);

    // Again, at the first page, closed through the close button's on-screen key.
    Press(kEnter);
    ASSERT_EQ(Count(object::oTelaAjuda), 1);
    help = FirstOf(object::oTelaAjuda);
    EXPECT_EQ(Shown(help), 1) << "every opening starts at the first page";
    Click(915, 40);
    EXPECT_EQ(Count(object::oTelaAjuda), 0) << "a press on the close button acts as Backspace";
    EXPECT_TRUE(Global("options").Equals(1));

    // And the menu reads its own back keys again.
    Press(kBackspace);
    EXPECT_TRUE(Global("options").Equals(0));
}

TEST_F(NewGameRoute, CreditsRollFromTheOptionsMenuAndTheirCloseButtonReturnsToIt)
{
    ReachTitle(kChosen + "idioma=\"portugues\"\r\n");
    CInstance* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    Press(kLeft);
    ASSERT_DOUBLE_EQ(Var(options, Instance::mpos), 5);
    Tap(kEnter);
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_credits));
    EXPECT_EQ(StepsToRoom(room::room_credits), kToCard);

    // The Portuguese picture rises 0.3 pixels a step from y 250.
    CInstance* roll = FirstOf(object::oTextoCreditos);
    ASSERT_NE(roll, nullptr);
    EXPECT_FLOAT_EQ(roll->m_imageIndex, 1);
    const float start = roll->m_y;
    EXPECT_NEAR(start, 250, 0.31);
    Steps(100);
    EXPECT_NEAR(roll->m_y, start - 30, 1e-3);
    EXPECT_EQ(Count(object::oTextoCreditos), 1);
    ASSERT_NE(FirstOf(object::oMenuCreditos), nullptr);

    // The close button at the view's top right acts as Backspace.
    Click(915, 45);
    EXPECT_EQ(Count(object::oTransicao), 1);
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_title));
    EXPECT_TRUE(Global("roomAnterior").Is("room_credits"));
    EXPECT_TRUE(Global("options").Equals(1));
    EXPECT_EQ(StepsToRoom(room::room_title), kFaderToSwitch - 1) << "the click's release step counted already";
    Steps(20);
    options = FirstOf(object::oMenuOptions);
    ASSERT_NE(options, nullptr);
    EXPECT_DOUBLE_EQ(Var(options, Instance::liberaMenu), 1) << "the options menu is open again";
    EXPECT_EQ(Count(object::oTextoCreditos), 0);
}

}  // namespace
