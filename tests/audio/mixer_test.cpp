// The mixer's samples, checked exactly on a null device the test drives.

#include <cmath>

#include "tests/audio/al_fixture.h"

namespace {

using Mixer = AlFixture;

// The expected output is plain arithmetic: output frame i must be buffer frame (i * step) >> 14,
// with no rounding up and no blending of neighbours. The exact compare relies on LeftSource giving
// full gain on the left and none on the right.
TEST_F(Mixer, OneSourceStepsThroughItsBufferAtItsPitchTakingTheLowerSample)
{
    struct Case {
        const char* what;
        ALsizei frequency;
        float pitch;
        // Buffer frames per output frame in fixed point with 14 fraction bits, so 16384 is one.
        // What lies below is dropped, not rounded: 22050 / 48000 * 16384 = 7526.4 gives 7526, and
        // 0.77 * 16384 = 12615.68 gives 12615.
        uint32_t step;
    };
    const Case cases[] = {
        {"pitch 1 at the device's rate: one frame per frame", 48000, 1.0f, 16384},
        {"pitch 0.5: every frame twice", 48000, 0.5f, 8192},
        {"pitch 2: every other frame", 48000, 2.0f, 32768},
        {"22050 Hz on 48000 Hz: frames repeat, no interpolation", 22050, 1.0f, 7526},
        {"a fractional pitch", 48000, 0.77f, 12615},
    };
    // Long enough that no case reaches the end: pitch 2 reads 1200 * 2 = 2400 frames.
    const std::vector<int16_t> data = Ramp(4000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ALu_Step(static_cast<uint32_t>(c.frequency), c.pitch, 48000), c.step);
        const ALuint buffer = Buffer(AL_FORMAT_MONO16, data.data(), data.size() * 2, c.frequency);
        const ALuint source = LeftSource();
        alSourcef(source, AL_PITCH, c.pitch);
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcePlay(source);
        std::vector<int16_t> left, right;
        // Two periods show that the fraction is carried over. At step 7526 the first 600 frames
        // advance 4515600, which is 275 whole frames and 10000 / 16384 of another; losing that
        // remainder would shift the second period.
        for (int period = 0; period < 2; ++period) {
            const std::vector<int16_t> mix = Mix(600);
            const auto l = Channel(mix, 0), r = Channel(mix, 1);
            left.insert(left.end(), l.begin(), l.end());
            right.insert(right.end(), r.begin(), r.end());
        }
        for (size_t i = 0; i < left.size(); ++i) {
            // At step 7526, i = 2 gives 15052 >> 14 = 0 and i = 3 gives 22578 >> 14 = 1, so buffer
            // frame 0 is heard three times.
            const size_t frame = (i * c.step) >> 14;
            ASSERT_EQ(left[i], data[frame]) << "output frame " << i;
            ASSERT_EQ(right[i], 0) << "output frame " << i;
        }
        // The advance after both periods left the source where the routine stopped.
        EXPECT_EQ(Geti(source, AL_SAMPLE_OFFSET), static_cast<ALint>((1200 * uint64_t{c.step}) >> 14));
        alSourceStop(source);
        alDeleteSources(1, &source);
        alSourcei(source, AL_BUFFER, 0);
    }
}

