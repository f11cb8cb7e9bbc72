// The world map room_map1 driven through the game's turn: the markers' looks
// from the save file, the level select's start position and its moves along
// the path, the cursor's glide, the camera following the cursor and handed to
// panning, the panel of the marker under the cursor, presses that select and
// enter, confirmation by key, the bonus cards' loop and the decor.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "game/link/game_code.h"
#include "runner/core/files.h"
#include "runner/graphics/draw_state.h"
#include "runner/input/gamepad.h"
#include "runner/input/input_state.h"
#include "runner/object/instance.h"
#include "runner/object/input_events.h"
#include "runner/object/variable_access.h"
#include "runner/room/room.h"
#include "runner/script/function_table.h"
#include "runner/script/variable_registry.h"
#include "runner/object/code.h"
#include "tests/game/key_codes.h"
#include "tests/game/game_fixture.h"

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sprite = game_assets::sprite;
using game::Global;
using game::Instance;


// One recorded draw_text call. Alpha and colour are the draw state at the moment of the call,
// which lets the panel test tell a shadow from the text over it.
struct MapText {
    double x, y;
    std::string text;
    float alpha;
    uint32_t colour;
};
std::vector<MapText> g_mapTexts;
// Holds the real draw_text while the spy stands in for it and is null otherwise; TearDown reads it
// as the sign that something has to be put back.
TRoutine g_mapDrawText = nullptr;

// Records first and forwards afterwards, so alpha and colour are those the text is about to be
// drawn with. The mask keeps the low 24 bits of the colour.
void SpyMapDrawText(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Reading args[0] to args[2] needs three arguments; a call with another count is passed on
    // unrecorded.
    if (argc == 3)
        g_mapTexts.push_back(
            {game::Value::Of(args[0]).Real(), game::Value::Of(args[1]).Real(), game::Value::Of(args[2]).Text(),
             GR_Draw_GetAlpha(), GR_Draw_GetColour() & 0xFFFFFFu});
    g_mapDrawText(result, self, other, argc, args);
}

// Fixture for tests that open the map on a given save text. Tests that open several maps call
// GameTest::TearDown() between them, and that qualified call bypasses the override below: a spy or
// a connected pad has to be undone by the test itself before the next case.
class WorldMap : public GameTest {
protected:
    // The game started on the save and taken straight onto the map.
    void Open(const std::string& save, const char* idioma = "ingles")
    {
        // Start comes first, then the globals, then the room change, so that the map's instances
        // find these values when they are created.
        Start(save);
        game::SetGlobal(Global::idioma, idioma);
        game::SetGlobal(Global::smoothCam, 1);
        game::SetGlobal(Global::player, 0);
        // What the title leaves for the levels behind the map.
        game::SetGlobal(Global::maxHearts, 2);
        game::SetGlobal(Global::paused, 0);
        game::SetGlobal(Global::detalhes, 1);
        game::SetGlobal(Global::comoJogar, 0);
        RoomGoto(room::room_map1);
        Steps(1);
        ASSERT_EQ(Run_RoomIndex, room::room_map1);
    }
    void TearDown() override
    {
        // Runs even when a fatal assertion has left the test early, so a spy still installed does
        // not reach the next test.
        if (g_mapDrawText != nullptr) Function_Replace("draw_text", g_mapDrawText);
        g_mapDrawText = nullptr;
        for (int pad = 0; pad < 4; ++pad)
            if (CGamepad* gamepad = Gamepad_Get(pad)) gamepad->SetConnected(false);
        Gamepad_TakeNotices();
        GameTest::TearDown();
    }
    // The key is down for exactly one step. Its release is reported after that step, so the game
    // sees it in whichever step the test runs next.
    void Tap(uint32_t key)
    {
        IO_OnKeyDown(key, false);
        Steps(1);
        IO_OnKeyUp(key);
    }
    // A left press on a room point (through view 0), released in the next step.
    void ClickRoom(double rx, double ry)
    {
        // Undoes the view's scaling: with xview 100, wview 960 and wport 1920, room x 340 becomes
        // (340 - 100) * 1920 / 960 = 480 in the window. The view is read at the time of the press,
        // so tests let the camera settle before they click.
        const RoomView& view = Run_Room->m_views[0];
        const int wx = static_cast<int>(std::lround((rx - view.xview) * view.wport / view.wview));
        const int wy = static_cast<int>(std::lround((ry - view.yview) * view.hport / view.hview));
        IO_SetWindowMouse(wx, wy);
        IO_OnMouseDown(1, wx, wy);
        Steps(1);
        IO_OnMouseUp(1, wx, wy);
        Steps(1);
    }
    // A marker's middle (its mask starts at its position but for the bonus cards').
    void ClickMarker(int position)
    {
        CInstance* marker = Marker(position);
        // Goes by the sprite the marker shows now, not by its position. A card lies above its y,
        // so its middle is 32 up where another marker's is 32 down.
        const bool card = marker->m_spriteIndex == sprite::sMemory || marker->m_spriteIndex == sprite::sBlockMemory;
        ClickRoom(marker->m_x + 32, marker->m_y + (card ? -32 : 32));
    }
    // Relies on the marker objects being numbered in path order from 1: position 0, the inventory,
    // is object 1 and position 60, the last castle, is object 61.
    CInstance* Marker(int position) { return FirstOf(position + 1); }
    CInstance* Menu() { return FirstOf(object::oMenuFases); }
    CInstance* Cursor() { return FirstOf(object::oSelecionaFase); }
    double Var(CInstance* instance, Instance variable) { return game::GetOn(instance, variable).Real(); }
    // Reads the file anew at each call, so the tests see what has reached the disk and not what
    // the game holds in memory.
    std::string Save() { return ReadFileText(SavePath()); }
    // A plain substring search that knows nothing of sections. Callers give the key, the opening
    // quote and the leading digits: room_memory="1 cannot match room_memory2="1, but LastPlayed="1
    // would also match a 12.
    bool SaveHas(const std::string& part) { return Save().find(part) != std::string::npos; }
    // The original must be stored before the replacement goes in, because the spy forwards to it
    // from its first call. Clearing the list starts each recording empty.
    void SpyOnText()
    {
        int id = -1;
        ASSERT_TRUE(Function_Find("draw_text", &id));
        Function_GetInfo(id, nullptr, &g_mapDrawText, nullptr, nullptr);
        Function_Replace("draw_text", SpyMapDrawText);
        g_mapTexts.clear();
    }
    // Serves the failure message of the panel test, where the bare strings say more than a count.
    std::vector<std::string> DrawnTexts()
    {
        std::vector<std::string> texts;
        for (const MapText& d : g_mapTexts) texts.push_back(d.text);
        return texts;
    }
};

