// The level's overlays driven through the game's turn in room_level1: the
// pause (the level frozen and drawn dark with its menu, the clock and the
// music held, each entry's action, the back input's way to the map with the
// play time), the level-won overlay's bonus stages and entries, and the
// game-over overlay that follows the last life of a hard game.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game/link/compiled_game.h"
#include "game/link/game_code.h"
#include "runner/audio/audio_engine.h"
#include "runner/core/files.h"
#include "runner/graphics/surface.h"
#include "runner/input/input_state.h"
#include "runner/object/code.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"
#include "runner/object/variable_access.h"
#include "runner/room/room.h"
#include "runner/script/function_table.h"
#include "runner/script/variable_registry.h"
#include "tests/game/probes.h"
#include "tests/game/key_codes.h"
#include "tests/game/game_fixture.h"
#include "tests/support/png_file.h"
#include "tools/gamedata_generator/placeholder_art.h"

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sprite = game_assets::sprite;
using game::Global;
using game::Instance;

// The box reaches 0.8 on the 16th drawn frame; the 17th opens the menu.

const std::string kClock = "[Tempo]\r\nSegundos=\"5.000000\"\r\nMinutos=\"2.000000\"\r\nHoras=\"0.000000\"\r\n"
                           "Total=\"125.000000\"\r\n[equipado]\r\nhearts=\"3.000000\"\r\n";



// array_length_1d of an instance's array variable.
int Length(CInstance* instance, Instance variable)
{
    // The Value named array has to outlive the call, because args points at its raw storage. Adopt
    // then takes over the result, so nothing is released by hand.
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    game::Value array = game::GetOn(instance, variable);
    RValue* args[] = {&array.Raw()};
    VM_CallBuiltin(nullptr, nullptr, result, 1, game::FunctionNumber(game::Fn::array_length_1d), args);
    return static_cast<int>(game::Value::Adopt(result).Real());
}

// Each test drives a whole game: Enter brings it into a level, Press and Steps feed it input and
// frames, and the readers look at live instances, globals and the save file. A loop that needs a
// new game per case calls Enter and TearDown itself.
class Overlays : public GameTest {
protected:
    // The game started, the start-up's globals set as the start-up and the
    // title leave them, and the level entered as the game enters rooms.
    void Enter(const std::string& save = kClock, int target = room::room_level1)
    {
        // The globals can only be set once the game runs, and they have to be in place before
        // RoomGoto, since the level's instances are created with them. A test that wants another
        // difficulty or language sets it after Enter.
        Start(save);
        game::SetGlobal(Global::maxHearts, 2);
        game::SetGlobal(Global::paused, 0);
        game::SetGlobal(Global::detalhes, 1);
        game::SetGlobal(Global::player, 0);
        game::SetGlobal(Global::idioma, "ingles");
        game::SetGlobal(Global::smoothCam, 1);
        game::SetGlobal(Global::comoJogar, 0);
        game::SetGlobal(Global::comeca, 1);
        game::SetGlobal(Global::auxiliarMusica, 1);
        game::SetGlobal(Global::modoDificuldade, "normal");
        // The pointer is parked in a corner because a menu button under it gets selected, which
        // would disturb the checks of the cursor position.
        IO_SetWindowMouse(5, 5);
        RoomGoto(target);
        Steps(1);
        // The room asked for by RoomGoto is current one step later. A failed ASSERT here leaves
        // only Enter, so the calling test goes on.
        ASSERT_EQ(Run_RoomIndex, target);
        // As the fader that enters a level hands the controls back.
        game::SetGlobal(Global::controles, 1);
        Steps(10);
    }
    void Steps(int frames) { m_harness->Step(frames); }
    // One frame with the key down (pressed in it), released in the next.
    void Press(uint32_t key)
    {
        // A press takes two frames: menu entries are selected in the first and act in the second.
        // Tests that look at the state between the two send the key events themselves.
        IO_OnKeyDown(key, false);
        Steps(1);
        IO_OnKeyUp(key);
        Steps(1);
    }
    // The runner's lives, read as the instance's code reads it.
    double Lives(CInstance* instance)
    {
        // The lives are a built-in variable, not a global of the game, so they are reached through
        // a code context. The pause's step event serves as that context, with the instance as both
        // self and other.
        game::Code c(game::code::cvl_Object_oPause_Step_0, instance, instance);
        return c.Get(game::Builtin::lives).Real();
    }
    // Deactivated instances are not found here, so a null result while paused can mean frozen as
    // well as gone. Instance_Find with a kept id still finds a frozen one.
    CInstance* Live(int objectIndex) { return Instance_FindNth(nullptr, nullptr, objectIndex, 0); }
    double Var(CInstance* instance, Instance variable) { return game::GetOn(instance, variable).Real(); }
    std::string Save() { return ReadFileText(SavePath()); }
    // Paused, and the fade waited out so that the menu takes input.
    CInstance* PauseAndOpenMenu()
    {
        // The fade starts with the press, so Press already uses two of its frames and the kBoxFade
        // steps after it end past the opening. The pause object itself stays active, which is why
        // Live still finds it.
        Press(kEnter);
        Steps(kBoxFade);
        CInstance* pause = Live(object::oPause);
        EXPECT_DOUBLE_EQ(Var(pause, Instance::liberaMenu), 1);
        return pause;
    }
    double Track() { return Global("musica").Real(); }
};

