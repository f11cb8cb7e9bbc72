// The title screen and its menu tree driven through the game's turn: the
// title menu's entries and cursor, the options menu with its fade and
// switches, the exit and reset dialogs, the difficulty choice, the credits
// and back, each input fed through the input layer and each effect read from
// the globals, the instances and "SaveGame.sav".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/link/compiled_game.h"
#include "game/link/game_code.h"
#include "game/menu_scripts/menu_actions.h"
#include "runner/audio/audio_engine.h"
#include "runner/core/files.h"
#include "runner/core/message_pump.h"
#include "runner/input/gamepad.h"
#include "runner/input/input_state.h"
#include "runner/object/instance.h"
#include "runner/object/variable_access.h"
#include "runner/room/room.h"
#include "runner/script/variable_registry.h"
#include "platform/system_info.h"
#include "runner/object/run_commands.h"
#include "tests/game/probes.h"
#include "tests/game/key_codes.h"
#include "tests/game/game_fixture.h"
#include "tests/support/png_file.h"
#include "tools/gamedata_generator/placeholder_art.h"

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sprite = game_assets::sprite;
namespace sound = game_assets::sound;
using game::Global;
using game::Instance;



// The runner's lives, read as the instance's code reads it.
double Lives(CInstance* instance)
{
    // The instance passed may be the title screen's or the title menu's: the tests read 2 lives
    // through both, so the value does not hang on which object asks.
    game::Code c(game::code::cvl_Object_oTitle_Step_0, instance, instance);
    return c.Get(game::Builtin::lives).Real();
}


// Input is queued first and taken by the next step. Press and Click therefore last two frames
// each, one down and one up, and tests that count frames must add those two to their own Steps
// calls.
class Menus : public GameTest {
protected:
    // One frame with the keys down (pressed in it), released in the next.
    void Press(const std::vector<uint32_t>& keys)
    {
        // The keys all go down before the one step, so the game meets them in the same frame. That
        // is how {kDown, 'S'} can be checked as a single move.
        for (uint32_t key : keys) IO_OnKeyDown(key, false);
        Steps(1);
        // The release needs a step of its own, or a second Press of the same key would not reach
        // the game as a new press.
        for (uint32_t key : keys) IO_OnKeyUp(key);
        Steps(1);
    }
    void Press(uint32_t key) { Press(std::vector<uint32_t>{key}); }
    // A left click (press, then release a step later) at a window point.
    void Click(int x, int y)
    {
        // The pointer stays at this point after the click. A test that goes on with keys in a menu
        // that follows a resting pointer has to move it away first, as the exit dialog's test does
        // with (5, 5).
        IO_SetWindowMouse(x, y);
        IO_OnMouseDown(1, x, y);
        Steps(1);
        IO_OnMouseUp(1, x, y);
        Steps(1);
    }
    // The title reached on the save; its menu.
    CInstance* ToTitle(const std::string& save)
    {
        // The menu is looked up after the title is reached; the lookup's result is handed on
        // unchecked, so callers that use it test for null.
        ReachTitle(save);
        return FirstOf(object::oMenuPrincipal);
    }
    // Opens the options menu from a new game's title menu and waits out its fade.
    CInstance* OpenOptions(CInstance* title)
    {
        // Counts on a save without level progress, where the entries are Start, Options, Quit and
        // one Down goes from 0 to 1. With progress saved, entry 1 is Restart and this helper would
        // open the wrong dialog.
        Press(kDown);
        EXPECT_DOUBLE_EQ(Var(title, Instance::mpos), 1);
        Press(kEnter);
        // Together with the release frame of Enter this outlasts the 17 draws of the fade, after
        // which the menu takes keys.
        Steps(20);
        CInstance* options = FirstOf(object::oMenuOptions);
        EXPECT_TRUE(Global("options").Equals(1));
        EXPECT_DOUBLE_EQ(Var(options, Instance::liberaMenu), 1);
        return options;
    }
    // Reads the file anew on each call, so a check sees what the latest step wrote; a copy kept in
    // a variable stays at its moment.
    std::string Save() { return ReadFileText(SavePath()); }
};