// The keys must be whole lines ending in CRLF, since callers append further sections straight
// after them.
std::string Levels(const std::string& keys) { return "[Levels]\r\n" + keys; }

// ---- the markers' looks -------------------------------------------------------------------

struct LookCase {
    // The full text of the save file. Neighbouring rows with the same text share one opened map.
    std::string save;
    int position;
    int sprite;
    double frame;  // -1: not checked
    double speed;  // -1: not checked
    // Use "" and not a null pointer for nothing to check: the loop reads the first character to
    // decide.
    const char* written;  // a line the save holds afterwards, or ""
    const char* absent;  // a line it must not hold, or ""
};

// The two sides of the first bonus stage's threshold: 7 coins open it, 6 leave it locked.
const std::string kCoins7 = "[desbloqueaveis]\r\nTotalMoedaEspecial=\"7.000000\"\r\n";
const std::string kCoins6 = "[desbloqueaveis]\r\nTotalMoedaEspecial=\"6.000000\"\r\n";

// A position is the level's number plus the bonus stages before it on the path. Level 7 lies at 9,
// behind the stages at 4 and 8; level 20 at 24, behind four of them; level 50 at 60, behind ten.
TEST_F(WorldMap, EveryMarkerTakesItsLookFromTheSaveFile)
{
    // In the level keys 1 means open and 2 finished; a bonus stage also knows 3, entered. The
    // first stage's key is left out on purpose, so that the 40 coins alone have to open position
    // 4.
    const std::string rich = Levels("Level1=\"2.000000\"\r\nLevel7=\"2.000000\"\r\nLevel10=\"2.000000\"\r\n"
                                    "Level20=\"1.000000\"\r\nLevel50=\"1.000000\"\r\nroom_memory2=\"3.000000\"\r\n"
                                    "room_memory3=\"3.000000\"\r\nroom_memory4=\"2.000000\"\r\n") +
        "[desbloqueaveis]\r\nTotalMoedaEspecial=\"40.000000\"\r\n";
    const std::vector<LookCase> cases = {
        // An empty save: level 1 open (into the tutorial), everything else locked.
        {"", 1, sprite::sLevel, 0, -1, "", ""},
        {"", 2, sprite::sBlock, -1, -1, "", ""},
        {"", 12, sprite::sBlockCastelo, -1, 0.3, "", ""},
        {"", 60, sprite::sBlockCasteloFinal, -1, 0.3, "", ""},
        {"", 4, sprite::sBlockMemory, 1, 0, "room_memory=\"0", ""},
        {"", 56, sprite::sBlockMemory, 10, 0, "room_memory10=\"0", ""},
        {"", 0, sprite::sInventory, -1, -1, "", ""},
        // Finished, open and entered states.
        {rich, 1, sprite::sOK, -1, -1, "", ""},
        {rich, 9, sprite::sOK, -1, -1, "", ""},
        {rich, 12, sprite::sOKCastelo, -1, 0.3, "", ""},
        {rich, 24, sprite::sCastelo, -1, 0.3, "", ""},
        {rich, 60, sprite::sCasteloFinal, -1, 0.3, "", ""},
        {rich, 4, sprite::sMemory, 1, 0.3, "room_memory=\"1", ""},
        {rich, 8, sprite::sMemory, 0, 0, "room_memory2=\"3", ""},
        {rich, 16, sprite::sMemory, 0, 0, "room_memory3=\"3", ""},
        {rich, 20, sprite::sOKMemory, 0, 0, "room_memory4=\"2", ""},
        // The coins decide a bonus stage, exactly at its threshold.
        {kCoins7, 4, sprite::sMemory, 1, 0.3, "room_memory=\"1", ""},
        {kCoins6, 4, sprite::sBlockMemory, 1, 0, "room_memory=\"0", ""},
        // An entered stage whose coins fell short is locked again; a finished one keeps its look.
        {(Levels("room_memory2=\"3.000000\"\r\n") + "[desbloqueaveis]\r\nTotalMoedaEspecial=\"10.000000\"\r\n"), 8,
         sprite::sBlockMemory, 2, 0, "room_memory2=\"0", "room_memory2=\"3"},
        {Levels("room_memory=\"2.000000\"\r\n"), 4, sprite::sOKMemory, 0, 0, "room_memory=\"2", ""},
    };
    // A value no row uses as its save. An empty string would not do, because the first rows really
    // open an empty save and would be taken for already open.
    std::string opened = "<none>";
    for (const LookCase& k : cases) {
        SCOPED_TRACE("save \"" + k.save + "\", position " + std::to_string(k.position));
        if (opened != k.save) {
            if (opened != "<none>") GameTest::TearDown();
            Open(k.save);
            opened = k.save;
        }
        CInstance* marker = Marker(k.position);
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->m_spriteIndex, k.sprite);
        if (k.speed >= 0) {
            EXPECT_NEAR(marker->m_imageSpeed, k.speed, 1e-6);
        }
        // The frame is compared just for markers that stand still. An animated one has already
        // moved on by the time it is read, so the frame 1 in the row for position 4 at speed 0.3
        // is not tested here.
        if (k.frame >= 0 && k.speed == 0) {
            EXPECT_NEAR(marker->m_imageIndex, k.frame, 1e-6);
        }
        if (*k.written) {
            EXPECT_TRUE(SaveHas(k.written)) << Save();
        }
        if (*k.absent) {
            EXPECT_FALSE(SaveHas(k.absent)) << Save();
        }
    }
}

