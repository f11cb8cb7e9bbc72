// Particles through the runner executable: bytecode games make types, systems
// and emitters with the part_* built-ins and the effect presets, and the
// saved screens and the logged particle counts show what the runner did.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"

namespace {

using S = Script;

// Script arguments take blue in the high byte, while the pixels read back from a saved screen are
// compared as 0xRRGGBB. The same red is therefore 0x0000FF in a call and 0xFF0000 in an
// expectation, and swapping the two conventions turns red into blue.
constexpr uint32_t kParticleRed = 0x0000FF, kParticleGreen = 0x00FF00, kParticleBlue = 0xFF0000;  // 0xBBGGRR
constexpr int kSquare = 2;

// if (global.name == value) body
void IfParticleGlobalIs(BytecodeGame::Code& code, const std::string& name, double value, const std::function<void()>& body)
{
    // The body callback runs exactly once, while the game is being built, and emits its
    // instructions between the branch and the label. The condition is tested later, when the game
    // runs. Whatever the body emits has to leave the stack as it found it, because the skipped
    // path reaches the label without having run it.
    BytecodeBuilder& a = code.Asm();
    const BytecodeBuilder::Label skip = a.NewLabel();
    code.PushVar(kGlobal, name).PushReal(value).Compare(kEqual);
    a.Branch(OP_BF, skip);
    body();
    a.Bind(skip);
}

// Logs label + string(function(args)) as one line.
void Log(Script& s, BytecodeGame::Code& code, const std::string& label, const std::string& function,
         const std::vector<Script::Push>& args)
{
    // The call leaves its result on the stack and PrintLabelled takes it from there, so nothing
    // may be emitted between the two. The script and the code have to belong to the same event, or
    // the value would be pushed in one event and printed in another.
    s.Call(function, args);
    PrintLabelled(code, label);
}

// global.name += 1
void CountParticleStep(BytecodeGame::Code& code, const std::string& name)
{
    // The global is read before it is written, so a create event has to give it a number first;
    // both the shooter and the weather object set their counters up that way.
    code.PushVar(kGlobal, name).PushInt(1).Add().PopVar(kGlobal, name);
}

// An object whose draw event fills a rectangle (0xBBGGRR) at a depth.
int AddParticleBox(BytecodeGame& game, const std::string& name, uint32_t bgr, int x1, int y1, int x2, int y2, int depth)
{
    BytecodeGame::Code& draw = game.AddCode("gml_Object_" + name + "_Draw_0");
    Script d(draw);
    d.Do("draw_set_colour", {S::R(bgr)});
    // The last argument is the outline flag, and 0 asks for a filled rectangle. The corners are
    // given as pixels that belong to the box: 0 to 15 covers a column 16 pixels wide.
    d.Do("draw_rectangle", {S::R(x1), S::R(y1), S::R(x2), S::R(y2), S::R(0)});
    const int object = game.AddObject(name, {{ev_draw, 0, draw.Index()}});
    // A larger depth is drawn earlier and so lies further back. The tests pick box depths on both
    // sides of a particle system's depth to see where the system falls in the drawing order.
    game.Object(object).depth = depth;
    return object;
}

// A controller at depth -1000 (drawn last): its create event runs setUp, its
// step event counts steps in global.steps, and its draw event saves the screen
// as shot.png and ends the game once global.steps reaches shotStep.
int AddShooter(BytecodeGame& game, int shotStep, const std::function<void(Script&, BytecodeGame::Code&)>& setUp,
               const std::function<void(Script&, BytecodeGame::Code&)>& everyStep = {})
{
    // The references returned by AddCode are held across later AddCode calls, since create is
    // still asked for its index once the step and draw code exist. They have to stay valid while
    // the game grows.
    BytecodeGame::Code& create = game.AddCode("gml_Object_oShot_Create_0");
    // The counter is set before setUp adds its own code, so it exists before the first step event
    // adds to it.
    create.PushInt(0).PopVar(kGlobal, "steps");
    Script c(create);
    setUp(c, create);
    BytecodeGame::Code& step = game.AddCode("gml_Object_oShot_Step_0");
    // Counting comes before the caller's step code, so that code sees 1 in the first step. The
    // draw event of the same frame sees the same number, which is why a shotStep of 1 saves the
    // first frame and a shotStep of 0 would never match.
    CountParticleStep(step, "steps");
    if (everyStep) {
        Script s(step);
        everyStep(s, step);
    }
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oShot_Draw_0");
    // The test is for equality, not for having passed the number, so the picture is taken in one
    // frame only. The game ends in that same event, after the save has been asked for.
    IfParticleGlobalIs(draw, "steps", shotStep, [&] {
        Script d(draw);
        d.Do("screen_save", {S::T("shot.png")});
        d.Do("game_end", {});
    });
    const int shooter = game.AddObject("oShot", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}, {ev_draw, 0, draw.Index()}});
    // The screen is saved from inside a draw event, so whatever is drawn after it is missing from
    // the picture. A depth far below those used by the boxes and systems puts the save behind them
    // in the order.
    game.Object(shooter).depth = -1000;
    return shooter;
}

// The image only means something when saved is true. Tests first assert the exit code and then
// saved, so a crashed game is reported with its log instead of as a row of wrong pixels.
struct Shot {
    RunResult run;
    PngPixels image;
    bool saved = false;
};

Shot RunAndShoot(BytecodeGame& game, const char* folder)
{
    // The runner gets this folder as its user data directory, so the relative name shot.png used
    // by the game ends up somewhere below it. The picture has to be read while the folder object
    // is still in scope; the returned Shot holds the pixels themselves.
    TempFolder data(folder);
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    Shot shot;
    shot.run = RunRunner(game.Build(), options);
    shot.saved = ReadSavedPng(data.Path(), "shot.png", shot.image);
    return shot;
}

// Each channel within tolerance of the expected 0xRRGGBB.
void ExpectNear(const PngPixels& image, int x, int y, uint32_t rgb, int tolerance, const char* what)
{
    // Channels are compared one by one, from blue at shift 0 to red at shift 16, so a carry
    // between bytes cannot hide or exaggerate a difference. With 0x400040 expected and a tolerance
    // of 3, 0x3E0042 passes and 0x450040 fails on red alone. A tolerance of 0 demands the exact
    // colour.
    const uint32_t got = image.At(x, y);
    for (int shift = 0; shift < 24; shift += 8) {
        const int g = static_cast<int>(got >> shift & 0xFF), e = static_cast<int>(rgb >> shift & 0xFF);
        // The coordinates go into the message before std::hex, which stays in force for the rest
        // of the stream, so they print in decimal and the colours in hexadecimal.
        EXPECT_LE(std::abs(g - e), tolerance) << what << " at (" << x << ", " << y << "): got " << std::hex << got
                                              << ", expected about " << rgb;
    }
}

