// The newer audio engine on the device the sound hardware opens: the sound
// records from SOND, AGRP and AUDO, and voices with their priorities, gains,
// fades, pitch, pauses and stops.

#include <gtest/gtest.h>

#include "runner/audio/audio.h"
#include "runner/core/command_line.h"
#include "runner/core/frame_clock.h"
#include "tests/audio/wav_image.h"
#include "tools/container_writer/container_writer.h"

namespace {

// Builds a small sound container in memory, loads it into the engine and checks the sound table
// and the voices played from it. SoundChunks writes the two chunks and returns the bytes with the
// payload offsets and lengths; Load passes SOND, then AUDO, to the engine and then prepares the
// sounds. The fixture resets the global engine state around each test. The tests advance fades and
// stops themselves with Audio_Tick, and read gain and pitch from the OpenAL source as well as from
// the engine.
struct Chunks {
    std::vector<uint8_t> bytes;
    uint32_t sond = 0, sondLength = 0, audo = 0, audoLength = 0;
};

struct SoundEntry {
    const char* name;
    int32_t kind;
    float volume;
    int32_t group;
    int32_t audio;
};

// SOND with the entries (a null name leaves the slot empty) and AUDO with one
// WAV image.
Chunks SoundChunks(const std::vector<SoundEntry>& sounds, const std::vector<uint8_t>& wav)
{
    Chunks out;
    ContainerWriter writer;
    writer.BeginChunk("SOND");
    out.sond = static_cast<uint32_t>(writer.Position());
    writer.PutU32(static_cast<uint32_t>(sounds.size()));
    std::vector<Label> entries;
    for (const SoundEntry& s : sounds) {
        if (s.name == nullptr) {
            // A zero offset stands for an empty slot and keeps the following sounds at their own
            // indices: sound 4 in the table test is still sound 4 behind the empty slot 3.
            writer.PutU32(0);
            entries.push_back(Label{});
        } else {
            entries.push_back(writer.NewLabel(s.name));
            writer.PutOffsetTo(entries.back());
        }
    }
    for (size_t i = 0; i < sounds.size(); ++i) {
        const SoundEntry& s = sounds[i];
        if (s.name == nullptr) continue;
        writer.DefineLabel(entries[i]);
        // The fields go out in the order the loader reads them, without tags, so a field added,
        // dropped or moved here shifts the ones after it.
        writer.PutStringRef(s.name);
        writer.PutI32(s.kind);
        writer.PutStringRef(".wav");
        writer.PutStringRef(std::string(s.name) + ".wav");
        writer.PutI32(0);
        writer.PutF32(s.volume);
        writer.PutF32(1.0f);
        writer.PutI32(s.group);
        writer.PutI32(s.audio);
    }
    writer.EndChunk();
    writer.BeginChunk("AUDO");
    out.audo = static_cast<uint32_t>(writer.Position());
    const std::vector<Label> images = writer.PutPointerList(1);
    writer.DefineLabel(images[0]);
    writer.PutU32(static_cast<uint32_t>(wav.size()));
    writer.PutBytes(wav);
    writer.EndChunk();
    writer.WriteStringPool();
    out.bytes = writer.Finish();
    // The 8 bytes taken off are the AUDO chunk's header, which lies between the two payloads: with
    // SOND at 16 and AUDO at 124 the length is 100.
    out.sondLength = out.audo - 8 - out.sond;
    // This length runs to the end of the container, so it also takes in the string pool written
    // after the AUDO chunk.
    out.audoLength = static_cast<uint32_t>(out.bytes.size()) - out.audo;
    return out;
}

class AudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Runner_Switches().audioOn = true;
        // Fade lengths in frames depend on this rate: 1000 / 60 gives 16 whole milliseconds a
        // frame, so the expected counts below change with it.
        g_TargetRate = 60;
        Audio_Reset();
        Audio_SetNewSystem(true);
        SoundHW_Create();
    }
    void TearDown() override
    {
        SoundHW_Quit();
        Audio_Reset();
        Audio_SetNewSystem(false);
        Runner_Switches().audioOn = true;
    }
    // Loads the chunks and prepares the sounds: sound 0 is an in-memory WAV.
    void Load(const std::vector<SoundEntry>& sounds)
    {
        m_chunks = SoundChunks(sounds, m_wav);
        std::string error;
        ASSERT_TRUE(Audio_Load(m_chunks.bytes, m_chunks.sond, m_chunks.sondLength, &error)) << error;
        ASSERT_TRUE(Audio_WAVs(m_chunks.bytes, m_chunks.audo, m_chunks.audoLength, 0, &error)) << error;
        Audio_Prepare();
    }
    // Asks the OpenAL source instead of the engine's own record, so a gain that was stored but not
    // passed on shows up. The voice has to be live, because Audio_FindVoice returns null for a
    // stopped one and its result is dereferenced here; -1 remains if the query writes nothing.
    static float SourceGain(int voiceId)
    {
        ALfloat gain = -1.0f;
        alGetSourcef(Audio_SourceName(Audio_FindVoice(voiceId)->sourceIndex), AL_GAIN, &gain);
        return gain;
    }
    static float SourcePitch(int voiceId)
    {
        ALfloat pitch = -1.0f;
        alGetSourcef(Audio_SourceName(Audio_FindVoice(voiceId)->sourceIndex), AL_PITCH, &pitch);
        return pitch;
    }
    // Ten seconds: long enough that no voice plays out during a test.
    std::vector<uint8_t> m_wav = WavImage(std::vector<int16_t>(480000, 1000), 48000);
    Chunks m_chunks;
};

