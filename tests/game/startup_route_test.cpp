// The road from the logos to the title, frame by frame through the game's
// turn: the two splashes with their four-second timers and confirm inputs,
// the fader's darkening and lightening, the language choice written to the
// save file, the room music, and the gamepad hot-plug handler.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/link/game_code.h"
#include "game/overlays/room_music.h"
#include "runner/audio/audio_engine.h"
#include "runner/core/files.h"
#include "runner/input/gamepad.h"
#include "runner/input/input_state.h"
#include "runner/object/instance.h"
#include "runner/object/run_commands.h"
#include "runner/room/room.h"
#include "tests/game/key_codes.h"
#include "tests/game/game_fixture.h"
#include "tests/support/png_file.h"
#include "tools/gamedata_generator/placeholder_art.h"

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sound = game_assets::sound;

// The step a four-second alarm fires on.
constexpr int kSplash = 240;

// Tests here are written as frame counts: start the game, feed input between steps, then read the
// room index, the number of faders and the globals after an exact number of steps. Tests that loop
// over cases call TearDown by hand before the next Start, and the framework calls it once more at
// the end, so it has to stand being run twice in a row.
class StartupRoute : public GameTest {
protected:
    // One frame with the key held down in it (pressed in this frame only).
    void Press(uint32_t key)
    {
        // The release comes after the step, so the key is down while the game takes its turn. That
        // step counts as a frame of whatever it sets off: a fader started by Press is followed by
        // kFade - 1 steps up to the switch, not kFade.
        IO_OnKeyDown(key, false);
        m_harness->Step(1);
        IO_OnKeyUp(key);
    }
    void TearDown() override
    {
        // A pad left connected could steer the menus of the next test. The notices are taken after
        // the loop, so that those of the disconnects do not reach the next game's hot-plug
        // handler. A slot may have no pad, hence the null check.
        for (int pad = 0; pad < 4; ++pad) {
            if (CGamepad* gamepad = Gamepad_Get(pad)) gamepad->SetConnected(false);
        }
        Gamepad_TakeNotices();
        GameTest::TearDown();
    }
};

TEST_F(StartupRoute, EachSplashLeavesAfterFourSecondsAndTheFaderSwitchesAtFullBlack)
{
    Start();
    ASSERT_EQ(Run_RoomIndex, room::room_intro);
    EXPECT_TRUE(Global("checkpoint").Equals(-4));
    EXPECT_TRUE(Global("roomAnterior").Is("room_intro")) << "a room name, not an index";
    EXPECT_TRUE(Global("comeca").Equals(1));
    EXPECT_TRUE(Global("smoothCam").Equals(1));
    EXPECT_EQ(Count(object::oNome), 1) << "the logo brings its name";

    // Both sides of the limit are checked: no fader after step 239, one after step 240. The step
    // that makes the fader is also its first frame, so 1 + 32 + 1 = 34 frames pass until the room
    // switches.
    Steps(kSplash - 1);
    EXPECT_EQ(Count(object::oTransicao), 0);
    Steps(1);
    EXPECT_EQ(Count(object::oTransicao), 1) << "the alarm fires on step 240";
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_intro2));
    Steps(kFade - 2);
    EXPECT_EQ(Run_RoomIndex, room::room_intro);
    Steps(1);
    EXPECT_EQ(Run_RoomIndex, room::room_intro2) << "switched on the 34th GUI frame, without a hold";
    ASSERT_EQ(Count(object::oTransicao), 1) << "the persistent fader comes along";
    // Cleared by hand while the fader is still lightening, so the 1 read after it has gone must
    // have been written in between.
    game::SetGlobal(game::Global::controles, 0);
    Steps(kFade - 1);
    EXPECT_EQ(Count(object::oTransicao), 1);
    Steps(1);
    EXPECT_EQ(Count(object::oTransicao), 0) << "lightened in 34 frames, then gone";
    EXPECT_TRUE(Global("controles").Equals(1));
    EXPECT_TRUE(Global("auxCheckpoint").Equals(1));

    // The second splash's timer started with its room, 34 frames ago.
    Steps(kSplash - kFade - 1);
    // 240 - 34 - 1 = 205 steps on top of the 34 spent lightening make 239, one short of the timer.
    // The splash's alarm therefore runs on under the fader instead of waiting for it.
    EXPECT_EQ(Count(object::oTransicao), 0);
    Steps(1);
    EXPECT_EQ(Count(object::oTransicao), 1);
    Steps(kFade - 2);
    EXPECT_EQ(Run_RoomIndex, room::room_intro2);
    Steps(1);
    EXPECT_EQ(Run_RoomIndex, room::room_idioma) << "no language chosen yet";
}

