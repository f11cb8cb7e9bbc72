// Ogg sounds on voices through the engine, on the null device with its own
// mixer thread and the stream threads: frames are ticked in real time, so a
// voice plays, reports its track position, loops, seeks, stops and is
// released as it would in a game; shutdown joins every stream thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "runner/audio/audio.h"
#include "runner/audio/ogg_audio.h"
#include "runner/core/command_line.h"
#include "runner/core/frame_clock.h"
#include "tests/audio/ogg_image.h"
#include "tools/container_writer/container_writer.h"

namespace {

struct Chunks {
    std::vector<uint8_t> bytes;
    uint32_t sond = 0, sondLength = 0, audo = 0, audoLength = 0;
};

// SOND with one sound per image (kind 102: Ogg data kept in memory, or 103:
// decoded whole when prepared) and AUDO with the images.
Chunks OggChunks(const std::vector<std::vector<uint8_t>>& images, int32_t kind)
{
    Chunks out;
    ContainerWriter writer;
    writer.BeginChunk("SOND");
    out.sond = static_cast<uint32_t>(writer.Position());
    const std::vector<Label> entries = writer.PutPointerList(static_cast<int>(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        writer.DefineLabel(entries[i]);
        writer.PutStringRef("snd" + std::to_string(i));
        writer.PutI32(kind);
        writer.PutStringRef(".ogg");
        writer.PutStringRef("snd" + std::to_string(i) + ".ogg");
        writer.PutI32(0);
        writer.PutF32(1.0f);
        writer.PutF32(1.0f);
        writer.PutI32(0);
        writer.PutI32(static_cast<int32_t>(i));
    }
    writer.EndChunk();
    writer.BeginChunk("AUDO");
    out.audo = static_cast<uint32_t>(writer.Position());
    const std::vector<Label> blocks = writer.PutPointerList(static_cast<int>(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        writer.DefineLabel(blocks[i]);
        writer.PutU32(static_cast<uint32_t>(images[i].size()));
        writer.PutBytes(images[i]);
    }
    writer.EndChunk();
    writer.WriteStringPool();
    out.bytes = writer.Finish();
    out.sondLength = out.audo - 8 - out.sond;
    out.audoLength = static_cast<uint32_t>(out.bytes.size()) - out.audo;
    return out;
}

class OggVoices : public ::testing::Test {
protected:
    void SetUp() override
    {
        Runner_Switches().audioOn = true;
        g_TargetRate = 60;
        Audio_Reset();
        Audio_SetNewSystem(true);
        SoundHW_Create();
    }
    void TearDown() override
    {
        SoundHW_Quit();
        EXPECT_EQ(g_OggAudio.ThreadCount(), 0) << "shutdown joined the stream threads";
        Audio_Reset();
        Audio_SetNewSystem(false);
    }
    void Load(const std::vector<std::vector<uint8_t>>& images, int32_t kind = 102)
    {
        m_chunks = OggChunks(images, kind);
        std::string error;
        ASSERT_TRUE(Audio_Load(m_chunks.bytes, m_chunks.sond, m_chunks.sondLength, &error)) << error;
        ASSERT_TRUE(Audio_WAVs(m_chunks.bytes, m_chunks.audo, m_chunks.audoLength, 0, &error)) << error;
        Audio_Prepare();
    }
    // One game frame: the audio tick, then a frame's wait.
    static void Frame()
    {
        Audio_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    // Frames until done() holds; the limit only ends a run that hangs.
    template <typename Done>
    static bool FramesUntil(Done done)
    {
        for (int i = 0; i < 3000; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }

    Chunks m_chunks;
};

TEST_F(OggVoices, AStreamPlaysAdvancesAndIsReleasedAfterItsEnd)
{
    Load({OggImage(ToneSamples(24000, 1, 48000), 1, 48000), OggImage(ToneSamples(96000, 2, 48000), 2, 48000)});
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(0), 0.5f) << "measured from the stream";
    const int v = Audio_PlaySound(0, 1.0, 0);
    ASSERT_GE(v, kFirstVoiceId);
    EXPECT_TRUE(Audio_IsPlaying(v)) << "playing from the request on";
    EXPECT_TRUE(FramesUntil([v] { return Audio_GetTrackPos(v) > 0.1f; })) << "the stream advanced";
    EXPECT_TRUE(Audio_IsPlaying(v));
    EXPECT_TRUE(FramesUntil([v] { return !Audio_IsPlaying(v); })) << "released once the stream ended";
    EXPECT_EQ(Audio_FindVoice(v), nullptr);

    // A looping stereo stream passes its length and wraps its position.
    const int loop = Audio_PlaySound(1, 1.0, 1);
    float last = 0.0f;
    bool wrapped = false;
    for (int i = 0; i < 200 && !wrapped; ++i) {
        Frame();
        const float position = Audio_GetTrackPos(loop);
        ASSERT_LE(position, 2.0f);
        wrapped = position + 0.5f < last;
        last = position;
    }
    EXPECT_TRUE(wrapped) << "the position wrapped at the sound's length";
    EXPECT_TRUE(Audio_IsPlaying(loop));

    // A seek while paused moves the position there once the stream thread
    // takes it, and the pause holds it however long the frames take;
    // resumed, the stream goes on from there.
    Audio_PauseSound(loop);
    EXPECT_TRUE(Audio_IsPaused(loop));
    Audio_SetTrackPos(loop, 1.5f);
    EXPECT_TRUE(FramesUntil([loop] { return Audio_GetTrackPos(loop) == 1.5f; }));
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(loop), 1.5f);
    Audio_ResumeSound(loop);
    EXPECT_FALSE(Audio_IsPaused(loop));
    EXPECT_TRUE(FramesUntil([loop] { return Audio_GetTrackPos(loop) > 1.5f; }));

    Audio_StopSound(loop);
    EXPECT_TRUE(FramesUntil([loop] { return !Audio_IsPlaying(loop); }));
}

TEST_F(OggVoices, PlayAndStopInOneFrameAndBrokenDataReleaseTheVoice)
{
    std::vector<uint8_t> junk(4000, 0x21);
    Load({OggImage(ToneSamples(48000, 1, 48000), 1, 48000), junk});
    const int v = Audio_PlaySound(0, 1.0, 0);
    Audio_StopAll(true);
    EXPECT_TRUE(Audio_IsPlaying(v)) << "until the stream layer lets it go";
    EXPECT_TRUE(FramesUntil([v] { return !Audio_IsPlaying(v); }));

    const int broken = Audio_PlaySound(1, 1.0, 1);
    ASSERT_GE(broken, kFirstVoiceId);
    EXPECT_TRUE(FramesUntil([broken] { return !Audio_IsPlaying(broken); })) << "a stream that never opens";
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(1), -1.0f);

    // Many voices at once spread over the four stream threads.
    std::vector<int> voices;
    for (int i = 0; i < 12; ++i) voices.push_back(Audio_PlaySound(0, 1.0, 1));
    EXPECT_TRUE(FramesUntil([&voices] {
        return std::all_of(voices.begin(), voices.end(), [](int voice) { return Audio_GetTrackPos(voice) > 0.0f; });
    })) << "every voice streams";
    EXPECT_EQ(g_OggAudio.ThreadCount(), 4);
    EXPECT_EQ(g_OggAudio.FindChannel(5), g_OggAudio.FindChannel(5)) << "stable";
    ASSERT_NE(g_OggAudio.FindChannel(5), nullptr);
    EXPECT_EQ(g_OggAudio.FindChannel(5)->voiceIndex, 5);
    // Shutdown with every voice streaming (TearDown) joins the threads.
}

TEST_F(OggVoices, DecompressedOnLoadPlaysFromItsBuffer)
{
    Load({OggImage(ToneSamples(24000, 1, 48000), 1, 48000)}, 103);
    const CAudioSound* sound = Audio_GetSound(0);
    ASSERT_GT(sound->alBuffer, 0);
    EXPECT_EQ(sound->decoded.size(), 48000u);
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(0), 0.5f);
    const int v = Audio_PlaySound(0, 1.0, 0);
    EXPECT_FALSE(Audio_FindVoice(v)->ogg);
    EXPECT_TRUE(FramesUntil([v] { return Audio_GetTrackPos(v) > 0.1f; }));
}

}  // namespace