TEST_F(Overlays, PausingFreezesTheLevelHoldsClockAndMusicAndResumingUndoesIt)
{
    Enter();
    CInstance* pause = Live(object::oPause);
    ASSERT_NE(pause, nullptr);
    ASSERT_TRUE(Global("musica").IsNumber());
    ASSERT_TRUE(Audio_IsPlaying(static_cast<int>(Track()))) << "the level's track plays";
    EXPECT_DOUBLE_EQ(Element(pause, Instance::menu, 0), sprite::sBotaoResume);
    // 72 is the character code of 'H', the hotkey of the help entry at position 5.
    EXPECT_DOUBLE_EQ(Element(pause, Instance::keyMenu, 5), 72);
    CInstance* clock = Live(object::oClock);
    ASSERT_NE(clock, nullptr);
    const double seconds = Var(clock, Instance::totalTime);
    // The id is kept because Live cannot find the hero once the pause has deactivated him. His
    // position is kept to show that the pause leaves him where he was.
    const int32_t hero = Live(object::oPlayer)->m_id;
    const float heroX = Live(object::oPlayer)->m_x, heroY = Live(object::oPlayer)->m_y;

    // Down and up are sent separately here so that the hero's position can be read after the very
    // frame in which the pause begins.
    IO_OnKeyDown(kEnter, false);
    Steps(1);
    EXPECT_EQ(Instance_Find(hero)->m_x, heroX) << "drawn into the snapshot and put back";
    EXPECT_EQ(Instance_Find(hero)->m_y, heroY);
    IO_OnKeyUp(kEnter);
    Steps(1);
    EXPECT_TRUE(Global("paused").Equals(1));
    EXPECT_TRUE(Global("contaTempo").Equals(0));
    EXPECT_EQ(Live(object::oPlayer), nullptr) << "the hero is deactivated";
    ASSERT_NE(Instance_Find(hero), nullptr);
    EXPECT_TRUE(Instance_Find(hero)->m_deactivated);
    EXPECT_NE(Live(object::oScreenResize), nullptr);
    EXPECT_NE(Live(object::oClock), nullptr);
    EXPECT_TRUE(game::GetOn(pause, Instance::sprite).IsNumber());
    EXPECT_DOUBLE_EQ(Var(pause, Instance::liberaMenu), 0) << "fading in";
    // Two frames have passed since the key went down, so this reaches frame kBoxFade - 1 with the
    // menu still closed. The single step that follows is frame kBoxFade, on which it opens.
    Steps(kBoxFade - 3);
    EXPECT_DOUBLE_EQ(Var(pause, Instance::liberaMenu), 0) << "the 16th frame does not open the menu";
    Steps(1);
    EXPECT_DOUBLE_EQ(Var(pause, Instance::liberaMenu), 1);
    EXPECT_DOUBLE_EQ(Var(pause, Instance::atualAlpha), 0.8);
    // The hit instances are counted one frame after the menu opens. Five main buttons and one side
    // button make up the six entries.
    Steps(1);
    EXPECT_EQ(Count(object::oHitMenuPrincipal), 5);
    EXPECT_EQ(Count(object::oHitRedesSociais), 1);
    // Long enough for a running clock to show: after the resume, 61 steps are enough to add a
    // whole second.
    Steps(120);
    EXPECT_DOUBLE_EQ(Var(clock, Instance::totalTime), seconds) << "the clock does not count while paused";
    EXPECT_NEAR(Audio_GetSoundGain(static_cast<int>(Track())), 0.3, 1e-3) << "the music is turned down";

    // Enter is the pause input as well, so it resumes the level whatever entry is selected.
    Press(kEnter);
    EXPECT_TRUE(Global("paused").Equals(0));
    EXPECT_TRUE(Global("contaTempo").Equals(1));
    EXPECT_NE(Live(object::oPlayer), nullptr);
    EXPECT_EQ(Count(object::oHitMenuPrincipal), 0) << "the hit instances go once the level runs";
    EXPECT_DOUBLE_EQ(Var(pause, Instance::liberaMenu), 0);
    Steps(61);
    EXPECT_DOUBLE_EQ(Var(clock, Instance::totalTime), seconds + 1) << "a second after the resume it counts again";
    EXPECT_NEAR(Audio_GetSoundGain(static_cast<int>(Track())), 1, 1e-3);
}