// Missing and 1 both lead to the tutorial; 2 is the status that leads to the level itself. The
// destination is read from the marker without a press, and its label stays the same in all three
// cases.
TEST_F(WorldMap, LevelOneLeadsIntoTheTutorialUntilItIsFinished)
{
    const struct {
        const char* status;
        int destination;
    } cases[] = {{"", room::room_tutorial}, {"1", room::room_tutorial}, {"2", room::room_level1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string("Level1=") + k.status);
        Open(*k.status ? Levels(std::string("Level1=\"") + k.status + ".000000\"\r\n") : "");
        EXPECT_DOUBLE_EQ(Var(Marker(1), Instance::destinoClique), k.destination);
        EXPECT_TRUE(game::GetOn(Marker(1), Instance::txtEngDraw).Is("Level 1-1"));
        // Ends the case by hand so that the next Open starts afresh. After the last case the
        // fixture tears down once more, so GameTest::TearDown has to bear a second call.
        GameTest::TearDown();
    }
}

// ---- the start position and the moves ---------------------------------------------------------------

TEST_F(WorldMap, TheCursorStartsOnTheLastPositionPlayedOrTheFurthestOpenOne)
{
    // LastPlayed wins when it names a position on the path: 37 is taken although no level there is
    // marked open. Position 0 counts just when a Level1 key exists too; alone it gives 1. Without
    // a usable LastPlayed the furthest open position is taken, bonus stages included, hence 16 for
    // room_memory3. 75 lies beyond the last position, 60, and falls back to level 1.
    const struct {
        std::string save;
        int start;
    } cases[] = {
        {"", 0},
        {Levels("LastPlayed=\"0.000000\"\r\n"), 1},
        {Levels("LastPlayed=\"0.000000\"\r\nLevel1=\"1.000000\"\r\n"), 0},
        {Levels("LastPlayed=\"37.000000\"\r\n"), 37},
        {Levels("Level1=\"2.000000\"\r\nLevel2=\"1.000000\"\r\n"), 2},
        {Levels("Level1=\"2.000000\"\r\nLevel2=\"1.000000\"\r\nroom_memory3=\"1.000000\"\r\n"), 16},
        // A hand-edited position off the path counts as none.
        {Levels("LastPlayed=\"75.000000\"\r\nLevel1=\"1.000000\"\r\n"), 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.save);
        Open(k.save);
        ASSERT_NE(Menu(), nullptr);
        EXPECT_DOUBLE_EQ(Var(Menu(), Instance::mpos), k.start);
        EXPECT_EQ(Count(object::oSelecionaFase), 1);
        EXPECT_EQ(Cursor()->m_x, Marker(k.start)->m_x);
        EXPECT_EQ(Cursor()->m_y, Marker(k.start)->m_y);
        // Navigation is already permitted after the opening step, since the cursor is placed on
        // its marker and does not glide there.
        EXPECT_TRUE(Global("liberaNavegacao").Equals(1));
        GameTest::TearDown();
    }
}

