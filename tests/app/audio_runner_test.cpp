// The sound layer in the real runner: the device opens at start-up (on the
// null device under SDL's dummy driver), the legacy sound table loads and
// prepares the game's sounds, the frame ticks it, and shutdown closes it,
// with and without "-noaudio".

#include <gtest/gtest.h>

#include "tests/audio/mp3_image.h"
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

// sndOgg (sound 0) and sndLoop (sound 1): half a second of Ogg Vorbis each,
// kept compressed in AUDO (kind 102) and decoded by the stream threads.
void AddOggSounds(BytecodeGame& game)
{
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
}

// Both sounds play, sndLoop looping. Every step logs the frame, whether each
// voice plays and its track position; alarm 0 ends the game 50 frames on.
std::vector<uint8_t> OggGame()
{
    BytecodeGame game;
    AddOggSounds(game);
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
    // The voices start a few frames in: the first frames, which make the
    // window's drawing state, can take longer than the sound on a loaded
    // machine.
    Code& starterCreate = game.AddCode("gml_Object_oStarter_Create_0");
    starterCreate.PushInt(3).PushIndex(0).PopBuiltinArray("alarm");
    Code& start = game.AddCode("gml_Object_oStarter_Alarm_0");
    start.PushInt(player).PushInt(0).PushInt(0).CallAndDrop("instance_create", 3);
    const int starter = game.AddObject("oStarter", {{ev_create, 0, starterCreate.Index()}, {ev_alarm, 0, start.Index()}});
    game.AddInstance(game.AddRoom("rm_only"), starter);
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

// A stream paused in the step that starts it, before its stream thread has
// started its source (or just after), is paused from then on and does not
// move; resumed, it plays again. The looping sound is started and paused at
// once in the create event; each step logs whether it plays, whether it is
// paused and where it is; alarm 0 resumes everything in frame 20 (alarms
// come before the step), alarm 1 ends the game in frame 40.
TEST(SoundRunner, AStreamPausedAsItStartsStaysPausedUntilResumed)
{
    BytecodeGame game;
    AddOggSounds(game);
    Code& create = game.AddCode("gml_Object_oPlayer_Create_0");
    create.PushInt(1).PushInt(10).PushInt(1).Call("audio_play_sound", 3).PopVar(kSelf, "looped");
    create.CallAndDrop("audio_pause_all", 0);
    PrintLabelled(create.PushVar(kSelf, "looped").Call("audio_is_paused", 1), "paused at once ");
    create.PushInt(0).PopVar(kSelf, "frame");
    create.PushInt(20).PushIndex(0).PopBuiltinArray("alarm");
    create.PushInt(40).PushIndex(1).PopBuiltinArray("alarm");
    Code& step = game.AddCode("gml_Object_oPlayer_Step_0");
    step.PushVar(kSelf, "frame").PushInt(1).Add().PopVar(kSelf, "frame");
    step.PushText("frame ").PushVar(kSelf, "frame").Call("string", 1).Add()
        .PushText(" playing ").Add().PushVar(kSelf, "looped").Call("audio_is_playing", 1).Call("string", 1).Add()
        .PushText(" paused ").Add().PushVar(kSelf, "looped").Call("audio_is_paused", 1).Call("string", 1).Add()
        .PushText(" at ").Add().PushVar(kSelf, "looped").Call("audio_sound_get_track_position", 1).Call("string", 1).Add()
        .PrintTop();
    Code& resume = game.AddCode("gml_Object_oPlayer_Alarm_0");
    resume.CallAndDrop("audio_resume_all", 0);
    Code& end = game.AddCode("gml_Object_oPlayer_Alarm_1");
    end.CallAndDrop("game_end", 0);
    const int player = game.AddObject("oPlayer", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()},
                                                   {ev_alarm, 0, resume.Index()}, {ev_alarm, 1, end.Index()}});
    game.AddInstance(game.AddRoom("rm_only"), player);

    const RunResult run = RunRunner(game.Build(), RunOptions{});
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_NE(FindLine(run.log, "paused at once 1"), std::string::npos) << run.Describe();
    int seen = 0;
    double pausedAt = -1.0;
    for (size_t at = 0; (at = run.log.find("frame ", at)) != std::string::npos; at += 6) {
        int frame = 0, playing = 0, paused = 0;
        double position = 0.0;
        if (std::sscanf(run.log.c_str() + at, "frame %d playing %d paused %d at %lf", &frame, &playing, &paused,
                        &position) != 4) {
            continue;
        }
        SCOPED_TRACE(frame);
        ++seen;
        EXPECT_EQ(playing, 1);
        // The alarm resumes in frame 20, before that frame's step.
        if (frame < 20) {
            EXPECT_EQ(paused, 1);
            if (pausedAt < 0) pausedAt = position;
            EXPECT_EQ(position, pausedAt) << "a paused stream does not move";
        } else {
            EXPECT_EQ(paused, 0);
        }
    }
    EXPECT_GE(seen, 39) << run.Describe();
}