TEST_F(Menus, TheTitleMenuListsItsEntriesBySaveAndLanguageAtTheirPlaces)
{
    // Two choices crossed: the language picks the sprite set, and a Level2 key replaces the one
    // Start entry with Continue and Restart. The values 1 and 3 both count as progress, so three
    // entries become four.
    const struct {
        std::string save;
        std::vector<int> entries;
        const char* idioma;
    } cases[] = {
        {kChosen, {sprite::sBotaoStart, sprite::sBotaoOptions, sprite::sBotaoQuit}, "ingles"},
        {kChosen + "idioma=\"portugues\"\r\n",
         {sprite::sBotaoComecar, sprite::sBotaoOpcoes, sprite::sBotaoSair},
         "portugues"},
        {kChosen + "[Levels]\r\nLevel2=\"1.000000\"\r\n",
         {sprite::sBotaoContinue, sprite::sBotaoRestart, sprite::sBotaoOptions, sprite::sBotaoQuit},
         "ingles"},
        {kChosen + "idioma=\"portugues\"\r\n[Levels]\r\nLevel2=\"3.000000\"\r\n",
         {sprite::sBotaoContinuar, sprite::sBotaoRecomecar, sprite::sBotaoOpcoes, sprite::sBotaoSair},
         "portugues"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.save);
        CInstance* title = ToTitle(c.save);
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(Global("idioma").Is(c.idioma));
        EXPECT_TRUE(Global("passaTela").Equals(1));
        // The kind is asserted first because the loop below reads the variable by index.
        ASSERT_EQ(game::Value::Of(game::GetOn(title, Instance::menu).Raw()).Kind(), KIND_ARRAY);
        for (size_t k = 0; k < c.entries.size(); ++k) {
            EXPECT_EQ(Element(title, Instance::menu, static_cast<int>(k)), c.entries[k]) << "entry " << k;
            // The hit instances stand on the entries' corners.
            const auto hit = static_cast<int32_t>(Element(title, Instance::botao, static_cast<int>(k)));
            // The button array holds instance ids, not pointers, so the instance is found by
            // walking the active room's list. A null left after the walk means the id names no
            // live instance there.
            CInstance* box = nullptr;
            for (CInstance* i = Room_ActiveList()->m_first; i != nullptr; i = i->m_next) {
                if (i->m_id == hit) box = i;
            }
            ASSERT_NE(box, nullptr) << "entry " << k;
            EXPECT_EQ(box->m_objectIndex, object::oHitMenuPrincipal);
            EXPECT_FLOAT_EQ(box->m_x, 370);
            // Rows are 60 apart from 280: 280, 340, 400 and, with four entries, 460. Quit thus
            // stands at 400 in the short menu and at 460 in the long one.
            EXPECT_FLOAT_EQ(box->m_y, 280 + 60.0f * static_cast<float>(k));
        }
        // The exact count also rules out hit instances beyond those the entries point to.
        EXPECT_EQ(Count(object::oHitMenuPrincipal), static_cast<int>(c.entries.size()));
        EXPECT_EQ(Count(object::oMenuOptions), 1) << "the options menu waits, closed";
        // Called by hand so that the next case starts from a finished game. The test framework
        // calls it once more after the body, so it has to bear running twice in a row.
        TearDown();
    }
}

TEST_F(Menus, TheTitleScreenLoadsAndRepairsTheSavedState)
{
    // The heart limit is kept between 2 and 5 in these cases: no key gives 2, a saved 8 comes down
    // to 5. Equipped hearts are cut to the limit, so 5 with a limit of 3 becomes 3 and is written
    // back. Without a hearts key the lives are 2 and no key is added.
    const struct {
        std::string save;
        double maxHearts;
        double lives;
        const char* heartsWritten;  // null: no key
        double slot0;
    } cases[] = {
        {kChosen, 2, 2, nullptr, -1},
        {kChosen + "[desbloqueaveis]\r\nMaximoCoracoes=\"3.000000\"\r\n[equipado]\r\nhearts=\"5.000000\"\r\n", 3, 3,
         "hearts=\"3.000000\"", -1},
        {kChosen + "[desbloqueaveis]\r\nMaximoCoracoes=\"8.000000\"\r\n[inventario]\r\nslot0=\"4.000000\"\r\n", 5, 2,
         nullptr, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.save);
        ToTitle(c.save);
        EXPECT_TRUE(Global("maxHearts").Equals(c.maxHearts));
        EXPECT_TRUE(Global("modoDificuldade").Is("normal"));
        EXPECT_TRUE(Global("maxItens").Equals(13));
        EXPECT_TRUE(Global("player").Equals(0));
        EXPECT_TRUE(Global("finishGame").Equals(0));
        CInstance* title = FirstOf(object::oTitle);
        ASSERT_NE(title, nullptr);
        EXPECT_DOUBLE_EQ(Lives(title), c.lives);
        RValue slot = RValue_MakeKind(KIND_UNDEFINED);
        Variable_GetGlobal(VARIABLE_ID_BASE + static_cast<int>(Global::inventory), 0, &slot);
        EXPECT_DOUBLE_EQ(game::Value::Adopt(slot).Real(), c.slot0);
        RValue last = RValue_MakeKind(KIND_UNDEFINED);
        // Index 12 is the last of the 13 slots. Reading -1 there shows that the list is filled to
        // its end even when the save names slot 0 alone.
        Variable_GetGlobal(VARIABLE_ID_BASE + static_cast<int>(Global::inventory), 12, &last);
        EXPECT_DOUBLE_EQ(game::Value::Adopt(last).Real(), -1);
        const std::string save = Save();
        // The null case looks for the bare key name, so a hearts key with any value fails it, not
        // just one with a wrong number.
        if (c.heartsWritten != nullptr)
            EXPECT_TRUE(Has(save, c.heartsWritten)) << save;
        else
            EXPECT_FALSE(Has(save, "hearts=")) << save;
        TearDown();
    }
}

