// The media interface on a context whose mixer the test runs: its command
// text and devices, and the music player over them: an MP3 file plays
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

// The command text: words in any case, a quoted file name as one word,
// "wait" and "notify" dropped; a command, keyword, number or device that is
// not understood fails with an empty answer and changes nothing.
TEST_F(MusicTest, CommandsAnswerWhatTheDeviceIsDoingAndRefuseWhatTheyDoNotUnderstand)
{
    const std::string path = Write("a tune.mp3", Mp3Image(ToneSamples(44100, 1, 44100), 1, 44100));
    struct Step {
        std::string command;
        bool ok;
        std::string answer;
    };
    const Step steps[] = {
        {"OPEN \"" + path + "\" Type MPEGVideo Alias Song wait", true, ""},
        {"open \"" + path + "\" type mpegvideo alias song", false, ""},  // the alias is taken, in any case
        {"status song mode", true, "stopped"},
        {"play SONG notify", true, ""},
        {"status song mode", true, "playing"},
        {"play song backwards", false, ""},
        {"pause song", true, ""},
        {"status song mode", true, "paused"},
        {"seek song to 250", true, ""},
        {"status song position", true, "250"},
        {"status song mode", true, "stopped"},
        {"seek song to end", true, ""},
        {"seek song to soon", false, ""},
        {"setaudio song volume to 1001", false, ""},
        {"setaudio song volume to -1", false, ""},
        {"setaudio song volume to 400", true, ""},
        {"status song volume", true, "400"},
        {"set song time format ms", true, ""},
        {"set song time format frames", false, ""},
        {"status song colour", false, ""},
        {"play cdaudio", false, ""},
        {"status cdaudio media present", false, ""},
        {"\"play\" song", false, ""},
        {"close song", true, ""},
        {"status song mode", false, ""},
        {"open \"" + path, true, ""},  // an unclosed quote runs to the end; the file's name is the alias
        {"close all", true, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        std::string answer = "left over";
        const int error = MCI_SendString(step.command.c_str(), answer);
        EXPECT_EQ(error == 0, step.ok) << MCI_GetErrorString(error);
        EXPECT_EQ(answer, step.answer);
    }
    EXPECT_EQ(MCI_Command(("open \"" + path + "\" alias again").c_str()), "");
    // A second of music and the encoder's few frames of delay and padding.
    const int length = std::stoi(MCI_Command("status again length"));
    EXPECT_GE(length, 1000);
    EXPECT_LE(length, 1000 + 4 * 1152 * 1000 / 44100);
}

// Devices hold whole decoded files, so a game cannot open them without end.
TEST_F(MusicTest, OpenDevicesAreBoundedAndClosingOneMakesRoom)
{
    const std::string path = Write("short.mp3", Mp3Image(ToneSamples(4410, 1, 44100), 1, 44100));
    std::string answer;
    int opened = 0;
    for (int i = 0; i < 40; ++i) {
        const std::string command = "open \"" + path + "\" alias d" + std::to_string(i);
        opened += MCI_SendString(command.c_str(), answer) == 0 ? 1 : 0;
    }
    EXPECT_EQ(opened, 16);
    EXPECT_EQ(MCI_SendString(("open \"" + path + "\" alias more").c_str(), answer) == 0, false);
    EXPECT_EQ(MCI_SendString("close d3", answer), 0);
    EXPECT_EQ(MCI_SendString(("open \"" + path + "\" alias more").c_str(), answer), 0);
}

}  // namespace
