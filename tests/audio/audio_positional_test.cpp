// The engine on a context whose mixer the test runs: emitters and the
// listener with each falloff model as the mixer weighs them, emitter
// bookkeeping, buffer sounds, and play queues that play their buffers
// without a gap and report each one.

#include <gtest/gtest.h>

#include <cmath>

#include "runner/audio/audio.h"
#include "runner/audio/audio_positional.h"
#include "runner/audio/audio_queues.h"
#include "runner/core/command_line.h"
#include "runner/core/frame_clock.h"
#include "tests/audio/al_fixture.h"
#include "tests/audio/wav_image.h"
#include "tools/container_writer/container_writer.h"

namespace {

// Runs the engine on the context of AlFixture, so the tests decide both when samples are mixed and
// when the engine takes a frame. Mix consumes the buffers and Audio_Tick lets the engine update
// its voices and notice what ended, so a test that plays a sound out needs both, in that order.
// LoadWav supplies sound 0, a one-second tone, and the engine's source names lead back to the
// mixer's records through Record. That lets the tests compare gains, positions and output samples
// with worked-out values.
class EngineOnMixer : public AlFixture {
protected:
    void SetUp() override
    {
        // The context has to exist and be current before the engine starts, since the engine makes
        // its sources in it; TearDown shuts the engine down first for the same reason.
        AlFixture::SetUp();
        Runner_Switches().audioOn = true;
        g_TargetRate = 60;
        Audio_Reset();
        Audio_SetNewSystem(true);
        Audio_Init(nullptr);
        LoadWav(std::vector<int16_t>(48000, 10000));
    }
    void TearDown() override
    {
        Audio_Shutdown();
        Audio_Reset();
        Audio_SetNewSystem(false);
        AlFixture::TearDown();
    }
    // One WAV sound (index 0) of these samples at 48000 Hz.
    void LoadWav(const std::vector<int16_t>& samples)
    {
        ContainerWriter writer;
        writer.BeginChunk("SOND");
        m_sond = static_cast<uint32_t>(writer.Position());
        const std::vector<Label> entries = writer.PutPointerList(1);
        writer.DefineLabel(entries[0]);
        writer.PutStringRef("sndTone");
        writer.PutI32(101);
        writer.PutStringRef(".wav");
        writer.PutStringRef("sndTone.wav");
        writer.PutI32(0);
        writer.PutF32(1.0f);
        writer.PutF32(1.0f);
        writer.PutI32(0);
        writer.PutI32(0);
        writer.EndChunk();
        writer.BeginChunk("AUDO");
        m_audo = static_cast<uint32_t>(writer.Position());
        const std::vector<Label> images = writer.PutPointerList(1);
        const std::vector<uint8_t> wav = WavImage(samples, 48000);
        writer.DefineLabel(images[0]);
        writer.PutU32(static_cast<uint32_t>(wav.size()));
        writer.PutBytes(wav);
        writer.EndChunk();
        writer.WriteStringPool();
        m_bytes = writer.Finish();
        std::string error;
        ASSERT_TRUE(Audio_Load(m_bytes, m_sond, m_audo - 8 - m_sond, &error)) << error;
        ASSERT_TRUE(Audio_WAVs(m_bytes, m_audo, static_cast<uint32_t>(m_bytes.size()) - m_audo, 0, &error)) << error;
        Audio_Prepare();
    }
    // The total of the output gains the mixer gives the voice's source now.
    float MixerGain(int voiceId)
    {
        ALsource* source = Record(Audio_SourceName(Audio_FindVoice(voiceId)->sourceIndex));
        // Computes the gains anew without mixing a period, so a falloff model changed a moment ago
        // already counts and the voice does not move on.
        ALu_UpdateMonoSource(m_context, &m_device, source);
        float total = 0.0f;
        for (const float g : source->outputGains) total += g;
        return total;
    }