TEST_F(Overlays, InputPressedDuringTheFadeIsIgnoredAndEnterResumesAtOnce)
{
    Enter();
    CInstance* pause = Live(object::oPause);
    Press(kEnter);
    // This press and its release both fall inside the fade, so the restart entry must neither be
    // selected nor act.
    Press('R');
    EXPECT_EQ(Count(object::oTransicao), 0) << "a hotkey does nothing before the menu opens";
    Press(kEnter);
    EXPECT_TRUE(Global("paused").Equals(0)) << "the pause input acts during the fade";
    EXPECT_DOUBLE_EQ(Var(pause, Instance::atualAlpha), 0);
    // The level is running again here. With the controls taken away, neither Enter nor Escape may
    // start anything, as during a room transition.
    game::SetGlobal(Global::controles, 0);
    Press(kEnter);
    EXPECT_TRUE(Global("paused").Equals(0)) << "frozen controls ignore the pause input";
    Press(kEscape);
    EXPECT_EQ(Count(object::oTransicao), 0) << "and the back input";
}

struct PauseEntry {
    const char* name;
    uint32_t hotkey;
    // The expected cursor position, which is also the entry's index in the menu and keyMenu
    // arrays. It is a double because the game's variables are read as reals.
    double mpos;
};

// Each entry by its hotkey: pressed selects, released acts.
TEST_F(Overlays, EachPauseEntryActsOnItsHotkey)
{
    const PauseEntry kEntries[] = {{"resume", 'C', 0}, {"restart", 'R', 1}, {"map", 'M', 2},
                                   {"sound", 'O', 3},  {"language", 'L', 4}, {"help", 'H', 5}};
    // The entries change the room, the save or the language, so each one gets a new game.
    // GoogleTest calls TearDown once more after the body, so the fixture's version has to stand a
    // call with no game running.
    for (const PauseEntry& e : kEntries) {
        SCOPED_TRACE(e.name);
        Enter();
        // Counted before pausing, because the pause adds a snapshot surface. The restart case
        // compares against this number to show that the surface does not leak.
        const size_t surfacesBefore = GR_Surface_Ids().size();
        CInstance* pause = Live(object::oPause);
        {
            // Hearts unlike the saved ones, so that a write of them shows.
            game::Code c(game::code::cvl_Object_oPause_Step_0, pause, pause);
            c.Set(game::Builtin::lives, 1);
        }
        pause = PauseAndOpenMenu();
        // clicaSom is 0 while the sound is on. It has to be read before the key acts, as the sound
        // entry flips it.
        const bool soundWasOn = Global("clicaSom").Equals(0);
        IO_OnKeyDown(e.hotkey, false);
        Steps(1);
        EXPECT_DOUBLE_EQ(Var(pause, Instance::mpos), e.mpos) << "the press selects";
        IO_OnKeyUp(e.hotkey);
        Steps(1);
        // Read straight after the release, so it shows what the entry itself wrote and not what a
        // later room writes.
        const std::string save = Save();
        switch (static_cast<int>(e.mpos)) {
        case 0:
            EXPECT_TRUE(Global("paused").Equals(0));
            EXPECT_NE(Live(object::oPlayer), nullptr);
            break;
        case 1:
            // The target is the room already running, so the room index alone would not prove a
            // restart. The cleared pause and the hero being live again do.
            ASSERT_EQ(Count(object::oTransicao), 1);
            EXPECT_TRUE(Global("targetRoom").Equals(room::room_level1));
            EXPECT_TRUE(Has(save, "hearts=\"1.")) << "a restart keeps the current hearts\n" << save;
            Steps(kFade);
            EXPECT_EQ(Run_RoomIndex, room::room_level1);
            EXPECT_TRUE(Global("paused").Equals(0)) << "the restarted level's overlay clears the pause";
            EXPECT_NE(Live(object::oPlayer), nullptr);
            EXPECT_EQ(GR_Surface_Ids().size(), surfacesBefore) << "the snapshot shown through the fade is freed";
            break;
        case 2:
            // The save still says 3 hearts although the lives were set to 1 above. The back input
            // differs: it writes the current hearts.
            ASSERT_EQ(Count(object::oTransicao), 1);
            EXPECT_TRUE(Global("targetRoom").Equals(room::room_map1));
            EXPECT_TRUE(Global("paused").Equals(0));
            EXPECT_TRUE(Global("contaTempo").Equals(0));
            EXPECT_TRUE(Has(save, "Total=\"125.")) << save;
            EXPECT_TRUE(Has(save, "hearts=\"3.")) << "the desktop map entry writes no hearts\n" << save;
            EXPECT_EQ(Count(object::oTempo), 1) << "made while the paused ones do not count";
            EXPECT_EQ(Count(object::oClima), 1);
            Steps(kFade);
            EXPECT_EQ(Run_RoomIndex, room::room_map1);
            break;
        case 3:
            // The global and the saved key run opposite ways. With the sound on, clicaSom goes
            // from 0 to 1, the button's auxBotao becomes 1 and the save gets sons 0; with it off,
            // all three are the other way round.
            EXPECT_TRUE(Global("clicaSom").Equals(soundWasOn ? 1 : 0)) << "switched";
            EXPECT_DOUBLE_EQ(Element(pause, Instance::auxBotao, 3), soundWasOn ? 1 : 0) << "the button follows";
            EXPECT_TRUE(Has(save, soundWasOn ? "sons=\"0" : "sons=\"1")) << save;
            EXPECT_TRUE(Global("paused").Equals(1)) << "the menu stays";
            break;
        case 4:
            // Enter sets English, so the switch leads to Portuguese. The menu's pictures are
            // replaced at once, without leaving the pause.
            EXPECT_TRUE(Global("idioma").Is("portugues"));
            EXPECT_DOUBLE_EQ(Element(pause, Instance::menu, 0), sprite::sBotaoContinuar);
            break;
        case 5:
            EXPECT_TRUE(Global("comoJogar").Equals(1));
            EXPECT_EQ(Count(object::oTelaAjuda), 1);
            break;
        }
        TearDown();
    }
}

