// The sound hardware layer and the legacy sound table on the null device.

#include <gtest/gtest.h>

#include "runner/audio/al_records.h"
#include "runner/audio/alut.h"
#include "runner/audio/audio.h"
#include "runner/core/command_line.h"
#include "runner/core/frame_clock.h"
#include "tests/audio/wav_image.h"
#include "tools/container_writer/container_writer.h"

namespace {

// Drives the global sound hardware layer through its slots, then the legacy table that fills those
// slots from a container. Each fixture test gets a freshly created layer with audio on and the
// frame rate set to 60, which the fade arithmetic depends on. Loading an image yields a slot
// number, and playing, volume and stop calls go through that slot. Fades advance when the test
// itself calls SoundTick, so their steps can be counted exactly. The tables and switches outlive a
// test, so tear-down quits the layer, frees the sound table and turns audio back on.
class SoundHardwareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Runner_Switches().audioOn = true;
        g_TargetRate = 60;
        SoundHW_Create();
    }
    void TearDown() override
    {
        SoundHW_Quit();
        Sound_Free();
        Runner_Switches().audioOn = true;
    }
    // The slot keeps ownership; the pointer is borrowed. at() throws for an index outside the
    // table, so a null result means that the slot exists but holds no hardware sound.
    HardwareSound* SoundOf(int slot) { return SoundHW_State().slots.at(static_cast<size_t>(slot)).sound.get(); }
    static ALint State(ALuint source)
    {
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state;
    }
    std::vector<uint8_t> m_wav = WavImage(std::vector<int16_t>(48000, 1000), 48000);
};

TEST_F(SoundHardwareTest, StartUpOpensADeviceWithACurrentContextAndQuitClosesIt)
{
    ASSERT_NE(SoundHW_Object(), nullptr);
    EXPECT_NE(alcGetCurrentContext(), nullptr);
    EXPECT_TRUE(SoundHW_State().initialised);
    // Tear-down quits again after this, so a second quit has to be harmless.
    SoundHW_Quit();
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_EQ(SoundHW_Object(), nullptr);
}

TEST_F(SoundHardwareTest, AFifthPlayRestartsTheOldestOfTheFourSources)
{
    const int slot = SoundHW_LoadWave(m_wav.data(), m_wav.size(), 0);
    HardwareSound* sound = SoundOf(slot);
    ASSERT_NE(sound, nullptr);
    for (int i = 0; i < 4; ++i) SoundHW_Play("xJump.wav", slot, false);
    for (ALuint source : sound->sources) EXPECT_EQ(State(source), AL_PLAYING);
    // Pausing makes the restart visible: all four sources are already playing, so without it the
    // state check below would pass even if the fifth play did nothing.
    alSourcePause(sound->sources[0]);
    SoundHW_Play("xJump.wav", slot, false);
    EXPECT_EQ(State(sound->sources[0]), AL_PLAYING) << "the fifth play took the first source";
    // The index goes round the four sources: four plays bring it back to 0, and the fifth uses
    // source 0 and leaves 1.
    EXPECT_EQ(sound->next, 1);
    EXPECT_TRUE(SoundHW_IsPlaying("xJump.wav", slot));
    SoundHW_StopAll();
    EXPECT_FALSE(SoundHW_IsPlaying("xJump.wav", slot));
}

TEST_F(SoundHardwareTest, FadesStepOncePerFrameAndStopAtFullVolume)
{
    const int slot = SoundHW_LoadWave(m_wav.data(), m_wav.size(), 0);
    HardwareSound* sound = SoundOf(slot);
    ASSERT_NE(sound, nullptr);
    SoundHW_Play("xJump.wav", slot, true);
    SoundHW_SetVolume(slot, 0.0f, 1000);  // 60 frames a second: 16 ms a frame, 62 steps
    EXPECT_EQ(sound->fadeSteps, 62);
    // The volume starts at 1, so each step takes off 1/62; after 61 of them about 0.016 is left,
    // which is why it must still be above zero here.
    for (int i = 0; i < 61; ++i) SoundTick();
    EXPECT_EQ(sound->fadeSteps, 1);
    EXPECT_GT(sound->volume, 0.0f);
    SoundTick();
    // Compared with a tolerance because adding up 62 float steps leaves a rounding error.
    EXPECT_NEAR(sound->volume, 0.0f, 1e-5);
    float gain = -1;
    alGetSourcef(sound->sources[0], AL_GAIN, &gain);
    EXPECT_NEAR(gain, 0.0f, 1e-5) << "the playing source follows the fade";

    SoundHW_SetVolume(slot, 3.0f, 1);  // lands at the next frame, limited to 1
    SoundTick();
    // An exact comparison works here, since the limit sets the value and not a sum of steps.
    EXPECT_EQ(sound->volume, 1.0f);
}

TEST_F(SoundHardwareTest, AnUnreadableImageLeavesTheSlotSilent)
{
    // The fmt chunk claims 200 bytes, but the image ends right after that length, at byte 20.
    const uint8_t broken[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 200, 0, 0, 0};
    const int slot = SoundHW_LoadWave(broken, sizeof(broken), 0);
    EXPECT_EQ(SoundOf(slot), nullptr);
    SoundHW_Play("broken.wav", slot, false);
    EXPECT_FALSE(SoundHW_IsPlaying("broken.wav", slot));
    SoundHW_Play("x.wav", 99, false);  // a slot outside the table is ignored
}