// Kinds 1 and 100 are expected streamed and compressed, 102 compressed, 103 decompressed on load;
// 0, 101 and the odd 150 set none of these flags.
TEST_F(AudioEngineTest, SoundRecordsTakeTheirFlagsNamesAndDataFromTheChunks)
{
    Load({{"sndWav", 101, 0.5f, 3, 0},
          {"sndOld0", 0, 1.0f, 0, -1},
          {"sndOld1", 1, 1.0f, 0, -1},
          {nullptr, 0, 0.0f, 0, 0},
          {"sndStream", 100, 1.0f, 0, -1},
          {"sndCompressed", 102, 1.0f, 0, -1},
          {"sndDecompress", 103, 1.0f, 0, -1},
          {"sndOdd", 150, 1.0f, 0, -1},
          {"sndWav", 101, 1.0f, 0, 0}});
    ASSERT_EQ(Audio_SoundCount(), 9);
    struct Flags {
        int index;
        bool streamed, compressed, decompress;
    };
    for (const Flags& f : {Flags{0, false, false, false}, Flags{1, false, false, false}, Flags{2, true, true, false},
                           Flags{4, true, true, false}, Flags{5, false, true, false}, Flags{6, false, false, true},
                           Flags{7, false, false, false}}) {
        SCOPED_TRACE(f.index);
        const CAudioSound* s = Audio_GetSound(f.index);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->streamed, f.streamed);
        EXPECT_EQ(s->compressed, f.compressed);
        EXPECT_EQ(s->decompressOnLoad, f.decompress);
    }
    EXPECT_EQ(Audio_GetSound(3), nullptr);
    EXPECT_FALSE(Audio_Exists(3));
    EXPECT_TRUE(Audio_Exists(0));
    EXPECT_EQ(Audio_Find("sndWav"), 8) << "the last of equal names";
    EXPECT_EQ(Audio_Find("sndwav"), -1);
    EXPECT_STREQ(Audio_GetName(4), "sndStream");
    EXPECT_STREQ(Audio_GetName(3), "<undefined>");
    EXPECT_EQ(Audio_GetType(4), 1);
    EXPECT_EQ(Audio_GetType(0), 0);
    const CAudioSound* wav = Audio_GetSound(0);
    EXPECT_EQ(wav->group, 0) << "no audio groups: every sound is in group 0";
    EXPECT_FLOAT_EQ(wav->gain, 0.5f);
    EXPECT_FLOAT_EQ(wav->pitch, 1.0f);
    EXPECT_EQ(wav->data.size(), m_wav.size());
    EXPECT_GT(wav->alBuffer, 0) << "the WAV image became a buffer";
    EXPECT_EQ(Audio_GetSound(4)->alBuffer, 0) << "Ogg sounds are not decoded at preparation";
    EXPECT_TRUE(Audio_GetSound(4)->data.empty());
    // 480000 samples at 48000 Hz make 10 seconds; an empty slot has no length and answers -1.
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(0), 10.0f);
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(3), -1.0f);
}

TEST_F(AudioEngineTest, MalformedChunksAreRefusedWhole)
{
    Load({{"sndWav", 101, 1.0f, 0, 0}});
    std::vector<uint8_t> bytes = m_chunks.bytes;
    std::string error;
    EXPECT_FALSE(Audio_Load(bytes, m_chunks.sond, 4, &error)) << "a count larger than the chunk";
    // The first entry offset sits 4 bytes into the payload, behind the count. Setting its top byte
    // to 0x7F makes it at least 0x7F000000, which is huge yet still positive as a signed number.
    bytes[m_chunks.sond + 4] = 0xF0;
    bytes[m_chunks.sond + 7] = 0x7F;  // the entry far outside the container
    EXPECT_FALSE(Audio_Load(bytes, m_chunks.sond, m_chunks.sondLength, &error));
    EXPECT_NE(error.find("outside the container"), std::string::npos) << error;
    bytes = m_chunks.bytes;
    bytes[m_chunks.audo + 4] = 0xF0;
    bytes[m_chunks.audo + 7] = 0x7F;
    EXPECT_FALSE(Audio_WAVs(bytes, m_chunks.audo, m_chunks.audoLength, 0, &error));
    EXPECT_EQ(Audio_SoundCount(), 1) << "the table before the refused chunks stays";
    EXPECT_EQ(Audio_GetSound(0)->data.size(), m_wav.size());
}

