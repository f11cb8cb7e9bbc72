// The audio engine in the real runner: a game whose options select the newer
// engine plays a WAV sound from its SOND and AUDO chunks through
// audio_play_sound and logs audio_is_playing and track positions over
// frames, with and without "-noaudio".

#include <gtest/gtest.h>

#include "tests/audio/wav_image.h"
#include "tests/support/bytecode_game.h"

namespace {

using Code = BytecodeGame::Code;

constexpr uint32_t kSoundNewAudioOption = 0x4;

// sndTone (an in-memory WAV of two seconds, volume 0.75) as sound 0 of the
// SOND and AUDO chunks, for the engine the options select.
void AddSoundRunnerTone(BytecodeGame& game, bool newAudio)
{
    game.AddChunks([newAudio](ContainerWriter& writer) {
        writer.BeginChunk("SOND");
        const std::vector<Label> entries = writer.PutPointerList(1);
        writer.DefineLabel(entries[0]);
        writer.PutStringRef("sndTone");
        writer.PutI32(newAudio ? 101 : 0);  // uncompressed, in memory / an ordinary legacy sound
        writer.PutStringRef(".wav");
        writer.PutStringRef("sndTone.wav");
        writer.PutI32(0);
        writer.PutF32(0.75f);
        writer.PutF32(1.0f);
        writer.PutI32(0);
        writer.PutI32(0);
        writer.EndChunk();
        writer.BeginChunk("AGRP");
        writer.PutU32(0);
        writer.EndChunk();
        writer.BeginChunk("AUDO");
        const std::vector<Label> images = writer.PutPointerList(1);
        // Ten seconds: the first frames, which make the window's drawing
        // state, can take seconds on a loaded machine, and the tone must
        // still play when the game asks.
        const std::vector<uint8_t> wav = WavImage(std::vector<int16_t>(480000, 800), 48000);
        writer.DefineLabel(images[0]);
        writer.PutU32(static_cast<uint32_t>(wav.size()));
        writer.PutBytes(wav);
        writer.EndChunk();
    });
}

// The create event plays sndTone through both systems (only the one the options select acts);
// alarm 0 (frame 5) logs its state and stops it; alarm 1 (frame 10) logs it
// again and ends the game.
std::vector<uint8_t> PlayingGame(bool newAudio)
{
    BytecodeGame game;
    if (newAudio) game.Options().flags |= kSoundNewAudioOption;
    else game.Options().flags &= ~kSoundNewAudioOption;
    AddSoundRunnerTone(game, newAudio);
    Code& create = game.AddCode("gml_Object_oPlayer_Create_0");
    // audio_play_sound(sndTone, 10, false): arguments pushed last first.
    create.PushInt(0).PushInt(10).PushInt(0).Call("audio_play_sound", 3).PopVar(kSelf, "voice");
    create.PushText("voice ").PushVar(kSelf, "voice").Call("string", 1).Add().PrintTop();
    create.PushText("system ").Call("audio_system", 0).Call("string", 1).Add().PrintTop();
    create.PushInt(0).CallAndDrop("sound_play", 1);
    create.PushInt(5).PushIndex(0).PopBuiltinArray("alarm");
    create.PushInt(10).PushIndex(1).PopBuiltinArray("alarm");

    Code& first = game.AddCode("gml_Object_oPlayer_Alarm_0");
    first.PushText("playing ").PushVar(kSelf, "voice").Call("audio_is_playing", 1).Call("string", 1).Add().PrintTop();
    first.PushText("sound playing ").PushInt(0).Call("audio_is_playing", 1).Call("string", 1).Add().PrintTop();
    first.PushText("position ").PushVar(kSelf, "voice").Call("audio_sound_get_track_position", 1)
        .Call("string", 1).Add().PrintTop();
    first.PushText("gain ").PushInt(0).Call("audio_sound_get_gain", 1).Call("string", 1).Add().PrintTop();
    first.PushText("name ").PushVar(kSelf, "voice").Call("audio_get_name", 1).Call("string", 1).Add().PrintTop();
    first.PushText("legacy playing ").PushInt(0).Call("sound_isplaying", 1).Call("string", 1).Add().PrintTop();
    first.PushVar(kSelf, "voice").CallAndDrop("audio_stop_sound", 1);
    first.PushInt(0).CallAndDrop("sound_stop", 1);

    Code& second = game.AddCode("gml_Object_oPlayer_Alarm_1");
    second.PushText("after stop ").PushVar(kSelf, "voice").Call("audio_is_playing", 1).Call("string", 1).Add().PrintTop();
    second.PushText("legacy after stop ").PushInt(0).Call("sound_isplaying", 1).Call("string", 1).Add().PrintTop();
    second.CallAndDrop("game_end", 0);

    const int player = game.AddObject("oPlayer", {{ev_create, 0, create.Index()}, {ev_alarm, 0, first.Index()},
                                                   {ev_alarm, 1, second.Index()}});
    game.AddInstance(game.AddRoom("rm_only"), player);
    return game.Build();
}

TEST(SoundRunner, AudioPlaySoundPlaysAVoiceThatStopsWhenAskedAndDoesNothingWithoutAudio)
{
    const std::vector<uint8_t> game = PlayingGame(true);
    {
        SCOPED_TRACE("audio on");
        const RunResult run = RunRunner(game, RunOptions{});
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
        EXPECT_NE(FindLine(run.log, "voice 400001"), std::string::npos) << run.Describe();
        EXPECT_NE(FindLine(run.log, "system 1"), std::string::npos) << run.Describe();
        EXPECT_NE(FindLine(run.log, "playing 1"), std::string::npos) << run.Describe();
        EXPECT_NE(FindLine(run.log, "sound playing 1"), std::string::npos) << run.Describe();
        EXPECT_NE(FindLine(run.log, "gain 0.75"), std::string::npos) << run.Describe();
        EXPECT_NE(FindLine(run.log, "name sndTone"), std::string::npos) << run.Describe();
        EXPECT_NE(run.log.find("position "), std::string::npos) << run.Describe();
        EXPECT_EQ(run.log.find("position 0\n"), std::string::npos) << "the voice advanced\n" << run.Describe();
        EXPECT_NE(FindLine(run.log, "after stop 0"), std::string::npos) << run.Describe();
        EXPECT_NE(FindLine(run.log, "legacy playing 0"), std::string::npos) << "sound_play does nothing\n"
                                                                              << run.Describe();
    }
    {
        SCOPED_TRACE("-noaudio");
        RunOptions options;
        options.arguments = {"-noaudio"};
        const RunResult run = RunRunner(game, options);
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
        // Every audio built-in returns at once, leaving the result the
        // interpreter starts each call with (real 0).
        EXPECT_NE(FindLine(run.log, "voice 0"), std::string::npos) << run.Describe();
        EXPECT_NE(FindLine(run.log, "system 0"), std::string::npos) << run.Describe();
        EXPECT_NE(FindLine(run.log, "playing 0"), std::string::npos) << run.Describe();
        EXPECT_NE(FindLine(run.log, "name 0"), std::string::npos) << run.Describe();
        EXPECT_NE(FindLine(run.log, "after stop 0"), std::string::npos) << run.Describe();
    }
}

// audio_stop_all soft-stops: the voice fades out over two frames, but from
// the call on its id names no live voice, so audio_is_playing of the id is 0
// at once while the sound, which the fading voice still plays, is playing.
TEST(SoundRunner, AVoiceIsNotPlayingRightAfterAudioStopAllWhileItsSoundStillIs)
{
    BytecodeGame game;
    game.Options().flags |= kSoundNewAudioOption;
    AddSoundRunnerTone(game, true);
    Code& create = game.AddCode("gml_Object_oPlayer_Create_0");
    create.PushInt(0).PushInt(10).PushInt(0).Call("audio_play_sound", 3).PopVar(kSelf, "voice");
    create.PushInt(2).PushIndex(0).PopBuiltinArray("alarm");
    Code& alarm = game.AddCode("gml_Object_oPlayer_Alarm_0");
    PrintLabelled(alarm.PushVar(kSelf, "voice").Call("audio_is_playing", 1), "before voice ");
    alarm.CallAndDrop("audio_stop_all", 0);
    PrintLabelled(alarm.PushVar(kSelf, "voice").Call("audio_is_playing", 1), "after voice ");
    PrintLabelled(alarm.PushInt(0).Call("audio_is_playing", 1), "after sound ");
    alarm.CallAndDrop("game_end", 0);
    const int player = game.AddObject("oPlayer", {{ev_create, 0, create.Index()}, {ev_alarm, 0, alarm.Index()}});
    game.AddInstance(game.AddRoom("rm_only"), player);

    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"before voice 1", "after voice 0", "after sound 1"});
}

