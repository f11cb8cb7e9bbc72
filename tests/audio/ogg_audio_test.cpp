// Ogg Vorbis streaming channels driven step by step on a context whose mixer
// the test runs: what the source plays must be the decoder's own output,
// sample for sample, through block refills, loops, seeks and the end of the
// stream; damaged streams end the channel with a logged message.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runner/audio/audio_engine.h"
#include "runner/audio/ogg_audio.h"
#include "tests/audio/al_fixture.h"
#include "tests/audio/ogg_image.h"

namespace {

// The same as the mixer's rate, so a mono stream plays one stream frame per output frame and can
// be compared with the decoder's output directly.
constexpr long kRate = 48000;
constexpr uint32_t kPeriod = 1600;

// Plays an encoded mono tone of 20000 frames through a channel on a left-only source and keeps the
// decoder's own output as the reference. No stream thread runs: Play mixes a period and then calls
// Update itself, so refills fall at fixed points.
class OggChannelTest : public AlFixture {
protected:
    void SetUp() override
    {
        AlFixture::SetUp();
        m_image = OggImage(ToneSamples(20000, 1, kRate), 1, kRate);
        m_reference = OggDecode(m_image);
        ASSERT_EQ(m_reference.size(), 20000u) << "the decoder gives back every frame encoded";
        UseImage(m_image);
        m_channel.Init(LeftSource());
    }
    void TearDown() override
    {
        m_channel.Stop();
        AlFixture::TearDown();
    }
    void UseImage(const std::vector<uint8_t>& image)
    {
        m_bytes = image;
        m_sound.data = m_bytes;
        m_sound.compressed = true;
        m_channel.sound = &m_sound;
    }
    // Mixes period after period, refilling after each as the stream thread
    // would, until frames frames are out or the channel went idle.
    std::vector<int16_t> Play(size_t frames)
    {
        // The result is whole periods, so it can run past the request: Play(4000) returns three
        // periods, 4800 frames. It is shorter than asked when the channel goes idle, and empty if
        // it was idle to begin with.
        std::vector<int16_t> out;
        while (out.size() < frames && m_channel.playState != OggPlayState::Idle) {
            const std::vector<int16_t> left = Channel(Mix(kPeriod), 0);
            out.insert(out.end(), left.begin(), left.end());
            m_channel.Update(m_channel.playState == OggPlayState::Looping);
        }
        return out;
    }
    void Start(bool loop, int ms = 0)
    {
        m_channel.active = true;
        m_channel.Start(loop, ms);
    }

    std::vector<uint8_t> m_image, m_bytes;
    std::vector<int16_t> m_reference;
    CAudioSound m_sound;
    SOggChannel m_channel;
};

// A block of 16384 bytes holds 8192 mono frames, so the stream is two full blocks, queued at the
// start, and a last one of 3616 frames.
TEST_F(OggChannelTest, AStreamPlaysTheDecodersOutputThenEndsOnAShortBlock)
{
    Start(false);
    ASSERT_EQ(m_channel.playState, OggPlayState::Playing);
    EXPECT_EQ(Geti(m_channel.source, AL_BUFFERS_QUEUED), 2);
    const std::vector<int16_t> out = Play(100000);
    ASSERT_GE(out.size(), m_reference.size());
    EXPECT_TRUE(std::equal(m_reference.begin(), m_reference.end(), out.begin())) << "across two block refills";
    // The stream ends halfway through the 13th period (20000 / 1600 = 12.5), so at least 800 zeros
    // must follow it.
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(m_reference.size()), out.end(), [](int16_t s) { return s == 0; }));
    EXPECT_EQ(m_channel.playState, OggPlayState::Idle);
    EXPECT_FALSE(m_channel.active) << "the voice is released at the next frame";
    EXPECT_EQ(Geti(m_channel.source, AL_BUFFERS_QUEUED), 0);
    EXPECT_TRUE(m_channel.log.empty()) << m_channel.log;
}

