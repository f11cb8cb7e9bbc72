// An instance's animation through the runner executable: in a layer-format
// game the sprite's own playback speed (per game frame or per second) scales
// image_speed; in an older game image_speed alone moves the frame.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/script_calls.h"
#include "tools/container_writer/png_image.h"

namespace {

using S = Script;

struct AnimationCase {
    const char* what;
    uint32_t majorVersion;
    double spriteSpeed;
    int speedType;  // 1 frames per game frame, 0 frames per second
    double imageSpeed;
    std::vector<std::string> frames;  // image_index at the first three step events
};

// oSpinner has a four-frame sprite; its create event sets the sprite's speed,
// a game speed of 60 frames per second and image_speed; its step event logs
// image_index, and the third one ends the game.
std::vector<uint8_t> SpinnerGame(const AnimationCase& c)
{
    BytecodeGame game;
    game.Header().majorVersion = c.majorVersion;
    const int page = game.AddTexturePage(EncodePng(1, 1, std::vector<uint8_t>(4, 255)));
    const int entry = game.AddPageEntry(TexturePageEntry{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, static_cast<int16_t>(page)});
    SpriteRecord spin;
    spin.name = "sSpin";
    const int sprite = game.AddSprite(spin, {entry, entry, entry, entry});

    BytecodeGame::Code& create = game.AddCode("gml_Object_oSpinner_Create_0");
    S s(create);
    if (c.majorVersion >= 2) s.Do("sprite_set_speed", {S::R(sprite), S::R(c.spriteSpeed), S::R(c.speedType)});
    s.Do("game_set_speed", {S::R(60), S::R(0)});
    create.PushReal(c.imageSpeed).PopBuiltin("image_speed");
    create.PushInt(0).PopVar(kSelf, "steps");

    BytecodeGame::Code& step = game.AddCode("gml_Object_oSpinner_Step_0");
    PrintLabelled(step.PushBuiltin("image_index"), "frame ");
    step.PushVar(kSelf, "steps").PushInt(1).Add().PopVar(kSelf, "steps");
    step.PushVar(kSelf, "steps").PushInt(3).Compare(kEqual);
    const BytecodeBuilder::Label more = step.Asm().NewLabel();
    step.Asm().Branch(OP_BF, more);
    step.CallAndDrop("game_end", 0);
    step.Asm().Bind(more);

    const int spinner = game.AddObject("oSpinner", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    game.Object(spinner).sprite = sprite;
    game.AddInstance(game.AddRoom("rm_spin"), spinner);
    return game.Build();
}

TEST(InstanceAnimation, TheSpritesPlaybackSpeedScalesImageSpeedInLayerFormatGames)
{
    const AnimationCase cases[] = {
        {"a quarter frame per game frame", 2, 0.25, 1, 1.0, {"frame 0.25", "frame 0.50", "frame 0.75"}},
        {"30 frames per second at 60 steps a second, image_speed 1", 2, 30.0, 0, 1.0,
         {"frame 0.50", "frame 1", "frame 1.50"}},
        {"a negative image_speed runs backwards and wraps", 2, 0.5, 1, -1.0, {"frame 3.50", "frame 3", "frame 2.50"}},
        {"an older game has no sprite speed", 1, 0.0, 0, 1.0, {"frame 1", "frame 2", "frame 3"}},
    };
    for (const AnimationCase& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = RunRunner(SpinnerGame(c));
        ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
        ExpectLogLines(run, c.frames);
    }
}

}  // namespace