// One frame covers four cases of system drawing: between two instances, behind both, in front of
// both with an offset, and switched off. Each case has a place of its own on the screen, so a
// failing pixel names the rule that broke.
TEST(ParticlesOnScreen, SystemsDrawAtTheirDepthsBetweenInstances)
{
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 48;
    // Blue fills the room at depth 20, green covers x 0..15 at depth 0.
    const int back = AddParticleBox(game, "oBack", kParticleBlue, 0, 0, 63, 47, 20);
    const int front = AddParticleBox(game, "oFront", kParticleGreen, 0, 0, 15, 47, 0);
    const int shooter = AddShooter(game, 2, [](Script& c, BytecodeGame::Code&) {
        c.Do("random_set_seed", {S::R(7)});
        // Red squares 16 pixels wide (the shape fills 90% of its quad).
        c.Keep("pt", "part_type_create", {});
        c.Do("part_type_shape", {S::G("pt"), S::R(kSquare)});
        // The minimum and maximum are equal and both the growth and the wiggle are 0, so the size
        // is fixed. A scale of 1 is 64 pixels, so 0.25 gives a 16 pixel quad and the visible
        // square reaches about 7 pixels from its centre.
        c.Do("part_type_size", {S::G("pt"), S::R(0.25), S::R(0.25), S::R(0), S::R(0)});
        c.Do("part_type_colour1", {S::G("pt"), S::R(kParticleRed)});
        // Between the two boxes.
        c.Keep("mid", "part_system_create", {});
        c.Do("part_system_depth", {S::G("mid"), S::R(10)});
        // Centred at x 16, this square covers roughly x 9 to 23 and so straddles the edge of the
        // green box, which ends at 15. One particle thus shows both orders: red at x 20 over blue,
        // and green at x 12 over red.
        c.Do("part_particles_create", {S::G("mid"), S::R(16), S::R(24), S::G("pt"), S::R(1)});
        c.Do("part_particles_create", {S::G("mid"), S::R(40), S::R(24), S::G("pt"), S::R(1)});
        // Behind the blue box: hidden.
        c.Keep("deep", "part_system_create", {});
        c.Do("part_system_depth", {S::G("deep"), S::R(30)});
        c.Do("part_particles_create", {S::G("deep"), S::R(40), S::R(8), S::G("pt"), S::R(1)});
        // In front of everything, shifted by its position to (56, 40).
        c.Keep("top", "part_system_create", {});
        c.Do("part_system_depth", {S::G("top"), S::R(-10)});
        // The offset is added when the system is drawn: 50 + 6 and 30 + 10 give (56, 40). The
        // system lies in front of the green box, so a lost offset would show as red at (6, 10),
        // where green is expected.
        c.Do("part_system_position", {S::G("top"), S::R(50), S::R(30)});
        c.Do("part_particles_create", {S::G("top"), S::R(6), S::R(10), S::G("pt"), S::R(1)});
        // Not drawn by the room at all.
        c.Keep("off", "part_system_create", {});
        c.Do("part_system_automatic_draw", {S::G("off"), S::R(0)});
        c.Do("part_particles_create", {S::G("off"), S::R(30), S::R(40), S::G("pt"), S::R(1)});
    });
    const int room = game.AddRoom("rm_depths");
    // The room has the size of the window, so the tests can use room coordinates directly as pixel
    // positions in the saved screen.
    game.Room(room).width = 64;
    game.Room(room).height = 48;
    game.AddInstance(room, back);
    game.AddInstance(room, front);
    game.AddInstance(room, shooter);

    const Shot shot = RunAndShoot(game, "zb_particles_depth");
    ASSERT_EQ(shot.run.ExitCode(), 0) << shot.run.Describe();
    ASSERT_TRUE(shot.saved) << shot.run.Describe();
    // The two points below (40, 24) bracket the square's lower edge: 6 pixels down is inside its
    // reach of about 7.2, and 10 pixels down is outside.
    ExpectPixels(shot.image, {
                                 {20, 24, 0xFF0000, "the depth-10 particle over the depth-20 blue box"},
                                 {12, 24, 0x00FF00, "the depth-0 green box over the same particle"},
                                 {40, 24, 0xFF0000, "the second particle of the system"},
                                 {40, 30, 0xFF0000, "which is 16 pixels tall"},
                                 {40, 34, 0x0000FF, "and no taller"},
                                 {40, 8, 0x0000FF, "a depth-30 system stays behind the blue box"},
                                 {56, 40, 0xFF0000, "a depth -10 system over the blue box, moved by its position"},
                                 {6, 10, 0x00FF00, "not at its particle's own position"},
                                 {30, 40, 0x0000FF, "a system without automatic drawing is not drawn"},
                             });
}

