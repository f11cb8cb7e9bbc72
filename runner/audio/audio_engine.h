#pragma once
// The newer audio engine: its switches, start-up, the sound records built
// from the SOND, AGRP and AUDO chunks, the voices that play them on the AL
// sources, the per-frame tick and shutdown. Sound ids below the first voice
// id name sounds; ids at or above it name voices. Main thread only.
//
// Chunks are untrusted: every count, offset and text is checked against the
// container and a malformed chunk is refused whole.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class SoundHardware;

inline constexpr int kFirstVoiceId = 400000;
inline constexpr int kBufferSoundBase = 100000;
inline constexpr int kQueueBase = 200000;
inline constexpr int kStreamBase = 300000;

struct CNoise;

// One sound of any kind.
struct CAudioSound {
    std::string fileName;
    float gain = 1.0f;
    float pitch = 1.0f;
    std::span<const uint8_t> data;  // the AUDO file image, in the container
    int32_t audioIndex = -1;
    int32_t alBuffer = -1;
    float gainStep = 0.0f;
    int32_t fadeFrames = 0;
    bool streamed = false;
    bool compressed = false;
    bool decompressOnLoad = false;
    float length = 0.0f;
    int32_t channels = 1;
    float startPosition = 0.0f;
    int32_t group = 0;
    // Ogg sounds: the resolved file of a streamed one, what the stream
    // information found, and the PCM that DecompressOgg gave the buffer.
    std::string streamPath;
    int32_t sampleRate = 0;
    int64_t sampleTotal = 0;
    std::vector<uint8_t> decoded;
    // Buffer sounds, play queues and streams (the tables above the assets).
    int32_t bufferIndex = -1;
    int32_t queueFormat = 0;
    int32_t channelKind = 0;
    CNoise* queueVoice = nullptr;
    bool isQueue = false;
    bool destroyed = false;

    bool IsOgg() const { return streamed || compressed; }
};

struct CAudioEmitter;

// One playing (or reusable) use of an AL source.
struct CNoise {
    bool active = false;
    int stopCounter = 0;
    bool hardStopped = false;
    bool ogg = false;
    bool loop = false;
    float priority = 0.0f;
    int voiceId = -1;
    int soundId = -1;
    int sourceIndex = 0;
    float gain = 1.0f;
    float gainStep = 0.0f;
    int fadeFrames = 0;
    float pitch = 1.0f;
    int listenerMask = 1;
    CAudioEmitter* emitter = nullptr;
};

// The new audio system switch: taken from the game's options while the
// container loads (the chunk walk hands SOND and AUDO to the legacy system
// when it is clear); Audio_Init clears it when audio is off.
void Audio_SetNewSystem(bool on);
bool Audio_NewSystem();
// Audio is off for the process ("-noaudio").
bool Audio_Off();

void Audio_Init(SoundHardware* hardware);
void Audio_CreateSources(int count);
void Audio_Prepare();
void Audio_Tick();
void Audio_Shutdown();
// Forgets every sound and voice (a new game or a failed load).
void Audio_Reset();
// Logs "OpenAL error: %d (%s)\n" when alGetError answers an error.
void Audio_CheckError(const char* context);

// The chunk walk's loaders for the new system.
bool Audio_Load(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error);
bool AudioGroup_Load(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error);
bool Audio_WAVs(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, int group, std::string* error);

int Audio_SoundCount();
CAudioSound* Audio_GetSound(int id);
int Audio_Find(const char* name);
bool Audio_Exists(int id);
// "<undefined>" for anything but a sound asset (a voice answers its sound's name).
const char* Audio_GetName(int id);
int Audio_GetType(int id);

// Voices.
// The live voice of that id: active and not being stopped.
CNoise* Audio_FindVoice(int voiceId);
int Audio_VoiceCount();
CNoise* Audio_Voice(int index);
int Audio_ChannelCount();
int Audio_PlaySound(int soundId, double priority, int loop);
void Audio_StopSound(int id);
void Audio_StopAll(bool hard);
void Audio_PauseSound(int id);
void Audio_ResumeSound(int id);
void Audio_PauseAll();
void Audio_ResumeAll();
bool Audio_IsPlaying(int id);
bool Audio_IsPaused(int id);
void Audio_SoundGain(int id, float gain, int milliseconds);
float Audio_GetSoundGain(int id);
void Audio_SoundPitch(int id, float pitch);
float Audio_GetSoundPitch(int id);
float Audio_GetSoundLength(int id);
void Audio_SetTrackPos(int id, float seconds);
float Audio_GetTrackPos(int id);
// The most channels a game may ask for: each is an AL source and a voice,
// made whole at once. A count above it is kept to it.
inline constexpr int kAudioMaxChannels = 4096;
void Audio_SetChannelCount(int count);
// The AL source name of a voice's source index.
uint32_t Audio_SourceName(int sourceIndex);