TEST(SoundRunner, TheLegacyBuiltInsPlayWhenTheOptionsDoNotSelectTheNewerEngine)
{
    const RunResult run = RunRunner(PlayingGame(false), RunOptions{});
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_NE(FindLine(run.log, "voice -1"), std::string::npos) << "the newer engine is off\n" << run.Describe();
    EXPECT_NE(FindLine(run.log, "system 0"), std::string::npos) << run.Describe();
    EXPECT_NE(FindLine(run.log, "legacy playing 1"), std::string::npos) << run.Describe();
    EXPECT_NE(FindLine(run.log, "legacy after stop 0"), std::string::npos) << run.Describe();
}

// The sound asset built-ins on sndTone and on a WAV file beside the game:
// the create event queries sound 0, adds "added.wav" (and a missing file) and
// plays the added sound; alarm 0 (frame 3) logs that it plays, deletes it
// twice and ends the game.
std::vector<uint8_t> AssetGame(bool newAudio)
{
    BytecodeGame game;
    if (newAudio) game.Options().flags |= kSoundNewAudioOption;
    else game.Options().flags &= ~kSoundNewAudioOption;
    AddSoundRunnerTone(game, newAudio);
    Code& create = game.AddCode("gml_Object_oPlayer_Create_0");
    create.PushText("exists ").PushInt(0).Call("sound_exists", 1).Call("string", 1).Add().PrintTop();
    create.PushText("name ").PushInt(0).Call("sound_get_name", 1).Add().PrintTop();
    create.PushText("kind ").PushInt(0).Call("sound_get_kind", 1).Call("string", 1).Add().PrintTop();
    // sound_add("added.wav", 0, true): arguments pushed last first.
    create.PushInt(1).PushInt(0).PushText("added.wav").Call("sound_add", 3).PopVar(kSelf, "added");
    create.PushText("added ").PushVar(kSelf, "added").Call("string", 1).Add().PrintTop();
    create.PushText("added exists ").PushInt(1).Call("sound_exists", 1).Call("string", 1).Add().PrintTop();
    create.PushText("added name ").PushInt(1).Call("sound_get_name", 1).Add().PrintTop();
    create.PushText("missing ").PushInt(1).PushInt(0).PushText("missing.wav").Call("sound_add", 3)
        .Call("string", 1).Add().PrintTop();
    create.PushInt(1).CallAndDrop("sound_play", 1);
    create.PushInt(3).PushIndex(0).PopBuiltinArray("alarm");

    Code& alarm = game.AddCode("gml_Object_oPlayer_Alarm_0");
    alarm.PushText("added playing ").PushInt(1).Call("sound_isplaying", 1).Call("string", 1).Add().PrintTop();
    alarm.PushText("deleted ").PushInt(1).Call("sound_delete", 1).Call("string", 1).Add().PrintTop();
    alarm.PushText("exists after ").PushInt(1).Call("sound_exists", 1).Call("string", 1).Add().PrintTop();
    alarm.PushText("name after ").PushInt(1).Call("sound_get_name", 1).Add().PrintTop();
    alarm.PushText("deleted again ").PushInt(1).Call("audio_delete", 1).Call("string", 1).Add().PrintTop();
    alarm.CallAndDrop("game_end", 0);

    const int player = game.AddObject("oPlayer", {{ev_create, 0, create.Index()}, {ev_alarm, 0, alarm.Index()}});
    game.AddInstance(game.AddRoom("rm_only"), player);
    return game.Build();
}