// The picture is taken exactly halfway through a life of 20 steps. The step of the shot, the life,
// the growth and the speed are tied together: changing one of them moves the expected colours and
// edges.
TEST(ParticlesOnScreen, ATypeChangesColourAlphaSizeAndPlaceOverItsLife)
{
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 48;
    // At age 10 of 20: halfway from red to blue, alpha halfway from 1 to 0,
    // size 0.25 + 10 x 0.05 = 0.75 (48 pixels), 10 pixels right of its start.
    const int shooter = AddShooter(game, 10, [](Script& c, BytecodeGame::Code&) {
        c.Keep("pt", "part_type_create", {});
        c.Do("part_type_shape", {S::G("pt"), S::R(kSquare)});
        // The third value is the growth for each step, here applied ten times before the shot. The
        // visible square is 90% of 48 pixels, about 43, and so reaches 21.6 pixels from its
        // centre.
        c.Do("part_type_size", {S::G("pt"), S::R(0.25), S::R(0.25), S::R(0.05), S::R(0)});
        c.Do("part_type_colour2", {S::G("pt"), S::R(kParticleRed), S::R(kParticleBlue)});
        c.Do("part_type_alpha2", {S::G("pt"), S::R(1), S::R(0)});
        // Equal bounds take chance out of the life, so that age 10 is the middle for both the
        // colour and the alpha.
        c.Do("part_type_life", {S::G("pt"), S::R(20), S::R(20)});
        // A fixed speed of 1 in direction 0, which points right, carries the centre from x 20 to x
        // 30 in ten steps.
        c.Do("part_type_speed", {S::G("pt"), S::R(1), S::R(1), S::R(0), S::R(0)});
        c.Do("part_type_direction", {S::G("pt"), S::R(0), S::R(0), S::R(0), S::R(0)});
        c.Keep("ps", "part_system_create", {});
        c.Do("part_particles_create", {S::G("ps"), S::R(20), S::R(24), S::G("pt"), S::R(1)});
        // Two more, red then blue, at one place: with the oldest drawn first
        // the newer blue one ends on top.
        c.Keep("pr", "part_type_create", {});
        c.Do("part_type_shape", {S::G("pr"), S::R(kSquare)});
        // At a scale of 0.1 these squares are about 6 pixels wide. Around x 58 they start near x
        // 55, clear of the big square, whose right edge is near 51.6. The type sets no life, so
        // the default one has to outlast the ten steps.
        c.Do("part_type_size", {S::G("pr"), S::R(0.1), S::R(0.1), S::R(0), S::R(0)});
        c.Keep("order", "part_system_create", {});
        c.Do("part_system_depth", {S::G("order"), S::R(-5)});
        // The colour is given for each creation call, which lets one type supply both colours.
        // Equal positions and equal sizes make the later drawn square hide the other completely,
        // so the centre pixel shows the drawing order.
        c.Do("part_particles_create_colour", {S::G("order"), S::R(58), S::R(4), S::G("pr"), S::R(kParticleRed), S::R(1)});
        c.Do("part_particles_create_colour", {S::G("order"), S::R(58), S::R(4), S::G("pr"), S::R(kParticleBlue), S::R(1)});
        c.Keep("reverse", "part_system_create", {});
        c.Do("part_system_depth", {S::G("reverse"), S::R(-5)});
        // A value of 0 draws the newest particle first, which leaves the oldest on top. The system
        // named order makes no such call and so checks the default, where the newest ends on top.
        c.Do("part_system_draw_order", {S::G("reverse"), S::R(0)});
        c.Do("part_particles_create_colour", {S::G("reverse"), S::R(58), S::R(44), S::G("pr"), S::R(kParticleRed), S::R(1)});
        c.Do("part_particles_create_colour", {S::G("reverse"), S::R(58), S::R(44), S::G("pr"), S::R(kParticleBlue), S::R(1)});
    });
    const int room = game.AddRoom("rm_life");
    // No box covers this room, so its own background shows around the particles. The
    // half-transparent colours below are worked out over black, and the surroundings are compared
    // with 0.
    game.Room(room).showColour = true;
    game.Room(room).width = 64;
    game.Room(room).height = 48;
    game.AddInstance(room, shooter);

    const Shot shot = RunAndShoot(game, "zb_particles_life");
    ASSERT_EQ(shot.run.ExitCode(), 0) << shot.run.Describe();
    ASSERT_TRUE(shot.saved) << shot.run.Describe();
    // Colour (128, 0, 128) at alpha byte 127 over black.
    ExpectNear(shot.image, 30, 24, 0x400040, 3, "the particle's middle: half red, half blue, half transparent");
    // The expected value is 128 x 127 / 255, about 64 or 0x40, in red and blue. The tolerance of 3
    // leaves room for rounding in the blend. The edge points lie 20 pixels from x 30, just within
    // the reach of 21.6.
    ExpectNear(shot.image, 10, 24, 0x400040, 3, "its left edge, 20 pixels from the centre");
    ExpectNear(shot.image, 50, 24, 0x400040, 3, "its right edge");
    // The point is 23 pixels above the centre, between the visible reach of 21.6 and the quad's
    // reach of 24. It would light up if the shape filled its whole quad.
    ExpectNear(shot.image, 30, 1, 0x000000, 0, "above it: the square is 43 pixels, not 48");
    ExpectNear(shot.image, 5, 24, 0x000000, 0, "left of where it started and grew to");
    ExpectNear(shot.image, 58, 4, 0x0000FF, 0, "oldest first: the newer blue particle on top");
    ExpectNear(shot.image, 58, 44, 0xFF0000, 0, "newest first: the older red particle on top");
}

// The points are chosen so that an unturned square and a filled bounding box would both fail, each
// at a different point.
TEST(ParticlesOnScreen, ATurnedParticleCoversItsTurnedSquareAndNothingAroundIt)
{
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 48;
    // A white square of 32 pixels (the shape about 29 of them) turned 45
    // degrees at (32, 24): a diamond reaching about 20 pixels from its centre
    // along the axes, and a second one squashed to a quarter of its height.
    const int shooter = AddShooter(game, 1, [](Script& c, BytecodeGame::Code&) {
        c.Keep("pt", "part_type_create", {});
        c.Do("part_type_shape", {S::G("pt"), S::R(kSquare)});
        // A 32 pixel quad shows about 28.8 pixels of square, 14.4 from centre to side. Turned by
        // 45 degrees its corners lie 14.4 x 1.414, about 20.4 pixels, from the centre along the
        // axes.
        c.Do("part_type_size", {S::G("pt"), S::R(0.5), S::R(0.5), S::R(0), S::R(0)});
        c.Do("part_type_orientation", {S::G("pt"), S::R(45), S::R(45), S::R(0), S::R(0), S::R(0)});
        c.Do("part_type_life", {S::G("pt"), S::R(50), S::R(50)});
        c.Keep("ps", "part_system_create", {});
        // With automatic updates off the system is not stepped by itself, so the saved screen
        // shows the particles exactly as they were created.
        c.Do("part_system_automatic_update", {S::G("ps"), S::R(0)});
        c.Do("part_particles_create", {S::G("ps"), S::R(20), S::R(24), S::G("pt"), S::R(1)});
        c.Keep("flat", "part_type_create", {});
        c.Do("part_type_shape", {S::G("flat"), S::R(kSquare)});
        c.Do("part_type_size", {S::G("flat"), S::R(0.5), S::R(0.5), S::R(0), S::R(0)});
        // The scale works along the particle's own axes before the turn. The quad is 32 by 8
        // pixels, and the quarter turn then stands it upright.
        c.Do("part_type_scale", {S::G("flat"), S::R(1), S::R(0.25)});
        c.Do("part_type_orientation", {S::G("flat"), S::R(90), S::R(90), S::R(0), S::R(0), S::R(0)});
        c.Do("part_type_life", {S::G("flat"), S::R(50), S::R(50)});
        c.Do("part_particles_create", {S::G("ps"), S::R(52), S::R(24), S::G("flat"), S::R(1)});
    });
    const int room = game.AddRoom("rm_turned");
    game.Room(room).showColour = true;
    game.Room(room).width = 64;
    game.Room(room).height = 48;
    game.AddInstance(room, shooter);

    const Shot shot = RunAndShoot(game, "zb_particles_turned");
    ASSERT_EQ(shot.run.ExitCode(), 0) << shot.run.Describe();
    ASSERT_TRUE(shot.saved) << shot.run.Describe();
    ExpectNear(shot.image, 20, 24, 0xFFFFFF, 3, "the diamond's centre");
    // Sixteen pixels along an axis is beyond the 14.4 an unturned square would reach and still
    // inside the diamond's 20.4, so the pixel is lit only if the turn took place.
    ExpectNear(shot.image, 20 - 16, 24, 0xFFFFFF, 3, "16 pixels left along its axis, inside the diamond");
    ExpectNear(shot.image, 20, 24 + 16, 0xFFFFFF, 3, "16 pixels down along its axis");
    // In the diamond the two distances from the centre may add up to at most about 20.4. Here 12 +
    // 12 = 24 lies outside, although 12 alone is well within the bounding box.
    ExpectNear(shot.image, 20 - 12, 24 - 12, 0x000000, 0, "12 pixels up and left: outside the diamond, inside its bounds");
    ExpectNear(shot.image, 20 + 12, 24 + 12, 0x000000, 0, "12 pixels down and right: outside too");
    // Turned a quarter: 32 pixels tall and 8 wide.
    ExpectNear(shot.image, 52, 24 - 12, 0xFFFFFF, 3, "the upright bar, 12 pixels above its centre");
    // The bar's visible half width is about 3.6 pixels, so 7 pixels to the side is dark. Without
    // the turn the bar would reach 14.4 pixels sideways and light this point.
    ExpectNear(shot.image, 52 - 7, 24, 0x000000, 0, "7 pixels beside it: outside the bar, inside its bounds");
}