TEST_F(OggChannelTest, ALoopWrapsInsideABlockAndSeeksLandOnTheExactFrame)
{
    Start(true);
    // Frame 20000 falls inside the third block, which has to join the last 3616 frames to the
    // first 4576 of the next pass; a gap or repeated frame there would shift the later passes.
    const std::vector<int16_t> looped = Play(3 * m_reference.size());
    ASSERT_GE(looped.size(), 3 * m_reference.size());
    for (size_t pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_TRUE(std::equal(m_reference.begin(), m_reference.end(), looped.begin() + static_cast<long>(pass * m_reference.size())));
    }
    EXPECT_EQ(m_channel.playState, OggPlayState::Looping);

    // 250 ms is frame 12000; a seek rewinds the block count.
    m_channel.Seek(250);
    EXPECT_EQ(m_channel.consumed, 0);
    // Four periods from frame 12000 end at 18400, short of the wrap at 20000, so the reference
    // covers them all.
    const std::vector<int16_t> sought = Play(6000);
    EXPECT_TRUE(std::equal(sought.begin(), sought.end(), m_reference.begin() + 12000));

    // A paused stream seeks and stays paused; its first sample is the target frame.
    alSourcePause(m_channel.source);
    m_channel.Seek(100);
    EXPECT_EQ(Geti(m_channel.source, AL_SOURCE_STATE), AL_PAUSED);
    // A paused source must not use up frames while it mixes silence, or the compare after the
    // resume would not begin at frame 4800.
    const std::vector<int16_t> silent = Channel(Mix(kPeriod), 0);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](int16_t s) { return s == 0; }));
    alSourcePlay(m_channel.source);
    const std::vector<int16_t> resumed = Channel(Mix(kPeriod), 0);
    EXPECT_TRUE(std::equal(resumed.begin(), resumed.end(), m_reference.begin() + 4800));

    m_channel.Stop();
    m_channel.Seek(100);
    EXPECT_EQ(m_channel.playState, OggPlayState::Idle) << "a seek on an idle channel does nothing";
}

TEST_F(OggChannelTest, AStartPositionBeginsThereAndAStereoStreamKeepsItsFrames)
{
    Start(false, 125);  // frame 6000
    const std::vector<int16_t> out = Play(4000);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), m_reference.begin() + 6000));

    m_channel.Stop();
    // At 44100 Hz the mixer would repeat frames, so this stream is checked by its buffers and not
    // by its mixed samples.
    const std::vector<uint8_t> stereo = OggImage(ToneSamples(6000, 2, 44100, 300.0), 2, 44100);
    const std::vector<int16_t> stereoReference = OggDecode(stereo);
    UseImage(stereo);
    Start(false);
    ASSERT_EQ(m_channel.streamChannels, 2);
    ALint frequency = 0, size = 0;
    alGetBufferi(m_channel.buffers[0], AL_FREQUENCY, &frequency);
    alGetBufferi(m_channel.buffers[0], AL_SIZE, &size);
    EXPECT_EQ(frequency, 44100);
    EXPECT_EQ(size, kOggBlockBytes) << "a full block is 4096 stereo frames";
    alGetBufferi(m_channel.buffers[1], AL_SIZE, &size);
    // 6000 frames of 4 bytes are 24000 bytes, which leaves 24000 - 16384 = 7616 for the second
    // block.
    EXPECT_EQ(size, static_cast<ALint>(stereoReference.size() * 2 - kOggBlockBytes));
}

// One channel runs through all the cases, so each later case also shows that the channel can be
// used again after the one before. Streams with enough audio before the damage start; the others
// stay idle.
TEST_F(OggChannelTest, DamagedStreamsEndTheChannelWithTheirReport)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        bool loop;
        const char* logged;  // nullptr: not checked
        bool starts;
    };
    // Noise encodes to many pages, so damage can fall after the headers.
    std::vector<int16_t> noise(96000);
    // Computed from the index, so each run encodes the same stream.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<int16_t>((i * 7919u * 2654435761u) >> 18);
    const std::vector<uint8_t> image = OggImage(noise, 1, kRate);
    const size_t frames = OggDecode(image).size();
    ASSERT_EQ(frames, noise.size());
    std::vector<uint8_t> garbage(3000);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
    std::vector<uint8_t> corrupt = image;
    // XOR with a nonzero value changes each of the 400 bytes, so the checksum of the page they
    // fall in fails; the page is dropped and vorbisfile reports the gap as OV_HOLE, which is -3.
    for (size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 400; ++i) corrupt[i] ^= 0x5A;
    const std::vector<uint8_t> truncated(image.begin(), image.begin() + static_cast<long>(image.size() / 2));
    const std::vector<uint8_t> headersOnly(image.begin(), image.begin() + static_cast<long>(image.size() / 8));
    const Case cases[] = {
        {"not Ogg at all", garbage, false, "ov_open_callbacks error", false},
        {"nothing", {}, false, "ov_open_callbacks error", false},
        {"a damaged page in the middle", corrupt, false, "ov_read error: -3", true},
        {"cut in half", truncated, false, nullptr, true},
        {"cut in half, looping", truncated, true, nullptr, true},
        {"the headers and hardly any audio, looping", headersOnly, true, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_channel.log.clear();
        UseImage(c.image);
        Start(c.loop);
        EXPECT_EQ(m_channel.playState != OggPlayState::Idle, c.starts);
        const std::vector<int16_t> out = Play(3 * frames);
        EXPECT_LE(out.size(), 3 * frames + kPeriod);
        if (!c.loop || !c.starts) {
            EXPECT_EQ(m_channel.playState, OggPlayState::Idle);
            EXPECT_FALSE(m_channel.active);
            // The end is noticed only after a whole period is mixed, hence the slack: 96000 frames
            // are 60 periods, and 61 are still accepted.
            EXPECT_LT(out.size(), frames + 2 * kPeriod);
        }
        if (c.logged != nullptr) {
            EXPECT_NE(m_channel.log.find(c.logged), std::string::npos) << m_channel.log;
        }
        m_channel.Stop();
    }
}