TEST_F(StartupRoute, TheSecondSplashRoutesByTheSavedLanguage)
{
    struct Case {
        const char* save;
        int room;
        const char* idioma;  // null: left unset
    };
    // The flag decides the room and the language is a separate matter: a set flag without a
    // language falls back to "ingles", while "True" with a capital does not count as set and leads
    // to the language menu even though a language is saved.
    const Case cases[] = {
        {"", room::room_idioma, nullptr},
        {"[preferencias]\r\nidiomaSelecionado=\"true\"\r\nidioma=\"portugues\"\r\n", room::room_title, "portugues"},
        {"[preferencias]\r\nidiomaSelecionado=\"true\"\r\n", room::room_title, "ingles"},
        {"[preferencias]\r\nidiomaSelecionado=\"True\"\r\nidioma=\"portugues\"\r\n", room::room_idioma, nullptr},
        // The splash leaves an unknown language unset; the title menu reads it as saved.
        {"[preferencias]\r\nidiomaSelecionado=\"true\"\r\nidioma=\"klingon\"\r\n", room::room_title, "klingon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.save);
        Start(std::string(c.save));
        // A confirm input in the very first step of each splash leaves at once.
        Press(13);
        Steps(kFade - 1);
        ASSERT_EQ(Run_RoomIndex, room::room_intro2);
        // Pressed in the first step of the second splash, when the fader that brought the player
        // here has 34 frames of lightening ahead. A confirm does not wait for it, so two faders
        // overlap, and the new one still switches after its own 34 frames.
        Press(32);
        EXPECT_EQ(Count(object::oTransicao), 2) << "the first fader still lightens, a second one starts";
        Steps(kFade - 1);
        EXPECT_EQ(Run_RoomIndex, c.room);
        const game::Value idioma = Global("idioma");
        if (c.idioma != nullptr)
            EXPECT_TRUE(idioma.Is(c.idioma)) << idioma.Text();
        else
            EXPECT_FALSE(idioma.IsString()) << idioma.Text();
        // Ends this case's game so that the next Start begins afresh with its own save file;
        // without it, globals such as the language could carry over.
        TearDown();
    }
}

TEST_F(StartupRoute, AHeldConfirmKeyCountsOnlyInTheStepItWasPressed)
{
    Start();
    IO_OnKeyDown(13, false);
    Steps(1);
    EXPECT_EQ(Count(object::oTransicao), 1);
    // 1 + 10 frames stay well below the 34 of a switch, so the game is still in the first splash.
    // As a further confirm would start a second fader, a repeating key would show up in the count.
    Steps(10);
    IO_OnKeyUp(13);
    EXPECT_EQ(Count(object::oTransicao), 1) << "held, it does not repeat";
}

TEST_F(StartupRoute, EnterOnTheLanguageMenuSavesTheChoiceAndReachesTheTitleWithItsMusic)
{
    Start();
    Press(13);
    Steps(kFade - 1);
    Press(13);
    Steps(kFade - 1);
    ASSERT_EQ(Run_RoomIndex, room::room_idioma);
    Steps(kFade);  // the first fader finishes lightening
    CInstance* menu = FirstOf(object::oMenuIdioma);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Count(object::oHitIdioma), 2) << "one hit box per button, made on the first step";

    // Right toggles, wraps back; left and right together cancel.
    const struct {
        std::vector<uint32_t> keys;
        double mpos;
    } moves[] = {{{39}, 1}, {{68}, 0}, {{37}, 1}, {{37, 39}, 1}, {{38}, 1}};
    // The two entries count as a ring, so moving right from 1 and moving left from 0 both wrap: 0
    // to 1, back to 0, then to 1. Left and right together and the up key leave it at 1, which is
    // the choice confirmed below. The keys of one move go down before the same single step, or
    // they would be two moves.
    for (const auto& move : moves) {
        for (uint32_t key : move.keys) IO_OnKeyDown(key, false);
        Steps(1);
        for (uint32_t key : move.keys) IO_OnKeyUp(key);
        EXPECT_TRUE(game::GetOn(menu, game::Instance::mpos).Equals(move.mpos)) << move.keys[0];
    }
    EXPECT_EQ(Count(object::oTransicao), 0);
    Press(13);
    EXPECT_EQ(Count(object::oTransicao), 1);
    // Read straight after the confirming step, while the fader has only begun: the choice is
    // written to the file at once and not at the room switch.
    const std::string save = ReadFileText(SavePath());
    EXPECT_NE(save.find("idioma=\"portugues\""), std::string::npos) << save;
    EXPECT_NE(save.find("idiomaSelecionado=\"true\""), std::string::npos) << save;
    EXPECT_TRUE(Global("idioma").Is("portugues"));
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_title));
    Steps(kFade - 2);
    EXPECT_EQ(Run_RoomIndex, room::room_idioma);
    Steps(1);
    ASSERT_EQ(Run_RoomIndex, room::room_title);
    EXPECT_TRUE(Global("musica").Equals(sound::xMusic)) << "the first music run plays the title's track";
    EXPECT_TRUE(Global("musicaAtual").Is("xMusic"));
    EXPECT_TRUE(Global("comeca").Equals(0));
}

