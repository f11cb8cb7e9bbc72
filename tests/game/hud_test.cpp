// The level controller's HUD through the game's turn in room_level1: the
// score and coin texts while input is enabled, the level-end bars (and no
// counters) while it is frozen, seen through the draw calls they make.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/link/game_code.h"
#include "runner/object/code.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/variable_access.h"
#include "runner/script/shared_array.h"
#include "runner/room/room.h"
#include "runner/script/function_table.h"
#include "runner/graphics/window_geometry.h"
#include "tests/game/game_fixture.h"
#include "tests/support/screen_pixels.h"

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
using game::Global;
using game::Instance;

// One intercepted draw call, whichever kind it was. For a text, what is the string and colour is
// -1; for a rectangle, what is the word "rectangle" and colour its first colour argument. Both
// kinds share one list, so their relative order is kept.
struct HudDrawn {
    std::string what;
    double x, y, colour;
};
// The spies are plain functions with no fixture to reach, so their records go through this global.
// Frame() empties it before each frame.
std::vector<HudDrawn> g_hudDrawn;

// Stands in for draw_text(x, y, text), hence the text comes from args[2]. Nothing reaches the
// screen through it while it is installed. The old result is released before it is overwritten, so
// a value it held is not leaked.
void SpyHudText(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    g_hudDrawn.push_back({game::Value::Of(args[2]).Text(), game::Value::Of(args[0]).Real(), game::Value::Of(args[1]).Real(), -1});
    RValue_Release(&result);
    result = RValue_MakeKind(KIND_UNDEFINED);
}

// Keeps just the first corner (args[0], args[1]) and the first of the corner colours (args[4]);
// the opposite corner is not recorded, so a test can't check a bar's size from this.
void SpyRectangle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    g_hudDrawn.push_back({"rectangle", game::Value::Of(args[0]).Real(), game::Value::Of(args[1]).Real(),
                       game::Value::Of(args[4]).Real()});
    RValue_Release(&result);
    result = RValue_MakeKind(KIND_UNDEFINED);
}

class HudTest : public GameTest {
protected:
    // Starts the game and moves it to room_level1. The step after RoomGoto carries out the room
    // change, and the spies go in last so that the entry frame is drawn by the real functions. A
    // failing ASSERT_EQ returns from this helper alone: the language and spies are then not set,
    // yet the calling test runs on.
    void Enter(const char* language)
    {
        Start();
        game::SetGlobal(Global::maxHearts, 2);
        game::SetGlobal(Global::paused, 0);
        game::SetGlobal(Global::detalhes, 1);
        game::SetGlobal(Global::player, 0);
        game::SetGlobal(Global::comoJogar, 0);
        RoomGoto(room::room_level1);
        m_harness->Step(1);
        ASSERT_EQ(Run_RoomIndex, room::room_level1);
        game::SetGlobal(Global::idioma, language);
        Function_Replace("draw_text", SpyHudText);
        Function_Replace("draw_rectangle_colour", SpyRectangle);
    }
    // What one drawn frame draws.
    std::vector<HudDrawn> Frame()
    {
        g_hudDrawn.clear();
        Steps(1);
        return g_hudDrawn;
    }
    // Looked up on every call, so it gives the edge as it stands after the latest frame.
    double Right() { return game::GetOn(FirstOf(object::oScreenResize), Instance::screenRight).Real(); }
};

bool DrawnAt(const std::vector<HudDrawn>& drawn, const std::string& what, double x, double y)
{
    for (const HudDrawn& d : drawn) {
        // Coordinates are compared exactly, without tolerance, so an expected position should be
        // computed with the same arithmetic as the drawing.
        if (d.what == what && d.x == x && d.y == y) return true;
    }
    return false;
}

TEST_F(HudTest, WhileInputIsEnabledTheScoreAndCoinsShowWithTheirShadows)
{
    DrawForReal();
    const struct {
        const char* language;
        const char* score;
        const char* coins;
    } cases[] = {{"ingles", "Score: 0", "Coins: 7"}, {"portugues", "Pontos: 0", "Moedas: 7"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.language);
        Enter(k.language);
        game::SetGlobal(Global::controles, 1);
        game::SetGlobal(Global::moedas, 7);
        const std::vector<HudDrawn> drawn = Frame();
        const double right = Right();
        EXPECT_TRUE(DrawnAt(drawn, k.score, right / 2, 15));
        // The shadow lies 3 pixels right and 3 down. With a right edge of 960, the score would be
        // at (480, 15) and its shadow at (483, 18), the coins at (930, 15) and (933, 18).
        EXPECT_TRUE(DrawnAt(drawn, k.score, right / 2 + 3, 18)) << "its shadow";
        EXPECT_TRUE(DrawnAt(drawn, k.coins, right - 30, 15));
        EXPECT_TRUE(DrawnAt(drawn, k.coins, right - 27, 18)) << "its shadow";
        // Called by hand so that the next Enter starts a fresh game. The last Enter below has no
        // such call, because gtest runs TearDown itself when the test ends.
        TearDown();
    }
    // Another language draws neither text.
    Enter("klingon");
    game::SetGlobal(Global::controles, 1);
    for (const HudDrawn& d : Frame()) EXPECT_EQ(d.what.find("Coins"), std::string::npos);
}