TEST_F(WorldMap, ArrowsStepAlongThePathAndTheCursorGlidesOneAxisAtATime)
{
    Open(Levels("LastPlayed=\"1.000000\"\r\nLevel1=\"2.000000\"\r\nLevel2=\"1.000000\"\r\nLevel3=\"1.000000\"\r\n"));
    Steps(2);
    CInstance* cursor = Cursor();
    ASSERT_EQ(cursor->m_x, 256);
    // From level 1 (256, 128) to level 2 (320, 256): 4 steps across, then 8 down.
    Tap(kRight);
    EXPECT_DOUBLE_EQ(Var(Menu(), Instance::mpos), 2);
    // The tap has already run one step, so path[i] is the cursor after i + 1 moves. At 16 pixels a
    // step, the 64 across end at path[3] and the 128 down at path[11].
    std::vector<std::pair<float, float>> path{{cursor->m_x, cursor->m_y}};
    for (int n = 0; n < 12; ++n) {
        // Checked before each step. In the last round the cursor has already reached 256, yet the
        // permission is still 0; it comes back one step after the arrival.
        EXPECT_TRUE(Global("liberaNavegacao").Equals(0)) << "gliding, step " << n;
        Steps(1);
        path.push_back({cursor->m_x, cursor->m_y});
    }
    // The cursor steps after the level select, so the first move falls in the key's own step.
    EXPECT_EQ(path[0].first, 272) << "across first";
    EXPECT_EQ(path[3].first, 320);
    EXPECT_EQ(path[3].second, 128);
    EXPECT_EQ(path[4].second, 144);
    EXPECT_EQ(path[11].second, 256);
    EXPECT_TRUE(Global("liberaNavegacao").Equals(1)) << "at rest again";
    // A key while the cursor glides is lost; at rest the next move is taken.
    Tap(kRight);
    // Falls into the glide begun by the tap before. Were it taken, the selection would stand on 4,
    // since the locked bonus stage there does not stop it.
    Tap(kRight);
    EXPECT_DOUBLE_EQ(Var(Menu(), Instance::mpos), 3);
    Steps(20);
    Tap(kRight);
    EXPECT_DOUBLE_EQ(Var(Menu(), Instance::mpos), 4) << "a locked bonus stage lets the selection pass";
    Steps(20);
    Tap(kRight);
    EXPECT_DOUBLE_EQ(Var(Menu(), Instance::mpos), 4) << "level 4 is locked";
    Steps(5);
    // Back to the start: leftward glides go up or down first.
    for (int n = 0; n < 4; ++n) {
        // Four moves lead from position 4 to 0. The 30 steps after each outlast the glide, so that
        // no tap is lost.
        Tap(kLeft);
        Steps(30);
    }
    EXPECT_DOUBLE_EQ(Var(Menu(), Instance::mpos), 0);
    EXPECT_EQ(cursor->m_x, 128);
    Tap(kLeft);
    EXPECT_DOUBLE_EQ(Var(Menu(), Instance::mpos), 0) << "nothing before the inventory";
    EXPECT_TRUE(Global("liberaNavegacao").Equals(1)) << "the undone move keeps the permission";
}