RunOptions WithAddedWav()
{
    const std::vector<uint8_t> wav = WavImage(std::vector<int16_t>(480000, 1200), 48000);  // ten seconds
    RunOptions options;
    options.files = {{"added.wav", std::string(wav.begin(), wav.end())}};
    return options;
}

TEST(SoundRunner, TheLegacySoundAssetBuiltInsAddPlayAndDeleteASoundFromTheGamesFolder)
{
    const RunResult run = RunRunner(AssetGame(false), WithAddedWav());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    for (const char* line : {"exists 1", "name sndTone", "kind 0", "added 1", "added exists 1", "added name added.wav",
                             "missing -1", "added playing 1", "deleted 1", "exists after 0", "name after <undefined>",
                             "deleted again 0"}) {
        EXPECT_NE(FindLine(run.log, line), std::string::npos) << line << "\n" << run.Describe();
    }
    EXPECT_NE(run.log.find("Trying to delete non-existing sound."), std::string::npos) << run.Describe();
}

TEST(SoundRunner, WithTheNewerEngineTheSoundAssetQueriesAnswerFromItAndSoundAddAddsNothing)
{
    const RunResult run = RunRunner(AssetGame(true), WithAddedWav());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    // The kind is the legacy record's, and the newer engine keeps none.
    for (const char* line : {"exists 1", "name sndTone", "kind -1", "added exists 0", "added name <undefined>",
                             "added playing 0", "exists after 0"}) {
        EXPECT_NE(FindLine(run.log, line), std::string::npos) << line << "\n" << run.Describe();
    }
    EXPECT_EQ(run.log.find("Trying to delete non-existing sound."), std::string::npos) << run.Describe();
}

}  // namespace