// Particles that cannot be seen must not leave stray pixels, and must not take the visible ones
// out of the draw with them. The test therefore checks the two visible squares and then the whole
// remaining screen.
TEST(ParticlesOnScreen, ParticlesWhollyOffScreenDrawNoPixelAnywhereAndTheOthersStillDraw)
{
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 48;
    // Squares of 16 pixels: five beyond each edge in one system with one
    // wholly on screen and one only partly, all drawn in one go.
    const int shooter = AddShooter(game, 1, [](Script& c, BytecodeGame::Code&) {
        c.Keep("pt", "part_type_create", {});
        c.Do("part_type_shape", {S::G("pt"), S::R(kSquare)});
        c.Do("part_type_size", {S::G("pt"), S::R(0.25), S::R(0.25), S::R(0), S::R(0)});
        c.Do("part_type_life", {S::G("pt"), S::R(50), S::R(50)});
        c.Keep("ps", "part_system_create", {});
        c.Do("part_system_automatic_update", {S::G("ps"), S::R(0)});
        // A 16 pixel square reaches 8 pixels from its centre, so these stay well clear of the 64
        // by 48 screen: at x -40 the right side is at -32, and at x 104 the left side is at 96.
        // The last two lie beyond two edges at once.
        const double outside[][2] = {{-40, 24}, {104, 24}, {32, -40}, {32, 90}, {-40, -40}, {104, 90}};
        for (const auto& at : outside) c.Do("part_particles_create", {S::G("ps"), S::R(at[0]), S::R(at[1]), S::G("pt"), S::R(5)});
        c.Do("part_particles_create", {S::G("ps"), S::R(12), S::R(10), S::G("pt"), S::R(1)});
        c.Do("part_particles_create", {S::G("ps"), S::R(-4), S::R(40), S::G("pt"), S::R(1)});
        // Five more unseen particles follow the two visible ones. With thirty before them and five
        // after, the visible squares sit inside the run of particles instead of at its end.
        c.Do("part_particles_create", {S::G("ps"), S::R(104), S::R(90), S::G("pt"), S::R(5)});
    });
    const int room = game.AddRoom("rm_off_screen");
    game.Room(room).showColour = true;
    game.Room(room).width = 64;
    game.Room(room).height = 48;
    game.AddInstance(room, shooter);

    const Shot shot = RunAndShoot(game, "zb_particles_off_screen");
    ASSERT_EQ(shot.run.ExitCode(), 0) << shot.run.Describe();
    ASSERT_TRUE(shot.saved) << shot.run.Describe();
    ExpectNear(shot.image, 12, 10, 0xFFFFFF, 3, "the particle on screen");
    // The square centred at x -4 shows up to about x 3, so x 1 is inside its visible strip.
    ExpectNear(shot.image, 1, 40, 0xFFFFFF, 3, "the part on screen of the one centred left of it");
    // Nothing else anywhere, the middle of the screen included.
    int lit = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Both regions are a few pixels wider than the squares they excuse: the first square
            // spans about x 4 to 20 and y 2 to 18, the second x 0 to 4 and y 32 to 48. Soft edges
            // are thus not counted as stray pixels.
            const bool near = (x < 24 && y < 22) || (x < 8 && y >= 28);
            if (!near && shot.image.At(x, y) != 0) ++lit;
        }
    }
    EXPECT_EQ(lit, 0) << "pixels drawn away from the two particles on screen";
}

// Compares two 64 x 48 screens pixel for pixel (the first differences named
// by what each side drew) and returns how many pixels the first lit.
int LitWhereBothAgree(const PngPixels& first, const PngPixels& second, const char* firstDrew, const char* secondDrew)
{
    EXPECT_EQ(first.width, 64);
    EXPECT_EQ(second.width, 64);
    // The expectations above only record a failure and carry on, so this return keeps the loops
    // from reading outside a smaller image. A result of 0 also fails the callers, who ask for more
    // than 100 or 150 lit pixels.
    if (first.width != 64 || second.width != 64 || first.height < 48 || second.height < 48) return 0;
    int lit = 0, differing = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            lit += first.At(x, y) != 0 ? 1 : 0;
            // The counter is raised only when the pixels differ, because && stops at the first
            // false part. It keeps counting after the eighth message, so 20 differences give eight
            // detailed failures and a final one that reports 20.
            if (first.At(x, y) != second.At(x, y) && ++differing <= 8) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << first.At(x, y) << " " << firstDrew << " but "
                              << second.At(x, y) << " " << secondDrew;
            }
        }
    }
    EXPECT_EQ(differing, 0);
    return lit;
}

