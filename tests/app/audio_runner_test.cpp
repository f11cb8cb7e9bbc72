// The sound layer in the real runner: the device opens at start-up (on the
// null device under SDL's dummy driver), the legacy sound table loads and
// prepares the game's sounds, the frame ticks it, and shutdown closes it,
// with and without "-noaudio".

#include <gtest/gtest.h>

#include "tests/audio/ogg_image.h"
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

// sndOgg: half a second of Ogg Vorbis kept compressed in AUDO (kind 102),
// sndLoop: the same image, looping. Every step logs the frame, whether each
// voice plays and its track position; alarm 0 ends the game at frame 50.
std::vector<uint8_t> OggGame()
{
    BytecodeGame game;
    game.Options().flags |= kNewAudioOption;
    game.AddChunks([](ContainerWriter& writer) {
        writer.BeginChunk("SOND");
        const std::vector<Label> entries = writer.PutPointerList(2);
        const char* names[2] = {"sndOgg", "sndLoop"};
        for (int i = 0; i < 2; ++i) {
            writer.DefineLabel(entries[static_cast<size_t>(i)]);
            writer.PutStringRef(names[i]);
            writer.PutI32(102);  // Ogg data in memory, decoded while playing
            writer.PutStringRef(".ogg");
            writer.PutStringRef(std::string(names[i]) + ".ogg");
            writer.PutI32(0);
            writer.PutF32(1.0f);
            writer.PutF32(1.0f);
            writer.PutI32(0);
            writer.PutI32(0);
        }
        writer.EndChunk();
        writer.BeginChunk("AUDO");
        const std::vector<Label> images = writer.PutPointerList(1);
        const std::vector<uint8_t> ogg = OggImage(ToneSamples(24000, 1, 48000), 1, 48000);
        writer.DefineLabel(images[0]);
        writer.PutU32(static_cast<uint32_t>(ogg.size()));
        writer.PutBytes(ogg);
        writer.EndChunk();
    });
    Code& create = game.AddCode("gml_Object_oPlayer_Create_0");
    create.PushInt(0).PushInt(10).PushInt(0).Call("audio_play_sound", 3).PopVar(kSelf, "voice");
    create.PushInt(1).PushInt(10).PushInt(1).Call("audio_play_sound", 3).PopVar(kSelf, "looped");
    create.PushInt(0).PopVar(kSelf, "frame");
    create.PushText("length ").PushInt(0).Call("audio_sound_length", 1).Call("string", 1).Add().PrintTop();
    create.PushInt(50).PushIndex(0).PopBuiltinArray("alarm");
    Code& step = game.AddCode("gml_Object_oPlayer_Step_0");
    step.PushVar(kSelf, "frame").PushInt(1).Add().PopVar(kSelf, "frame");
    step.PushText("frame ").PushVar(kSelf, "frame").Call("string", 1).Add()
        .PushText(" playing ").Add().PushVar(kSelf, "voice").Call("audio_is_playing", 1).Call("string", 1).Add()
        .PushText(" at ").Add().PushVar(kSelf, "voice").Call("audio_sound_get_track_position", 1).Call("string", 1).Add()
        .PushText(" loop ").Add().PushVar(kSelf, "looped").Call("audio_is_playing", 1).Call("string", 1).Add()
        .PushText(" at ").Add().PushVar(kSelf, "looped").Call("audio_sound_get_track_position", 1).Call("string", 1).Add()
        .PrintTop();
    Code& end = game.AddCode("gml_Object_oPlayer_Alarm_0");
    end.CallAndDrop("game_end", 0);
    const int player = game.AddObject("oPlayer", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()},
                                                   {ev_alarm, 0, end.Index()}});
    game.AddInstance(game.AddRoom("rm_only"), player);
    return game.Build();
}

struct FrameLine {
    int frame;
    int playing;
    double at;
    int loopPlaying;
    double loopAt;
};

std::vector<FrameLine> FrameLines(const std::string& log)
{
    std::vector<FrameLine> out;
    size_t at = 0;
    while ((at = log.find("frame ", at)) != std::string::npos) {
        FrameLine line{};
        if (std::sscanf(log.c_str() + at, "frame %d playing %d at %lf loop %d at %lf", &line.frame, &line.playing,
                        &line.at, &line.loopPlaying, &line.loopAt) == 5) {
            out.push_back(line);
        }
        at += 6;
    }
    return out;
}

TEST(SoundRunner, AnOggSoundFromTheContainerStreamsAdvancesAndEnds)
{
    const RunResult run = RunRunner(OggGame(), RunOptions{});
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_NE(FindLine(run.log, "length 0.50"), std::string::npos) << run.Describe();
    const std::vector<FrameLine> lines = FrameLines(run.log);
    ASSERT_GE(lines.size(), 45u) << run.Describe();
    EXPECT_EQ(lines.front().playing, 1) << run.Describe();
    // The once-through voice moves forward while it plays and is gone once
    // its half second has played out; the looping one plays on and wraps.
    double last = 0.0;
    bool advanced = false, ended = false, wrapped = false;
    double loopLast = 0.0;
    for (const FrameLine& line : lines) {
        SCOPED_TRACE(line.frame);
        if (line.playing == 1) {
            EXPECT_FALSE(ended) << "a voice that ended does not come back";
            EXPECT_GE(line.at, last);
            EXPECT_LE(line.at, 0.5);
            advanced = advanced || line.at > 0.1;
            last = line.at;
        } else {
            ended = true;
            EXPECT_EQ(line.at, 0.0);
        }
        EXPECT_EQ(line.loopPlaying, 1);
        EXPECT_LE(line.loopAt, 0.5);
        wrapped = wrapped || line.loopAt + 0.2 < loopLast;
        loopLast = line.loopAt;
    }
    EXPECT_TRUE(advanced) << run.Describe();
    EXPECT_TRUE(ended) << run.Describe();
    EXPECT_TRUE(wrapped) << run.Describe();
}

}  // namespace