    std::vector<uint8_t> m_bytes;
    uint32_t m_sond = 0, m_audo = 0;
};

// The distance models as OpenAL defines them, with the source's gain limits (0..1).
float Expected(int model, float d, float reference, float maximum, float factor)
{
    // Distances under the reference count as the reference and those over the maximum as the
    // maximum, so the even models hold their gain outside that range: model 2 at 500 uses 300 and
    // gives 100 / (100 + 1.5 * 200) = 0.25.
    const auto clampD = [&](float x) { return std::min(std::max(x, reference), maximum); };
    float g = 1.0f;
    switch (model) {
    // Nearer than the reference this exceeds 1: at 50 it is 100 / (100 - 75) = 4, which the final
    // clamp brings down to 1.
    case 1: g = reference / (reference + factor * (d - reference)); break;
    case 2: g = reference / (reference + factor * (clampD(d) - reference)); break;
    // Only the far end is limited here, and a factor above 1 reaches silence before the maximum:
    // at 250, 1 - 1.5 * 150 / 200 = -0.125, which ends as 0.
    case 3: g = 1.0f - factor * (std::min(d, maximum) - reference) / (maximum - reference); break;
    case 4: g = 1.0f - factor * (clampD(d) - reference) / (maximum - reference); break;
    case 5: g = std::pow(d / reference, -factor); break;
    case 6: g = std::pow(clampD(d) / reference, -factor); break;
    default: break;
    }
    return std::clamp(g, 0.0f, 1.0f);
}

TEST_F(EngineOnMixer, EmittersFallOffByEachModel)
{
    constexpr float kReference = 100.0f, kMaximum = 300.0f, kFactor = 1.5f;
    const int e = Audio_EmitterCreate();
    Audio_EmitterFalloff(e, kReference, kMaximum, kFactor);
    // The distances lie below the reference, twice between it and the maximum, and beyond the
    // maximum. The last one separates models 1 and 2, with about 0.14 against 0.25.
    for (const float distance : {50.0f, 150.0f, 250.0f, 500.0f}) {
        // Straight ahead of the listener, so panning is the same for every model.
        Audio_EmitterPosition(e, 0.0f, 0.0f, distance);
        Audio_SetFalloffModel(0);
        const int v = Audio_PlaySoundOn(e, 0, 1, 1.0);
        ASSERT_GE(v, kFirstVoiceId);
        Audio_Tick();
        // Model 0 applies no attenuation; dividing by its gain cancels the panning and leaves the
        // bare distance gain to compare.
        const float unattenuated = MixerGain(v);
        ASSERT_GT(unattenuated, 0.0f);
        for (int model = 1; model <= 6; ++model) {
            SCOPED_TRACE(testing::Message() << "model " << model << " at " << distance);
            Audio_SetFalloffModel(model);
            EXPECT_NEAR(MixerGain(v) / unattenuated, Expected(model, distance, kReference, kMaximum, kFactor), 1e-4f);
        }
        Audio_StopAll(true);
    }
    Audio_SetFalloffModel(3);
    Audio_SetFalloffModel(9);  // unknown: the model stays
    EXPECT_EQ(m_context->distanceModel, AL_LINEAR_DISTANCE);
}

TEST_F(EngineOnMixer, EmittersKeepTheirSettingsAcrossReuseAndCarryGainPitchAndMask)
{
    const int first = Audio_EmitterCreate();
    Audio_EmitterPosition(first, 5.0f, 6.0f, 7.0f);
    Audio_EmitterFalloff(first, 10.0f, 20.0f, 2.0f);
    Audio_EmitterFree(first);
    EXPECT_FALSE(Audio_EmitterExists(first));
    EXPECT_EQ(Audio_PlaySoundOn(first, 0, 0, 1.0), -1) << "a freed emitter plays nothing";
    EXPECT_EQ(Audio_EmitterCreate(), first) << "the freed slot comes back";
    float position[3];
    Audio_EmitterGetPosition(first, position);
    EXPECT_FLOAT_EQ(position[2], 7.0f) << "with its old settings";
    for (int i = 1; i < 9; ++i) EXPECT_EQ(Audio_EmitterCreate(), i);

    Audio_EmitterGain(first, -1.0f);
    EXPECT_FLOAT_EQ(Audio_EmitterGetGain(first), 1.0f) << "a negative gain is refused";
    Audio_EmitterGain(first, 0.5f);
    Audio_EmitterSetListenerMask(first, 6);
    Audio_SoundPitch(0, 1.5f);
    const int v = Audio_PlaySoundOn(first, 0, 0, 1.0);
    const ALuint source = Audio_SourceName(Audio_FindVoice(v)->sourceIndex);
    // A pitch change reaches the playing source at once, 2 * 1.5 = 3, whereas the gain below is
    // read after a tick.
    Audio_EmitterPitch(first, 2.0f);
    ALfloat pitch = 0.0f, gain = 0.0f;
    alGetSourcef(source, AL_PITCH, &pitch);
    EXPECT_FLOAT_EQ(pitch, 3.0f) << "emitter pitch times sound pitch";
    Audio_Tick();
    alGetSourcef(source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.5f) << "voice gain times sound gain times emitter gain";
    EXPECT_EQ(Audio_SoundGetListenerMask(v), 6u) << "a voice takes its emitter's mask";
    EXPECT_EQ(Record(source)->listenerMask, 6);
    Audio_SoundSetListenerMask(v, 0xFFFFFFFFu);
    EXPECT_EQ(Audio_SoundGetListenerMask(v), 0xFFFFFFFFu);

    // The emitter moves its voices each frame, and lets go of one that played out.
    Audio_EmitterPosition(first, 1.0f, 2.0f, 3.0f);
    Audio_Tick();
    EXPECT_FLOAT_EQ(Record(source)->position[1], 2.0f);
    // 31 periods of 1600 are 49600 frames, more than the 48000 of the sound even at normal pitch.
    // Mixing ends the source; the tick after it makes the engine drop the voice.
    for (int i = 0; i < 31; ++i) Mix(1600);  // the one-second sound ends
    Audio_Tick();
    EXPECT_EQ(Audio_FindVoice(v), nullptr);
    EXPECT_TRUE(Audio_GetEmitter(first)->voices.empty() || Audio_GetEmitter(first)->voices[0] == nullptr);
}

TEST_F(EngineOnMixer, PlayQueuesPlayTheirBuffersBackToBackAndReportEachOne)
{
    // The part lengths are no multiples of 1600, so both joins, at frames 3000 and 5000, fall
    // inside a mixed period, and the three ramps differ so that a lost, repeated or swapped frame
    // shows.
    std::vector<std::vector<int16_t>> parts = {Ramp(3000, 100, 3), Ramp(2000, -500, 5), Ramp(4100, 900, -2)};
    const int queue = Audio_CreatePlayQueue(kBufferS16, 48000, 0, nullptr);
    ASSERT_EQ(queue, kQueueBase);
    int voice = -1;
    for (size_t i = 0; i < parts.size(); ++i) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(parts[i].data());
        // Sizes are in bytes, two to a sample. The numbers 10 to 12 are the caller's buffer
        // indices, which come back in the events and in the release list.
        voice = Audio_QueueSound(queue, bytes, parts[i].size() * 2, 10 + static_cast<int>(i), 0, 0);
        ASSERT_GE(voice, kFirstVoiceId);
    }
    const ALuint source = Audio_SourceName(Audio_FindVoice(voice)->sourceIndex);
    EXPECT_EQ(Geti(source, AL_SOURCE_STATE), AL_INITIAL) << "queued, not started";
    // Hard left at the reference distance: the left channel carries the samples unchanged.
    alSource3f(source, AL_POSITION, -1.0f, 0.0f, 0.0f);
    // A queue id is accepted where a sound index goes, and the queue's existing voice is started
    // rather than a second one.
    EXPECT_EQ(Audio_PlaySound(queue, 1.0, 0), voice) << "playing a queue starts its voice";
    std::vector<int16_t> out;
    // Six periods give 9600 frames, enough for the 9100 queued; the rest of the output is not
    // compared.
    for (int i = 0; i < 6; ++i) {
        const std::vector<int16_t> left = Channel(Mix(1600), 0);
        out.insert(out.end(), left.begin(), left.end());
    }
    std::vector<int16_t> expected;
    for (const auto& part : parts) expected.insert(expected.end(), part.begin(), part.end());
    ASSERT_GE(out.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << "no gap between the buffers";
    Audio_Tick();
    // Taking the events empties the list, so the later call sees just the shutdown event.
    const std::vector<AudioAsyncEvent> events = Audio_TakeAsyncEvents();
    ASSERT_EQ(events.size(), 3u);
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, AudioAsyncEvent::kPlayback);
        EXPECT_EQ(events[i].queue, queue);
        EXPECT_EQ(events[i].bufferIndex, 10 + static_cast<int>(i));
        EXPECT_FALSE(events[i].shutdown);
    }
    EXPECT_EQ(Audio_TakeReleasedBuffers(), (std::vector<int>{10, 11, 12})) << "each buffer's user count goes";

    // A buffer still queued when the queue is freed is reported as a shutdown.
    Audio_QueueSound(queue, reinterpret_cast<const uint8_t*>(parts[0].data()), parts[0].size() * 2, 20, 0, 0);
    EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
    const std::vector<AudioAsyncEvent> last = Audio_TakeAsyncEvents();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].bufferIndex, 20);
    EXPECT_TRUE(last[0].shutdown);
    EXPECT_EQ(Audio_FreePlayQueue(queue), 0);
}