TEST_F(Overlays, TheCursorWrapsJumpsBetweenColumnsAndSpaceAcceptsButEnterResumes)
{
    Enter();
    CInstance* pause = PauseAndOpenMenu();
    // From position 0 the first press goes to 5 in the side column, and the second goes on to 4
    // instead of back to the main column.
    Press(kRight);
    EXPECT_DOUBLE_EQ(Var(pause, Instance::mpos), 5) << "right from the column reaches How to play";
    Press(kRight);
    EXPECT_DOUBLE_EQ(Var(pause, Instance::mpos), 4) << "right from the side reaches Language";
    // The pointer resting on Map's button (370, 228) selects it.
    IO_SetWindowMouse(400, 240);
    Steps(1);
    EXPECT_DOUBLE_EQ(Var(pause, Instance::mpos), 2) << "hover";
    // (The harness's window has no focus, so the game's parking does not
    // move the pointer here.)
    IO_SetWindowMouse(5, 5);
    Press(kDown);
    EXPECT_DOUBLE_EQ(Var(pause, Instance::mpos), 3);
    // The cursor goes from 3 to 4, 5 and then 0, so Down runs through the side entries as well
    // before it wraps. One more Down, below, puts it on 1, which is Restart.
    Press(kDown);
    Press(kDown);
    Press(kDown);
    EXPECT_DOUBLE_EQ(Var(pause, Instance::mpos), 0) << "wraps after the last";
    Press(kDown);
    Press(kSpace);
    EXPECT_EQ(Count(object::oTransicao), 1) << "Space accepts Restart";
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_level1));
}