// Uses no fixture, because its set-up would switch audio on and open the device first.
TEST(SoundHardwareOff, WithAudioOffNothingOpensAndEveryCallReturns)
{
    Runner_Switches().audioOn = false;
    SoundHW_Create();
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_FALSE(SoundHW_State().initialised);
    SoundTick();
    SoundHW_Quit();
    Runner_Switches().audioOn = true;
}

// A container with a SOND chunk of two sounds (one preloaded from the AUDO
// chunk, one a music file) and an AUDO chunk with one WAV image.
std::vector<uint8_t> SoundContainer(const std::vector<uint8_t>& wav, uint32_t& sondData, uint32_t& sondLength,
                                    uint32_t& audoData, uint32_t& audoLength)
{
    ContainerWriter writer;
    writer.BeginChunk("SOND");
    sondData = static_cast<uint32_t>(writer.Position());
    const std::vector<Label> entries = writer.PutPointerList(3);
    // Binds the label to the current position, so the pointer list leads to this entry, then
    // writes the fields in the order the loader reads them.
    auto entry = [&](Label label, const char* name, int32_t kind, const char* ext, const char* file, int preload,
                     int32_t audio) {
        writer.DefineLabel(label);
        writer.PutStringRef(name);
        writer.PutI32(kind);
        writer.PutStringRef(ext);
        writer.PutStringRef(file);
        writer.PutI32(0);
        writer.PutF32(0.5f);
        writer.PutF32(0.0f);
        writer.PutU32(static_cast<uint32_t>(preload));
        writer.PutI32(audio);
    };
    entry(entries[0], "sndJump", 0, ".wav", "jump.wav", 1, 0);
    entry(entries[1], "sndMusic", 1, ".mp3", "music.mp3", 1, -1);
    // Shares image 0 with the first entry but has preload 0, so preparing must pass over it.
    entry(entries[2], "sndLater", 0, ".wav", "later.wav", 0, 0);
    writer.EndChunk();
    writer.BeginChunk("AUDO");
    audoData = static_cast<uint32_t>(writer.Position());
    const std::vector<Label> images = writer.PutPointerList(1);
    writer.DefineLabel(images[0]);
    writer.PutU32(static_cast<uint32_t>(wav.size()));
    writer.PutBytes(wav);
    writer.EndChunk();
    writer.WriteStringPool();
    std::vector<uint8_t> bytes = writer.Finish();
    // The 8 bytes are the AUDO chunk's name and length, which lie between the end of SOND's data
    // and the start of AUDO's.
    sondLength = audoData - 8 - sondData;
    // Runs to the end of the container, so it also covers the string pool written after the
    // images.
    audoLength = static_cast<uint32_t>(bytes.size()) - audoData;
    return bytes;
}

TEST_F(SoundHardwareTest, TheLegacyTableLoadsBothChunksAndPreparesPreloadedSounds)
{
    uint32_t sondData = 0, sondLength = 0, audoData = 0, audoLength = 0;
    const std::vector<uint8_t> container = SoundContainer(m_wav, sondData, sondLength, audoData, audoLength);
    std::string error;
    ASSERT_TRUE(Sound_Init(container, sondData, sondLength, &error)) << error;
    ASSERT_TRUE(Wave_Init(container, audoData, audoLength, &error)) << error;
    EXPECT_EQ(Sound_Count(), 3);
    EXPECT_EQ(Sound_Find("sndMusic"), 1);
    EXPECT_STREQ(Sound_GetName(-1), "<undefined>");
    ASSERT_TRUE(Sound_Prepare());
    const CSound* jump = Sound_Data(0);
    ASSERT_GE(jump->m_slot, 0);
    HardwareSound* sound = SoundOf(jump->m_slot);
    ASSERT_NE(sound, nullptr) << "the AUDO image became a buffer";
    EXPECT_EQ(sound->fadeSteps, 1) << "the sound's volume is set at the next frame";
    // One step from the initial volume 1 to the entry's 0.5 is -0.5; no tick has run yet, so the
    // step is still pending.
    EXPECT_FLOAT_EQ(sound->fadeStep, -0.5f);
    EXPECT_GE(Sound_Data(1)->m_slot, 0) << "music takes a slot without a hardware sound";
    EXPECT_EQ(SoundOf(Sound_Data(1)->m_slot), nullptr);
    EXPECT_EQ(Sound_Data(2)->m_slot, -1) << "not preloaded";
    EXPECT_TRUE(Sound_Delete(2));
    EXPECT_FALSE(Sound_Exists(2));
}

TEST(SoundTable, AMalformedChunkIsRefusedWhole)
{
    ContainerWriter writer;
    writer.BeginChunk("SOND");
    const uint32_t data = static_cast<uint32_t>(writer.Position());
    writer.PutU32(2);
    writer.PutU32(0);
    // The count and two pointers make 12 bytes, the length passed first below. With length 4 only
    // the count fits, and its two entries would need 8 bytes more.
    writer.PutU32(0x7FFFFFF0);  // an entry far outside the container
    writer.EndChunk();
    const std::vector<uint8_t> container = writer.Finish();
    std::string error;
    EXPECT_FALSE(Sound_Init(container, data, 12, &error));
    EXPECT_NE(error.find("outside the container"), std::string::npos) << error;
    EXPECT_FALSE(Sound_Init(container, data, 4, &error)) << "a count larger than the chunk";
    // Neither refusal may leave entries behind, not even those read before the bad one.
    EXPECT_EQ(Sound_Count(), 0);
}

}  // namespace