TEST_F(StartupRoute, TheLanguageMenuFollowsThePointerAndMovesOncePerStickPush)
{
    Start();
    Press(13);
    Steps(kFade - 1);
    Press(13);
    Steps(kFade - 1);
    ASSERT_EQ(Run_RoomIndex, room::room_idioma);
    Steps(kFade);  // the fader that brought us finishes
    CInstance* menu = FirstOf(object::oMenuIdioma);
    ASSERT_NE(menu, nullptr);
    const double pad = game::GetOn(menu, game::Instance::pad).Real();
    auto mpos = [&] { return game::GetOn(menu, game::Instance::mpos).Real(); };

    // The stick pushed right for several steps moves once; released, then
    // pushed again, once more.
    CGamepad* gamepad = Gamepad_Get(static_cast<int>(pad));
    ASSERT_NE(gamepad, nullptr);
    // SetValues gets bare pointers, so the counts set here have to match the lengths of the arrays
    // below: 16 buttons and 4 axes.
    gamepad->SetCounts(16, 4);
    gamepad->SetConnected(true);
    const float none[16] = {}, still[4] = {}, right[4] = {1, 0, 0, 0};
    // Hands the axes over again before each step, as a pad held in one position would report them.
    // Five steps to the right count as one push; it takes a step at rest before the next push
    // moves the choice from 1 back to 0.
    auto stick = [&](const float* axes, int steps) {
        for (int i = 0; i < steps; ++i) {
            gamepad->SetValues(none, axes);
            Steps(1);
        }
    };
    stick(right, 5);
    EXPECT_EQ(mpos(), 1);
    stick(still, 1);
    stick(right, 1);
    EXPECT_EQ(mpos(), 0);

    // A resting pointer over Portuguese selects it, and a release over it chooses it.
    IO_SetWindowMouse(480 + 68, 180 + 68);
    Steps(1);
    EXPECT_EQ(mpos(), 1) << "hover";
    // Left alone would move the choice from 1 to 0. With the pointer still resting on the second
    // button it is 1 again by the end of the same step.
    IO_OnKeyDown(37, false);
    Steps(1);
    IO_OnKeyUp(37);
    EXPECT_EQ(mpos(), 1) << "the hover pass runs after a key move";
    EXPECT_EQ(Count(object::oTransicao), 0);
    // Press and release need a step each, because the choice falls on the release: the first step
    // sees the button go down, the second sees it let go over the button.
    IO_OnMouseDown(1, 480 + 68, 180 + 68);
    Steps(1);
    IO_OnMouseUp(1, 480 + 68, 180 + 68);
    Steps(1);
    EXPECT_EQ(Count(object::oTransicao), 1) << "released over a button";
    EXPECT_TRUE(Global("idioma").Is("portugues"));
}