TEST_F(Menus, TheTitleCursorMovesOncePerPressWrapsAndFollowsARestingPointer)
{
    // Saved progress gives four entries, 0 to 3, which sets the wrap points used below.
    CInstance* title = ToTitle(kChosen + "[Levels]\r\nLevel2=\"1.000000\"\r\n");
    ASSERT_NE(title, nullptr);
    auto mpos = [&] { return Var(title, Instance::mpos); };
    // Each row starts where the one before ended. Down and S together move one entry, 2 to 3, not
    // two; the next Down wraps 3 to 0 and Up wraps 0 to 3. Up with Down cancel out, and the
    // sideways keys leave this menu alone.
    const struct {
        std::vector<uint32_t> keys;
        double mpos;
    } moves[] = {
        {{kDown}, 1}, {{'S'}, 2},        {{kDown, 'S'}, 3}, {{kDown}, 0},       {{kUp}, 3},
        {{'W'}, 2},   {{kUp, kDown}, 2}, {{kLeft}, 2},      {{kRight, 'D'}, 2},
    };
    for (const auto& move : moves) {
        Press(move.keys);
        EXPECT_DOUBLE_EQ(mpos(), move.mpos) << "after key " << move.keys[0];
    }
    // A held key moves once.
    IO_OnKeyDown(kDown, false);
    Steps(10);
    IO_OnKeyUp(kDown);
    Steps(1);
    // The table ended on 2, so one move gives 3. A move in each of the ten frames would have
    // wrapped round to (2 + 10) mod 4 = 0.
    EXPECT_DOUBLE_EQ(mpos(), 3);

    // The pointer resting on Continue selects it in every step; moved off
    // every entry, the keys' choice holds. (The game parks the pointer after
    // a key move; a window without focus here is not warped.)
    IO_SetWindowMouse(380, 290);
    // The point (380, 290) is 10 pixels inside entry 0, whose corner is at (370, 280).
    Steps(2);
    EXPECT_DOUBLE_EQ(mpos(), 0) << "hover";
    Steps(2);
    EXPECT_DOUBLE_EQ(mpos(), 0);
    // This point is outside all the entries. Left on Continue, the pointer would pull the cursor
    // back to 0 after the key had moved it to 1.
    IO_SetWindowMouse(5, 5);
    Press(kDown);
    Steps(3);
    EXPECT_DOUBLE_EQ(mpos(), 1);
    // Neither moving nor hovering may choose an entry; a choice would have raised a fader.
    EXPECT_EQ(Count(object::oTransicao), 0);
}

TEST_F(Menus, StartingANewGameGoesThroughTheDifficultyChoiceToTheStory)
{
    CInstance* title = ToTitle(kChosen + "tempo=\"true\"\r\n");
    ASSERT_NE(title, nullptr);
    Press(kEnter);
    // From here to the save check only the two frames of the key press have run. The fader has not
    // switched rooms yet, so these values come from the choice on the title and not from the next
    // room.
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_difficulty));
    EXPECT_TRUE(Global("cicloTemporal").Equals(1));
    EXPECT_TRUE(Global("particulas").Equals(0));
    EXPECT_EQ(Count(object::oTempo), 1);
    EXPECT_EQ(Count(object::oClima), 1);
    EXPECT_TRUE(Has(Save(), "clima=\"false\"")) << Save();
    Steps(kFade);
    ASSERT_EQ(Run_RoomIndex, room::room_difficulty);
    // The first wait covers the switch of rooms, this one the fader lightening over the new room,
    // after which the chooser takes input.
    Steps(kFade);
    CInstance* chooser = FirstOf(object::oMenuDificuldade);
    ASSERT_NE(chooser, nullptr);
    EXPECT_DOUBLE_EQ(Var(chooser, Instance::mpos), 0) << "normal first";
    EXPECT_EQ(Count(object::oHitIdioma), 2);

    // Hard's button is at (480, 180): a click selects it, a second chooses.
    IO_SetWindowMouse(500, 250);
    Steps(2);
    EXPECT_DOUBLE_EQ(Var(chooser, Instance::mpos), 0) << "the pointer alone selects nothing";
    // Hard is not selected yet, so this click moves the selection from 0 to 1 and raises no fader.
    Click(500, 250);
    EXPECT_DOUBLE_EQ(Var(chooser, Instance::mpos), 1);
    EXPECT_EQ(Count(object::oTransicao), 0);
    // The pointer still rests on Hard, yet the key's choice of 0 holds: this menu does not follow
    // a resting pointer as the title's does.
    Press(kRight);
    EXPECT_DOUBLE_EQ(Var(chooser, Instance::mpos), 0) << "wraps";
    // Brings the selection back to Hard, which the next click needs: on an entry that is not
    // selected it would select and not choose.
    Press(kLeft);
    EXPECT_DOUBLE_EQ(Var(chooser, Instance::mpos), 1);
    Click(500, 250);
    EXPECT_EQ(Count(object::oTransicao), 1) << "a click on the selected entry chooses";
    EXPECT_TRUE(Global("modoDificuldade").Is("hard"));
    EXPECT_TRUE(Has(Save(), "dificuldade=\"hard\"")) << Save();
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_story));
    // The longer wait is needed because the story is reached through a dark hold that the plain
    // fade time does not cover.
    Steps(kHold);
    EXPECT_EQ(Run_RoomIndex, room::room_story);
}