TEST_F(AudioEngineTest, VoicesAreStolenOnlyByAStrictlyHigherPriority)
{
    Load({{"sndWav", 101, 1.0f, 0, 0}});
    std::vector<int> voices;
    // These fill all 128 voices with equal priority, so each later play has to take over a voice
    // or be refused.
    for (int i = 0; i < 128; ++i) voices.push_back(Audio_PlaySound(0, 5.0, 0));
    EXPECT_EQ(voices.front(), kFirstVoiceId + 1);
    EXPECT_EQ(voices.back(), kFirstVoiceId + 128);
    EXPECT_EQ(Audio_VoiceCount(), 128);
    EXPECT_EQ(Audio_PlaySound(0, 5.0, 0), -1) << "an equal priority steals nothing";
    const int stealer = Audio_PlaySound(0, 6.0, 0);
    EXPECT_EQ(stealer, kFirstVoiceId + 129) << "the refused play took no id";
    EXPECT_EQ(Audio_FindVoice(voices[0]), nullptr) << "the first voice of the lowest priority was taken";
    EXPECT_TRUE(Audio_IsPlaying(stealer));
    EXPECT_TRUE(Audio_IsPlaying(voices[1]));
    // A soft-stopped voice is the first to go, even to a low priority.
    Audio_StopSound(voices[50]);
    // Priority 0 is below the 5 and 6 of the other voices, so this play succeeds just because
    // voice 50 is stopping; it gets that voice's source, index 50.
    const int low = Audio_PlaySound(0, 0.0, 0);
    ASSERT_NE(low, -1);
    EXPECT_EQ(Audio_FindVoice(voices[50]), nullptr);
    EXPECT_EQ(Audio_FindVoice(low)->sourceIndex, 50);
    EXPECT_EQ(Audio_PlaySound(7, 10.0, 0), 0) << "no such sound";
}

TEST_F(AudioEngineTest, GainsFadeOncePerFrameAndPitchIsClamped)
{
    Load({{"sndWav", 101, 0.5f, 0, 0}});
    const int v = Audio_PlaySound(0, 1.0, 1);
    EXPECT_FLOAT_EQ(SourceGain(v), 0.5f) << "the sound's gain";
    Audio_SoundGain(v, 0.0f, 1000);  // 60 frames a second: 16 ms a frame, 62 frames
    EXPECT_EQ(Audio_FindVoice(v)->fadeFrames, 62);
    Audio_Tick();
    // The voice's own gain starts at 1, apart from the sound's 0.5, so one of 62 steps leaves
    // 61/62, about 0.984, and the source gets half of that.
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(v), 1.0f - 1.0f / 62.0f);
    EXPECT_FLOAT_EQ(SourceGain(v), 0.5f * (1.0f - 1.0f / 62.0f));
    for (int i = 0; i < 61; ++i) Audio_Tick();
    EXPECT_NEAR(Audio_GetSoundGain(v), 0.0f, 1e-5f);
    EXPECT_EQ(Audio_FindVoice(v)->fadeFrames, 0);

    // Id 0 names the sound itself, not a voice; its gain multiplies the voice's gain, so 2 times
    // the voice's 1 gives 2 at the source.
    Audio_SoundGain(0, 2.0f, 0);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(0), 2.0f) << "an immediate gain may exceed 1";
    Audio_SoundGain(v, 1.0f, 0);
    EXPECT_FLOAT_EQ(SourceGain(v), 2.0f);
    Audio_SoundGain(0, -3.0f, 0);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(0), 0.0f);
    Audio_SoundGain(0, 2.0f, 100);  // 6 frames towards 2, clamped at 1
    for (int i = 0; i < 6; ++i) Audio_Tick();
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(0), 1.0f);

    struct PitchCase {
        float asked, got;
    };
    // The limits are 256 and roughly its reciprocal, 1 / 256 = 0.0039, so the range spans eight
    // octaves either way; a pitch within it passes unchanged.
    for (const PitchCase c : {PitchCase{0.0f, 0.0039f}, PitchCase{1000.0f, 256.0f}, PitchCase{1.5f, 1.5f}}) {
        Audio_SoundPitch(v, c.asked);
        EXPECT_FLOAT_EQ(Audio_GetSoundPitch(v), c.got);
        EXPECT_FLOAT_EQ(SourcePitch(v), c.got);
    }
    // The voice was left at 1.5 by the last case. The sound's pitch replaces it at the source; a
    // product would have given 3.
    Audio_SoundPitch(0, 2.0f);
    EXPECT_FLOAT_EQ(Audio_GetSoundPitch(0), 2.0f);
    EXPECT_FLOAT_EQ(SourcePitch(v), 2.0f) << "a sound's pitch reaches its voices";
}

