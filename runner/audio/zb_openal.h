#pragma once
// The runner's own OpenAL 1.1 style library: one device, one context, sources
// that play buffers, and a listener. Names and enum values are OpenAL's,
// because the audio engine, the stream decoder and the loading toolkit are
// written against that interface; only the operations declared here exist.
//
// Buffers do not copy samples: alBufferData keeps the caller's pointer, and the
// caller keeps that memory alive and unchanged while the buffer holds it.
// Every operation works on the current context and takes its "ALC" lock, the
// same lock the mixer holds for each period, so no call sees a source half
// mixed. Failures are recorded as error codes in the context; alGetError
// answers the library-wide slot that only the device's open writes.

#include <cstdint>

using ALboolean = char;
using ALchar = char;
using ALint = int32_t;
using ALuint = uint32_t;
using ALsizei = int32_t;
using ALenum = int32_t;
using ALfloat = float;
using ALvoid = void;
using ALCboolean = char;
using ALCchar = char;
using ALCint = int32_t;
using ALCuint = uint32_t;
using ALCsizei = int32_t;
using ALCenum = int32_t;

struct ALCdevice_struct;
struct ALCcontext_struct;
using ALCdevice = ALCdevice_struct;
using ALCcontext = ALCcontext_struct;

inline constexpr ALboolean AL_FALSE = 0;
inline constexpr ALboolean AL_TRUE = 1;

// Errors. AL_INVALID_OPERATION is recorded only where the library refuses a
// request that would leave the mixer reading freed or doubly linked buffers.
inline constexpr ALenum AL_NO_ERROR = 0;
inline constexpr ALenum AL_INVALID_NAME = 0xA001;
inline constexpr ALenum AL_INVALID_ENUM = 0xA002;
inline constexpr ALenum AL_INVALID_VALUE = 0xA003;
inline constexpr ALenum AL_INVALID_OPERATION = 0xA004;

// Source, listener and buffer parameters.
inline constexpr ALenum AL_NONE = 0;
inline constexpr ALenum AL_SOURCE_RELATIVE = 0x202;
inline constexpr ALenum AL_CONE_INNER_ANGLE = 0x1001;
inline constexpr ALenum AL_CONE_OUTER_ANGLE = 0x1002;
inline constexpr ALenum AL_PITCH = 0x1003;
inline constexpr ALenum AL_POSITION = 0x1004;
inline constexpr ALenum AL_DIRECTION = 0x1005;
inline constexpr ALenum AL_VELOCITY = 0x1006;
inline constexpr ALenum AL_LOOPING = 0x1007;
inline constexpr ALenum AL_BUFFER = 0x1009;
inline constexpr ALenum AL_GAIN = 0x100A;
inline constexpr ALenum AL_MIN_GAIN = 0x100D;
inline constexpr ALenum AL_MAX_GAIN = 0x100E;
inline constexpr ALenum AL_ORIENTATION = 0x100F;
inline constexpr ALenum AL_SOURCE_STATE = 0x1010;
inline constexpr ALenum AL_INITIAL = 0x1011;
inline constexpr ALenum AL_PLAYING = 0x1012;
inline constexpr ALenum AL_PAUSED = 0x1013;
inline constexpr ALenum AL_STOPPED = 0x1014;
inline constexpr ALenum AL_BUFFERS_QUEUED = 0x1015;
inline constexpr ALenum AL_BUFFERS_PROCESSED = 0x1016;
inline constexpr ALenum AL_REFERENCE_DISTANCE = 0x1020;
inline constexpr ALenum AL_ROLLOFF_FACTOR = 0x1021;
inline constexpr ALenum AL_CONE_OUTER_GAIN = 0x1022;
inline constexpr ALenum AL_MAX_DISTANCE = 0x1023;
inline constexpr ALenum AL_SEC_OFFSET = 0x1024;
inline constexpr ALenum AL_SAMPLE_OFFSET = 0x1025;
inline constexpr ALenum AL_BYTE_OFFSET = 0x1026;
inline constexpr ALenum AL_SOURCE_TYPE = 0x1027;
inline constexpr ALenum AL_UNDETERMINED = 0x1030;
inline constexpr ALenum AL_FREQUENCY = 0x2001;
inline constexpr ALenum AL_BITS = 0x2002;
inline constexpr ALenum AL_CHANNELS = 0x2003;
inline constexpr ALenum AL_SIZE = 0x2004;
inline constexpr ALenum AL_DOPPLER_FACTOR = 0xC000;
inline constexpr ALenum AL_DISTANCE_MODEL = 0xD000;
inline constexpr ALenum AL_INVERSE_DISTANCE = 0xD001;
inline constexpr ALenum AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
inline constexpr ALenum AL_LINEAR_DISTANCE = 0xD003;
inline constexpr ALenum AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
inline constexpr ALenum AL_EXPONENT_DISTANCE = 0xD005;
inline constexpr ALenum AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;

