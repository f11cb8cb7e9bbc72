// Hostile sizes and ends played by the runner executable: texts joined past
// what a value holds, regions anywhere in the int range, sizes no machine
// holds, a font file at the end of the game, buffer sounds made and freed.
// Every run ends as its case says, with no sanitizer report (the ASan build
// runs these under ASan and UBSan).

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "runner/script/shared_string.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/temp_world.h"
#include "tests/support/script_calls.h"

namespace {

using S = Script;

constexpr double kBufferFixed = 0, kLimitsBufferS16 = 4, kAudioMono = 0;
constexpr const char* kSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A game whose room creation code is made by body; it ends the game when
// endGame is set, else the headless run ends after it.
RunResult RunLimitsRoomCode(const std::function<void(BytecodeGame::Code&)>& body, const RunOptions& options = {},
                      bool endGame = true)
{
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_RoomCC_rm_start_0_Create");
    body(create);
    if (endGame) create.CallAndDrop("game_end", 0);
    game.AddInstance(game.AddRoom("rm_start", create.Index()), game.AddObject("oHost"));
    return RunRunner(game.Build(), options);
}

void ExpectNoSanitizerReport(const RunResult& run)
{
    EXPECT_EQ(run.err.find("runtime error:"), std::string::npos) << run.Describe();
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.Describe();
}

void ExpectLimitsClean(const RunResult& run)
{
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectNoSanitizerReport(run);
}

// The game ended at the fatal report, which the log or standard error shows.
void ExpectFatal(const RunResult& run, const std::string& report)
{
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_NE(run.ExitCode(), 0) << run.Describe();
    EXPECT_NE((run.log + run.out + run.err).find(report), std::string::npos) << report << "\n" << run.Describe();
    EXPECT_EQ(FindLine(run.log, "after"), std::string::npos) << "the game ends at the call\n" << run.Describe();
    ExpectNoSanitizerReport(run);
}

// A text of 2^30 bytes joined with itself is 2^31 bytes, one more than a
// value's 32-bit length holds; the join once wrapped the sum and copied a
// gigabyte into a tiny block. A count near 2^63 times a text once wrapped
// the product the same way.
TEST(HostileLimits, TextsLongerThanAValueHoldsEndTheGameBeforeTheyAreMade)
{
    {
        SCOPED_TRACE("s + s of 2^30 bytes");
        const RunResult run = RunLimitsRoomCode([](BytecodeGame::Code& c) {
            S(c).Keep("s", "string_repeat", {S::T("a"), S::R(1073741824.0)});
            c.Print("made");
            c.PushVar(kGlobal, "s").PushVar(kGlobal, "s").Add().PopVar(kGlobal, "t");
            c.Print("after");
        });
        const std::string report = "Out of Memory allocating " + std::to_string(sizeof(SharedString) + (size_t{1} << 31) + 1) + " bytes";
        ExpectFatal(run, report);
        EXPECT_NE(FindLine(run.log, "made"), std::string::npos) << run.Describe();
        EXPECT_EQ(run.ExitCode(), -1) << run.Describe();
    }
    {
        SCOPED_TRACE("2^62 * \"abcd\"");
        const RunResult run = RunLimitsRoomCode([](BytecodeGame::Code& c) {
            c.PushReal(4611686018427387904.0).PushText("abcd").Mul().PopVar(kGlobal, "t");
            c.Print("after");
        });
        ExpectFatal(run, "String repeated 4611686018427387904 times is too long");
    }
}

// A region past either end of the int range, copied, read or grabbed, is
// clipped to the surface in 64 bits; nothing is read or written outside it
// and no int overflows.
TEST(HostileLimits, RegionsAtTheEndsOfTheIntegerRangeAreClippedWithoutOverflow)
{
    const double huge = 2147483648.0, far = 2147483647.0;
    const RunResult run = RunLimitsRoomCode([&](BytecodeGame::Code& c) {
        S s(c);
        s.Keep("a", "surface_create", {S::R(16), S::R(16)});
        s.Keep("b", "surface_create", {S::R(16), S::R(16)});
        s.Do("surface_copy_part", {S::G("a"), S::R(0), S::R(0), S::G("b"), S::R(-1e9), S::R(-1e9), S::R(huge), S::R(huge)});
        s.Do("surface_copy_part", {S::G("a"), S::R(far), S::R(far), S::G("b"), S::R(0), S::R(0), S::R(far), S::R(far)});
        s.Do("surface_copy_part", {S::G("a"), S::R(-1e9), S::R(-1e9), S::G("b"), S::R(far), S::R(far), S::R(huge), S::R(huge)});
        s.Print("surface_getpixel", {S::G("a"), S::R(far), S::R(far)});
        s.Do("surface_save_part", {S::G("a"), S::T("part.png"), S::R(far), S::R(far), S::R(8), S::R(8)});
        s.Keep("sp", "sprite_create_from_surface",
               {S::G("a"), S::R(far), S::R(far), S::R(8), S::R(8), S::R(0), S::R(0), S::R(0), S::R(0)});
        s.Print("sprite_get_width", {S::G("sp")});
        s.Keep("sq", "sprite_create_from_screen", {S::R(far), S::R(far), S::R(8), S::R(8), S::R(0), S::R(0), S::R(0), S::R(0)});
        c.Print("clipped");
    });
    ExpectLimitsClean(run);
    EXPECT_NE(FindLine(run.log, "clipped"), std::string::npos) << run.Describe();
}

// Sizes no game needs are refused as runtime errors that let the game go
// on, before anything is reserved: a negative or 10^12-byte vertex buffer
// (once a wrap to 4 GiB, or the out-of-memory end saying "0 bytes"), ten
// million or a billion channels (over a gigabyte and a minute, or the end),
// a 100000 x 100000 background (40 GB), a path appended to itself 28 times,
// and a point inserted into a path at that cap (once taken without a limit).
TEST(HostileLimits, AbsurdSizesAreRuntimeErrorsAndTheGameGoesOn)
{
    struct Case {
        const char* label;
        std::function<void(BytecodeGame::Code&)> call;  // prints its result, or "done"
        const char* shown;
        const char* error;
    };
    const auto print = [](const char* function, std::vector<S::Push> args) {
        return [function, args](BytecodeGame::Code& c) { S(c).Print(function, args); };
    };
    const auto done = [](const char* function, std::vector<S::Push> args) {
        return [function, args](BytecodeGame::Code& c) {
            S(c).Do(function, args);
            c.Print("done");
        };
    };
    const std::vector<Case> cases = {
        {"vertex -1", print("vertex_create_buffer_ext", {S::R(-1)}), "-1", "vertex_create_buffer_ext: size must be from 0 to 4294967295 bytes"},
        {"vertex 1e12", print("vertex_create_buffer_ext", {S::R(1e12)}), "-1", "vertex_create_buffer_ext: size must be from 0 to 4294967295 bytes"},
        {"channels 1e7", done("audio_channel_num", {S::R(1e7)}), "done", "audio_channel_num: at most 4096 channels"},
        {"channels 1e9", done("audio_channel_num", {S::R(1e9)}), "done", "audio_channel_num: at most 4096 channels"},
        {"background", print("background_create_color", {S::R(100000), S::R(100000), S::R(0xFF)}), "-1",
         "background_create_colour: width or height exceeds maximum texture size of"},
        {"path doubled 28 times",
         [](BytecodeGame::Code& c) {
             S s(c);
             s.Keep("p", "path_add", {});
             s.Do("path_add_point", {S::G("p"), S::R(1), S::R(2), S::R(100)});
             c.PushInt(0).PopVar(kGlobal, "i");
             const BytecodeBuilder::Label top = c.Asm().NewLabel();
             const BytecodeBuilder::Label out = WhileAtMost(c, kGlobal, "i", 27, top);
             s.Do("path_append", {S::G("p"), S::G("p")});
             c.PushVar(kGlobal, "i").PushInt(1).Add().PopVar(kGlobal, "i");
             c.Asm().Branch(OP_B, top);
             c.Asm().Bind(out);
             s.Print("path_get_number", {S::G("p")});
             s.Do("path_delete", {S::G("p")});
         },
         "16777216", "A path holds at most 16777216 points."},
        {"path_insert_point at the cap",
         [](BytecodeGame::Code& c) {
             S s(c);
             s.Keep("p", "path_add", {});
             s.Do("path_add_point", {S::G("p"), S::R(1), S::R(2), S::R(100)});
             c.PushInt(1).PopVar(kGlobal, "i");
             const BytecodeBuilder::Label top = c.Asm().NewLabel();
             const BytecodeBuilder::Label out = WhileAtMost(c, kGlobal, "i", 24, top);
             s.Do("path_append", {S::G("p"), S::G("p")});
             c.PushVar(kGlobal, "i").PushInt(1).Add().PopVar(kGlobal, "i");
             c.Asm().Branch(OP_B, top);
             c.Asm().Bind(out);
             // "answer points": refused as path_add_point is, and nothing added.
             s.Call("path_insert_point", {S::G("p"), S::R(0), S::R(5), S::R(6), S::R(100)});
             c.Call("string", 1).PushText(" ").Add();
             s.Call("path_get_number", {S::G("p")});
             c.Call("string", 1).Add().PrintTop();
             s.Do("path_delete", {S::G("p")});
         },
         "-1 16777216", "A path holds at most 16777216 points."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const RunResult run = RunLimitsRoomCode([&](BytecodeGame::Code& code) {
            c.call(code);
            code.Print("after");
        });
        ExpectLimitsClean(run);
        EXPECT_TRUE(LinesFollow(run.log, c.shown, "after")) << run.Describe();
        EXPECT_NE((run.log + run.err).find(c.error), std::string::npos) << run.Describe();
    }
}

// font_add of a file it cannot read answers -1 as the other loaders do (it
// once answered a new font), and a surface of a negative size ends the game
// as one of size 0 does (it once answered a surface without a texture).
TEST(HostileLimits, AFontFileThatCannotBeReadAndANegativeSurfaceAreRefused)
{
    RunOptions options;
    options.files = {{"folder/inside.txt", "x"}};
    const RunResult fonts = RunLimitsRoomCode(
        [](BytecodeGame::Code& c) {
            S(c).Print("font_add", {S::T("missing.ttf"), S::R(12), S::R(0), S::R(0), S::R(32), S::R(128)});
            S(c).Print("font_add", {S::T("folder"), S::R(12), S::R(0), S::R(0), S::R(32), S::R(128)});
            c.Print("fonts done");
        },
        options);
    ExpectLimitsClean(fonts);
    EXPECT_TRUE(LinesFollow(fonts.log, "-1", "-1\nfonts done")) << fonts.Describe();

    for (const double side : {0.0, -1.0}) {
        SCOPED_TRACE(side);
        const RunResult run = RunLimitsRoomCode([&](BytecodeGame::Code& c) {
            S(c).Do("surface_create", {S::R(side), S::R(side)});
            c.Print("after");
        });
        ExpectFatal(run, side == 0 ? "Can't create a surface with either a width or height of 0"
                                   : "Can't create a surface with a negative width or height");
    }
}

// A font made from a file holds atlas textures in the texture table; the
// table once went first among the static objects at exit, and the atlases
// then freed into freed memory. The headless end, a fatal report in the
// room's creation code and one in a draw event after the font drew all end
// with no report.
TEST(HostileLimits, AGameWithAFontFromAFileEndsHeadlessOrByAFatalErrorCleanly)
{
    const std::string sans = ReadFileText(kSansFile);
    ASSERT_GT(sans.size(), 1000u) << "fonts-dejavu-core is installed";
    RunOptions options;
    options.files = {{"Sans.ttf", sans}};
    const auto addFont = [](BytecodeGame::Code& c, double size) {
        S(c).Keep("f", "font_add", {S::T("Sans.ttf"), S::R(size), S::R(0), S::R(0), S::R(32), S::R(128)});
        c.PushVar(kGlobal, "f");
        PrintLabelled(c, "font ");
    };
    {
        SCOPED_TRACE("headless end");
        const RunResult run = RunLimitsRoomCode([&](BytecodeGame::Code& c) { addFont(c, 12); }, options, false);
        ExpectLimitsClean(run);
        EXPECT_NE(FindLine(run.log, "font 0"), std::string::npos) << run.Describe();
    }
    {
        SCOPED_TRACE("fatal report in the creation code");
        const RunResult run = RunLimitsRoomCode(
            [&](BytecodeGame::Code& c) {
                addFont(c, 12);
                S(c).Do("surface_create", {S::R(0), S::R(0)});
                c.Print("after");
            },
            options, false);
        ExpectFatal(run, "Can't create a surface with either a width or height of 0");
    }
    {
        SCOPED_TRACE("fatal report after drawing with a large font");
        BytecodeGame game;
        BytecodeGame::Code& create = game.AddCode("gml_Object_oWriter_Create_0");
        addFont(create, 200);
        BytecodeGame::Code& draw = game.AddCode("gml_Object_oWriter_Draw_0");
        S(draw).Do("draw_set_font", {S::G("f")});
        S(draw).Do("draw_text", {S::R(4), S::R(4), S::T("Big text")});
        S(draw).Do("surface_create", {S::R(0), S::R(0)});
        draw.Print("after");
        const int writer = game.AddObject("oWriter", {{ev_create, 0, create.Index()}, {ev_draw, 0, draw.Index()}});
        game.AddInstance(game.AddRoom("rm_text"), writer);
        const RunResult run = RunRunner(game.Build(), options);
        ExpectFatal(run, "Can't create a surface with either a width or height of 0");
    }
}

// The byte buffer of a freed buffer sound may be deleted at once: the sound
// once kept it in use until the next frame, so buffer_delete straight after
// failed and every pair of calls kept the buffer (about 4.9 KB) for good.
TEST(HostileLimits, AFreedBufferSoundLetsItsBufferBeDeletedAtOnce)
{
    const auto pairs = [](int count) {
        return [count](BytecodeGame::Code& c) {
            S s(c);
            c.PushInt(1).PopVar(kGlobal, "i");
            const BytecodeBuilder::Label top = c.Asm().NewLabel();
            const BytecodeBuilder::Label out = WhileAtMost(c, kGlobal, "i", count, top);
            s.Keep("b", "buffer_create", {S::R(4096), S::R(kBufferFixed), S::R(1)});
            s.Keep("s", "audio_create_buffer_sound", {S::G("b"), S::R(kLimitsBufferS16), S::R(8000), S::R(0), S::R(4096), S::R(kAudioMono)});
            s.Do("audio_free_buffer_sound", {S::G("s")});
            s.Do("buffer_delete", {S::G("b")});
            c.PushVar(kGlobal, "i").PushInt(1).Add().PopVar(kGlobal, "i");
            c.Asm().Branch(OP_B, top);
            c.Asm().Bind(out);
            c.PushVar(kGlobal, "s");
            PrintLabelled(c, "sound ");
            S(c).Call("buffer_exists", {S::G("b")});
            PrintLabelled(c, "exists ");
        };
    };
    // Under ASan freed blocks wait in a quarantine, which alone would grow
    // the peak: they are reused at once here, as the plain heap reuses them.
    RunOptions options;
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    options.environment = {{"ASAN_OPTIONS", std::string(sanitizer != nullptr ? sanitizer : "") + ":quarantine_size_mb=0"}};
    const RunResult one = RunLimitsRoomCode(pairs(1), options);
    ExpectLimitsClean(one);
    EXPECT_NE(FindLine(one.log, "sound 100000"), std::string::npos) << "a buffer sound was made\n" << one.Describe();
    EXPECT_NE(FindLine(one.log, "exists 0"), std::string::npos) << one.Describe();
    EXPECT_EQ((one.log + one.err).find("Cannot delete buffer"), std::string::npos) << one.Describe();

    // 20000 pairs kept about 100 MB; freed, they leave the run's peak where
    // one pair leaves it.
    const RunResult many = RunLimitsRoomCode(pairs(20000), options);
    ExpectLimitsClean(many);
    EXPECT_NE(FindLine(many.log, "exists 0"), std::string::npos) << many.Describe();
    ASSERT_GT(one.maxResidentKb, 0);
    EXPECT_LT(many.maxResidentKb - one.maxResidentKb, 30 * 1024) << one.maxResidentKb << " KiB, then " << many.maxResidentKb;
}

}  // namespace