TEST_F(Menus, ContinuingGoesToTheWorldMap)
{
    // With progress saved, entry 0 is Continue, so Enter without a cursor move takes it. The
    // difficulty choice is skipped on this road.
    ToTitle(kChosen + "[Levels]\r\nLevel2=\"2.000000\"\r\n");
    Press(kEnter);
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_map1));
    Steps(kFade);
    EXPECT_EQ(Run_RoomIndex, room::room_map1);
}

TEST_F(Menus, TheOptionsMenuWaitsForItsFadeThenMovesBetweenItsColumns)
{
    // The opening keys are written out here because OpenOptions would wait out the fade that this
    // test looks into.
    CInstance* title = ToTitle(kChosen);
    Press(kDown);
    Press(kEnter);
    CInstance* options = FirstOf(object::oMenuOptions);
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(Global("options").Equals(1));
    // 16 draws darken the screen; the 17th frees the menu. Keys do nothing meanwhile.
    Press(kDown);
    EXPECT_DOUBLE_EQ(Var(options, Instance::mpos), 0);
    EXPECT_DOUBLE_EQ(Var(options, Instance::liberaMenu), 0);
    EXPECT_EQ(Count(object::oHitRedesSociais), 0);
    // The frames so far are two for Enter and two for Down; these 14 bring them to 18, enough for
    // the 17 draws of the fade.
    Steps(14);
    EXPECT_DOUBLE_EQ(Var(options, Instance::liberaMenu), 1);
    // Sixteen draws reach 0.8, so a draw adds 0.05. The tolerance is there because a sum of such
    // fractions need not be exactly 0.8.
    EXPECT_NEAR(Var(options, Instance::atualAlpha), 0.8, 1e-9);
    // The hit instances come one step after the menu is freed. The test of closing in that very
    // step depends on this gap.
    Steps(1);
    EXPECT_EQ(Count(object::oHitRedesSociais), 2);
    // The options menu has seven entries: five with this object, 0 to 4, and the two icons, 5 and
    // 6, with the other hit object.
    EXPECT_EQ(Count(object::oHitMenuPrincipal), 3 + 5) << "the title's three and the options' five";
    EXPECT_DOUBLE_EQ(Var(title, Instance::mpos), 1) << "the title menu is frozen";

    // Up and Down run through all seven entries and wrap, 0 to 6 and back. Right leaves the main
    // column for 6, and from 6 goes to 4; Left leaves it for 5, and from 5 goes to 0. The list
    // starts at 0 and each row builds on the one before.
    const struct {
        uint32_t key;
        double mpos;
    } moves[] = {{kUp, 6},   {kDown, 0}, {kRight, 6}, {kRight, 4}, {kLeft, 5},
                 {kLeft, 0}, {kDown, 1}, {kLeft, 5},  {kDown, 6},  {kRight, 4}};
    for (const auto& move : moves) {
        Press(move.key);
        EXPECT_DOUBLE_EQ(Var(options, Instance::mpos), move.mpos) << "after key " << move.key;
    }
    // Esc held does nothing; its release closes the menu without opening the exit dialog.
    IO_OnKeyDown(kEscape, false);
    Steps(3);
    EXPECT_TRUE(Global("options").Equals(1));
    IO_OnKeyUp(kEscape);
    Steps(1);
    EXPECT_TRUE(Global("options").Equals(0));
    EXPECT_DOUBLE_EQ(Var(options, Instance::mpos), 0);
    EXPECT_EQ(Count(object::oHitRedesSociais), 0) << "the hit instances go with the closed menu";
    // One more step gives the title menu, now live again, its chance to react to the same Esc. The
    // exit dialog would show up here if the key were read twice.
    Steps(1);
    EXPECT_EQ(Count(object::oMenuConfirmaSaida), 0);
    Press(kUp);
    EXPECT_DOUBLE_EQ(Var(title, Instance::mpos), 0) << "the title menu takes input again";
}