// The left stick through the input layer: a push moves one position however
// long it is held; let go, both of the direction's latches are down, so the
// map does not move on by itself once the cursor has come to rest, and the
// next push moves once more.
TEST_F(WorldMap, AStickPushMovesOnceAndItsReleaseClearsBothLatches)
{
    // Levels 1 to 3 are finished and 4 is open, so an unwanted extra move to the right would show
    // in mpos and not be stopped by a lock.
    Open(Levels("LastPlayed=\"1.000000\"\r\nLevel1=\"2.000000\"\r\nLevel2=\"2.000000\"\r\n"
                "Level3=\"2.000000\"\r\nLevel4=\"1.000000\"\r\n"));
    Steps(2);
    // The pad's number is taken from the level select, so the test feeds the very pad it listens
    // to.
    CGamepad* pad = Gamepad_Get(static_cast<int>(Var(Menu(), Instance::pad)));
    ASSERT_NE(pad, nullptr);
    pad->SetCounts(16, 4);
    pad->SetConnected(true);
    const float buttons[16] = {}, still[4] = {}, right[4] = {1, 0, 0, 0}, left[4] = {-1, 0, 0, 0};
    // Sets the axes again before each step, so the stick counts as held for the whole count.
    const auto stick = [&](const float* axes, int steps) {
        for (int n = 0; n < steps; ++n) {
            pad->SetValues(buttons, axes);
            Steps(1);
        }
    };
    const auto mpos = [&] { return Var(Menu(), Instance::mpos); };
    // The first of the pair is the move latch, which asks for a step along the path; the second is
    // the held latch, which stays up while the stick is pushed and keeps the push from counting
    // again.
    const auto latches = [&](Instance move, Instance held) {
        return std::make_pair(Var(Menu(), move), Var(Menu(), held));
    };
    using Latches = std::pair<double, double>;

    stick(right, 1);
    EXPECT_DOUBLE_EQ(mpos(), 2);
    EXPECT_EQ(latches(Instance::moveAnalogicoDireita, Instance::apertaAnalogicoDireita), Latches(1, 1));
    // Forty steps are far longer than the 12 of this glide, so the cursor has long been at rest
    // with the stick still pushed. The move latch is down again and the held one alone remains.
    stick(right, 40);
    EXPECT_DOUBLE_EQ(mpos(), 2) << "held, the push moves once";
    EXPECT_EQ(latches(Instance::moveAnalogicoDireita, Instance::apertaAnalogicoDireita), Latches(0, 1));
    // A push of one step and its release: the move latch goes down with the held one.
    stick(still, 20);
    stick(right, 1);
    EXPECT_DOUBLE_EQ(mpos(), 3);
    stick(still, 1);
    EXPECT_EQ(latches(Instance::moveAnalogicoDireita, Instance::apertaAnalogicoDireita), Latches(0, 0));
    // Long enough for the glide to end. A move latch left up would be taken at that moment and
    // carry the selection on to 4.
    stick(still, 40);
    EXPECT_TRUE(Global("liberaNavegacao").Equals(1)) << "the cursor at rest";
    EXPECT_DOUBLE_EQ(mpos(), 3) << "a released stick moves nothing";
    // Leftward alike.
    stick(left, 1);
    EXPECT_DOUBLE_EQ(mpos(), 2);
    stick(still, 1);
    EXPECT_EQ(latches(Instance::moveAnalogicoEsquerda, Instance::apertaAnalogicoEsquerda), Latches(0, 0));
    stick(still, 40);
    EXPECT_DOUBLE_EQ(mpos(), 2);
    stick(left, 3);
    EXPECT_DOUBLE_EQ(mpos(), 1) << "the next push moves once more";
}

TEST_F(WorldMap, TheCameraFollowsTheCursorAndIsHandedToPanningByHand)
{
    Open(Levels("LastPlayed=\"1.000000\"\r\nLevel1=\"2.000000\"\r\nLevel2=\"1.000000\"\r\n"));
    Steps(120);
    CInstance* screen = FirstOf(object::oScreenResizeNoControls);
    ASSERT_NE(screen, nullptr);
    // A reference to the live view, so its members change with every step; the positions to be
    // compared are copied into floats below.
    const RoomView& view = Run_Room->m_views[0];
    // Centred on the cursor at 256, a view 960 wide would begin at 256 - 480 = -224; it is held at
    // 0.
    EXPECT_EQ(view.xview, 0) << "level 1 near the left edge: the view stays inside the room";
    // Jump the cursor far to the right by a press on a marker: the view eases after it.
    game::SetOn(Menu(), Instance::mpos, 37);
    // Origin and destination are both set to the new place, so the cursor stands there after one
    // step with no glide between.
    game::SetOn(Cursor(), Instance::origemX, 5120);
    game::SetOn(Cursor(), Instance::destinoX, 5120);
    Steps(1);
    ASSERT_EQ(Cursor()->m_x, 5120);
    const float before = view.xview;
    Steps(1);
    const float after = view.xview;
    EXPECT_GT(after, before) << "the view moves towards the cursor";
    // With the cursor in the middle the view would begin at 5120 - 480 = 4640. Being still short
    // of that after the step shows that it did not jump.
    EXPECT_LT(after, 5120 - 480) << "easing, not jumping";
    Steps(200);
    // The eased centre is rounded every step, so it rests within a few pixels.
    EXPECT_NEAR(view.xview + view.wview / 2, 5120, 5) << "the view settles on the cursor";
    EXPECT_TRUE(game::GetOn(screen, Instance::camFollow).Equals(1));
    // Holding the left button hands the view to panning by hand.
    IO_SetWindowMouse(900, 500);
    // Press and release fall on the same point: no drag is needed for the view to stop following,
    // and letting go does not bring the following back.
    IO_OnMouseDown(1, 900, 500);
    Steps(1);
    IO_OnMouseUp(1, 900, 500);
    Steps(1);
    EXPECT_TRUE(game::GetOn(screen, Instance::camFollow).Equals(0));
    // The next move of the selection gives it back.
    Tap(kLeft);
    Steps(1);
    EXPECT_TRUE(game::GetOn(screen, Instance::camFollow).Equals(1));
}