TEST_F(AudioEngineTest, ASoftStopSilencesAtOnceAndStopsTwoFramesLater)
{
    Load({{"sndWav", 101, 1.0f, 0, 0}});
    const int a = Audio_PlaySound(0, 1.0, 0);
    const int b = Audio_PlaySound(0, 1.0, 0);
    Audio_PauseSound(a);
    EXPECT_TRUE(Audio_IsPaused(a));
    EXPECT_TRUE(Audio_IsPlaying(a)) << "a paused voice counts as playing";
    EXPECT_FALSE(Audio_IsPaused(b));
    Audio_ResumeSound(a);
    EXPECT_FALSE(Audio_IsPaused(a));

    // The record is fetched before the stop because the id no longer finds it afterwards, and the
    // same pointer then follows the stop to its end.
    const CNoise* stopping = Audio_FindVoice(a);
    Audio_StopSound(a);
    ALfloat gain = -1.0f;
    alGetSourcef(Audio_SourceName(stopping->sourceIndex), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.0f);
    EXPECT_EQ(stopping->stopCounter, 1);
    EXPECT_EQ(Audio_FindVoice(a), nullptr) << "a voice id names only a live voice";
    EXPECT_FALSE(Audio_IsPlaying(a));
    EXPECT_TRUE(Audio_IsPlaying(0)) << "the sound still plays while its voice fades out";
    Audio_Tick();
    EXPECT_TRUE(stopping->active);
    Audio_Tick();
    EXPECT_FALSE(stopping->active) << "the stop completes two frames later";
    EXPECT_TRUE(Audio_IsPlaying(b));
    EXPECT_TRUE(Audio_IsPlaying(0)) << "a sound plays while any voice of it does";
    Audio_StopSound(0);
    Audio_Tick();
    Audio_Tick();
    EXPECT_FALSE(Audio_IsPlaying(0));
}

TEST_F(AudioEngineTest, TrackPositionsAndChannelCounts)
{
    Load({{"sndWav", 101, 1.0f, 0, 0}});
    Audio_SetTrackPos(0, 2.5f);
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(0), 2.5f);
    Audio_SetTrackPos(0, 10.0f);
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(0), 2.5f) << "a position at the length changes nothing";
    const int v = Audio_PlaySound(0, 1.0, 0);
    EXPECT_GE(Audio_GetTrackPos(v), 2.5f) << "a new voice starts at the sound's start position";
    EXPECT_LT(Audio_GetTrackPos(v), 5.0f);
    struct ChannelCase {
        int asked, got;
    };
    // The granted count is above the one asked in these cases, and 3 and 5 both give 6. The last
    // case leaves 8 voices, which the loop below fills exactly before a ninth play of equal
    // priority is refused.
    for (const ChannelCase c : {ChannelCase{3, 6}, ChannelCase{1, 4}, ChannelCase{5, 6}, ChannelCase{6, 8}}) {
        Audio_SetChannelCount(c.asked);
        EXPECT_EQ(Audio_ChannelCount(), c.got);
    }
    EXPECT_EQ(Audio_VoiceCount(), 0) << "a new count deletes every voice";
    for (int i = 0; i < 8; ++i) EXPECT_NE(Audio_PlaySound(0, 1.0, 0), -1);
    EXPECT_EQ(Audio_PlaySound(0, 1.0, 0), -1);
}

TEST_F(AudioEngineTest, AudioOffAnswersEveryOperationsFailure)
{
    Load({{"sndWav", 101, 1.0f, 0, 0}});
    const int v = Audio_PlaySound(0, 1.0, 0);
    // The switch takes effect on the calls that follow and destroys nothing: voice v is hidden
    // while audio is off and answers as playing again once it is back on.
    Runner_Switches().audioOn = false;
    EXPECT_EQ(Audio_PlaySound(0, 1.0, 0), -1);
    EXPECT_FALSE(Audio_IsPlaying(v));
    EXPECT_FALSE(Audio_Exists(0));
    EXPECT_EQ(Audio_GetType(0), -1);
    Runner_Switches().audioOn = true;
    EXPECT_TRUE(Audio_IsPlaying(v));
}

}  // namespace