TEST_F(Menus, AnOptionsMenuClosedTheStepItsFadeEndedStillFadesBeforeInputNextTime)
{
    CInstance* title = ToTitle(kChosen);
    Press(kDown);
    Press(kEnter);
    CInstance* options = FirstOf(object::oMenuOptions);
    ASSERT_NE(options, nullptr);
    // Esc goes down during the fade and is held, so that its release, the event that closes the
    // menu, can be put in one exact step.
    IO_OnKeyDown(kEscape, false);
    // Single steps stop the loop in the very step that frees the menu; a larger stride could run
    // past the gap before the hit instances appear. The limit of 30 ends the loop if the fade
    // never does, and the assert after it then fails.
    for (int frame = 0; frame < 30 && Var(options, Instance::liberaMenu) < 0.5; ++frame) Steps(1);
    ASSERT_DOUBLE_EQ(Var(options, Instance::liberaMenu), 1);
    EXPECT_EQ(Count(object::oHitRedesSociais), 0) << "no hit instances yet";
    IO_OnKeyUp(kEscape);
    Steps(1);
    EXPECT_TRUE(Global("options").Equals(0));
    // Closing has to clear this flag even in the gap. Left at 1, it would let the reopened menu
    // take keys before its fade was over.
    EXPECT_DOUBLE_EQ(Var(options, Instance::liberaMenu), 0);
    // The title's cursor stayed on entry 1 while the options were open, so Enter alone opens them
    // again.
    Press(kEnter);
    ASSERT_TRUE(Global("options").Equals(1)) << "reopened from the title";
    Press(kDown);
    EXPECT_DOUBLE_EQ(Var(options, Instance::mpos), 0) << "no input during the fade";
    EXPECT_DOUBLE_EQ(Var(title, Instance::mpos), 1);
}

TEST_F(Menus, EachOptionSwitchWritesItsKeyAndTakesEffect)
{
    CInstance* title = ToTitle(kChosen);
    CInstance* options = OpenOptions(title);
    ASSERT_NE(options, nullptr);
    // The sound switch goes by whether music is audible, so without playing music the checks on it
    // below would start from the wrong state.
    ASSERT_TRUE(Audio_IsPlaying(sound::xMusic));

    // Quality: a save without the key reads as off in the switch, so the
    // first press stores on, the second off.
    Press(kEnter);
    EXPECT_TRUE(Has(Save(), "filtros=\"1.000000\"")) << Save();
    // The array holds the picture frame of a switch, the reverse of the saved value: 0 while the
    // option is on, 1 while it is off.
    EXPECT_DOUBLE_EQ(Element(options, Instance::auxBotao, 0), 0);
    Press(kEnter);
    EXPECT_TRUE(Has(Save(), "filtros=\"0.000000\"")) << Save();
    EXPECT_DOUBLE_EQ(Element(options, Instance::auxBotao, 0), 1) << "the off frame";

    Press(kDown);
    Press(kEnter);
    EXPECT_TRUE(Has(Save(), "detalhes=\"1.000000\"")) << Save();
    EXPECT_TRUE(Global("detalhes").Equals(1));
    Press(kEnter);
    EXPECT_TRUE(Has(Save(), "detalhes=\"0.000000\"")) << Save();
    EXPECT_TRUE(Global("detalhes").Equals(0));
    EXPECT_DOUBLE_EQ(Element(options, Instance::auxBotao, 1), 1);

    // Sound: audible music goes off (everything paused), then on again.
    Press(kDown);
    // Unlike the two switches above, the first press here stores 0 although the save has no such
    // key, because the music is heard and not because of a stored value.
    Press(kEnter);
    EXPECT_TRUE(Has(Save(), "sons=\"0.000000\"")) << Save();
    EXPECT_TRUE(Audio_IsPaused(sound::xMusic));
    // This global runs opposite to the key: 1 while sound is off, 0 while it is on.
    EXPECT_TRUE(Global("clicaSom").Equals(1));
    EXPECT_DOUBLE_EQ(Element(options, Instance::auxBotao, 2), 1);
    Press(kEnter);
    EXPECT_TRUE(Has(Save(), "sons=\"1.000000\"")) << Save();
    EXPECT_FALSE(Audio_IsPaused(sound::xMusic));
    EXPECT_TRUE(Global("clicaSom").Equals(0));

    // Language: the options entries change at once, the title's when it
    // next steps; the cursor stays.
    Press(kDown);
    Press(kEnter);
    EXPECT_TRUE(Global("idioma").Is("portugues"));
    EXPECT_TRUE(Has(Save(), "idioma=\"portugues\"")) << Save();
    EXPECT_DOUBLE_EQ(Element(options, Instance::menu, 0), sprite::sBotaoQualidade);
    EXPECT_DOUBLE_EQ(Element(options, Instance::menu, 4), sprite::sBotaoVoltar);
    EXPECT_DOUBLE_EQ(Var(options, Instance::mpos), 3);
    // The second frame of the key press has given the title menu its step, so its entries are
    // already changed when read here.
    EXPECT_DOUBLE_EQ(Element(title, Instance::menu, 0), sprite::sBotaoComecar);

    // Back closes the menu; reopened, it fades in again from 0 on entry 0.
    Press(kDown);
    // Entry 4, one below the language switch, is Back.
    Press(kEnter);
    EXPECT_TRUE(Global("options").Equals(0));
    Steps(1);
    EXPECT_DOUBLE_EQ(Var(options, Instance::atualAlpha), 0);
    EXPECT_DOUBLE_EQ(Var(options, Instance::liberaMenu), 0);
}