TEST_F(EngineOnMixer, BufferSoundsMeasureTheirBytesAndRefuseBadRequests)
{
    const std::vector<uint8_t> bytes(32000, 0x40);
    struct Case {
        int format, rate, offset, length, kind;
        int expectId;  // -1 refused, else the slot's id
        float length_s;
    };
    // A length of 0 means up to the buffer's end. 32000 bytes of 16-bit mono at 16000 Hz last 1
    // second, and kind 1 has two channels, hence half. The rate is held between 1000 and 48000 Hz
    // and a negative offset counts as 0; rate 10 becomes 1000, or 2000 bytes a second, so 31990
    // bytes last 15.995 seconds. The last three fail on the format, the kind, and a range ending
    // at 32100.
    const Case cases[] = {
        {kBufferS16, 16000, 0, 0, 0, kBufferSoundBase, 1.0f},
        {kBufferS16, 16000, 0, 0, 1, kBufferSoundBase + 1, 0.5f},
        {kBufferU8, 200000, -5, 0, 0, kBufferSoundBase + 2, 32000.0f / 48000.0f},
        {kBufferS16, 10, 10, 0, 0, kBufferSoundBase + 3, 31990.0f / 2000.0f},
        {2, 16000, 0, 0, 0, -1, 0.0f},
        {kBufferS16, 16000, 0, 0, 3, -1, 0.0f},
        {kBufferS16, 16000, 100, 32000, 0, -1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectId);
        std::string box;
        const int id = Audio_CreateBufferSound(bytes.data(), bytes.size(), 3, c.format, c.rate, c.offset, c.length, c.kind, &box);
        EXPECT_EQ(id, c.expectId) << box;
        if (id >= 0) {
            EXPECT_NEAR(Audio_GetSoundLength(id), c.length_s, 1e-4f);
        }
    }
    EXPECT_EQ(Audio_CreateBufferSound(nullptr, 0, 9, kBufferS16, 16000, 0, 0, 0, nullptr), -1) << "no buffer";
    EXPECT_EQ(Audio_CreateBufferSound(bytes.data(), 0, 3, kBufferS16, 16000, 0, 0, 0, nullptr), -1) << "an empty buffer";
    // Slots 0 to 3 are taken, and these 13 sounds fill 4 to 16, one past the first 16, so the next
    // sound gets slot 17.
    for (int i = 4; i < 17; ++i) Audio_CreateBufferSound(bytes.data(), bytes.size(), 3, kBufferS16, 16000, 0, 0, 0, nullptr);
    EXPECT_EQ(Audio_CreateBufferSound(bytes.data(), bytes.size(), 3, kBufferS16, 16000, 0, 0, 0, nullptr), kBufferSoundBase + 17)
        << "the table grew by another 16";
    EXPECT_EQ(Audio_FreeBufferSound(kBufferSoundBase + 1), 1);
    EXPECT_EQ(Audio_FreeBufferSound(kBufferSoundBase + 1), 0);
    // The freed slot is reused ahead of new ones at the end of the table.
    EXPECT_EQ(Audio_CreateBufferSound(bytes.data(), bytes.size(), 3, kBufferS16, 16000, 0, 0, 0, nullptr), kBufferSoundBase + 1);
    const int v = Audio_PlaySound(kBufferSoundBase, 1.0, 0);
    EXPECT_TRUE(Audio_IsPlaying(v)) << "a buffer sound plays like any sound";

    // No capture device: the recorder built-ins answer as for a machine without one.
    EXPECT_EQ(Audio_ListRecorders(), 0);
    RecorderInfo info;
    EXPECT_FALSE(Audio_GetRecorderInfo(0, &info));
    EXPECT_EQ(Audio_StartRecording(0), -1);
    EXPECT_EQ(Audio_StopRecording(0), -1);
}

}  // namespace