// Unturned squares of fractional sizes, some squashed, some crossing or just
// short of each edge of the screen; with `turnedToo`, one turned square far
// off screen joins their draw.
std::vector<uint8_t> UprightGame(bool turnedToo, bool filtered)
{
    // The two variants have to be alike in everything on screen. The extra turned particle is the
    // only difference, and it is created last, after the squares being compared.
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 48;
    const int shooter = AddShooter(game, 1, [=](Script& c, BytecodeGame::Code&) {
        c.Do("texture_set_interpolation", {S::R(filtered ? 1 : 0)});
        c.Keep("ps", "part_system_create", {});
        c.Do("part_system_automatic_update", {S::G("ps"), S::R(0)});
        // Fractional sizes put edges between pixels, where two ways of drawing are most likely to
        // disagree. A size of 0.3 is 19.2 pixels: centred at x -3 its quad ends near 6.6 and
        // crosses the left edge, and centred at x 66 it starts near 56.4 and crosses the right
        // one.
        const struct {
            double size, yscale;
            double at[2];
        } squares[] = {
            {0.23, 1, {10, 9}}, {0.37, 0.3, {30, 12}}, {0.1, 1.7, {50, 9}},  {0.3, 1, {-3, 30}},
            {0.3, 1, {66, 20}}, {0.2, 1, {30, -3}},    {0.3, 1, {20, 50}},   {0.14, 0.5, {45, 44}},
        };
        // Each square has a type of its own, kept in the globals pt0 to pt7, because size, scale,
        // colour and alpha belong to the type and not to the creation call.
        for (size_t i = 0; i < std::size(squares); ++i) {
            const std::string name = "pt" + std::to_string(i);
            c.Keep(name, "part_type_create", {});
            c.Do("part_type_shape", {S::G(name), S::R(kSquare)});
            c.Do("part_type_size", {S::G(name), S::R(squares[i].size), S::R(squares[i].size), S::R(0), S::R(0)});
            c.Do("part_type_scale", {S::G(name), S::R(1), S::R(squares[i].yscale)});
            c.Do("part_type_colour1", {S::G(name), S::R(i % 2 == 0 ? 0xFFFFFF : 0x40C0FF)});
            // The remainders by 2 and by 3 run out of step, so both colours occur with both
            // opacities. Squares 0, 3 and 6 are the translucent ones, which brings blending into
            // the comparison.
            c.Do("part_type_alpha1", {S::G(name), S::R(i % 3 == 0 ? 0.6 : 1)});
            c.Do("part_type_life", {S::G(name), S::R(50), S::R(50)});
            c.Do("part_particles_create", {S::G("ps"), S::R(squares[i].at[0]), S::R(squares[i].at[1]), S::G(name), S::R(1)});
        }
        if (turnedToo) {
            c.Keep("turned", "part_type_create", {});
            c.Do("part_type_shape", {S::G("turned"), S::R(kSquare)});
            c.Do("part_type_size", {S::G("turned"), S::R(0.2), S::R(0.2), S::R(0), S::R(0)});
            c.Do("part_type_orientation", {S::G("turned"), S::R(30), S::R(30), S::R(0), S::R(0), S::R(0)});
            c.Do("part_type_life", {S::G("turned"), S::R(50), S::R(50)});
            // About 13 pixels wide at (-100, -100), it cannot touch the screen. It belongs to the
            // same system as the others, so it can still change how their shared draw is done.
            c.Do("part_particles_create", {S::G("ps"), S::R(-100), S::R(-100), S::G("turned"), S::R(1)});
        }
    });
    const int room = game.AddRoom("rm_upright");
    game.Room(room).showColour = true;
    game.Room(room).width = 64;
    game.Room(room).height = 48;
    game.AddInstance(room, shooter);
    return game.Build();
}

TEST(ParticlesOnScreen, UprightParticlesDrawThePixelsTheyDrawBesideATurnedOne)
{
    // A draw with no turn in it takes the device's upright program; one turned
    // particle anywhere in it takes the general one. The pixels are the same.
    for (const bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "filtered" : "unfiltered");
        // A new pair for each filter setting, filled by the inner loop. A failed assertion there
        // leaves the test at once, so the comparison below never sees a picture that was not read.
        PngPixels images[2];
        for (const bool turnedToo : {false, true}) {
            TempFolder data(turnedToo ? "zb_particles_upright_turned" : "zb_particles_upright");
            RunOptions options;
            options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
            const RunResult run = RunRunner(UprightGame(turnedToo, filtered), options);
            ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
            ASSERT_TRUE(ReadSavedPng(data.Path(), "shot.png", images[turnedToo ? 1 : 0])) << run.Describe();
        }
        // Two empty screens would agree perfectly, so a minimum number of lit pixels is required
        // as well.
        EXPECT_GT(LitWhereBothAgree(images[0], images[1], "upright alone", "beside a turned particle"), 150)
            << "the squares are drawn";
        // The square crossing the left edge: its part on screen is drawn.
        EXPECT_NE(images[0].At(0, 30), 0u);
        EXPECT_NE(images[0].At(63, 20), 0u) << "the one crossing the right edge";
    }
}