TEST_F(Menus, TheExitDialogAsksClosesAndQuits)
{
    CInstance* title = ToTitle(kChosen);
    Press(kEscape);
    EXPECT_TRUE(Global("confirmaSaida").Equals(1));
    EXPECT_EQ(Count(object::oMenuConfirmaSaida), 1);
    // While the dialog is open these keys do nothing to either menu: the title raises no second
    // dialog and the open one does not close.
    Press(kEscape);
    Press(kBackspace);
    EXPECT_EQ(Count(object::oMenuConfirmaSaida), 1) << "no second dialog";
    CInstance* dialog = FirstOf(object::oMenuConfirmaSaida);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Count(object::oHitConfirmacao), 2);
    EXPECT_DOUBLE_EQ(Var(dialog, Instance::mpos), 0) << "opens on close";
    // With two buttons and a wrap in both directions, any arrow key swaps 0 and 1, so the expected
    // values simply alternate.
    const struct {
        uint32_t key;
        double mpos;
    } moves[] = {{kLeft, 1}, {kLeft, 0}, {kRight, 1}, {kUp, 0}, {kDown, 1}, {kDown, 0}};
    for (const auto& move : moves) {
        Press(move.key);
        EXPECT_DOUBLE_EQ(Var(dialog, Instance::mpos), move.mpos) << "after key " << move.key;
    }
    EXPECT_DOUBLE_EQ(Var(title, Instance::mpos), 0) << "the title menu is frozen";

    // Close by a click on the close button (880, 10).
    Click(900, 30);
    EXPECT_TRUE(Global("confirmaSaida").Equals(0));
    // The flag is cleared first and the instance follows a step later, so code that waits for the
    // dialog to end has to tell the two apart.
    EXPECT_EQ(Count(object::oMenuConfirmaSaida), 1) << "it goes in the step after";
    Steps(1);
    EXPECT_EQ(Count(object::oMenuConfirmaSaida), 0);
    EXPECT_EQ(Count(object::oHitConfirmacao), 0);
    IO_SetWindowMouse(5, 5);
    Press(kDown);
    EXPECT_DOUBLE_EQ(Var(title, Instance::mpos), 1) << "the title menu is live again";

    // Quit through the title's Quit entry, then the dialog's quit button.
    Press(kDown);
    Press(kEnter);
    ASSERT_EQ(Count(object::oMenuConfirmaSaida), 1);
    Press(kLeft);
    // Checked before the last key so that the end of the game can be put down to Enter on the quit
    // button and not to an earlier press.
    ASSERT_TRUE(g_Running);
    Press(kEnter);
    EXPECT_FALSE(g_Running) << "the game ends";
}

TEST_F(Menus, TheResetDialogDeletesTheSaveAndRewritesTheKeptKeys)
{
    // The first three keys carry on the section that the common save text ends in, so they have to
    // stand before the first bracketed header. The rest mixes values that outlive a reset, such as
    // TotalMoedas, with ones that do not, such as TotalMortes from the same section.
    CInstance* title = ToTitle(kChosen +
                               "idioma=\"portugues\"\r\ndificuldade=\"hard\"\r\nplayer=\"1.000000\"\r\n"
                               "[Levels]\r\nLevel2=\"2.000000\"\r\nLevel3=\"1.000000\"\r\n"
                               "[Pontuacao]\r\nTotalMoedas=\"12.000000\"\r\nTotalMortes=\"4.000000\"\r\n"
                               "[Tempo]\r\nTotal=\"99.000000\"\r\n[inventario]\r\nslot0=\"3.000000\"\r\n");
    ASSERT_NE(title, nullptr);
    // Progress in the save makes entry 1 Restart, not Options.
    Press(kDown);
    Press(kEnter);
    EXPECT_TRUE(Global("confirmaRecomeco").Equals(1));
    CInstance* dialog = FirstOf(object::oMenuConfirmaRecomeco);
    ASSERT_NE(dialog, nullptr);
    // Close first: the dialog goes and the title menu is back.
    Press(kEnter);
    EXPECT_EQ(Count(object::oMenuConfirmaRecomeco), 0);
    Press(kEnter);
    // The first dialog is gone, so its pointer must not be used again; the new one is looked up
    // afresh.
    dialog = FirstOf(object::oMenuConfirmaRecomeco);
    ASSERT_NE(dialog, nullptr);
    Press(kRight);
    EXPECT_DOUBLE_EQ(Var(dialog, Instance::mpos), 1);
    Press(kEnter);
    const std::string save = Save();
    // The language, the coins and the total time are carried over from the old save. The tutorial,
    // filtros and sons keys were not among those added above and are written by the reset.
    for (const char* kept :
         {"idioma=\"portugues\"", "idiomaSelecionado=\"true\"", "TotalMoedas=\"12.000000\"", "Total=\"99.000000\"",
          "tutorial=\"false\"", "filtros=\"1.000000\"", "sons=\"1.000000\""}) {
        EXPECT_TRUE(Has(save, kept)) << kept << "\n" << save;
    }
    // Bare names are searched for, so a match in any section fails the check. The difficulty is
    // among the wiped keys, and the reset leads to the room where it is chosen again.
    for (const char* gone : {"dificuldade", "player", "Level2", "Level3", "TotalMortes", "slot0", "[inventario]"}) {
        EXPECT_FALSE(Has(save, gone)) << gone << "\n" << save;
    }
    EXPECT_DOUBLE_EQ(Lives(title), 2);
    EXPECT_TRUE(Global("maxHearts").Equals(2));
    EXPECT_TRUE(Global("checkpoint").Equals(-4));
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_difficulty));
    EXPECT_TRUE(Global("confirmaRecomeco").Equals(1)) << "the dialog stays until the room changes";
    Steps(kFade);
    EXPECT_EQ(Run_RoomIndex, room::room_difficulty);
}

