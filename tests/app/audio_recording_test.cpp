// Recording through the runner executable: with SDL's disk driver the
// capture device reads a file of samples, and the game's recording event
// receives them in a byte buffer; with the dummy driver there is no capture
// device and the recorder built-ins give their "no device" answers.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"

namespace {

using S = Script;
using Code = BytecodeGame::Code;

constexpr int kAudioRecording = 73;
constexpr int kBufferS16 = 4;

void PrintMap(Code& code, const char* label, const char* map, const char* key)
{
    code.Print(label);
    code.PushText(key).PushBuiltin(map).Call("ds_map_find_value", 2).Call("string", 1).PrintTop();
}

// oMic starts recording on device 0 and, at its first recording event, reads
// the first two samples and stops; an alarm ends a game that hears nothing.
std::vector<uint8_t> RecordingGame(bool withDevice)
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_Object_oMic_Create_0");
    S c(create);
    create.Print("count:");
    c.Print("audio_get_recorder_count", {});
    if (withDevice) {
        c.Keep("info", "audio_get_recorder_info", {S::R(0)});
        create.Print("info:");
        create.PushText("sample_rate").PushVar(kGlobal, "info").Call("ds_map_find_value", 2).PrintTop();
        create.PushText("data_format").PushVar(kGlobal, "info").Call("ds_map_find_value", 2).PrintTop();
    } else {
        create.Print("info:");
        c.Print("audio_get_recorder_info", {S::R(0)});
    }
    create.Print("start:");
    c.Keep("rec", "audio_start_recording", {S::R(0)});
    create.PushVar(kGlobal, "rec").PrintTop();
    c.Print("audio_start_recording", {S::R(0)});
    create.Print("stop before:");
    c.Print("audio_stop_recording", {S::R(5)});
    create.PushInt(withDevice ? 90 : 5).PushIndex(0).PopBuiltinArray("alarm");

    Code& heard = game.AddCode("gml_Object_oMic_Other_73");
    S h(heard);
    PrintMap(heard, "channel:", "async_load", "channel_index");
    heard.Print("samples:");
    heard.PushInt(kBufferS16).PushInt(0).PushText("buffer_id").PushBuiltin("async_load").Call("ds_map_find_value", 2)
        .Call("buffer_peek", 3).PrintTop();
    heard.PushInt(kBufferS16).PushInt(2).PushText("buffer_id").PushBuiltin("async_load").Call("ds_map_find_value", 2)
        .Call("buffer_peek", 3).PrintTop();
    heard.Print("enough:");
    heard.PushText("data_len").PushBuiltin("async_load").Call("ds_map_find_value", 2).PushInt(3200).Sub().Call("sign", 1).PrintTop();
    heard.Print("stop:");
    h.Print("audio_stop_recording", {S::G("rec")});
    h.Print("audio_stop_recording", {S::G("rec")});
    heard.CallAndDrop("game_end", 0);

    Code& end = game.AddCode("gml_Object_oMic_Alarm_0");
    end.Print("no event");
    end.CallAndDrop("game_end", 0);
    const int mic = game.AddObject("oMic", {{ev_create, 0, create.Index()}, {ev_other, kAudioRecording, heard.Index()},
                                            {ev_alarm, 0, end.Index()}});
    game.AddInstance(game.AddRoom("rm_mic"), mic);
    return game.Build();
}

TEST(AudioRecordingRunner, ACaptureDeviceDeliversItsSamplesToTheRecordingEvent)
{
    TempFolder folder("zb_audio_recording");
    // 16-bit samples 100, 200, ..., 800 over and over: thirty seconds at
    // 16000 Hz, more than a slow start can let pile up.
    std::string input;
    for (int i = 0; i < 16000 * 30; ++i) {
        const auto v = static_cast<int16_t>(100 * (i % 8 + 1));
        input.push_back(static_cast<char>(v & 0xFF));
        input.push_back(static_cast<char>(v >> 8));
    }
    WriteFileText(folder.Path() / "in.raw", input);
    RunOptions options;
    options.environment = {{"SDL_AUDIODRIVER", "disk"},
                           {"SDL_DISKAUDIOFILEIN", (folder.Path() / "in.raw").string()},
                           {"SDL_DISKAUDIOFILE", (folder.Path() / "out.raw").string()}};
    options.timeout = std::chrono::seconds(60);
    const RunResult run = RunRunner(RecordingGame(true), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "count:", "1")) << run.log;
    EXPECT_TRUE(LinesFollow(run.log, "info:", "16000\n4")) << run.log;
    EXPECT_TRUE(LinesFollow(run.log, "start:", "0\n-1")) << "the recorder, then: already recording\n" << run.log;
    EXPECT_TRUE(LinesFollow(run.log, "stop before:", "-1")) << run.log;
    EXPECT_TRUE(LinesFollow(run.log, "channel:", "0")) << run.log;
    // The file's samples in order: from its start, or later when the ring
    // of two seconds overflowed before the first read.
    const size_t at = run.log.find("samples:\n");
    ASSERT_NE(at, std::string::npos) << run.log;
    int first = 0, second = 0;
    ASSERT_EQ(std::sscanf(run.log.c_str() + at, "samples:\n%d\n%d", &first, &second), 2) << run.log;
    EXPECT_TRUE(first >= 100 && first <= 800 && first % 100 == 0) << first;
    EXPECT_EQ(second, first == 800 ? 100 : first + 100) << run.log;
    EXPECT_TRUE(LinesFollow(run.log, "enough:", "1")) << "more than a tenth of a second\n" << run.log;
    EXPECT_TRUE(LinesFollow(run.log, "stop:", "0\n-1")) << run.log;
    EXPECT_EQ(run.log.find("no event"), std::string::npos) << run.log;
}

TEST(AudioRecordingRunner, WithoutACaptureDeviceTheRecorderBuiltInsAnswerNoDevice)
{
    RunOptions options;
    options.timeout = std::chrono::seconds(60);
    const RunResult run = RunRunner(RecordingGame(false), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "count:", "0")) << run.log;
    EXPECT_TRUE(LinesFollow(run.log, "info:", "-1")) << run.log;
    EXPECT_TRUE(LinesFollow(run.log, "start:", "-1\n-1")) << run.log;
    EXPECT_NE(run.log.find("no event"), std::string::npos) << run.log;
}

}  // namespace