// The game of a system that the game changes between steps: a stream of
// turning, wiggling squares changing colour; the system is emptied and
// filled again, particles are made, and the type's look, gravity, speed and
// direction change, in step events and in a draw event after the system is
// drawn, the last changes shortly before the screen is saved. `padded`
// puts 20000 still particles of a type of their own off screen in front of
// them, made before the seed: a system that large is stepped on the helpers
// (its next step worked out while its frame is drawn), the other on the main
// thread alone, and the screens must be the same.
std::vector<uint8_t> ChangingGame(bool padded)
{
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 48;
    // It emits code only for the padded game and relies on the globals ps and still, so it has to
    // be called after both have been created. The particles sit at (-5000, -5000) with no speed
    // set and cannot reach the screen.
    const auto pad = [padded](Script& c) {
        if (!padded) return;
        c.Do("part_particles_create", {S::G("ps"), S::R(-5000), S::R(-5000), S::G("still"), S::R(20000)});
    };
    const int shooter = AddShooter(
        game, 12,
        [&](Script& c, BytecodeGame::Code&) {
            c.Keep("still", "part_type_create", {});
            c.Do("part_type_shape", {S::G("still"), S::R(kSquare)});
            // The life is far beyond the twelve steps of the game, so the padding does not die off
            // and let the system shrink during the run.
            c.Do("part_type_life", {S::G("still"), S::R(100000), S::R(100000)});
            c.Keep("pt", "part_type_create", {});
            c.Do("part_type_shape", {S::G("pt"), S::R(kSquare)});
            c.Do("part_type_size", {S::G("pt"), S::R(0.06), S::R(0.12), S::R(-0.002), S::R(0.02)});
            c.Do("part_type_life", {S::G("pt"), S::R(6), S::R(30)});
            // Nonzero wiggles and wide ranges make the picture depend on random numbers and on
            // each particle's age. A step that is skipped, doubled or done with old settings is
            // therefore likely to show in the pixels.
            c.Do("part_type_speed", {S::G("pt"), S::R(0.5), S::R(2), S::R(0), S::R(0.3)});
            c.Do("part_type_direction", {S::G("pt"), S::R(0), S::R(360), S::R(2), S::R(15)});
            c.Do("part_type_orientation", {S::G("pt"), S::R(0), S::R(360), S::R(7), S::R(10), S::R(0)});
            c.Do("part_type_colour3", {S::G("pt"), S::R(kParticleRed), S::R(kParticleGreen), S::R(kParticleBlue)});
            c.Do("part_type_alpha2", {S::G("pt"), S::R(1), S::R(0.4)});
            c.Keep("ps", "part_system_create", {});
            pad(c);
            // The seed has to follow the padding. Creating 20000 particles may use up random
            // numbers, and seeding afterwards starts the visible particles from the same point in
            // both games.
            c.Do("random_set_seed", {S::R(4711)});
            c.Keep("em", "part_emitter_create", {S::G("ps")});
            c.Do("part_emitter_region", {S::G("ps"), S::G("em"), S::R(24), S::R(40), S::R(16), S::R(32), S::R(0), S::R(0)});
            c.Do("part_emitter_stream", {S::G("ps"), S::G("em"), S::G("pt"), S::R(6)});
        },
        [&](Script& s, BytecodeGame::Code& step) {
            // Each block tests for one exact step, so the order in which the blocks are written
            // does not matter. The gravity starts in step 7, after the refill of step 3.
            IfParticleGlobalIs(step, "steps", 7, [&] { s.Do("part_type_gravity", {S::G("pt"), S::R(0.3), S::R(250)}); });
            IfParticleGlobalIs(step, "steps", 3, [&] {
                // Clearing removes the padding too, so it is put back at once to keep the large
                // system large. The order clear, pad, seed, create repeats the rule from the
                // create event: seed after the padding and before the visible particles.
                s.Do("part_particles_clear", {S::G("ps")});
                pad(s);
                s.Do("random_set_seed", {S::R(815)});
                s.Do("part_particles_create", {S::G("ps"), S::R(20), S::R(20), S::G("pt"), S::R(40)});
            });
        });
    // Drawn after the system, before the screen is saved.
    BytecodeGame::Code& change = game.AddCode("gml_Object_oChange_Draw_0");
    // A draw event is the moment when the large system may already have its next step worked out.
    // Changing speed and direction here means a result prepared with the old settings must not be
    // used. Steps 10, 11 and 12 follow before the picture, so the new motion has time to show.
    IfParticleGlobalIs(change, "steps", 9, [&] {
        Script d(change);
        d.Do("part_type_speed", {S::G("pt"), S::R(1), S::R(3), S::R(-0.05), S::R(0.3)});
        d.Do("part_type_direction", {S::G("pt"), S::R(0), S::R(360), S::R(30), S::R(15)});
    });
    IfParticleGlobalIs(change, "steps", 5, [&] {
        Script d(change);
        // Adding particles in the draw event likewise changes the system after its frame was
        // drawn, when a prepared next step would know nothing of these thirty.
        d.Do("part_particles_create", {S::G("ps"), S::R(44), S::R(10), S::G("pt"), S::R(30)});
        d.Do("part_type_colour2", {S::G("pt"), S::R(kParticleGreen), S::R(kParticleRed)});
    });
    const int changer = game.AddObject("oChange", {{ev_draw, 0, change.Index()}});
    // A depth of -500 runs this draw event after the particle system's and before the shooter's at
    // -1000.
    game.Object(changer).depth = -500;
    const int room = game.AddRoom("rm_changing");
    game.Room(room).showColour = true;
    game.Room(room).width = 64;
    game.Room(room).height = 48;
    game.AddInstance(room, shooter);
    game.AddInstance(room, changer);
    return game.Build();
}

// The two games are compared with each other rather than with fixed colours, so the test holds the
// large and the small system to one result without saying what that result is.
TEST(ParticlesOnScreen, ALargeSystemTheGameChangesBetweenStepsDrawsWhatASmallOneDraws)
{
    PngPixels images[2];
    for (const bool padded : {false, true}) {
        TempFolder data(padded ? "zb_particles_changing_large" : "zb_particles_changing");
        RunOptions options;
        options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
        const RunResult run = RunRunner(ChangingGame(padded), options);
        ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
        ASSERT_TRUE(ReadSavedPng(data.Path(), "shot.png", images[padded ? 1 : 0])) << run.Describe();
    }
    EXPECT_GT(LitWhereBothAgree(images[0], images[1], "from the small system", "from the large one"), 100)
        << "the particles are drawn";
}

// The emitter game: seed, an ellipse region over the right half, a burst of
// 40 and a stream of 2 a step; the step event logs the count.
std::vector<uint8_t> EmitterGame()
{
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 48;
    const int shooter = AddShooter(
        game, 5,
        [](Script& c, BytecodeGame::Code&) {
            c.Do("random_set_seed", {S::R(2101)});
            c.Keep("pt", "part_type_create", {});
            c.Do("part_type_shape", {S::G("pt"), S::R(kSquare)});
            c.Do("part_type_size", {S::G("pt"), S::R(0.05), S::R(0.05), S::R(0), S::R(0)});
            // Each channel is drawn between 100 and 255, so no particle is black, and a pixel
            // touched by one can be told from the background by being nonzero.
            c.Do("part_type_colour_rgb", {S::G("pt"), S::R(100), S::R(255), S::R(100), S::R(255), S::R(100), S::R(255)});
            c.Keep("ps", "part_system_create", {});
            c.Keep("em", "part_emitter_create", {S::G("ps")});
            // The bounds come as xmin, xmax, ymin, ymax, followed by the shape and the
            // distribution. Shape 1 is the ellipse that the test's pixel check relies on.
            c.Do("part_emitter_region", {S::G("ps"), S::G("em"), S::R(32), S::R(63), S::R(0), S::R(47), S::R(1), S::R(0)});
            // A burst creates its particles at once, so the first step event already counts 40.
            // The stream only adds its two during each step, which gives 42 in the second step and
            // 48 in the fifth.
            c.Do("part_emitter_burst", {S::G("ps"), S::G("em"), S::G("pt"), S::R(40)});
            c.Do("part_emitter_stream", {S::G("ps"), S::G("em"), S::G("pt"), S::R(2)});
        },
        [](Script& s, BytecodeGame::Code& step) {
            Log(s, step, "count:", "part_particles_count", {S::G("ps")});
        });
    const int room = game.AddRoom("rm_emitters");
    game.Room(room).showColour = true;
    game.Room(room).width = 64;
    game.Room(room).height = 48;
    game.AddInstance(room, shooter);
    return game.Build();
}