TEST_F(Menus, TheCreditsCloseButtonLeadsBackToTheOpenOptionsMenu)
{
    CInstance* title = ToTitle(kChosen);
    OpenOptions(title);
    // Left from entry 0 goes to 5, the credits icon.
    Press(kLeft);
    Press(kEnter);
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_credits));
    Steps(kHold);
    ASSERT_EQ(Run_RoomIndex, room::room_credits);
    Steps(kFade);
    CInstance* button = FirstOf(object::oMenuCreditos);
    ASSERT_NE(button, nullptr);
    EXPECT_GE(Var(button, Instance::key_fecha), 1) << "an on-screen key lies under it";
    Press(kBackspace);
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_title));
    EXPECT_TRUE(Global("roomAnterior").Is("room_credits"));
    // Set while the credits room is still showing, so the title finds the flag at 1 on its return
    // and can open the menu without a key.
    EXPECT_TRUE(Global("options").Equals(1));
    EXPECT_TRUE(Global("paused").Equals(1));
    Steps(kFade);
    ASSERT_EQ(Run_RoomIndex, room::room_title);
    Steps(20);
    // Looked up again after two changes of room; the pointer returned by OpenOptions belongs to
    // the earlier visit.
    CInstance* options = FirstOf(object::oMenuOptions);
    ASSERT_NE(options, nullptr);
    EXPECT_DOUBLE_EQ(Var(options, Instance::liberaMenu), 1) << "the options menu opened by itself";
}

TEST_F(Menus, APadFoundWhileTheMenusRunGetsTheGamesSettings)
{
    ToTitle(kChosen);
    ASSERT_NE(Gamepad_Get(2), nullptr);
    // Both values are first set to something other than what is expected, so the later checks can
    // pass only if the game writes them after the pad is found.
    Gamepad_Get(2)->m_axisDeadzone = 0;
    Gamepad_Get(2)->m_buttonThreshold = 0.5f;
    Gamepad_Get(2)->SetConnected(true);
    Steps(1);
    EXPECT_FLOAT_EQ(Gamepad_Get(2)->m_axisDeadzone, 0.5f);
    EXPECT_FLOAT_EQ(Gamepad_Get(2)->m_buttonThreshold, 0.1f);
    EXPECT_DOUBLE_EQ(Var(FirstOf(object::oMenuPrincipal), Instance::pad), 0) << "the menu keeps its slot";
    // The pads are reached through global state, so the slot is disconnected again and the notices
    // are drained to keep them out of later tests.
    Gamepad_Get(2)->SetConnected(false);
    Steps(1);
    Gamepad_TakeNotices();
}

// The sum of the three channels, 0 to 765; 0x808000 gives 128 + 128 + 0 = 256. It serves to
// compare two samples, not to tell colours apart.
int Brightness(uint32_t rgb) { return static_cast<int>((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)); }

PngPixels Screenshot()
{
    const char* file = "zb_menus.png";
    Command_SaveScreenshot(file);
    PngPixels shot;
    // A fatal assert cannot stand in a function that returns a value, so a failed read is reported
    // here and the caller still gets the picture as it is.
    EXPECT_TRUE(ReadPngFile(LoadSave_SaveFileName(file), shot));
    return shot;
}

// The title menu's buttons on the GUI layer; the options menu over it:
// the screen darkened, the olive title bar, its buttons and icons.
TEST_F(Menus, TheMenusDrawTheirButtonsWhereTheirHitBoxesLie)
{
    DrawForReal();
    CInstance* title = ToTitle(kChosen);
    ASSERT_NE(title, nullptr);
    Steps(1);
    const PngPixels before = Screenshot();
    // Options (entry 1) at (370, 340), Quit at (370, 400), 220 x 53; the
    // samples lie below the corner marks, left of the labels.
    EXPECT_TRUE(Near(before.At(390, 385), Fill("sBotaoOptions"))) << std::hex << before.At(390, 385);
    // Both button samples lie 20 right of and 45 below their corner: 400 + 45 = 445, still inside
    // the height of 53.
    EXPECT_TRUE(Near(before.At(390, 445), Fill("sBotaoQuit"))) << std::hex << before.At(390, 445);
    // At x 100 the sample is well left of the buttons, which begin at 370, so it shows the
    // background and can be compared once the options menu is open.
    const uint32_t backdrop = before.At(100, 300);

    OpenOptions(title);
    Steps(1);
    const PngPixels open = Screenshot();
    EXPECT_LT(Brightness(open.At(100, 300)), Brightness(backdrop)) << "darkened";
    EXPECT_TRUE(Near(open.At(100, 35), 0x808000)) << std::hex << open.At(100, 35);
    // Quality at (370, 108), the credits icon at (890, 70.2).
    EXPECT_TRUE(Near(open.At(390, 153), Fill("sBotaoQuality"))) << std::hex << open.At(390, 153);
    EXPECT_TRUE(Near(open.At(905, 110), Fill("sBotaoCreditos"))) << std::hex << open.At(905, 110);
    EXPECT_FALSE(Near(open.At(390, 445), Fill("sBotaoQuit"))) << "the title menu is not drawn";
}