// The language menu as the player sees it, kept beside the container as
// "language_menu.png" for a look by eye: both buttons side by side, the
// highlight under English.
TEST_F(StartupRoute, TheLanguageMenuShowsBothButtons)
{
    DrawForReal();
    Start();
    Press(13);
    Steps(kFade - 1);
    Press(13);
    Steps(kFade - 1);
    ASSERT_EQ(Run_RoomIndex, room::room_idioma);
    // One step more than the fader needs to lighten and go, so that the picture is taken without
    // any darkening, which would spoil the colour comparison.
    Steps(kFade + 1);
    const char* file = "zb_language_menu.png";
    Command_SaveScreenshot(file);
    const std::string path = LoadSave_SaveFileName(file);
    // Without overwrite_existing, copy_file throws when the picture of an earlier run is still
    // there.
    std::filesystem::copy_file(path, std::filesystem::path(ZB_GAME_DATA).parent_path() / "language_menu.png",
                               std::filesystem::copy_options::overwrite_existing);
    PngPixels shot;
    ASSERT_TRUE(ReadPngFile(path, shot)) << path;
    // Gives the colour at the centre of a 40 x 40 frame as 0xRRGGBB: four bytes a pixel, so row
    // 20, column 20 starts at byte (20 * 40 + 20) * 4 = 3280. The pointer reaches into the local
    // frame, so the bytes are packed into a number before returning.
    auto fill = [](const char* name) {
        const RgbaImage frame = PlaceholderArt_Frame(name, 40, 40, -1, -1, 0);
        const uint8_t* p = &frame.pixels[(20 * 40 + 20) * 4];
        return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    };
    // Compares channel by channel with a tolerance of 3, so 0x10 matches 0x13 but not 0x14.
    // Comparing the packed numbers would let a small step in red weigh 65536 times as much as one
    // in blue.
    auto near = [](uint32_t a, uint32_t b) {
        for (int shift : {0, 8, 16}) {
            if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 3) return false;
        }
        return true;
    };
    // The buttons' corners are (330, 180) and (480, 180); 136 x 164 each,
    // their faces inside the highlight's square.
    EXPECT_TRUE(near(shot.At(340, 300), fill("sBotaoIngles"))) << std::hex << shot.At(340, 300);
    EXPECT_TRUE(near(shot.At(490, 300), fill("sBotaoPortugues"))) << std::hex << shot.At(490, 300);
    // The second button ends at 480 + 136 = 616, so x = 620 lies 4 pixels past it, and y = 330 is
    // still within its height of 180 to 344.
    EXPECT_FALSE(near(shot.At(620, 330), fill("sBotaoPortugues"))) << "nothing to the right of the buttons";
}

// The track is chosen whether or not it can be heard: with the sound off the global still names it
// while nothing plays. The casino has no track of its own (see RoomMusic below), so the one from
// the levels goes on.
TEST_F(StartupRoute, TheMusicFollowsTheRoomsTrackAndKeepsItWhereTheTrackIsTheSame)
{
    for (const bool soundOn : {true, false}) {
        SCOPED_TRACE(soundOn ? "sound on" : "sound off");
        Start(std::string("[preferencias]\r\nidiomaSelecionado=\"true\"\r\n") +
              (soundOn ? "" : "sons=\"0.000000\"\r\n"));
        Press(13);
        Steps(kFade - 1);
        Press(13);
        Steps(kFade - 1);
        ASSERT_EQ(Run_RoomIndex, room::room_title);
        EXPECT_TRUE(Global("musica").Equals(sound::xMusic));
        EXPECT_EQ(Audio_IsPlaying(sound::xMusic), soundOn);
        // The hearts of a fresh start, which the title sets before any level.
        game::SetGlobal(game::Global::maxHearts, 2);
        const struct {
            int room;
            int track;
            int switchAfter;
        } route[] = {{room::room_level1, sound::xFase, kHold},
                     {room::room_level2, sound::xFase, kHold},
                     {room::room_casino, sound::xFase, kHold},
                     {room::room_map1, sound::xMap, kFade}};
        for (const auto& step : route) {
            game::SetGlobal(game::Global::targetRoom, step.room);
            Create(object::oTransicao);
            // The fader is made between steps here, so no frame is spent yet and the switch falls
            // exactly on step switchAfter. Rooms entered with kHold keep the screen dark longer
            // than the map, which takes the plain kFade.
            Steps(step.switchAfter - 1);
            EXPECT_NE(Run_RoomIndex, step.room);
            Steps(1);
            ASSERT_EQ(Run_RoomIndex, step.room);
            EXPECT_TRUE(Global("musica").Equals(step.track)) << step.room;
            EXPECT_EQ(Audio_IsPlaying(step.track), soundOn) << step.room;
            // Lets the fader lighten and go, so that the next change starts with a single one.
            Steps(kFade);
        }
        TearDown();
    }
}