// Formats: buffers take the first eight; the others are device formats.
inline constexpr ALenum AL_FORMAT_MONO8 = 0x1100;
inline constexpr ALenum AL_FORMAT_MONO16 = 0x1101;
inline constexpr ALenum AL_FORMAT_STEREO8 = 0x1102;
inline constexpr ALenum AL_FORMAT_STEREO16 = 0x1103;
inline constexpr ALenum AL_FORMAT_MONO_FLOAT32 = 0x10010;
inline constexpr ALenum AL_FORMAT_STEREO_FLOAT32 = 0x10011;
inline constexpr ALenum AL_FORMAT_MONO_DOUBLE_EXT = 0x10012;
inline constexpr ALenum AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013;
inline constexpr ALenum AL_FORMAT_QUAD8_LOKI = 0x10004;
inline constexpr ALenum AL_FORMAT_QUAD16_LOKI = 0x10005;
inline constexpr ALenum AL_FORMAT_QUAD8 = 0x1204;
inline constexpr ALenum AL_FORMAT_QUAD16 = 0x1205;
inline constexpr ALenum AL_FORMAT_QUAD32 = 0x1206;
inline constexpr ALenum AL_FORMAT_51CHN8 = 0x120A;
inline constexpr ALenum AL_FORMAT_51CHN16 = 0x120B;
inline constexpr ALenum AL_FORMAT_51CHN32 = 0x120C;
inline constexpr ALenum AL_FORMAT_61CHN8 = 0x120D;
inline constexpr ALenum AL_FORMAT_61CHN16 = 0x120E;
inline constexpr ALenum AL_FORMAT_61CHN32 = 0x120F;
inline constexpr ALenum AL_FORMAT_71CHN8 = 0x1210;
inline constexpr ALenum AL_FORMAT_71CHN16 = 0x1211;
inline constexpr ALenum AL_FORMAT_71CHN32 = 0x1212;

inline constexpr ALCenum ALC_INVALID_VALUE = 0xA004;
inline constexpr ALCenum ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
inline constexpr ALCenum ALC_CAPTURE_SAMPLES = 0x312;
inline constexpr ALCenum ALC_DEVICE_SPECIFIER = 0x1005;

// Channel count and bytes per sample of a format code; 0 for an unknown code.
int AL_FormatChannels(ALenum format);
int AL_FormatSampleBytes(ALenum format);

// Settings: every one answers its default.
const char* AL_ConfigString(const char* section, const char* key, const char* defaultValue);
int AL_ConfigInt(const char* section, const char* key, int defaultValue);

// Device and context.
ALCdevice* alcOpenDevice(const ALCchar* deviceName);
ALCboolean alcCloseDevice(ALCdevice* device);
ALCcontext* alcCreateContext(ALCdevice* device, const ALCint* attributes);
ALCboolean alcMakeContextCurrent(ALCcontext* context);
ALCcontext* alcGetCurrentContext();
void alcDestroyContext(ALCcontext* context);
ALCdevice* alcGetContextsDevice(ALCcontext* context);
ALCenum alcGetError(ALCdevice* device);
const ALCchar* alcGetString(ALCdevice* device, ALCenum parameter);
void alcGetIntegerv(ALCdevice* device, ALCenum parameter, ALCsizei size, ALCint* values);
ALCdevice* alcCaptureOpenDevice(const ALCchar* deviceName, ALCuint frequency, ALCenum format, ALCsizei bufferSize);
ALCboolean alcCaptureCloseDevice(ALCdevice* device);
void alcCaptureStart(ALCdevice* device);
void alcCaptureStop(ALCdevice* device);
void alcCaptureSamples(ALCdevice* device, ALvoid* destination, ALCsizei samples);

// Global state.
ALenum alGetError();
void alDistanceModel(ALenum model);
void alSetPlayListenerMask(ALint mask);

// Listener.
void alListenerf(ALenum parameter, ALfloat value);
void alListener3f(ALenum parameter, ALfloat x, ALfloat y, ALfloat z);
void alListenerfv(ALenum parameter, const ALfloat* values);

// Sources.
void alGenSources(ALsizei count, ALuint* ids);
void alDeleteSources(ALsizei count, const ALuint* ids);
void alSourcePlay(ALuint id);
void alSourcePause(ALuint id);
void alSourceStop(ALuint id);
void alSourceQueueBuffers(ALuint id, ALsizei count, const ALuint* bufferIds);
void alSourceUnqueueBuffers(ALuint id, ALsizei count, ALuint* bufferIds);
void alSourceSetListenerMask(ALuint id, ALint mask);
void alSourcei(ALuint id, ALenum parameter, ALint value);
void alSourcef(ALuint id, ALenum parameter, ALfloat value);
void alSource3f(ALuint id, ALenum parameter, ALfloat x, ALfloat y, ALfloat z);
void alGetSourcei(ALuint id, ALenum parameter, ALint* value);
void alGetSourcef(ALuint id, ALenum parameter, ALfloat* value);

// Buffers.
void alGenBuffers(ALsizei count, ALuint* ids);
void alDeleteBuffers(ALsizei count, const ALuint* ids);
ALboolean alIsBuffer(ALuint id);
void alBufferData(ALuint id, ALenum format, const ALvoid* data, ALsizei size, ALsizei frequency);
void alGetBufferi(ALuint id, ALenum parameter, ALint* value);
void alBufferSetName(ALuint id, const char* name);