// A script of the game run through the code table as the instance.
void RunScript(int codeIndex, CInstance* self)
{
    // The result starts as undefined so the script has a valid value to write into, and it is
    // released after the call because a script may return something that holds memory.
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    game::CodeTable()[codeIndex].script(self, self, result, 0, nullptr);
    RValue_Release(&result);
}

TEST_F(Menus, TheActionScriptsActOnlyOnTheirEntriesAndFlags)
{
    namespace code = game_assets::code;
    CInstance* title = ToTitle(kChosen + "[Levels]\r\nLevel2=\"1.000000\"\r\n");
    ASSERT_NE(title, nullptr);
    CInstance* options = FirstOf(object::oMenuOptions);
    ASSERT_NE(options, nullptr);

    // The exit dialog's script does nothing while its dialog is closed.
    game::SetOn(title, Instance::mpos, 1);
    // Entry 1 is the quit button, so the game would end here if the script did not look at the
    // dialog's flag first.
    RunScript(code::cvl_Script_scr_menu_confirma_saida, title);
    EXPECT_TRUE(g_Running);
    // Rating: the store page opened, the answer kept, the thank-you state.
    std::vector<std::string> urls;
    Platform_SetURLRecorder([&urls](const std::string& url) { urls.push_back(url); });
    game::SetGlobal(Global::confirmaSaida, 1);
    // The dialog's arrow keys reach just 0 and 1, so this third action is set by hand. The title
    // menu's instance can stand in for the dialog because the script works on whichever instance
    // runs it.
    game::SetOn(title, Instance::mpos, 2);
    RunScript(code::cvl_Script_scr_menu_confirma_saida, title);
    // The recorder holds a reference to the local list, so it must be removed before that list
    // goes out of scope.
    Platform_SetURLRecorder({});
    EXPECT_EQ(urls, std::vector<std::string>{game::kStorePage});
    EXPECT_TRUE(Has(Save(), "qualificacao=\"true\"")) << Save();
    EXPECT_DOUBLE_EQ(Var(title, Instance::obrigado), 1);
    EXPECT_TRUE(g_Running);
    game::SetGlobal(Global::confirmaSaida, 0);

    // The options script truncates its entry; numbers off its list do nothing.
    for (const double mpos : {-1.0, 9.0}) {
        // The entries run from 0 to 6, so these two numbers lie below and above the list.
        game::SetOn(options, Instance::mpos, mpos);
        RunScript(code::cvl_Script_scr_menu_options, options);
    }
    EXPECT_FALSE(Has(Save(), "sons=")) << Save();
    // Cutting off the fraction gives 2, the sound entry; rounding would give 3 and switch the
    // language instead.
    game::SetOn(options, Instance::mpos, 2.9);
    RunScript(code::cvl_Script_scr_menu_options, options);
    EXPECT_TRUE(Has(Save(), "sons=\"0.000000\"")) << "2.9 is the sound entry\n" << Save();

    // An unknown language leaves the entries as they were.
    game::SetGlobal(Global::idioma, "klingon");
    RunScript(code::cvl_Script_scr_menu_options_entradas, options);
    EXPECT_DOUBLE_EQ(Element(options, Instance::menu, 0), sprite::sBotaoQuality);
    EXPECT_DOUBLE_EQ(Var(options, Instance::auxRedesSociais), 5);

    // The game over wipes like the reset, stays in the room and raises one overlay.
    for (int call = 0; call < 2; ++call) RunScript(code::cvl_Script_scr_game_over, title);
    // The script ran twice, as it could in two steps running, and the second call must find the
    // overlay already there.
    EXPECT_EQ(Count(object::oGameOver), 1);
    EXPECT_EQ(Count(object::oTransicao), 0);
    EXPECT_FALSE(Has(Save(), "Level2")) << Save();
    EXPECT_TRUE(Has(Save(), "tutorial=\"false\"")) << Save();
    EXPECT_DOUBLE_EQ(Lives(title), 2);
    // A change of room asked for by the script would need further steps to show, so a few are run
    // before the room is checked.
    Steps(2);
    EXPECT_EQ(Run_RoomIndex, room::room_title);
}

}  // namespace