// Works in two stages: the recorded output gains are held to worked values within 1e-6, then the
// samples are compared exactly using those recorded gains, so a tiny float difference in a gain
// cannot fail the sample check.
TEST_F(Mixer, GainsComeFromDistancePanningAndTheListener)
{
    const std::vector<int16_t> mono = Ramp(2000);
    const ALuint monoBuffer = Buffer(AL_FORMAT_MONO16, mono.data(), mono.size() * 2, 48000);
    const std::vector<int16_t> stereo = Ramp(4000);
    const ALuint stereoBuffer = Buffer(AL_FORMAT_STEREO16, stereo.data(), stereo.size() * 2, 48000);
    struct Case {
        const char* what;
        ALenum model;
        ALuint buffer;
        float x, y, z, gain, listenerGain;
        float left, right;
    };
    const float half = std::cos(std::numbers::pi_v<float> / 4.0f);
    // With OpenAL's default reference distance and rolloff of 1, the inverse model gives 1 / (1 +
    // (10 - 1)) = 0.1 at distance 10, and 1 at distance 1.
    const Case cases[] = {
        {"ahead of the listener: both sides at cos 45", AL_INVERSE_DISTANCE_CLAMPED, monoBuffer, 0, 0, -1, 1, 1, half, half},
        {"the source and listener gains multiply", AL_INVERSE_DISTANCE_CLAMPED, monoBuffer, 0, 0, -1, 0.5f, 0.5f,
         half * 0.25f, half * 0.25f},
        {"ten to the right, inverse distance: 0.1 on the right only", AL_INVERSE_DISTANCE, monoBuffer, 10, 0, 0, 1, 1, 0,
         0.1f},
        {"at the listener: 1/sqrt(2) everywhere", AL_INVERSE_DISTANCE, monoBuffer, 0, 0, 0, 1, 1, half, half},
        {"a stereo source at the origin: each channel at 0.7071", AL_INVERSE_DISTANCE, stereoBuffer, 0, 0, 0, 1, 1, half,
         half},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The distance model and listener gain belong to the context and outlast the source, so
        // each case sets both; otherwise the second case's listener gain of 0.5 would also halve
        // the third.
        alDistanceModel(c.model);
        alListenerf(AL_GAIN, c.listenerGain);
        ALuint source = 0;
        alGenSources(1, &source);
        alSource3f(source, AL_POSITION, c.x, c.y, c.z);
        alSourcef(source, AL_GAIN, c.gain);
        alSourcei(source, AL_BUFFER, static_cast<ALint>(c.buffer));
        alSourcePlay(source);
        const std::vector<int16_t> mix = Mix(64);
        const ALsource* record = Record(source);
        EXPECT_NEAR(record->outputGains[0], c.left, 1e-6);
        EXPECT_NEAR(record->outputGains[1], c.right, 1e-6);
        // The samples are the float mix of sample × gain, truncated.
        const bool isStereo = c.buffer == stereoBuffer;
        for (size_t i = 0; i < 64; ++i) {
            // Scaling by 32768, a power of two, is exact in float, so the product with the gain is
            // the only step that rounds.
            const float l = (isStereo ? stereo[2 * i] : mono[i]) / 32768.0f;
            const float r = (isStereo ? stereo[2 * i + 1] : mono[i]) / 32768.0f;
            ASSERT_EQ(mix[2 * i], static_cast<int16_t>(l * record->outputGains[0] * 32768.0f)) << "frame " << i;
            ASSERT_EQ(mix[2 * i + 1], static_cast<int16_t>(r * record->outputGains[1] * 32768.0f)) << "frame " << i;
        }
        // A source left playing would add itself to the next case's mix.
        alSourceStop(source);
        alDeleteSources(1, &source);
    }
}

TEST_F(Mixer, TheFloatMixClipsTo16BitsAndTruncatesTowardZero)
{
    // In 16-bit units these are 49152, -49152, about 32767.67, about -0.33 and 16384. The first
    // two clip to the ends of the range; -0.33 must become 0, where rounding down would give -1.
    const float samples[] = {1.5f, -1.5f, 0.99999f, -0.00001f, 0.5f};
    const ALuint buffer = Buffer(AL_FORMAT_MONO_FLOAT32, samples, sizeof(samples), 48000);
    const ALuint source = LeftSource();
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcePlay(source);
    const std::vector<int16_t> left = Channel(Mix(5), 0);
    EXPECT_EQ(left, (std::vector<int16_t>{32767, -32768, 32767, 0, 16384}));
}

// The sum of 40000 must reach the clip whole and come out as 32767; adding in 16 bits would wrap
// it to -25536.
TEST_F(Mixer, TwoSourcesAddBeforeTheClip)
{
    const std::vector<int16_t> loud(10, 20000);
    const ALuint buffer = Buffer(AL_FORMAT_MONO16, loud.data(), loud.size() * 2, 48000);
    for (int i = 0; i < 2; ++i) {
        const ALuint source = LeftSource();
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcePlay(source);
    }
    EXPECT_EQ(Channel(Mix(10), 0), std::vector<int16_t>(10, 32767));
}