TEST_F(StartupRoute, AChangeFromALevelFadesTheMusicOutUntilLevelTwoIsOpen)
{
    for (const bool levelTwoOpen : {false, true}) {
        SCOPED_TRACE(levelTwoOpen ? "level 2 open" : "level 2 locked");
        Start(std::string("[preferencias]\r\nidiomaSelecionado=\"true\"\r\n") +
              (levelTwoOpen ? "[Levels]\r\nLevel2=\"1.000000\"\r\n" : ""));
        Press(13);
        Steps(kFade - 1);
        Press(13);
        Steps(kFade - 1);
        ASSERT_EQ(Run_RoomIndex, room::room_title);
        game::SetGlobal(game::Global::maxHearts, 2);
        game::SetGlobal(game::Global::targetRoom, room::room_level1);
        Create(object::oTransicao);
        Steps(kFade / 2);
        EXPECT_FLOAT_EQ(Audio_GetSoundGain(sound::xMusic), 1.0f) << "a change from the title never fades";
        // Half a fade has already run. The rest of kHold reaches the switch and a further kFade
        // lets the fader finish, so the second change is measured without the first in its way.
        Steps(kHold - kFade / 2 + kFade);
        ASSERT_EQ(Run_RoomIndex, room::room_level1);
        game::SetGlobal(game::Global::targetRoom, room::room_level2);
        Create(object::oTransicao);
        // Measured half way through the darkening, when a fade-out must already show in the gain.
        // Both levels share one track, so the fade depends on the saved progress and not on a
        // change of track.
        Steps(kFade / 2);
        if (levelTwoOpen)
            EXPECT_FLOAT_EQ(Audio_GetSoundGain(sound::xFase), 1.0f);
        else
            EXPECT_LT(Audio_GetSoundGain(sound::xFase), 0.9f);
        TearDown();
    }
}

// A plain lookup by name that needs no running game. The numbers are matched as written: 8 has a
// track, while "08" with its leading zero and 50, just past the last level listed, give -1 for no
// track.
TEST(RoomMusic, TracksFollowTheRoomNames)
{
    const struct {
        const char* room;
        int track;
    } cases[] = {
        {"room_title", sound::xMusic},
        {"room_map1", sound::xMap},
        {"room_level0", sound::xFase},
        {"room_level8", sound::xFase},
        {"room_level9", sound::xFase5a},
        {"room_level10", sound::xFase6},
        {"room_level11", sound::xFase2},
        {"room_level28", sound::xFase3},
        {"room_level38", sound::xFase4},
        {"room_level42", sound::xFase5},
        {"room_level49", sound::xFase5a},
        {"room_level_final", sound::xFase6},
        {"room_credits", sound::xFase4},
        {"room_memory", sound::xMemoria},
        {"room_casino", -1},
        {"modeloFaseChefe", -1},
        {"room_level50", -1},
        {"room_level08", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(game::RoomTrack(c.room), c.track) << c.room;
}

TEST_F(StartupRoute, AFoundPadGetsTheDeadZoneAndThresholdOnceALostOneChangesNothing)
{
    Start();
    CInstance* init = FirstOf(object::oInit);
    ASSERT_NE(init, nullptr);
    const double pad = game::GetOn(init, game::Instance::pad).Real();
    ASSERT_NE(Gamepad_Get(2), nullptr);
    // Both values are set to something other than what the handler writes, so 0.5 and 0.1 after
    // the step prove that it ran for this pad.
    Gamepad_Get(2)->m_axisDeadzone = 0;
    Gamepad_Get(2)->m_buttonThreshold = 0.5f;
    Gamepad_Get(2)->SetConnected(true);
    Steps(1);
    EXPECT_FLOAT_EQ(Gamepad_Get(2)->m_axisDeadzone, 0.5f);
    EXPECT_FLOAT_EQ(Gamepad_Get(2)->m_buttonThreshold, 0.1f);
    EXPECT_TRUE(game::GetOn(init, game::Instance::pad).Equals(pad)) << "the carrier keeps its slot";
    // A third value, so that a handler wrongly applied to the lost pad would show by putting 0.5
    // back.
    Gamepad_Get(2)->m_axisDeadzone = 0.25f;
    Gamepad_Get(2)->SetConnected(false);
    Steps(1);
    EXPECT_FLOAT_EQ(Gamepad_Get(2)->m_axisDeadzone, 0.25f) << "a lost pad is left alone";
}

}  // namespace