TEST(OggMemory, TheCallbacksStayInsideTheData)
{
    const std::vector<uint8_t> bytes(100, 7);
    CAudioSound sound;
    sound.data = bytes;
    SOggChannel channel;
    channel.sound = &sound;
    struct Case {
        int64_t offset;
        int whence;
        int result;
        uint32_t position;
    };
    // The cases run in order on one channel, so SEEK_CUR counts from where the case before left
    // off: 10 + 5 = 15. A refused seek returns -1 and puts the position at the end: from 70, the
    // seek to 200 leaves 100. An offset of 2^32 would become 0 if cut to 32 bits, and pass as
    // valid.
    for (const Case c : {Case{10, SEEK_SET, 0, 10}, Case{5, SEEK_CUR, 0, 15}, Case{0, SEEK_END, 0, 100},
                         Case{-30, SEEK_END, 0, 70}, Case{200, SEEK_SET, -1, 100}, Case{-500, SEEK_CUR, -1, 100},
                         Case{int64_t{1} << 32, SEEK_SET, -1, 100}, Case{0, 7, -1, 100}}) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(OggMem_Seek(&channel, c.offset, c.whence), c.result);
        EXPECT_EQ(channel.readPosition, c.position);
        EXPECT_EQ(OggMem_Tell(&channel), static_cast<long>(c.position));
    }
    uint8_t out[64] = {};
    OggMem_Seek(&channel, 80, SEEK_SET);
    EXPECT_EQ(OggMem_Read(out, 1, 64, &channel), 20u) << "only what is left";
    // At the end a read gives 0, which vorbisfile takes as the end of the data.
    EXPECT_EQ(OggMem_Read(out, 1, 64, &channel), 0u);
    EXPECT_EQ(OggMem_Close(&channel), 0);
}

// Covers the work done without streaming: decoding a sound whole into one buffer, and reading its
// format and length. The samples are also kept in decoded as bytes, hence twice the reference's
// count.
TEST_F(OggChannelTest, AWholeDecodeAndTheStreamInformationMatchTheDecoder)
{
    m_sound.fileName = "tone.ogg";
    const ALuint buffer = DecompressOgg(&m_sound);
    ASSERT_NE(buffer, 0u);
    EXPECT_EQ(Geti(LeftSource(), AL_SOURCE_STATE), AL_INITIAL);
    ALint size = 0;
    alGetBufferi(buffer, AL_SIZE, &size);
    EXPECT_EQ(size, 2 * 20000) << "two bytes a mono frame";
    ASSERT_EQ(m_sound.decoded.size(), 2 * m_reference.size());
    EXPECT_EQ(std::memcmp(m_sound.decoded.data(), m_reference.data(), m_sound.decoded.size()), 0);

    g_OggAudio.ReadSoundInfo(&m_sound);
    EXPECT_EQ(m_sound.sampleRate, kRate);
    EXPECT_EQ(m_sound.channels, 1);
    EXPECT_EQ(m_sound.sampleTotal, 20000);
    EXPECT_FLOAT_EQ(m_sound.length, 20000.0f / kRate);

    CAudioSound broken;
    std::vector<uint8_t> junk(500, 0x4F);
    broken.data = junk;
    EXPECT_EQ(DecompressOgg(&broken), 0u);
    // No real length is negative, so finding this value again shows that the failed read did not
    // write the field.
    broken.length = -1.0f;
    g_OggAudio.ReadSoundInfo(&broken);
    EXPECT_FLOAT_EQ(broken.length, -1.0f) << "nothing measured";
}

}  // namespace