// 250 output frames over a 100-frame buffer are two full passes and 50 frames of a third, which is
// where the offset must end.
TEST_F(Mixer, ALoopingSourceWrapsWithinItsBuffer)
{
    const std::vector<int16_t> data = Ramp(100);
    const ALuint buffer = Buffer(AL_FORMAT_MONO16, data.data(), data.size() * 2, 48000);
    const ALuint source = LeftSource();
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(source, AL_LOOPING, 1);
    alSourcePlay(source);
    const std::vector<int16_t> left = Channel(Mix(250), 0);
    for (size_t i = 0; i < left.size(); ++i) ASSERT_EQ(left[i], data[i % 100]) << "output frame " << i;
    EXPECT_EQ(Geti(source, AL_SAMPLE_OFFSET), 50);
    EXPECT_EQ(Geti(source, AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(Mixer, QueuedBuffersPlayInTurnAndTheSourceStopsAfterTheLast)
{
    const std::vector<int16_t> data = Ramp(300);
    ALuint buffers[3];
    // The pointer offset counts samples and the size counts bytes: buffer i holds ramp samples 100
    // * i to 100 * i + 99, so the queue replays the ramp without a seam.
    for (int i = 0; i < 3; ++i) buffers[i] = Buffer(AL_FORMAT_MONO16, data.data() + 100 * i, 200, 48000);
    const ALuint source = LeftSource();
    alSourceQueueBuffers(source, 3, buffers);
    alSourcePlay(source);

    std::vector<int16_t> left = Channel(Mix(250), 0);
    for (size_t i = 0; i < left.size(); ++i) ASSERT_EQ(left[i], data[i]) << "output frame " << i;
    EXPECT_EQ(Geti(source, AL_BUFFERS_PROCESSED), 2);
    // The offset counts from the start of the current buffer, not of the queue: 250 - 2 * 100 =
    // 50.
    EXPECT_EQ(Geti(source, AL_SAMPLE_OFFSET), 50);

    left = Channel(Mix(100), 0);
    for (size_t i = 0; i < 50; ++i) ASSERT_EQ(left[i], data[250 + i]) << "output frame " << i;
    for (size_t i = 50; i < 100; ++i) ASSERT_EQ(left[i], 0) << "after the queue, output frame " << i;
    EXPECT_EQ(Geti(source, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(Geti(source, AL_BUFFERS_PROCESSED), 3);
    EXPECT_EQ(Geti(source, AL_BUFFERS_QUEUED), 3);
    EXPECT_EQ(Geti(source, AL_BUFFER), 0) << "the queue's end leaves no current buffer";

    ALuint back[3] = {};
    alSourceUnqueueBuffers(source, 3, back);
    EXPECT_EQ(m_context->lastError, AL_NO_ERROR);
    EXPECT_EQ(back[0], buffers[0]);
    EXPECT_EQ(back[2], buffers[2]);
    EXPECT_EQ(Geti(source, AL_BUFFERS_QUEUED), 0);
}

// Unlike a finished queue, which leaves no current buffer, a buffer set through AL_BUFFER stays
// attached after its end, with the source back at frame 0.
TEST_F(Mixer, ASingleAttachedBufferStopsAtFrameZeroAndStays)
{
    const std::vector<int16_t> data = Ramp(100);
    const ALuint buffer = Buffer(AL_FORMAT_MONO16, data.data(), data.size() * 2, 48000);
    const ALuint source = LeftSource();
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcePlay(source);
    const std::vector<int16_t> left = Channel(Mix(150), 0);
    EXPECT_EQ(left[99], data[99]);
    EXPECT_EQ(left[100], 0);
    EXPECT_EQ(Geti(source, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(Record(source)->offset, 0u);
    EXPECT_EQ(Geti(source, AL_BUFFER), 1);
}

TEST_F(Mixer, ASourceStartedDuringATickBeginsAtItsPlaceInThePeriod)
{
    const std::vector<int16_t> data = Ramp(3000);
    const ALuint buffer = Buffer(AL_FORMAT_MONO16, data.data(), data.size() * 2, 48000);
    const ALuint source = LeftSource();
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    // Both times are in microseconds. They are set by hand before the source starts, so its place
    // in the period does not depend on the real clock.
    ALu_LastMixTime = 1000000;
    ALu_TickTime = 1010000;  // 10 ms later: 480 frames into the period
    alSourcePlay(source);
    const std::vector<int16_t> left = Channel(Mix(1600), 0);
    for (size_t i = 0; i < 480; ++i) ASSERT_EQ(left[i], 0) << "before the start, output frame " << i;
    for (size_t i = 480; i < 1600; ++i) ASSERT_EQ(left[i], data[i - 480]) << "output frame " << i;
    EXPECT_EQ(Geti(source, AL_SAMPLE_OFFSET), 1120);
}

// Silence alone is not enough: the source must still advance its 100 frames, so that it keeps its
// place in time while unheard.
TEST_F(Mixer, SourcesOutsideTheDeviceMaskOrWithoutARoutineAreSilentButAdvance)
{
    const std::vector<int16_t> data = Ramp(3000);
    const std::vector<double> doubles(3000, 0.5);
    struct Case {
        const char* what;
        ALenum format;
        const void* samples;
        size_t bytes;
        // The second case uses the device's own mask, 1, so the lack of a routine is the only
        // reason for its silence.
        ALint mask;
    };
    const Case cases[] = {
        {"listener mask 2 on a device of mask 1", AL_FORMAT_MONO16, data.data(), data.size() * 2, 2},
        {"a 64-bit float buffer has no mixing routine", AL_FORMAT_MONO_DOUBLE_EXT, doubles.data(), doubles.size() * 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ALuint buffer = Buffer(c.format, c.samples, c.bytes, 48000);
        const ALuint source = LeftSource();
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcePlay(source);
        alSourceSetListenerMask(source, c.mask);
        EXPECT_EQ(Channel(Mix(100), 0), std::vector<int16_t>(100, 0));
        EXPECT_EQ(Geti(source, AL_SAMPLE_OFFSET), 100);
        alSourceStop(source);
        alDeleteSources(1, &source);
    }
}

// Positions divide the circle into 512 steps, clockwise from straight ahead, which is negative z:
// 45 degrees to the right is 512 / 8 = 64, and 225 degrees, behind on the left, is 320. A source
// at the listener has no direction and takes position 0.
TEST(Panning, PositionsAndTheStereoTableFollowTheQuadrants)
{
    struct Case {
        float x, z;
        int position;
    };
    const Case cases[] = {{0, -1, 0}, {1, 0, 128}, {0, 1, 256}, {-1, 0, 384}, {1, -1, 64}, {-1, 1, 320}, {0, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(ALu_PanningPosition(c.x, c.z), c.position) << c.x << ", " << c.z;
    EXPECT_FLOAT_EQ(ALu_LutIndexToAngle(0), 0.0f);
    EXPECT_FLOAT_EQ(ALu_LutIndexToAngle(128), std::numbers::pi_v<float> / 2);
    // Past the half turn the angle comes back negative: index 384, three quarters of the circle,
    // is -pi/2 and not 3 * pi/2.
    EXPECT_FLOAT_EQ(ALu_LutIndexToAngle(384), -std::numbers::pi_v<float> / 2);

    ALCdevice_null device;
    ALu_BuildPanningTable(&device);
    EXPECT_EQ(device.speakerCount, 2);
    for (int p = 0; p < 512; ++p) {
        const float l = device.panningTable[p][0], r = device.panningTable[p][1];
        ASSERT_NEAR(l * l + r * r, 1.0f, 1e-5) << "constant power at position " << p;
    }
    // Behind folds back between the two speakers: straight behind is centred.
    EXPECT_NEAR(device.panningTable[256][0], device.panningTable[256][1], 1e-5);
}

}  // namespace