// The window's pixel at a point of the GUI layer.
uint32_t GuiPixel(double guiWidth, double x, double y)
{
    const int width = GR_Window_GetWidth(), height = GR_Window_GetHeight();
    // One factor, taken from the widths, scales both axes. A window 960 wide over a GUI 480 wide
    // gives 2, so GUI point (62, 37) is read at pixel (124, 74).
    const double scale = width / guiWidth;
    const std::vector<uint32_t> screen = ReadScreen(width, height);
    const int px = static_cast<int>(x * scale), py = static_cast<int>(y * scale);
    if (screen.size() != static_cast<size_t>(width * height) || px >= width || py >= height) return 0;
    // The pixels are stored row by row, and the mask drops the top byte so that only the colour
    // channels are compared.
    return screen[static_cast<size_t>(py * width + px)] & 0xFFFFFFu;
}

// The hearts' frames share one colour in the stand-in art, so what shows is
// where hearts are drawn: one container per maxHearts in a row of five, the
// sixth starting a second row 60 pixels lower at the first offset.
TEST_F(HudTest, TheHeartContainersFillRowsOfFiveFromTheTopLeft)
{
    DrawForReal();
    Enter("ingles");
    game::SetGlobal(Global::controles, 1);
    CInstance* ctl = FirstOf(object::oScreenResize);
    // Takes a heart's offset from the GUI's top left corner and samples 32 pixels further in on
    // both axes, which lands inside the heart and not on its edge.
    auto at = [&](double dx, double dy) {
        const double gui = game::GetOn(ctl, Instance::screenRight).Real();
        return GuiPixel(gui, game::GetOn(ctl, Instance::screenLeft).Real() + dx + 32,
                        game::GetOn(ctl, Instance::screenTop).Real() + dy + 32);
    };
    // No full hearts: they would cover the containers and lie beyond them.
    RValue lives = RValue_MakeReal(0);
    ASSERT_TRUE(Variable_SetValue(FirstOf(object::oPlayer), game::BuiltinVariableId(game::Builtin::lives),
                                  ARRAY_INDEX_NONE, &lives));
    game::SetGlobal(Global::maxHearts, 1);
    Frame();
    // References taken with one container: a point it covers, the empty second place, and the
    // place where a third row would be. The later counts are judged against these colours, so no
    // colour is written into the test.
    const uint32_t heart = at(30, 5), background = at(82, 5), belowRow = at(30, 125);
    game::SetGlobal(Global::maxHearts, 2);
    Frame();
    EXPECT_NE(heart, background) << "one container drawn at offset 30";
    EXPECT_EQ(at(82, 5), heart) << "the second at 82";
    game::SetGlobal(Global::maxHearts, 6);
    Frame();
    // Containers stand 52 pixels apart: 30, 82, 134, 186, 238, the fifth being 30 + 4 * 52.
    EXPECT_EQ(at(238, 5), heart) << "the fifth at 238";
    EXPECT_EQ(at(30, 125), belowRow) << "no third row with six";
    // The second row's offset is 5 + 60 = 65. The sample's built-in 32 is taken off and 8 added,
    // so the point lies 8 pixels below that row's top.
    EXPECT_EQ(at(30, 65 - 32 + 8), heart) << "the sixth heads a second row at offset 30";
    game::SetGlobal(Global::controles, 0);
    // Both level-end flags are cleared too, so that no bar is drawn over the sampled point.
    game::SetGlobal(Global::ganhou, 0);
    game::SetGlobal(Global::perdeu, 0);
    Frame();
    EXPECT_NE(at(82, 5), heart) << "no counters while input is frozen";
}

TEST_F(HudTest, WhileInputIsFrozenTheOverlaysBarsReplaceTheCounters)
{
    const struct {
        const char* what;
        bool won, lost;
        std::vector<std::string> titles;
        std::vector<double> bars;
    } cases[] = {
        {"nothing won or lost", false, false, {}, {}},
        {"won", true, false, {"Stage Clear!"}, {8421376}},
        {"lost", false, true, {"Game Over"}, {255}},
        {"both, the red bar last", true, true, {"Stage Clear!", "Game Over"}, {8421376, 255}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Enter("ingles");
        game::SetGlobal(Global::controles, 0);
        game::SetGlobal(Global::ganhou, k.won ? 1 : 0);
        game::SetGlobal(Global::perdeu, k.lost ? 1 : 0);
        // The overlays freeze the input by being there; their own drawing
        // is theirs to test, so they stay out of this frame.
        for (const int overlay : {object::oVenceu, object::oGameOver}) Create(overlay)->m_visible = false;
        std::vector<std::string> titles;
        std::vector<double> bars;
        for (const HudDrawn& d : Frame()) {
            if (d.what == "rectangle") {
                EXPECT_EQ(d.y, 0);
                bars.push_back(d.colour);
            } else if (d.y == 15) {
                titles.push_back(d.what);
            }
        }
        EXPECT_EQ(titles, k.titles);
        // Vectors compare element by element, so this checks the order of the bars as well as
        // their colours: with both flags set, 255 must come after 8421376.
        EXPECT_EQ(bars, k.bars);
        TearDown();
    }
}

}  // namespace