// An Ogg sound of audio group 1, whose data is the file "audiogroup1.dat"
// beside the game: the create event asks for the group and the asynchronous
// event (other 72) reports its load, after which the sound plays.
std::vector<uint8_t> GroupGame()
{
    BytecodeGame game;
    game.Options().flags |= kNewAudioOption;
    game.AddChunks([](ContainerWriter& writer) {
        writer.BeginChunk("SOND");
        const std::vector<Label> entries = writer.PutPointerList(1);
        writer.DefineLabel(entries[0]);
        writer.PutStringRef("sndGrouped");
        writer.PutI32(102);
        writer.PutStringRef(".ogg");
        writer.PutStringRef("sndGrouped.ogg");
        writer.PutI32(0);
        writer.PutF32(1.0f);
        writer.PutF32(1.0f);
        writer.PutI32(1);  // audio group 1
        writer.PutI32(0);  // its first block
        writer.EndChunk();
        writer.BeginChunk("AGRP");
        const std::vector<Label> groups = writer.PutPointerList(2);
        const char* names[2] = {"audiogroup_default", "agMusic"};
        for (int i = 0; i < 2; ++i) {
            writer.DefineLabel(groups[static_cast<size_t>(i)]);
            writer.PutStringRef(names[i]);
        }
        writer.EndChunk();
        writer.BeginChunk("AUDO");
        writer.PutU32(0);
        writer.EndChunk();
    });
    auto print = [](Code& code, const std::string& label, auto push) {
        code.PushText(label);
        push(code);
        code.Call("string", 1).Add().PrintTop();
    };
    Code& create = game.AddCode("gml_Object_oLoader_Create_0");
    print(create, "loaded before ", [](Code& c) { c.PushInt(1).Call("audio_group_is_loaded", 1); });
    print(create, "play before ", [](Code& c) { c.PushInt(0).PushInt(1).PushInt(0).Call("audio_play_sound", 3); });
    print(create, "load ", [](Code& c) { c.PushInt(1).Call("audio_group_load", 1); });
    print(create, "load again ", [](Code& c) { c.PushInt(1).Call("audio_group_load", 1); });
    print(create, "group 0 progress ", [](Code& c) { c.PushInt(0).Call("audio_group_load_progress", 1); });
    print(create, "name ", [](Code& c) { c.PushInt(1).Call("audio_group_name", 1); });
    create.PushInt(40).PushIndex(0).PopBuiltinArray("alarm");
    Code& loaded = game.AddCode("gml_Object_oLoader_Other_72");
    print(loaded, "async ", [](Code& c) { c.PushText("type").PushBuiltin("async_load").Call("ds_map_find_value", 2); });
    print(loaded, "group id ", [](Code& c) { c.PushText("group_id").PushBuiltin("async_load").Call("ds_map_find_value", 2); });
    print(loaded, "progress ", [](Code& c) { c.PushInt(1).Call("audio_group_load_progress", 1); });
    print(loaded, "loaded after ", [](Code& c) { c.PushInt(1).Call("audio_group_is_loaded", 1); });
    loaded.PushInt(0).PushInt(1).PushInt(0).Call("audio_play_sound", 3).PopVar(kSelf, "voice");
    print(loaded, "grouped playing ", [](Code& c) { c.PushVar(kSelf, "voice").Call("audio_is_playing", 1); });
    loaded.PushInt(10).PushIndex(1).PopBuiltinArray("alarm");
    // Unloading waits for the group's voice to finish its stop.
    Code& unload = game.AddCode("gml_Object_oLoader_Alarm_1");
    print(unload, "unload ", [](Code& c) { c.PushInt(1).Call("audio_group_unload", 1); });
    print(unload, "loaded while unloading ", [](Code& c) { c.PushInt(1).Call("audio_group_is_loaded", 1); });
    Code& end = game.AddCode("gml_Object_oLoader_Alarm_0");
    print(end, "loaded after unload ", [](Code& c) { c.PushInt(1).Call("audio_group_is_loaded", 1); });
    print(end, "playing after unload ", [](Code& c) { c.PushVar(kSelf, "voice").Call("audio_is_playing", 1); });
    print(end, "reload ", [](Code& c) { c.PushInt(1).Call("audio_group_load", 1); });
    end.CallAndDrop("game_end", 0);
    const int loader = game.AddObject("oLoader", {{ev_create, 0, create.Index()}, {ev_other, 72, loaded.Index()},
                                                   {ev_alarm, 0, end.Index()}, {ev_alarm, 1, unload.Index()}});
    game.AddInstance(game.AddRoom("rm_only"), loader);
    return game.Build();
}