TEST_F(Overlays, TheBackInputLeavesForTheMapWithThePlayTimeAndTheHearts)
{
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        Enter(kClock + "[preferencias]\r\ntempo=\"true\"\r\n");
        CInstance* pause = Live(object::oPause);
        // Read before leaving, as the save is later compared with the lives held at this moment.
        const double lives = Lives(pause);
        if (paused) Press(kEnter);
        // The surface number is copied now because the back input sets the variable to -1, after
        // which the freed surface could no longer be named. The copy is only used in the paused
        // round.
        const game::Value snapshot = game::GetOn(pause, Instance::sprite);
        Press(kEscape);
        if (paused) {
            EXPECT_FALSE(GR_Surface_Exists(static_cast<int>(snapshot.Real()))) << "the snapshot is freed";
            EXPECT_TRUE(game::GetOn(pause, Instance::sprite).Equals(-1));
        }
        ASSERT_EQ(Count(object::oTransicao), 1);
        EXPECT_TRUE(Global("targetRoom").Equals(room::room_map1));
        EXPECT_TRUE(Global("paused").Equals(0));
        EXPECT_TRUE(Global("contaTempo").Equals(0));
        EXPECT_TRUE(Global("cicloTemporal").Equals(1));
        EXPECT_TRUE(Global("particulas").Equals(0));
        const std::string save = Save();
        // Numbers are saved with decimals, so the search stops at the point: 3 lives look for
        // hearts="3. and do not match 30.
        EXPECT_TRUE(Has(save, "hearts=\"" + std::to_string(static_cast<int>(lives)) + "."))
            << "the current hearts, " << lives << "\n" << save;
        EXPECT_TRUE(Has(save, "Total=\"125.")) << save;
        Steps(kFade);
        EXPECT_EQ(Run_RoomIndex, room::room_map1);
        TearDown();
    }
}

TEST_F(Overlays, ThePausedLevelIsDrawnDarkWithTheCaptionAndTheButtons)
{
    // Real drawing is switched on before the game starts, since this test reads pixels back from a
    // screenshot.
    DrawForReal();
    Enter();
    Press(kEnter);
    Steps(kBoxFade + 1);
    const char* file = "zb_pause.png";
    Command_SaveScreenshot(file);
    PngPixels shot;
    ASSERT_TRUE(ReadPngFile(LoadSave_SaveFileName(file), shot));
    // The expected colour comes from the same placeholder generator that makes the button's
    // picture. It is taken from the middle of a 40 x 40 frame, at byte (20 * 40 + 20) * 4 = 3280,
    // and packed as 0xRRGGBB.
    const RgbaImage art = PlaceholderArt_Frame("sBotaoResume", 40, 40, -1, -1, 0);
    const uint8_t* p = &art.pixels[(20 * 40 + 20) * 4];
    const uint32_t fill = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    // Resume's button at (370, 108), 220 x 53, at full alpha over the box.
    const uint32_t at = shot.At(390, 150);
    // Each colour channel is compared on its own, with 3 levels of slack for rounding in blending
    // and drawing.
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>(at >> shift & 0xFF), static_cast<int>(fill >> shift & 0xFF), 3) << std::hex << at;
    // A point beside the buttons, where only the box covers the level. The limit is 192 for the
    // three channels together; black at 0.8 over pure white would leave 51 each, 153 in all.
    const uint32_t corner = shot.At(100, 300);
    EXPECT_LT((corner >> 16 & 0xFF) + (corner >> 8 & 0xFF) + (corner & 0xFF), 3u * 0x40) << "darkened "
                                                                                          << std::hex << corner;
}

// A null opened means that no new stage is expected, and then entries is 3 and faseBonus 0. The
// levels text is appended under the save's [Levels] section, so it has to be whole lines.
struct BonusCase {
    const char* name;
    double coins;
    const char* levels;
    int entries;
    const char* opened;
    double faseBonus;
};