// ---- the panel ------------------------------------------------------------------------------------------

TEST_F(WorldMap, TheMarkerUnderTheCursorAloneShowsItsPanel)
{
    // The texts are listed in drawing order. The bonus stage has its coin count before the title,
    // and the 12 is the total from the save below. For an unknown language the marker still shows
    // its panel, but no text is drawn.
    const struct {
        const char* idioma;
        int position;
        std::vector<std::string> texts;
    } cases[] = {
        {"ingles", 1, {"Level 1-1"}},
        {"portugues", 27, {"Fase 3-3"}},
        {"ingles", 4, {"x 12", "Bonus Stage!"}},
        {"portugues", 0, {"Inventário"}},
        {"ingles", 60, {"Final Boss"}},
        {"portugues", 36, {"Chefe - Mundo 3"}},
        {"klingon", 2, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.idioma) + " at " + std::to_string(k.position));
        // LastPlayed puts the cursor on the marker under test. The Level1 key is needed for the
        // row at position 0, which would otherwise start on 1.
        Open(Levels("LastPlayed=\"" + std::to_string(k.position) + ".000000\"\r\nLevel1=\"1.000000\"\r\n") +
                 "[desbloqueaveis]\r\nTotalMoedaEspecial=\"12.000000\"\r\n"
                 // The hero button's hint is gone once the inventory has been opened.
                 "[preferencias]\r\ninventario=\"true\"\r\n",
             k.idioma);
        Steps(1);
        for (int p = 0; p < 61; ++p)
            EXPECT_DOUBLE_EQ(Var(Marker(p), Instance::mostraInfo), p == k.position ? 1 : 0) << "marker " << p;
        // Installed this late so that the list holds the draws of exactly one step.
        SpyOnText();
        Steps(1);
        // Every text has its shadow, black at 30 % three pixels down and
        // right, and all the shadows are drawn before the first text.
        const size_t n = k.texts.size();
        // Counts every three-argument draw_text of that step, so a text from anywhere else in the
        // room would fail here. It also guards the indexing below, since leaving the test at this
        // point keeps the loop within the list.
        ASSERT_EQ(g_mapTexts.size(), 2 * n) << testing::PrintToString(DrawnTexts());
        for (size_t i = 0; i < n; ++i) {
            const MapText& shadow = g_mapTexts[i];
            // The list is n shadows followed by n texts. For the bonus stage entries 0 and 1 are
            // shadows, and their texts are 2 and 3.
            const MapText& text = g_mapTexts[n + i];
            EXPECT_EQ(text.text, k.texts[i]);
            EXPECT_EQ(shadow.text, k.texts[i]);
            // 0.3 * 255 is 76.5, so the stored byte is 76 or 77; either reads back within 1/255 of
            // 0.3.
            EXPECT_NEAR(shadow.alpha, 0.3f, 1.0f / 255) << "alpha is kept as a byte";
            EXPECT_EQ(shadow.colour, 0u);
            EXPECT_EQ(text.alpha, 1.0f);
            EXPECT_EQ(text.colour, 0xFFFFFFu);
            EXPECT_EQ(shadow.x, text.x + 3);
            EXPECT_EQ(shadow.y, text.y + 3);
            EXPECT_EQ(text.y, 15);
        }
        if (n > 0) {
            EXPECT_EQ(g_mapTexts.back().x, Run_Room->m_views[0].wview / 2) << "the title in the middle";
        }
        if (n == 2) {
            EXPECT_EQ(g_mapTexts[n].x, 90) << "the count";
        }
        // Put back by hand, because the call below does not go through the fixture's own TearDown.
        // The pointer is cleared so that the fixture does not restore it a second time.
        Function_Replace("draw_text", g_mapDrawText);
        g_mapDrawText = nullptr;
        GameTest::TearDown();
    }
}

// ---- presses and confirmation -----------------------------------------------------------------------------

TEST_F(WorldMap, APressSelectsTheMarkerAndASecondEntersLevelOneThroughTheTutorial)
{
    // With the Level1 key present the cursor starts on 0, so the first press on level 1 has
    // something to select.
    Open(Levels("LastPlayed=\"0.000000\"\r\nLevel1=\"1.000000\"\r\n"));
    Steps(120);
    ClickMarker(2);
    EXPECT_DOUBLE_EQ(Var(Menu(), Instance::mpos), 0) << "level 2 is locked: no select";
    EXPECT_EQ(Count(object::oTransicao), 0);
    ClickMarker(1);
    EXPECT_DOUBLE_EQ(Var(Menu(), Instance::mpos), 1) << "the first press selects";
    EXPECT_EQ(Cursor()->m_x, 256) << "the cursor jumps there";
    EXPECT_EQ(Count(object::oTransicao), 0);
    EXPECT_FALSE(SaveHas("LastPlayed=\"1")) << "selecting saves nothing";
    Steps(1);
    ClickMarker(1);
    EXPECT_EQ(Count(object::oTransicao), 1) << "the second press enters";
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_tutorial));
    // The position is saved with the entering press itself, before the fader has changed the room.
    EXPECT_TRUE(SaveHas("LastPlayed=\"1")) << Save();
    Steps(kToSwitch);
    EXPECT_EQ(Run_RoomIndex, room::room_tutorial);
}

