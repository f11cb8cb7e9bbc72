// Source states, accepted values and the error codes each call records.

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

#include "tests/audio/al_fixture.h"

namespace {

using AlApi = AlFixture;

TEST_F(AlApi, AFreshSourceAnswersItsInitialValues)
{
    ALuint source = 0;
    alGenSources(1, &source);
    // Ids start at 1 in a fresh context, which leaves 0 free to mean no source.
    EXPECT_EQ(source, 1u);
    float value = 0;
    struct Float {
        ALenum parameter;
        float expected;
    };
    for (const Float& f : {Float{AL_GAIN, 1.0f}, Float{AL_PITCH, 1.0f}, Float{AL_CONE_INNER_ANGLE, 360.0f},
                           Float{AL_CONE_OUTER_ANGLE, 360.0f}, Float{AL_MAX_DISTANCE, FLT_MAX},
                           Float{AL_MAX_GAIN, 1.0f}, Float{AL_MIN_GAIN, 0.0f}}) {
        alGetSourcef(source, f.parameter, &value);
        EXPECT_EQ(value, f.expected) << "parameter " << std::hex << f.parameter;
    }
    EXPECT_EQ(Geti(source, AL_SOURCE_STATE), AL_INITIAL);
    EXPECT_EQ(Geti(source, AL_SOURCE_TYPE), AL_UNDETERMINED);
    // The distance model is read here through a source, and the check after it shows that this and
    // the reads above recorded no error.
    EXPECT_EQ(Geti(source, AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED);
    EXPECT_EQ(m_context->lastError, AL_NO_ERROR);
}

TEST_F(AlApi, DeletedSourcesComeBackLastFirstWithTheirIdsAndSettings)
{
    ALuint ids[2] = {};
    // The two sources get different gains, and only the second is played, so the test can tell
    // afterwards which record came back under which id.
    alGenSources(2, ids);
    alSourcef(ids[0], AL_GAIN, 0.25f);
    alSourcef(ids[1], AL_GAIN, 0.75f);
    alSourcePlay(ids[1]);
    alDeleteSources(2, ids);
    // The refused read writes nothing, so Geti gives back its marker value -12345 instead of a
    // state.
    EXPECT_EQ(Geti(ids[0], AL_SOURCE_STATE), -12345) << "a deleted source is not found";
    EXPECT_EQ(m_context->lastError, AL_INVALID_NAME);
    ALuint again[2] = {};
    // Deleted records are reused like a stack. ids[1] was deleted last and comes back first, still
    // with its gain of 0.75 and still playing: neither deleting nor generating resets a source, so
    // a caller has to set what it needs.
    alGenSources(2, again);
    EXPECT_EQ(again[0], ids[1]);
    EXPECT_EQ(again[1], ids[0]);
    float gain = 0;
    alGetSourcef(again[0], AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.75f);
    EXPECT_EQ(Geti(again[0], AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(AlApi, EachCallRecordsItsErrorAndChangesNothingWhenRefused)
{
    const int16_t samples[8] = {};
    const ALuint buffer = Buffer(AL_FORMAT_MONO16, samples, sizeof(samples), 48000);
    ALuint source = 0;
    alGenSources(1, &source);
    // A second source is kept playing for the one case that needs it, so that the other cases work
    // on a source that was never started.
    ALuint playing = 0;
    alGenSources(1, &playing);
    alSourcei(playing, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcePlay(playing);

    auto pitch = [&] {
        float p = 0;
        alGetSourcef(source, AL_PITCH, &p);
        return p;
    };
    struct Case {
        const char* what;
        std::function<void()> call;
        ALenum error;
        // Left null where the error code is the only thing to check; the loop tests for that
        // before calling it.
        std::function<bool()> after;
    };
    // The cases share their sources and run in this order. The refused negative pitch is checked
    // against the 0.001 stored by the case before it, and the last case needs the buffer still
    // held by a source.
    const Case cases[] = {
        {"pitch 0 is stored as 0.001", [&] { alSourcef(source, AL_PITCH, 0.0f); }, AL_NO_ERROR,
         [&] { return pitch() == 0.001f; }},
        {"a negative pitch is refused and the old one kept", [&] { alSourcef(source, AL_PITCH, -1.0f); }, AL_INVALID_VALUE,
         [&] { return pitch() == 0.001f; }},
        {"a NaN gain is refused", [&] { alSourcef(source, AL_GAIN, NAN); }, AL_INVALID_VALUE, nullptr},
        {"minimum gain 1.5 is out of range", [&] { alSourcef(source, AL_MIN_GAIN, 1.5f); }, AL_INVALID_VALUE, nullptr},
        {"cone outer gain 2 is out of range", [&] { alSourcef(source, AL_CONE_OUTER_GAIN, 2.0f); }, AL_INVALID_VALUE,
         nullptr},
        {"an unknown float parameter", [&] { alSourcef(source, AL_SOURCE_STATE, 1.0f); }, AL_INVALID_ENUM, nullptr},
        {"looping takes only 0 and 1", [&] { alSourcei(source, AL_LOOPING, 2); }, AL_INVALID_VALUE,
         [&] { return Geti(source, AL_LOOPING) == 0; }},
        {"a buffer cannot be set on a playing source", [&] { alSourcei(playing, AL_BUFFER, 0); }, AL_INVALID_VALUE,
         [&] { return Geti(playing, AL_BUFFER) == 1; }},
        {"AL_BUFFER answers 1, not the buffer's id", [&] { alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer)); },
         AL_NO_ERROR, [&] { return Geti(source, AL_BUFFER) == 1; }},
        {"unqueueing more than the processed count", [&] {
             ALuint out[1] = {};
             // The source holds a buffer by now but has never played, so its processed count is 0
             // and asking for even one buffer back is too many.
             alSourceUnqueueBuffers(source, 1, out);
         },
         AL_INVALID_VALUE, nullptr},
        {"playing an unknown source", [&] { alSourcePlay(999); }, AL_INVALID_NAME, nullptr},
        {"setting on an unknown source is ignored without error", [&] { alSourcef(999, AL_GAIN, 1.0f); }, AL_NO_ERROR,
         nullptr},
        {"reading an unknown source", [&] { Geti(999, AL_SOURCE_STATE); }, AL_INVALID_NAME, nullptr},
        {"reading into no output", [&] { alGetSourcei(source, AL_SOURCE_STATE, nullptr); }, AL_INVALID_VALUE, nullptr},
        {"alGetSourcei has no pitch", [&] { Geti(source, AL_PITCH); }, AL_INVALID_ENUM, nullptr},
        {"stereo 16-bit data of 6 bytes", [&] { alBufferData(buffer, AL_FORMAT_STEREO16, samples, 6, 48000); },
         AL_INVALID_VALUE, nullptr},
        {"a device format is not a buffer format", [&] { alBufferData(buffer, AL_FORMAT_QUAD8, samples, 8, 48000); },
         AL_INVALID_ENUM, nullptr},
        {"data for no buffer", [&] { alBufferData(0, AL_FORMAT_MONO16, samples, 8, 48000); }, AL_INVALID_NAME, nullptr},
        {"an empty size", [&] { alBufferData(buffer, AL_FORMAT_MONO16, samples, 0, 48000); }, AL_INVALID_VALUE, nullptr},
        {"a negative listener gain", [&] { alListenerf(AL_GAIN, -1.0f); }, AL_INVALID_VALUE, nullptr},
        {"an unknown listener parameter", [&] { alListener3f(AL_DIRECTION, 0, 0, 0); }, AL_INVALID_ENUM, nullptr},
        {"an unknown distance model", [&] { alDistanceModel(0xD007); }, AL_INVALID_VALUE, nullptr},
        {"a buffer a source holds is not deleted", [&] { alDeleteBuffers(1, &buffer); }, AL_INVALID_OPERATION,
         [&] { return alIsBuffer(buffer) == AL_TRUE; }},
    };
    for (const Case& c : cases) {
        // Cleared before each call, so that the code read afterwards belongs to this call and is
        // not left over from an earlier refusal.
        m_context->lastError = AL_NO_ERROR;
        c.call();
        EXPECT_EQ(m_context->lastError, c.error) << c.what;
        if (c.after) {
            EXPECT_TRUE(c.after()) << c.what;
        }
        // The context's code is not what alGetError reports.
        EXPECT_EQ(alGetError(), AL_NO_ERROR) << c.what;
    }
}

TEST_F(AlApi, StatesMoveAsCalledAndStopMarksTheQueueProcessed)
{
    const int16_t samples[3000] = {};
    // The size is in bytes: 3000 bytes of 16-bit mono are 1500 samples, so the queue holds 3000
    // samples in all.
    ALuint buffers[2] = {Buffer(AL_FORMAT_MONO16, samples, 3000, 48000), Buffer(AL_FORMAT_MONO16, samples, 3000, 48000)};
    ALuint source = 0;
    alGenSources(1, &source);
    alSourceQueueBuffers(source, 2, buffers);
    EXPECT_EQ(Geti(source, AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(Geti(source, AL_SAMPLE_OFFSET), 0) << "offsets read 0 until the source plays";
    alSourcePlay(source);
    // Mixing is what moves the offset: 100 frames at the buffers' rate of 48000 take the source
    // 100 samples on.
    Mix(100);
    EXPECT_EQ(Geti(source, AL_SAMPLE_OFFSET), 100);
    alSourcePause(source);
    EXPECT_EQ(Geti(source, AL_SOURCE_STATE), AL_PAUSED);
    // 0.015625 seconds at 48000 samples a second is sample 750, still within the first buffer's
    // 1500.
    alSourcef(source, AL_SEC_OFFSET, 0.015625f);  // the resume point of a paused source
    alSourcePlay(source);
    EXPECT_EQ(Geti(source, AL_SAMPLE_OFFSET), 750) << "a paused source resumes where it was";
    alSourceStop(source);
    EXPECT_EQ(Geti(source, AL_SOURCE_STATE), AL_STOPPED);
    // Playback had only reached sample 750 of the first buffer, so both count as processed because
    // of the stop and not because they were heard.
    EXPECT_EQ(Geti(source, AL_BUFFERS_PROCESSED), 2);
    alSourcePlay(source);
    // Nothing is mixed between the play and this check, so the record shows the restart position
    // itself: 0, not the 750 it had before the stop.
    EXPECT_EQ(Record(source)->offset, 0u) << "a stopped source restarts from its beginning";
}

TEST_F(AlApi, AQueuedBufferCannotBeQueuedTwiceOrDeletedUnderTheMixer)
{
    const int16_t samples[100] = {};
    const ALuint buffer = Buffer(AL_FORMAT_MONO16, samples, sizeof(samples), 48000);
    ALuint sources[2] = {};
    alGenSources(2, sources);
    alSourceQueueBuffers(sources[0], 1, &buffer);
    // The buffer already sits in the first source's queue, so this call must be refused and leave
    // the second queue empty.
    alSourceQueueBuffers(sources[1], 1, &buffer);
    EXPECT_EQ(m_context->lastError, AL_INVALID_OPERATION);
    EXPECT_EQ(Geti(sources[1], AL_BUFFERS_QUEUED), 0);

    // A deleted source keeps its queue (it may be handed out again), so the
    // buffer stays until it is unqueued.
    alDeleteSources(1, &sources[0]);
    // The refused queueing above left this same code behind; without clearing it the next check
    // would pass even if the delete recorded nothing.
    m_context->lastError = AL_NO_ERROR;
    alDeleteBuffers(1, &buffer);
    EXPECT_EQ(m_context->lastError, AL_INVALID_OPERATION);
    EXPECT_EQ(alIsBuffer(buffer), AL_TRUE);

    ALuint again = 0;
    // The source deleted above is the one handed out again, and its queue comes with it.
    alGenSources(1, &again);
    // Stopping marks the queued buffer as processed; unqueueing more than the processed count
    // would be refused.
    alSourceStop(again);
    ALuint out = 0;
    alSourceUnqueueBuffers(again, 1, &out);
    EXPECT_EQ(out, buffer);
    // Setting buffer 0 makes the source let go of what it holds, after which no source keeps the
    // buffer and the delete can go through.
    alSourcei(again, AL_BUFFER, 0);
    alDeleteBuffers(1, &buffer);
    EXPECT_EQ(alIsBuffer(buffer), AL_FALSE);
}

TEST_F(AlApi, BuffersAnswerTheirFormatAndNamesAreCopied)
{
    const uint8_t samples[6] = {};
    const ALuint buffer = Buffer(AL_FORMAT_STEREO8, samples, sizeof(samples), 22050);
    struct Case {
        ALenum parameter;
        ALint expected;
    };
    // AL_SIZE answers in bytes: the 6 bytes here are 3 stereo frames of 8 bits.
    for (const Case& c : {Case{AL_FREQUENCY, 22050}, Case{AL_BITS, 8}, Case{AL_CHANNELS, 2}, Case{AL_SIZE, 6}}) {
        ALint value = 0;
        alGetBufferi(buffer, c.parameter, &value);
        EXPECT_EQ(value, c.expected) << std::hex << c.parameter;
    }
    std::string name = "xJump.wav";
    alBufferSetName(buffer, name.c_str());
    // Changes the caller's string after the call, so a context that had kept only the pointer
    // would not show the old name below.
    name = "changed";
    EXPECT_STREQ(m_context->buffersHead->debugName, "xJump.wav");
    EXPECT_EQ(alIsBuffer(0), AL_FALSE);
}

TEST_F(AlApi, WithoutACurrentContextNothingHappens)
{
    const int16_t samples[8] = {};
    const ALuint buffer = Buffer(AL_FORMAT_MONO16, samples, sizeof(samples), 48000);
    ALuint source = 0;
    alGenSources(1, &source);
    ASSERT_EQ(source, 1u);
    // Gives the source a gain and a buffer that differ from its initial values, so that the checks
    // at the end can tell whether a call without a context touched them.
    alSourcef(source, AL_GAIN, 0.25f);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));

    alcMakeContextCurrent(nullptr);
    // Each would change the context, or record an error, were one current.
    ALuint id = 77;
    alGenSources(1, &id);
    EXPECT_EQ(id, 77u) << "no id is written";
    alGenBuffers(1, &id);
    EXPECT_EQ(id, 77u);
    alSourcef(source, AL_GAIN, 0.75f);
    alSourcePlay(source);
    alSourcef(999, AL_GAIN, 0.5f);
    // With a context this would be refused with AL_INVALID_OPERATION, as the source holds the
    // buffer, so the error check below covers this call as well.
    alDeleteBuffers(1, &buffer);
    alDeleteSources(1, &source);
    ALint value = 5;
    alGetSourcei(source, AL_SOURCE_STATE, &value);
    EXPECT_EQ(value, 5) << "no value is written";
    // The context has to be current again before the checks, because without one the reads would
    // write nothing.
    alcMakeContextCurrent(m_context);

    EXPECT_EQ(m_context->lastError, AL_NO_ERROR) << "not even the unknown source 999 was reported";
    EXPECT_EQ(Geti(source, AL_SOURCE_STATE), AL_INITIAL) << "the source was neither played nor deleted";
    float gain = 0;
    alGetSourcef(source, AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.25f);
    EXPECT_EQ(Geti(source, AL_BUFFER), static_cast<ALint>(buffer));
    EXPECT_EQ(alIsBuffer(buffer), AL_TRUE) << "the buffer was not deleted";
    ALuint next = 0;
    alGenSources(1, &next);
    // Ids are handed out in sequence, so getting 2 right after 1 shows that the call without a
    // context did not use one up.
    EXPECT_EQ(next, 2u) << "the contextless generation made no source of its own";
    ALuint nextBuffer = 0;
    alGenBuffers(1, &nextBuffer);
    EXPECT_EQ(nextBuffer, buffer + 1) << "nor a buffer";
}

// Needs no fixture, since the device is made directly and no context takes part.
TEST(AlDevice, StringsAndCaptureAnswerAsTheEngineExpects)
{
    ALCdevice_null device;
    EXPECT_STREQ(alcGetString(&device, ALC_DEVICE_SPECIFIER), "ZbOpenAL Device");
    EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
    // The capture list is a run of strings closed by an empty one. With no capture devices it is
    // two zero bytes, and not a null pointer, so a caller can walk it without a special case.
    const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], '\0');
    EXPECT_EQ(list[1], '\0');
    EXPECT_EQ(alcCaptureOpenDevice(nullptr, 44100, AL_FORMAT_MONO16, 1024), nullptr);
    // Starts at 9 so that the 0 read below must have been written by the call.
    ALCint samples = 9;
    alcGetIntegerv(&device, ALC_CAPTURE_SAMPLES, 1, &samples);
    EXPECT_EQ(samples, 0);
    EXPECT_EQ(alcGetError(&device), 0);
}

}  // namespace