TEST_F(Overlays, AWonLevelOpensTheBonusStagesItsCoinsReach)
{
    // The cases sit on the edges: 6 coins is one short of the first stage, 7 just reaches it, and
    // 16 reaches the second, which becomes the one offered. A stage already in the save is not
    // offered again.
    const BonusCase kCases[] = {
        {"fewer than 7 coins", 6, "", 3, nullptr, 0},
        {"7 coins", 7, "", 4, "room_memory", 1},
        {"16 coins", 16, "", 4, "room_memory2", 2},
        {"already open", 7, "room_memory=\"1.000000\"\r\n", 3, nullptr, 0},
    };
    for (const BonusCase& b : kCases) {
        SCOPED_TRACE(b.name);
        Enter(kClock + "[desbloqueaveis]\r\nTotalMoedaEspecial=\"" + std::to_string(b.coins) + "\"\r\n[Levels]\r\n" +
              b.levels);
        // Cleared first so that the value checked below can only come from creating the overlay.
        // No frame is stepped before the checks, so all of this happens during creation.
        game::SetGlobal(Global::faseBonus, 0);
        game::SetGlobal(Global::ganhou, 1);
        CInstance* won = Create(object::oVenceu);
        ASSERT_NE(won, nullptr);
        EXPECT_EQ(Length(won, Instance::menu), b.entries);
        EXPECT_EQ(Length(won, Instance::keyMenu), b.entries);
        // The last hotkey shows which entry ends the menu: 66 is 'B' for the bonus stage when
        // there are four entries, 77 is 'M' for the map when there are three.
        EXPECT_DOUBLE_EQ(Element(won, Instance::keyMenu, b.entries - 1), b.entries == 4 ? 66 : 77);
        EXPECT_TRUE(Global("faseBonus").Equals(b.faseBonus));
        const std::string save = Save();
        if (b.opened != nullptr) {
            EXPECT_TRUE(game::GetOn(won, Instance::faseBonusLiberada).Is(b.opened));
            EXPECT_TRUE(Has(save, std::string(b.opened) + "=\"1.")) << save;
        } else {
            EXPECT_DOUBLE_EQ(Var(won, Instance::liberaBonus), 0);
        }
        TearDown();
    }
}

struct WonEntry {
    const char* name;
    uint32_t hotkey;
    int room;
};

TEST_F(Overlays, TheLevelWonEntriesGoWhereTheySay)
{
    // For the next entry, room_level1 + 1 is just a mark that the loop recognises. The room really
    // expected is asked from room_next, which follows the game's room order and not the numbering.
    const WonEntry kEntries[] = {{"next", 'N', room::room_level1 + 1},
                                 {"restart", 'R', room::room_level1},
                                 {"map", 'M', room::room_map1},
                                 {"bonus", 'B', room::room_memory}};
    for (const WonEntry& e : kEntries) {
        SCOPED_TRACE(e.name);
        // 40 coins open a bonus stage, without which the menu would have no 'B' entry to test.
        Enter(kClock + "[desbloqueaveis]\r\nTotalMoedaEspecial=\"40.000000\"\r\n");
        game::SetGlobal(Global::ganhou, 1);
        CInstance* won = Create(object::oVenceu);
        // The same key is pressed twice. This one comes during the fade and must be lost, not
        // remembered until the menu opens.
        Press(e.hotkey);
        EXPECT_EQ(Count(object::oTransicao), 0) << "nothing before the fade ends";
        Steps(kBoxFade);
        EXPECT_DOUBLE_EQ(Var(won, Instance::liberaMenu), 1);
        Press(e.hotkey);
        ASSERT_EQ(Count(object::oTransicao), 1);
        game::Value next;
        if (e.room == room::room_level1 + 1) {
            RValue result = RValue_MakeKind(KIND_UNDEFINED);
            RValue current = RValue_MakeReal(room::room_level1);
            RValue* args[] = {&current};
            VM_CallBuiltin(nullptr, nullptr, result, 1, game::FunctionNumber(game::Fn::room_next), args);
            next = game::Value::Adopt(result);
            EXPECT_TRUE(Global("targetRoom").Equals(next.Real()));
        } else {
            EXPECT_TRUE(Global("targetRoom").Equals(e.room));
        }
        // Opening a stage writes 1 under its name, and entering it raises that to 3. The target is
        // room_memory even though the stage entered is the third, so the save is what tells the
        // stages apart.
        if (e.room == room::room_memory) {
            EXPECT_TRUE(Has(Save(), "room_memory3=\"3.")) << "the last stage opened now is entered\n" << Save();
        }
        TearDown();
    }
}