TEST(ParticlesOnScreen, AnEmitterBurstsAndStreamsIntoItsRegionAndASeedRepeatsTheFrame)
{
    PngPixels images[2];
    // The game is built and run twice from the same description. The first picture is checked in
    // detail, and the second only has to equal it byte for byte.
    for (PngPixels& image : images) {
        TempFolder data("zb_particles_emitter");
        RunOptions options;
        options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
        const RunResult run = RunRunner(EmitterGame(), options);
        ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
        ASSERT_TRUE(ReadSavedPng(data.Path(), "shot.png", image)) << run.Describe();
        // The step event runs before the step's stream.
        ExpectLogLines(run, {"count:40", "count:42", "count:44", "count:46", "count:48"});
    }
    int lit = 0;
    for (int y = 0; y < images[0].height; ++y) {
        for (int x = 0; x < images[0].width; ++x) {
            if (images[0].At(x, y) == 0) continue;
            ++lit;
            // Within the ellipse of (32..63, 0..47), give or take a particle's half width.
            const double u = (x + 0.5 - 47.5) / 18.5, v = (y + 0.5 - 23.5) / 26.5;
            // The region's half axes are 15.5 and 23.5; the divisors add 3 pixels for squares 3.2
            // pixels wide, whose half width is 1.6. At the region's corner (32, 0) the sum is
            // about 1.4, so particles spread over the whole rectangle would be caught.
            EXPECT_LE(u * u + v * v, 1.0) << "a lit pixel outside the emitter's ellipse at (" << x << ", " << y << ")";
        }
    }
    EXPECT_GT(lit, 40) << "the burst and the stream are drawn";
    EXPECT_EQ(images[0].rgba, images[1].rgba) << "the same seed draws the same frame";
}

// The expected life of the rain depends on the frame rate the game really reached, so the game
// logs its fps and the test works out the life from that number afterwards.
TEST(ParticlesRunner, RainAtRoomSpeed60LivesByTheTimeFactorAndEffectsEndWithClearOrTheRoom)
{
    BytecodeGame game;
    game.Header().windowWidth = 1024;
    game.Header().windowHeight = 768;
    // Step 90 (the frame rate has been counted by then): rain, medium. The
    // presets' systems take indices 0 (below) and 1 (above). Each step logs
    // the count until the rain is gone; then a large rain, effect_clear, snow
    // and a room change.
    BytecodeGame::Code& create = game.AddCode("gml_Object_oWeather_Create_0");
    create.PushInt(0).PopVar(kGlobal, "steps");
    // An age of -1 means that no rain has been made yet. The rest of the step event is skipped
    // while the age is below 0.
    create.PushInt(-1).PopVar(kGlobal, "age");
    BytecodeGame::Code& step = game.AddCode("gml_Object_oWeather_Step_0");
    Script s(step);
    BytecodeBuilder& a = step.Asm();
    CountParticleStep(step, "steps");
    IfParticleGlobalIs(step, "steps", 90, [&] {
        // The label and the value are printed separately and so end up on two lines of the log;
        // the test reads the number from the line after the label.
        step.Print("fps:").PushBuiltin("fps").PrintTop();
        s.Do("effect_create_above", {S::R(10), S::R(0), S::R(0), S::R(1), S::R(0xFFFFFF)});
        Log(s, step, "made:", "part_particles_count", {S::R(1)});
        // Only the upper system has been asked for an effect at this point, yet the lower one is
        // expected to exist as well: the presets set up both together.
        Log(s, step, "below exists:", "part_system_exists", {S::R(0)});
        // Setting the age here lets the code below run in the same step, before the rain has been
        // stepped. The age then equals the number of steps the rain has lived whenever the count
        // is read.
        step.PushInt(0).PopVar(kGlobal, "age");
    });
    const BytecodeBuilder::Label waiting = a.NewLabel();
    step.PushVar(kGlobal, "age").PushInt(0).Compare(kLess);
    // This jump goes past everything up to the end of the event, including the counting of the
    // age, which therefore stays at -1 until step 90.
    a.Branch(OP_BT, waiting);
    // The count is stored in a global because the check that follows compares a global with a
    // number.
    s.Keep("count", "part_particles_count", {S::R(1)});
    IfParticleGlobalIs(step, "count", 0, [&] {
        // The age is pushed by hand and left for PrintLabelled to take. It is read before it is
        // raised, so a rain seen to be gone after 307 steps logs 307.
        step.PushVar(kGlobal, "age");
        PrintLabelled(step, "gone at age:");
        s.Do("effect_create_above", {S::R(10), S::R(0), S::R(0), S::R(2), S::R(0xFFFFFF)});
        Log(s, step, "large:", "part_particles_count", {S::R(1)});
        s.Do("effect_clear", {});
        Log(s, step, "cleared:", "part_particles_count", {S::R(1)});
        // The snow goes into the lower system, which has index 0. It is still alive when the room
        // changes, so the 0 logged by the next room comes from the change and not from
        // effect_clear.
        s.Do("effect_create_below", {S::R(11), S::R(0), S::R(0), S::R(0), S::R(0xFFFFFF)});
        Log(s, step, "snow:", "part_particles_count", {S::R(0)});
        // Leaving the room also keeps this block from running again: after effect_clear the count
        // of system 1 would still be 0 in the next step.
        s.Do("room_goto_next", {});
    });
    // A way out if the rain never ends. At 60 steps a second it comes after about 17 seconds, well
    // within the timeout, and the test then fails on the missing log lines instead of hanging.
    IfParticleGlobalIs(step, "age", 1000, [&] { s.Do("game_end", {}); });
    CountParticleStep(step, "age");
    a.Bind(waiting);
    const int weather = game.AddObject("oWeather", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    const int room = game.AddRoom("rm_rain");
    game.Room(room).width = 1024;
    game.Room(room).height = 768;
    game.Room(room).speed = 60;
    game.AddInstance(room, weather);

    BytecodeGame::Code& next = game.AddCode("gml_Object_oNext_Create_0");
    Script n(next);
    // Index 0 is the system that held the snow in the room before. The count is taken in the
    // create event, before any step of this room could have aged a particle.
    Log(n, next, "next room:", "part_particles_count", {S::R(0)});
    n.Do("game_end", {});
    const int after = game.AddObject("oNext", {{ev_create, 0, next.Index()}});
    const int second = game.AddRoom("rm_after");
    game.Room(second).width = 64;
    game.Room(second).height = 48;
    game.AddInstance(second, after);

    RunOptions options;
    options.timeout = std::chrono::seconds(120);
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    const size_t at = FindLine(run.log, "fps:");
    ASSERT_NE(at, std::string::npos) << run.Describe();
    // The search for the newline starts at the label, so one character further on is the start of
    // the line with the number; atof stops at the first character that does not belong to it.
    const double fps = std::atof(run.log.c_str() + run.log.find('\n', at) + 1);
    // The time factor as the presets take it, and the life it gives.
    float e = 1.0f;
    // Above 50 fps the factor is fixed at 0.5, and between 30 and 50 it is 30 / fps. At 60 fps the
    // life is 0.2 x 768 / 0.5 = 307.2, rounded to 307; at 40 fps the factor is 0.75 and the life
    // 204.8, rounded to 205. The product stays in float so that the rounding follows the same
    // arithmetic.
    if (fps > 30) e = static_cast<float>(60.0 / fps < 1.2 ? 30.0 / 60.0 : 30.0 / fps);
    const auto life = static_cast<int>(std::nearbyint(static_cast<double>(0.2f * 768.0f / e)));
    ExpectLogLines(run, {"made:5", "below exists:1", "gone at age:" + std::to_string(life), "large:9", "cleared:0", "snow:1",
                         "next room:0"});
}

}  // namespace