// "FORM", its length, then an AUDO chunk whose one block is the image.
std::string GroupFile(const std::vector<uint8_t>& image)
{
    std::vector<uint8_t> out;
    auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    out.insert(out.end(), {'F', 'O', 'R', 'M'});
    u32(static_cast<uint32_t>(image.size() + 24));
    out.insert(out.end(), {'A', 'U', 'D', 'O'});
    u32(static_cast<uint32_t>(image.size() + 12));
    u32(1);
    u32(24);  // the block's offset from the start of the file
    u32(static_cast<uint32_t>(image.size()));
    out.insert(out.end(), image.begin(), image.end());
    return std::string(out.begin(), out.end());
}

TEST(SoundRunner, AnAudioGroupLoadsFromItsFileAndReportsItThroughTheAsynchronousEvent)
{
    RunOptions options;
    options.files = {{"audiogroup1.dat", GroupFile(OggImage(ToneSamples(48000, 1, 48000), 1, 48000))}};
    const RunResult run = RunRunner(GroupGame(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    for (const char* line : {"loaded before 0", "play before -1", "load 1", "load again 0", "group 0 progress 100",
                             "name agMusic", "async audiogroup_load", "group id 1", "progress 100", "loaded after 1",
                             "grouped playing 1", "unload 1", "loaded while unloading 0", "loaded after unload 0",
                             "playing after unload 0", "reload 1"}) {
        EXPECT_NE(FindLine(run.log, line), std::string::npos) << line << "\n" << run.Describe();
    }
    // A damaged group file: the load is refused and no event comes.
    options.files = {{"audiogroup1.dat", "FORM\x08\0\0\0ABCD\x01\0\0\0"}};
    const RunResult broken = RunRunner(GroupGame(), options);
    ASSERT_TRUE(broken.Exited()) << broken.Describe();
    EXPECT_NE(FindLine(broken.log, "load 0"), std::string::npos) << broken.Describe();
    EXPECT_EQ(broken.log.find("async "), std::string::npos) << broken.Describe();
}

// A legacy game (the newer engine off) whose sound 0, sndMusic, is the
// music file "music.mp3" beside the game.
void AddMusicFileSound(BytecodeGame& game)
{
    game.Options().flags &= ~kNewAudioOption;
    game.AddChunks([](ContainerWriter& writer) {
        writer.BeginChunk("SOND");
        const std::vector<Label> entries = writer.PutPointerList(1);
        writer.DefineLabel(entries[0]);
        writer.PutStringRef("sndMusic");
        writer.PutI32(1);  // background music
        writer.PutStringRef(".mp3");
        writer.PutStringRef("music.mp3");
        writer.PutI32(0);
        writer.PutF32(1.0f);
        writer.PutF32(0.0f);
        writer.PutU32(1);
        writer.PutI32(-1);
        writer.EndChunk();
        writer.BeginChunk("AUDO");
        writer.PutU32(0);
        writer.EndChunk();
    });
}

// sound_play plays sndMusic through the music player, it ends by itself,
// sound_loop plays it on until sound_stop.
std::vector<uint8_t> MusicGame()
{
    BytecodeGame game;
    AddMusicFileSound(game);
    // The tune starts a few frames in, once the window's drawing state is
    // made: on a loaded machine that can take longer than the tune.
    Code& create = game.AddCode("gml_Object_oMusic_Create_0");
    create.PushInt(3).PushIndex(3).PopBuiltinArray("alarm");
    Code& start = game.AddCode("gml_Object_oMusic_Alarm_3");
    start.PushInt(0).CallAndDrop("sound_play", 1);
    start.PushInt(2).PushIndex(0).PopBuiltinArray("alarm");
    start.PushInt(180).PushIndex(1).PopBuiltinArray("alarm");
    start.PushInt(240).PushIndex(2).PopBuiltinArray("alarm");
    Code& first = game.AddCode("gml_Object_oMusic_Alarm_0");
    first.PushText("music playing ").PushInt(0).Call("sound_isplaying", 1).Call("string", 1).Add().PrintTop();
    Code& second = game.AddCode("gml_Object_oMusic_Alarm_1");
    second.PushText("music ended ").PushInt(0).Call("sound_isplaying", 1).Call("string", 1).Add().PrintTop();
    second.PushInt(0).CallAndDrop("sound_loop", 1);
    Code& third = game.AddCode("gml_Object_oMusic_Alarm_2");
    third.PushText("music looping ").PushInt(0).Call("sound_isplaying", 1).Call("string", 1).Add().PrintTop();
    third.PushInt(0).CallAndDrop("sound_stop", 1);
    third.PushText("music stopped ").PushInt(0).Call("sound_isplaying", 1).Call("string", 1).Add().PrintTop();
    third.PushText("cd present ").Call("cd_present", 0).Call("string", 1).Add().PrintTop();
    third.PushText("cd tracks ").Call("cd_number", 0).Call("string", 1).Add().PrintTop();
    third.CallAndDrop("game_end", 0);
    const int music = game.AddObject("oMusic", {{ev_create, 0, create.Index()}, {ev_alarm, 0, first.Index()},
                                                 {ev_alarm, 1, second.Index()}, {ev_alarm, 2, third.Index()},
                                                 {ev_alarm, 3, start.Index()}});
    game.AddInstance(game.AddRoom("rm_only"), music);
    return game.Build();
}

TEST(SoundRunner, MusicFromAnMp3BesideTheGamePlaysEndsLoopsAndStops)
{
    const std::vector<uint8_t> mp3 = Mp3Image(ToneSamples(22050, 2, 44100), 2, 44100);
    RunOptions options;
    options.files = {{"music.mp3", std::string(mp3.begin(), mp3.end())}};
    const RunResult run = RunRunner(MusicGame(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    for (const char* line : {"music playing 1", "music ended 0", "music looping 1", "music stopped 0", "cd present 0",
                             "cd tracks 0"}) {
        EXPECT_NE(FindLine(run.log, line), std::string::npos) << line << "\n" << run.Describe();
    }
}

// MCI_command over the music layer: a game opens "music.mp3" beside it as
// its own device, plays, pauses, stops, seeks and closes it, and prints each
// answer; the legacy player's file answers under its alias MediaFile1; the
// CD device answers as on a machine without a drive; a command that is not
// understood answers "".
std::vector<uint8_t> MciGame()
{
    BytecodeGame game;
    AddMusicFileSound(game);
    auto say = [](Code& code, const std::string& label, const std::string& command) {
        code.PushText(label + " [").PushText(command).Call("MCI_command", 1).Add().PushText("]").Add().PrintTop();
    };
    Code& create = game.AddCode("gml_Object_oMci_Create_0");
    say(create, "open", "open \"music.mp3\" type mpegvideo alias tune");
    say(create, "format", "set tune time format milliseconds wait");
    say(create, "length", "status tune length");
    say(create, "play", "play tune repeat");
    say(create, "playing", "status tune mode");
    say(create, "twice", "open music.mp3 type mpegvideo alias TUNE");
    say(create, "cd open", "open cdaudio");
    say(create, "cd media", "status cdaudio media present");
    create.PushText("cd present ").Call("cd_present", 0).Call("string", 1).Add().PrintTop();
    say(create, "unknown", "fly tune to the moon");
    say(create, "empty", "");
    say(create, "not open", "status nothing mode");
    create.PushInt(10).PushIndex(0).PopBuiltinArray("alarm");
    Code& later = game.AddCode("gml_Object_oMci_Alarm_0");
    say(later, "position", "status tune position");
    say(later, "pause", "pause tune");
    say(later, "paused", "status tune mode");
    say(later, "resume", "resume tune");
    say(later, "resumed", "status tune mode");
    say(later, "volume", "setaudio tune volume to 250");
    say(later, "volume is", "status tune volume");
    say(later, "too loud", "setaudio tune volume to 5000");
    say(later, "stop", "stop tune");
    say(later, "stopped", "status tune mode");
    say(later, "seek", "seek tune to start");
    say(later, "close", "close tune");
    say(later, "closed", "status tune mode");
    later.PushInt(0).CallAndDrop("sound_loop", 1);
    say(later, "music", "status MediaFile1 mode");
    later.PushInt(0).CallAndDrop("sound_stop", 1);
    say(later, "music stopped", "status MediaFile1 mode");
    later.CallAndDrop("game_end", 0);
    const int mci = game.AddObject("oMci", {{ev_create, 0, create.Index()}, {ev_alarm, 0, later.Index()}});
    game.AddInstance(game.AddRoom("rm_only"), mci);
    return game.Build();
}

TEST(SoundRunner, MciCommandDrivesAMusicFileAndAnswersAsAMachineWithoutACdDrive)
{
    const std::vector<uint8_t> mp3 = Mp3Image(ToneSamples(22050, 2, 44100), 2, 44100);
    RunOptions options;
    options.files = {{"music.mp3", std::string(mp3.begin(), mp3.end())}};
    const RunResult run = RunRunner(MciGame(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"open []", "format []", "playing [playing]", "twice []", "cd open []", "cd media []", "cd present 0",
                         "unknown []", "empty []", "not open []", "pause []", "paused [paused]", "resume []",
                         "resumed [playing]", "volume []", "volume is [250]", "too loud []", "stop []",
                         "stopped [stopped]", "seek []", "close []", "closed []", "music [playing]", "music stopped []"});
    // Half a second of music (and the encoder's few frames of delay), well into its first pass.
    int length = 0, position = 0;
    const size_t at = run.log.find("length [");
    ASSERT_NE(at, std::string::npos) << run.Describe();
    EXPECT_EQ(std::sscanf(run.log.c_str() + at, "length [%d]", &length), 1) << run.Describe();
    EXPECT_GE(length, 500);
    EXPECT_LE(length, 600);
    const size_t pos = run.log.find("position [");
    ASSERT_NE(pos, std::string::npos) << run.Describe();
    EXPECT_EQ(std::sscanf(run.log.c_str() + pos, "position [%d]", &position), 1) << run.Describe();
    EXPECT_GT(position, 0) << "the file plays on";
    EXPECT_LT(position, length);
}

}  // namespace
