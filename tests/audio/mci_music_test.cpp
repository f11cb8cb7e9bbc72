// The music player on a context whose mixer the test runs: an MP3 file plays
// to its end (or loops), takes alias numbers as files are played and stopped,
// and a missing or broken file prints its error and plays nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "runner/audio/mci_music.h"
#include "tests/audio/al_fixture.h"
#include "tests/audio/mp3_image.h"
#include "tests/audio/ogg_image.h"

namespace {

namespace fs = std::filesystem;

class MusicTest : public AlFixture {
protected:
    void SetUp() override
    {
        AlFixture::SetUp();
        m_folder = fs::temp_directory_path() / ("mci_music_" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override
    {
        MCI_Quit();
        fs::remove_all(m_folder);
        AlFixture::TearDown();
    }
    std::string Write(const char* name, const std::vector<uint8_t>& bytes)
    {
        const fs::path path = m_folder / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    // Frames mixed until the music stops, at most limit.
    size_t PlayOut(size_t limit, double* energy)
    {
        size_t frames = 0;
        *energy = 0.0;
        while (frames < limit && MCI_IsPlaying()) {
            for (const int16_t s : Mix(1600)) *energy += std::abs(s);
            frames += 1600;
        }
        return frames;
    }
    fs::path m_folder;
};

TEST_F(MusicTest, AnMp3PlaysToItsEndOrLoopsAndTakesTheNextAlias)
{
    // Half a second of a tone, stereo at 44100 Hz.
    const std::string path = Write("tune.mp3", Mp3Image(ToneSamples(22050, 2, 44100), 2, 44100));
    ASSERT_TRUE(MCI_PlayFile(path.c_str(), false)) << MCI_LastError();
    EXPECT_EQ(MCI_AliasNumber(), 1);
    EXPECT_TRUE(MCI_IsPlaying());
    double energy = 0.0;
    const size_t frames = PlayOut(200000, &energy);
    // 22050 frames at 44100 Hz are 24000 at the mixer's 48000, and the
    // encoder's delay and padding come to at most four MP3 frames.
    EXPECT_GE(frames, 24000u);
    EXPECT_LE(frames, 24000u + 4 * 1152 * 48000 / 44100 + 1600);
    EXPECT_GT(energy / static_cast<double>(frames), 1000.0) << "the tone was heard";
    EXPECT_FALSE(MCI_IsPlayingOrPaused());

    // An ended file stays open: the next one takes the next alias.
    ASSERT_TRUE(MCI_PlayFile(path.c_str(), true));
    EXPECT_EQ(MCI_AliasNumber(), 2);
    EXPECT_EQ(PlayOut(120000, &energy), 120000u) << "a looping file plays on";
    MCI_StopFile();
    EXPECT_EQ(MCI_AliasNumber(), 0) << "stopping a playing file closes it";
    EXPECT_FALSE(MCI_IsPlaying());
    ASSERT_TRUE(MCI_PlayFile(path.c_str(), false));
    EXPECT_EQ(MCI_AliasNumber(), 1);
    MCI_SetVolume(0.25f);
    ALuint source = 0;
    for (ALsource* s = m_context->sourcesHead; s != nullptr; s = s->next) {
        if (s->state == AL_PLAYING) source = s->id;
    }
    ALfloat gain = 0.0f;
    alGetSourcef(source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.25f);
}

TEST_F(MusicTest, MissingAndBrokenFilesPrintTheirErrorAndPlayNothing)
{
    std::vector<uint8_t> junk(5000);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 131 + 7);
    const std::vector<uint8_t> ogg = OggImage(ToneSamples(4000, 1, 22050), 1, 22050);
    const std::vector<uint8_t> mp3 = Mp3Image(ToneSamples(44100, 1, 44100), 1, 44100);
    const std::vector<uint8_t> cut(mp3.begin(), mp3.begin() + static_cast<long>(mp3.size() / 3));
    struct Case {
        const char* what;
        std::string path;
        bool plays;
    };
    const Case cases[] = {
        {"no such file", (m_folder / "absent.mp3").string(), false},
        {"noise", Write("noise.mp3", junk), false},
        {"an Ogg file", Write("tune.ogg.mp3", ogg), false},
        {"an empty file", Write("empty.mp3", {}), false},
        {"a third of a file", Write("cut.mp3", cut), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool played = MCI_PlayFile(c.path.c_str(), false);
        EXPECT_EQ(played, c.plays) << MCI_LastError();
        EXPECT_EQ(MCI_IsPlaying(), c.plays);
        if (!c.plays) {
            EXPECT_NE(MCI_LastError().find("error opening mp3 file " + c.path), std::string::npos) << MCI_LastError();
        }
        double energy = 0.0;
        EXPECT_LT(PlayOut(200000, &energy), 48000u) << "no more than the third of a second that decoded";
        MCI_StopFile();
    }
}

}  // namespace