namespace {

// Fills in what the layers here have in common. The caller adds what its kind needs: a background
// for kind 1, a list of instance ids for kind 2.
RoomLayerRecordData ParticleLayer(const char* name, int32_t id, int32_t kind, int32_t depth)
{
    RoomLayerRecordData l;
    l.name = name;
    l.id = id;
    l.kind = kind;
    l.depth = depth;
    return l;
}

// Two systems start on the same layer and differ only in the flag that lets them outlive the room.
// The second room then shows which one is left, and where it is drawn when its old layer is not
// there.
TEST(ParticlesOnScreen, LayerFormatSystemsAreLayerElementsThatFollowOrLeaveTheRoom)
{
    // The GUI end event comes after the room's layers have been drawn, so a picture saved in it is
    // complete whatever layer the saving instance is on.
    constexpr int kGuiEnd = 75;
    BytecodeGame game;
    game.Header().majorVersion = 2;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 48;

    // The first room: a kept system on layer "Fx" and one that ends with the room.
    BytecodeGame::Code& setUp = game.AddCode("gml_Object_oSetUp_Create_0");
    Script c(setUp);
    c.Keep("pt", "part_type_create", {});
    c.Do("part_type_shape", {S::G("pt"), S::R(kSquare)});
    c.Do("part_type_size", {S::G("pt"), S::R(0.25), S::R(0.25), S::R(0), S::R(0)});
    c.Do("part_type_colour1", {S::G("pt"), S::R(kParticleRed)});
    // The second argument is the persistence flag: 1 carries the system over to the next room, 0
    // ends it with this one.
    c.Keep("kept", "part_system_create_layer", {S::T("Fx"), S::R(1)});
    c.Keep("brief", "part_system_create_layer", {S::T("Fx"), S::R(0)});
    // A layer name that the room does not have gives -1 and no system, while the layer found for
    // the kept system below is the id 2 given to Fx.
    Log(c, setUp, "no layer:", "part_system_create_layer", {S::T("Missing"), S::R(1)});
    Log(c, setUp, "kept on:", "part_system_get_layer", {S::G("kept")});
    // The system already is on layer 2, so the move changes nothing on screen. What is checked is
    // the call's own result, which the log expects to be -1.
    Log(c, setUp, "moved:", "part_system_layer", {S::G("brief"), S::R(2)});
    c.Do("part_particles_create", {S::G("kept"), S::R(16), S::R(24), S::G("pt"), S::R(1)});
    c.Do("part_particles_create", {S::G("kept"), S::R(40), S::R(24), S::G("pt"), S::R(1)});
    c.Do("part_particles_create", {S::G("brief"), S::R(40), S::R(8), S::G("pt"), S::R(1)});
    BytecodeGame::Code& leave = game.AddCode("gml_Object_oSetUp_Step_0");
    Script l(leave);
    // The first step event leaves the room, so the particles made in the create event have hardly
    // aged when the second room starts.
    l.Do("room_goto_next", {});
    const int setUpObject = game.AddObject("oSetUp", {{ev_create, 0, setUp.Index()}, {ev_step, 0, leave.Index()}});
    const int first = game.AddRoom("rm_first");
    game.Room(first).width = 64;
    game.Room(first).height = 48;
    game.Room(first).layerVersion = 2;
    const int32_t setUpId = game.AddInstance(first, setUpObject);
    RoomLayerRecordData fx = ParticleLayer("Fx", 2, 2, 0);
    // In the layer format an instance is placed by being listed on a layer, so the id that
    // AddInstance returned has to be entered here.
    fx.instanceIds = {setUpId};
    game.Room(first).layers = {fx};

    // The second room: blue behind, green in front; the kept system goes
    // onto a layer of its depth between them.
    BytecodeGame::Code& check = game.AddCode("gml_Object_oCheck_Create_0");
    Script k(check);
    check.PushInt(0).PopVar(kGlobal, "steps");
    Log(k, check, "kept exists:", "part_system_exists", {S::G("kept")});
    // The global still holds the old index after the room change, so the question is whether that
    // index still names a system.
    Log(k, check, "brief exists:", "part_system_exists", {S::G("brief")});
    BytecodeGame::Code& count = game.AddCode("gml_Object_oCheck_Step_0");
    CountParticleStep(count, "steps");
    BytecodeGame::Code& shoot = game.AddCode("gml_Object_oCheck_Draw_75");
    IfParticleGlobalIs(shoot, "steps", 2, [&] {
        Script d(shoot);
        d.Do("screen_save", {S::T("shot.png")});
        d.Do("game_end", {});
    });
    const int checkObject = game.AddObject(
        "oCheck", {{ev_create, 0, check.Index()}, {ev_step, 0, count.Index()}, {ev_draw, kGuiEnd, shoot.Index()}});
    // The box object has depth 0, the same as the layer the particles came from. It covers them
    // because of the layer at -10 that its instance is listed on.
    const int front = AddParticleBox(game, "oFront", kParticleGreen, 0, 0, 15, 47, 0);
    const int second = game.AddRoom("rm_second");
    game.Room(second).width = 64;
    game.Room(second).height = 48;
    game.Room(second).layerVersion = 2;
    const int32_t checkId = game.AddInstance(second, checkObject);
    const int32_t frontId = game.AddInstance(second, front);
    RoomLayerRecordData back = ParticleLayer("Back", 1, 1, 100);
    // With no sprite on the background layer, its colour alone fills the room.
    back.background.sprite = -1;
    back.background.colour = 0xFFFF0000;  // opaque blue fill (0xAABBGGRR)
    RoomLayerRecordData frontLayer = ParticleLayer("Front", 3, 2, -10);
    frontLayer.instanceIds = {checkId, frontId};
    game.Room(second).layers = {back, frontLayer};

    const Shot shot = RunAndShoot(game, "zb_particles_layers");
    ASSERT_EQ(shot.run.ExitCode(), 0) << shot.run.Describe();
    ASSERT_TRUE(shot.saved) << shot.run.Describe();
    ExpectLogLines(shot.run, {"no layer:-1", "kept on:2", "moved:-1", "kept exists:1", "brief exists:0"});
    // At (40, 8) only the brief system had a particle, so blue there shows that it is really gone
    // and not merely reported as such. The kept system's two squares stand where they were made in
    // the first room.
    ExpectPixels(shot.image, {
                                 {20, 24, 0xFF0000, "the kept system over the blue background layer"},
                                 {12, 24, 0x00FF00, "under the green box of the front layer"},
                                 {40, 24, 0xFF0000, "its second particle"},
                                 {40, 8, 0x0000FF, "the system that ended with the first room is gone"},
                             });
}

}  // namespace
