// Sync groups on a context whose mixer the test runs while the group's own
// thread decodes: the members start together and stay aligned, each wrapped
// by its own length, their sum clipped at ±32767; stop and start begin again
// at 0; a group of unopenable members is deleted at the next tick.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "runner/audio/audio_engine.h"
#include "runner/audio/ogg_audio.h"
#include "runner/audio/ogg_sync.h"
#include "tests/audio/al_fixture.h"
#include "tests/audio/ogg_image.h"

namespace {

constexpr long kRate = 48000;

class SyncGroupTest : public AlFixture {
protected:
    void SetUp() override
    {
        AlFixture::SetUp();
        g_OggAudio.Init(4, 128);
    }
    void TearDown() override
    {
        g_OggAudio.Quit();
        AlFixture::TearDown();
    }
    static CAudioSound Sound(const std::vector<uint8_t>& image)
    {
        CAudioSound sound;
        sound.data = image;
        sound.compressed = true;
        return sound;
    }
    // Waits (really) until the group's source plays; the minute only ends a run that hangs.
    static bool WaitPlaying(ALuint source)
    {
        for (int i = 0; i < 6000; ++i) {
            ALint state = AL_INITIAL;
            alGetSourcei(source, AL_SOURCE_STATE, &state);
            if (state == AL_PLAYING) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Left-channel frames, mixed a period at a time, each once the group's
    // thread has queued again every block played (both blocks ahead: more
    // than a period), however late a loaded machine lets it run.
    std::vector<int16_t> Listen(ALuint source, size_t frames)
    {
        alSource3f(source, AL_POSITION, -1.0f, 0.0f, 0.0f);
        std::vector<int16_t> out;
        while (out.size() < frames) {
            for (int waited = 0; waited < 6000; ++waited) {
                ALint processed = 0;
                alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
                if (processed == 0) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            const std::vector<int16_t> left = Channel(Mix(1600), 0);
            out.insert(out.end(), left.begin(), left.end());
        }
        return out;
    }
};

TEST_F(SyncGroupTest, MembersStartTogetherAndStayAlignedEachWrappedByItsLength)
{
    // A loud long tone and a short one at full scale: their sum clips.
    const std::vector<uint8_t> longImage = OggImage(ToneSamples(20000, 1, kRate, 440.0, 20000.0), 1, kRate);
    const std::vector<uint8_t> shortImage = OggImage(ToneSamples(7000, 1, kRate, 660.0, 20000.0), 1, kRate);
    const std::vector<int16_t> a = OggDecode(longImage), b = OggDecode(shortImage);
    ASSERT_EQ(a.size(), 20000u);
    ASSERT_EQ(b.size(), 7000u);
    CAudioSound first = Sound(longImage), second = Sound(shortImage);

    const int group = g_OggAudio.CreateSyncGroup(true);
    EXPECT_EQ(group, 0);
    g_OggAudio.StartSyncGroup(group);
    EXPECT_FALSE(g_OggAudio.SyncGroupIsPlaying(group)) << "a group without members does not start";
    EXPECT_EQ(g_OggAudio.AddToSyncGroup(group, &first), 0);
    EXPECT_EQ(g_OggAudio.AddToSyncGroup(group, &second), 1);
    g_OggAudio.StartSyncGroup(group);
    EXPECT_TRUE(g_OggAudio.SyncGroupIsPlaying(group));
    COggSyncGroup* g = g_OggAudio.SyncGroup(group);
    ASSERT_TRUE(WaitPlaying(g->Source()));
    const std::vector<int16_t> out = Listen(g->Source(), 3 * 8192);
    bool clipped = false;
    for (size_t i = 0; i < 3 * 8192; ++i) {
        const int sum = std::clamp(a[i % a.size()] + b[i % b.size()], -32767, 32767);
        clipped = clipped || std::abs(sum) == 32767;
        ASSERT_EQ(out[i], sum) << "frame " << i;
    }
    EXPECT_TRUE(clipped) << "the case of clipping was met";
    EXPECT_GT(g_OggAudio.GetSyncGroupTrackPos(group), 0.3f);
    EXPECT_LT(g_OggAudio.GetSyncGroupTrackPos(group), 0.6f);

    // Stop, then start: both members begin again at 0.
    g_OggAudio.StopSyncGroup(group);
    EXPECT_FALSE(g_OggAudio.SyncGroupIsPlaying(group));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    g_OggAudio.StartSyncGroup(group);
    ASSERT_TRUE(WaitPlaying(g->Source()));
    EXPECT_LT(g_OggAudio.GetSyncGroupTrackPos(group), 0.1f);
    const std::vector<int16_t> again = Listen(g->Source(), 4800);
    for (size_t i = 0; i < 4800; ++i) ASSERT_EQ(again[i], std::clamp(a[i] + b[i], -32767, 32767)) << "frame " << i;

    g_OggAudio.DestroySyncGroup(group);
    EXPECT_EQ(g_OggAudio.SyncGroup(group), nullptr);
    EXPECT_EQ(g_OggAudio.CreateSyncGroup(false), group) << "the slot is reused";
}

TEST_F(SyncGroupTest, AFullGroupRefusesAndABrokenMemberEndsTheGroup)
{
    const std::vector<uint8_t> image = OggImage(ToneSamples(4000, 1, kRate), 1, kRate);
    CAudioSound sound = Sound(image);
    const int group = g_OggAudio.CreateSyncGroup(true);
    for (int i = 0; i < 32; ++i) ASSERT_EQ(g_OggAudio.AddToSyncGroup(group, &sound), i);
    EXPECT_EQ(g_OggAudio.AddToSyncGroup(group, &sound), -1) << "32 members with 128 voices";
    EXPECT_EQ(g_OggAudio.AddToSyncGroup(5, &sound), -1) << "no such group";
    EXPECT_FLOAT_EQ(g_OggAudio.GetSyncGroupTrackPos(5), -1.0f);

    std::vector<uint8_t> junk(2000, 0x33);
    CAudioSound broken = Sound(junk);
    const int bad = g_OggAudio.CreateSyncGroup(false);
    g_OggAudio.AddToSyncGroup(bad, &broken);
    g_OggAudio.StartSyncGroup(bad);
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        g_OggAudio.Tick();
        gone = g_OggAudio.SyncGroup(bad) == nullptr;
    }
    EXPECT_TRUE(gone) << "the group whose member cannot open is deleted";
}

TEST(SyncMix, GainsRampAcrossTheBlockAndTheSumClips)
{
    std::vector<int16_t> mix(4, 0);
    const std::vector<int16_t> samples = {1000, 1000, 1000, 1000};
    COggSyncGroup::MixInto(mix.data(), samples.data(), 8, 1.0f, 0.0f);
    EXPECT_EQ(mix, (std::vector<int16_t>{1000, 750, 500, 250}));
    std::vector<int16_t> loud = {30000, -30000};
    const std::vector<int16_t> more = {30000, -30000};
    COggSyncGroup::MixInto(loud.data(), more.data(), 4, 1.0f, 1.0f);
    EXPECT_EQ(loud, (std::vector<int16_t>{32767, -32767}));
}

}  // namespace