TEST_F(Overlays, TheLastLifeOfAHardGameEndsInTheGameOverOverlayAndBackToTheTitle)
{
    // The save holds one key of each kind: the level progress, which a lost hard game wipes, and
    // the high score, which survives.
    Enter(kClock + "[Pontuacao]\r\nHighScore=\"77.000000\"\r\n[Levels]\r\nLevel5=\"2.000000\"\r\n");
    // Set after Enter, which puts the difficulty back to normal.
    game::SetGlobal(Global::modoDificuldade, "hard");
    CInstance* hero = Live(object::oPlayer);
    // Placed close enough to overlap the hero, so the next step's collision kills him.
    ASSERT_NE(Create(object::oLava, hero->m_x + 20, hero->m_y), nullptr);
    Steps(1);
    ASSERT_TRUE(Global("perdeu").Equals(1)) << "touching lava";
    // Seven seconds at 60 steps each let the death play out. The wait must end with the overlay up
    // but still fading; a longer one would open the menu before the Enter check below.
    Steps(7 * 60);
    CInstance* over = Live(object::oGameOver);
    ASSERT_NE(over, nullptr);
    // Taken while the overlay is up and compared again after its entry has acted, to show that the
    // reset came before and nothing is written later.
    const std::string save = Save();
    EXPECT_FALSE(Has(save, "Level5")) << "the progress is reset\n" << save;
    EXPECT_TRUE(Has(save, "HighScore=\"77.")) << "the kept keys stay\n" << save;
    EXPECT_TRUE(Global("paused").Equals(0));
    EXPECT_DOUBLE_EQ(Element(over, Instance::menu, 0), sprite::sBotaoMainMenu);
    Press(kEnter);
    EXPECT_EQ(Count(object::oTransicao), 0) << "Enter during the fade does nothing";
    Steps(kBoxFade);
    EXPECT_DOUBLE_EQ(Var(over, Instance::liberaMenu), 1);
    IO_OnKeyDown('X', false);
    Steps(1);
    EXPECT_EQ(Count(object::oTransicao), 0) << "X selects on press";
    IO_OnKeyUp('X');
    Steps(1);
    ASSERT_EQ(Count(object::oTransicao), 1);
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_title));
    EXPECT_EQ(Save(), save) << "the overlay writes nothing";
    // The title's flags as the start-up leaves them.
    game::SetGlobal(Global::passaTela, 0);
    game::SetGlobal(Global::options, 0);
    // The title room is entered within these frames, so its flags have to be set before them.
    Steps(kFade);
    EXPECT_EQ(Run_RoomIndex, room::room_title);
}

// The separate pause menu, made only for a pausing instance that runs no
// menu of its own.
TEST_F(Overlays, TheSeparatePauseMenuServesACallerWithoutItsOwnMenu)
{
    Enter();
    CInstance* pause = Live(object::oPause);
    // Has to be cleared before the pause begins, as this is what makes the pausing instance create
    // the separate menu.
    game::SetOn(pause, Instance::menuInsidePause, 0);
    Press(kEnter);
    CInstance* menu = Live(object::oMenuPause);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Length(menu, Instance::menu), 6);
    EXPECT_DOUBLE_EQ(Element(menu, Instance::menu, 4), sprite::sBotaoCreditos);
    // The hit instances appear a frame later than the menu. Four large buttons and two icons match
    // its six entries.
    Steps(1);
    EXPECT_EQ(Count(object::oHitMenuPrincipal), 4) << "large buttons";
    EXPECT_EQ(Count(object::oHitRedesSociais), 2) << "icons";
    const uint32_t kLeftKey = 37, kUpKey = 38;
    struct Move {
        uint32_t key;
        double mpos;
    };
    // The rows form one path from position 0, so their order matters. Positions 0 to 3 are the
    // large buttons and 4 and 5 the icons. Up and Down run through all six and wrap, while Left
    // and Right change columns: Right goes from 4 to 0 and from 0 to 4, Left from 4 to 3 and from
    // 3 to 5.
    const Move kMoves[] = {{kUpKey, 5}, {kUpKey, 4}, {kUpKey, 3}, {kDown, 4}, {kRight, 0},
                           {kRight, 4}, {kLeftKey, 3}, {kLeftKey, 5}, {kDown, 0}};
    for (const Move& m : kMoves) {
        Press(m.key);
        EXPECT_DOUBLE_EQ(Var(menu, Instance::mpos), m.mpos) << "after key " << m.key;
    }
    // The path ends on position 0, so Space accepts Resume.
    Press(kSpace);
    EXPECT_TRUE(Global("paused").Equals(0)) << "Resume";
    EXPECT_EQ(Live(object::oMenuPause), nullptr) << "removed on resume";
}

}  // namespace
