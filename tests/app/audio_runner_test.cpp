// The sound layer in the real runner: the device opens at start-up (on the
// null device under SDL's dummy driver), the legacy sound table loads and
// prepares the game's sounds, the frame ticks it, and shutdown closes it,
// with and without "-noaudio".

#include <gtest/gtest.h>

#include "tests/audio/wav_image.h"
#include "tests/support/bytecode_game.h"

namespace {

using Code = BytecodeGame::Code;

constexpr uint32_t kNewAudioOption = 0x4;

// Two preloaded sounds in SOND, one whose AUDO image is a WAV file and one
// whose image is cut short; the game ends itself after 20 frames.
std::vector<uint8_t> SoundGame(bool newAudio)
{
    BytecodeGame game;
    if (!newAudio) game.Options().flags &= ~kNewAudioOption;
    else game.Options().flags |= kNewAudioOption;
    game.AddChunks([](ContainerWriter& writer) {
        writer.BeginChunk("SOND");
        const std::vector<Label> entries = writer.PutPointerList(2);
        const char* names[2] = {"sndGood", "sndCut"};
        for (int i = 0; i < 2; ++i) {
            writer.DefineLabel(entries[static_cast<size_t>(i)]);
            writer.PutStringRef(names[i]);
            writer.PutI32(0);  // an ordinary sound
            writer.PutStringRef(".wav");
            writer.PutStringRef(std::string(names[i]) + ".wav");
            writer.PutI32(0);
            writer.PutF32(1.0f);
            writer.PutF32(0.0f);
            writer.PutU32(1);  // preload
            writer.PutI32(i);
        }
        writer.EndChunk();
        writer.BeginChunk("AUDO");
        const std::vector<Label> images = writer.PutPointerList(2);
        const std::vector<uint8_t> good = WavImage(std::vector<int16_t>(4800, 500), 48000);
        std::vector<uint8_t> cut = good;
        cut[40] = 0xFF;  // the data chunk claims more bytes than follow
        cut[41] = 0xFF;
        for (int i = 0; i < 2; ++i) {
            writer.DefineLabel(images[static_cast<size_t>(i)]);
            const std::vector<uint8_t>& image = i == 0 ? good : cut;
            writer.PutU32(static_cast<uint32_t>(image.size()));
            writer.PutBytes(image);
        }
        writer.EndChunk();
    });
    Code& create = game.AddCode("gml_Object_oTimer_Create_0");
    create.PushInt(20).PushIndex(0).PopBuiltinArray("alarm");
    Code& alarm = game.AddCode("gml_Object_oTimer_Alarm_0");
    alarm.Print("frames done");
    alarm.CallAndDrop("game_end", 0);
    const int timer = game.AddObject("oTimer", {{ev_create, 0, create.Index()}, {ev_alarm, 0, alarm.Index()}});
    game.AddInstance(game.AddRoom("rm_only"), timer);
    return game.Build();
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(AudioRunner, TheSoundLayerStartsTicksAndStopsWithAndWithoutAudio)
{
    constexpr const char* kFallback = "No audio output devices found.  Will fallback to use dummy output.";
    struct Case {
        const char* what;
        bool newAudio;
        std::vector<std::string> arguments;
        bool legacyTable;  // SOND and AUDO went to the legacy table
        bool deviceOpened;
        bool prepared;     // the preloaded sounds were loaded into buffers
    };
    const Case cases[] = {
        {"legacy sounds with audio on", false, {}, true, true, true},
        {"legacy sounds with -noaudio", false, {"-noaudio"}, true, false, false},
        {"the newer engine selected", true, {}, false, true, false},
        {"the newer engine with -noaudio", true, {"-noaudio"}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.headless = false;  // the debug console's lines reach standard output
        options.arguments = c.arguments;
        const RunResult run = RunRunner(SoundGame(c.newAudio), options);
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
        EXPECT_NE(FindLine(run.log, "frames done"), std::string::npos) << run.Describe();
        EXPECT_EQ(Has(run.out, "Sound_Init()"), c.legacyTable) << run.Describe();
        EXPECT_EQ(Has(run.out, "Wave_Init()"), c.legacyTable) << run.Describe();
        EXPECT_EQ(Has(run.out, kFallback), c.deviceOpened) << run.Describe();
        // Only the cut image fails to load, and only when sounds are prepared.
        EXPECT_EQ(Has(run.out, "ALUT error on load 00000211(529)"), c.prepared) << run.Describe();
        EXPECT_FALSE(Has(run.out, "AL error on load")) << run.Describe();
        EXPECT_FALSE(Has(run.err, "ERROR")) << run.Describe();
    }
}

}  // namespace