TEST_F(WorldMap, EnteringABonusStageRecordsItAndTellsTheCardGameWhichStage)
{
    Open(Levels("LastPlayed=\"8.000000\"\r\nLevel1=\"2.000000\"\r\n") +
         "[desbloqueaveis]\r\nTotalMoedaEspecial=\"20.000000\"\r\n");
    Steps(120);
    // One press is enough, because LastPlayed has already put the selection on this marker.
    ClickMarker(8);
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_memory));
    // The second stage leads to room_memory, a room without a number of its own, so faseBonus has
    // to carry which stage is played.
    EXPECT_TRUE(Global("faseBonus").Equals(2));
    EXPECT_TRUE(SaveHas("room_memory2=\"3")) << Save();
    EXPECT_TRUE(SaveHas("LastPlayed=\"8")) << Save();
}

TEST_F(WorldMap, AFinishedCastleRefusesPressesAndConfirmation)
{
    Open(Levels("LastPlayed=\"12.000000\"\r\nLevel10=\"2.000000\"\r\nLevel11=\"1.000000\"\r\n"));
    Steps(120);
    // Taken after the map has opened, since opening it already writes bonus stage states to the
    // save. From here on, comparing the whole text catches a change to any key.
    const std::string before = Save();
    ClickMarker(12);
    ClickMarker(12);
    Tap(kEnter);
    Steps(1);
    EXPECT_EQ(Count(object::oTransicao), 0);
    EXPECT_EQ(Save(), before) << "nothing written";
}

TEST_F(WorldMap, ConfirmEntersTheSelectedPosition)
{
    // Each row lets LastPlayed choose the position and then confirms it. Without a Level1 key
    // level 1 leads to the tutorial, with status 2 to the level. The last row needs its Level1 key
    // to start on the inventory.
    const struct {
        std::string save;
        int target;
        const char* last;
    } cases[] = {
        {Levels("LastPlayed=\"2.000000\"\r\nLevel1=\"2.000000\"\r\nLevel2=\"1.000000\"\r\n"), room::room_level2,
         "LastPlayed=\"2"},
        {Levels("LastPlayed=\"1.000000\"\r\n"), room::room_tutorial, "LastPlayed=\"1"},
        {Levels("LastPlayed=\"1.000000\"\r\nLevel1=\"2.000000\"\r\n"), room::room_level1, "LastPlayed=\"1"},
        {Levels("LastPlayed=\"0.000000\"\r\nLevel1=\"2.000000\"\r\n"), room::room_inventory, "LastPlayed=\"0"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.save);
        Open(k.save);
        Steps(2);
        Tap(kEnter);
        EXPECT_EQ(Count(object::oTransicao), 1);
        EXPECT_TRUE(Global("targetRoom").Equals(k.target));
        EXPECT_TRUE(SaveHas(k.last)) << Save();
        // The fader switches at black, after the destination's title card.
        for (int n = 0; n < 300 && Run_RoomIndex != k.target; ++n) Steps(1);
        EXPECT_EQ(Run_RoomIndex, k.target);
        GameTest::TearDown();
    }
}

// ---- the bonus cards and the decor -------------------------------------------------------------------------

TEST_F(WorldMap, AnOpenBonusCardLoopsOverFramesOneToTwenty)
{
    // Position 4 has no key and is opened by the coins; position 16 has status 3 and is the still
    // card to compare with.
    Open(Levels("room_memory3=\"3.000000\"\r\n") + "[desbloqueaveis]\r\nTotalMoedaEspecial=\"40.000000\"\r\n");
    CInstance* open = Marker(4);
    CInstance* entered = Marker(16);
    bool wrapped = false;
    float previous = open->m_imageIndex;
    // At 0.3 frames a step, one pass over the twenty frames takes about 65 steps, so 150 steps
    // contain at least one wrap.
    for (int n = 0; n < 150; ++n) {
        Steps(1);
        EXPECT_GE(open->m_imageIndex, 1.0f - 1e-4f) << "never frame 0, step " << n;
        // A frame lower than the one before can only come from the jump back to the start of the
        // loop.
        if (open->m_imageIndex < previous) wrapped = true;
        previous = open->m_imageIndex;
        EXPECT_EQ(entered->m_imageIndex, 0) << "the entered card stands still";
    }
    EXPECT_TRUE(wrapped);
    EXPECT_NEAR(open->m_imageSpeed, 0.3, 1e-6);
    EXPECT_EQ(open->m_spriteIndex, sprite::sMemory);
}

TEST_F(WorldMap, CloudsDriftAndTurnAtTheEdgesAndTheWaterAnimatesInStep)
{
    Open("");
    for (CInstance* cloud : AllOf(object::oNuvensMapa)) {
        const double drift = std::fabs(cloud->m_hspeed);
        // Both speeds have exact binary values, so comparing with == holds here.
        EXPECT_TRUE(drift == 0.25 || drift == 0.5) << drift;
        // The scale may be negative for a mirrored cloud, so its size is compared. The opacity
        // equals that size: a cloud at scale -0.5 has alpha 0.5.
        EXPECT_GE(std::fabs(cloud->m_imageXScale), 0.5f);
        EXPECT_LE(std::fabs(cloud->m_imageXScale), 1.0f);
        EXPECT_FLOAT_EQ(cloud->m_imageAlpha, std::fabs(cloud->m_imageXScale));
    }
    CInstance* cloud = FirstOf(object::oNuvensMapa);
    // Placed just outside the left edge and still moving outwards; one step must reverse the
    // direction and keep the speed.
    cloud->m_x = -1;
    cloud->m_hspeed = -0.5f;
    Steps(1);
    EXPECT_FLOAT_EQ(cloud->m_hspeed, 0.5f) << "turned back at the left edge";
    Steps(10);
    const std::vector<CInstance*> water = AllOf(object::oAguaAnimadaMapa);
    // Fatal, because front() below needs at least one piece.
    ASSERT_FALSE(water.empty());
    for (CInstance* piece : water) EXPECT_FLOAT_EQ(piece->m_imageIndex, water.front()->m_imageIndex);
}

}  // namespace

namespace {

TEST_F(WorldMap, TheInventoryKeyAtRestAndTheBackKeyLeaveThroughTheFader)
{
    Open(Levels("LastPlayed=\"1.000000\"\r\n"));
    Steps(2);
    Tap(73);  // I
    EXPECT_EQ(Count(object::oTransicao), 1);
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_inventory));
    // Leaving by the key also sets this flag on the camera object, besides starting the fader.
    EXPECT_DOUBLE_EQ(Var(FirstOf(object::oCamera), Instance::mEntrouInventarioPersonagem), 1);
    GameTest::TearDown();

    // While the cursor glides the inventory key does nothing.
    Open(Levels("LastPlayed=\"1.000000\"\r\nLevel1=\"2.000000\"\r\nLevel2=\"1.000000\"\r\n"));
    Steps(2);
    Tap(kRight);
    // The tap before used one step of a glide that takes 12, so this key arrives while the cursor
    // is moving. The 20 steps below let it finish.
    Tap(73);
    EXPECT_EQ(Count(object::oTransicao), 0);
    Steps(20);
    Tap(73);
    EXPECT_EQ(Count(object::oTransicao), 1) << "at rest again it works";
    GameTest::TearDown();

    Open("");
    Steps(2);
    Tap(27);  // Escape
    EXPECT_EQ(Count(object::oTransicao), 1);
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_title));
    // The room left behind is kept as its name, not as an index, hence the comparison with a
    // string.
    EXPECT_TRUE(Global("roomAnterior").Is("room_map1"));
    // Open set paused to 0, so the 1 comes from leaving the map.
    EXPECT_TRUE(Global("paused").Equals(1));
}

TEST_F(WorldMap, ContinueLeadsOntoTheMapAndAPressOnLevelOneEntersTheTutorialFirst)
{
    // Goes through the title and not through Open, so the map runs on the globals the game itself
    // has set. Level 2 is finished while level 1 has no key at all.
    ReachTitle("[preferencias]\r\nidiomaSelecionado=\"true\"\r\n[Levels]\r\nLevel2=\"2.000000\"\r\n");
    Tap(kEnter);
    for (int n = 0; n < 100 && Run_RoomIndex != room::room_map1; ++n) Steps(1);
    ASSERT_EQ(Run_RoomIndex, room::room_map1);
    Steps(60);
    EXPECT_DOUBLE_EQ(Var(Menu(), Instance::mpos), 2) << "the furthest open position";
    // Level 1 was never finished in this save: its marker leads into the tutorial.
    ClickMarker(1);
    Steps(1);
    ClickMarker(1);
    EXPECT_TRUE(Global("targetRoom").Equals(room::room_tutorial));
    EXPECT_TRUE(SaveHas("LastPlayed=\"1")) << Save();
    for (int n = 0; n < 300 && Run_RoomIndex != room::room_tutorial; ++n) Steps(1);
    EXPECT_EQ(Run_RoomIndex, room::room_tutorial);
}

}  // namespace
