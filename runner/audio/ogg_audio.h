#pragma once
// Ogg Vorbis sounds: streamed on a voice's own source by worker threads that
// keep two 16 KB buffers queued, decoded whole into one buffer, or measured.
//
// Voice v is served by thread v mod T, channel slot v div T. The main thread
// only posts requests (one byte per channel, under the thread's lock) and
// reads the active flags; the stream thread owns the decoder, the play state
// and the buffers once it runs. Ogg data is untrusted: a stream that cannot be
// opened or fails to decode ends that channel with a logged message and
// nothing else.

#include <vorbis/vorbisfile.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runner/audio/zb_openal.h"
#include "runner/core/threads.h"

struct CAudioSound;
class COggThread;
class COggSyncGroup;

// Request bits posted by the main thread.
inline constexpr uint8_t kOggPlay = 1;
inline constexpr uint8_t kOggLoop = 2;
inline constexpr uint8_t kOggStop = 8;
inline constexpr uint8_t kOggPosition = 16;

inline constexpr int kOggBlockBytes = 16384;

enum class OggPlayState : uint8_t { Idle = 0, Playing = 1, Looping = 2, Finished = 3 };

struct SOggChannel {
    SOggChannel() = default;
    ~SOggChannel();
    SOggChannel(const SOggChannel&) = delete;
    SOggChannel& operator=(const SOggChannel&) = delete;

    // Two buffers and the decode memory; the source the channel plays on (0: none).
    void Init(ALuint source);
    // Opens the sound's stream on the decoder; false (logged) when it cannot.
    bool Open(CAudioSound* what);
    void Close();
    // The stream thread's steps; each logs through the owning thread when it has one.
    void Start(bool loop, int startMs);
    void Update(bool loop);
    // Whether the game paused the stream while its source was not playing.
    bool Held();
    void Seek(int ms);
    void Stop();
    // Decodes the next block into the free half and gives it to buffer; the
    // bytes decoded (0: nothing, the end or an error).
    int DecodeBuffer(ALuint buffer, bool loop);
    // Decodes up to a block into the current half (the half index unchanged);
    // the bytes decoded, 0 at the end or on an error (logged).
    int Fill(bool loop);

    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    OggVorbis_File decoder{};
    bool decoderOpen = false;
    int streamChannels = 1;
    long streamRate = 0;
    std::vector<uint8_t> memory;  // two halves of kOggBlockBytes
    int half = 0;
    ALuint buffers[2] = {0, 0};
    bool buffersMade = false;
    ALuint source = 0;
    int voiceIndex = -1;
    CAudioSound* sound = nullptr;
    uint32_t readPosition = 0;
    OggPlayState playState = OggPlayState::Idle;
    std::atomic<bool> active{false};
    uint8_t request = 0;
    // Paused by the game while its source was not playing (the start still
    // to come, or run dry before a refill): the stream thread then neither
    // starts, refills nor restarts the source until it is resumed. Under the
    // thread's lock.
    bool heldPaused = false;
    CAudioSound* pendingSound = nullptr;
    int listenerMask = 1;
    std::atomic<int> consumed{0};
    int positionMs = 0;
    float positionSeconds = 0.0f;
    float previousGain = 1.0f;
    int64_t sampleTotal = INT64_MAX;
    COggThread* owner = nullptr;
    // Messages of a channel without an owning thread (decoding on the caller's thread).
    std::string log;
};

class COggThread {
public:
    COggThread() = default;
    ~COggThread();
    COggThread(const COggThread&) = delete;
    COggThread& operator=(const COggThread&) = delete;

    // Creates the channels and runs the thread; false (nothing kept) when
    // the slots would pass the voice count or the thread cannot start.
    bool Start(int index, int threadCount, int channelCount, int voiceCount);
    void Quit();
    bool Started() const { return m_started; }
    SOggChannel* Channel(int slot);
    int ChannelCount() const { return static_cast<int>(m_channels.size()); }
    // Appends to the collected text (at most 2047 characters are kept).
    void Log(const char* text);
    // Prints and empties the collected text.
    void Flush();

    Mutex lock{"OggMutex"};

private:
    static int Run(CThread* thread);
    void Pass();

    std::string m_text;
    bool m_quit = false;
    bool m_started = false;
    int m_index = -1;
    std::vector<std::unique_ptr<SOggChannel>> m_channels;
    std::vector<uint8_t> m_snapshot;
    std::unique_ptr<CThread> m_thread;
};

class COggAudio {
public:
    COggAudio();
    ~COggAudio();
    COggAudio(const COggAudio&) = delete;
    COggAudio& operator=(const COggAudio&) = delete;

    void Init(int threadCount, int voiceCount);
    void Quit();
    // Prints what the stream threads logged since the last frame.
    void Tick();
    int PlaySound(int voice, CAudioSound* sound, bool loop, float startSeconds, int listenerMask);
    void StopSound(int voice);
    void PauseSound(int voice);
    void ResumeSound(int voice);
    // Paused by the game: its source paused, or held paused until it starts.
    bool IsPaused(int voice);
    void SetTrackPosition(int voice, float seconds);
    // The voice's channel, none when its thread has not started.
    SOggChannel* FindChannel(int voice);
    bool ChannelActive(int voice);
    // Frames the voice's stream has played since it started or last sought:
    // whole blocks played out (unqueued or not) and the place in the current one;
    // -1 once the stream has played to its end and the channel let it go.
    int64_t PlayedFrames(int voice, int channels);
    void ReadSoundInfo(CAudioSound* sound);
    int ThreadCount() const { return m_threadCount; }
    // Whether a channel with its active flag set plays the sound.
    bool SoundInUse(const CAudioSound* sound);

    // Sync groups: indices into a slot array that grows by 8; an index that
    // names no group does nothing (or answers the failure value).
    int CreateSyncGroup(bool looping);
    void DestroySyncGroup(int group);
    // The member slot, or -1.
    int AddToSyncGroup(int group, CAudioSound* sound);
    void StartSyncGroup(int group);
    void StopSyncGroup(int group);
    void PauseSyncGroup(int group);
    void ResumeSyncGroup(int group);
    bool SyncGroupIsPlaying(int group);
    // Seconds; -1 for no group.
    float GetSyncGroupTrackPos(int group);
    void SetSyncGroupDebug(int group) { m_debugGroup = group; }
    int SyncGroupDebug() const { return m_debugGroup; }
    // The debug overlay's display of the group SetSyncGroupDebug names.
    void DrawSyncDebug();
    COggSyncGroup* SyncGroup(int group);

private:
    COggThread* GetThread(int voice, int* slot);
    void QuitSyncGroups();
    void TickSyncGroups();

    std::vector<std::unique_ptr<COggSyncGroup>> m_syncGroups;
    int m_debugGroup = -1;
    int m_syncUsedMark = 0;  // one past the highest slot ever used

    std::vector<std::unique_ptr<COggThread>> m_threads;
    int m_threadCount = 0;
    int m_channelTotal = 0;
    int m_voiceCount = 0;
};

extern COggAudio g_OggAudio;

// Decodes the whole sound into a new buffer (the PCM kept in the sound); 0 on failure.
ALuint DecompressOgg(CAudioSound* sound);

// The decoder's memory callbacks over a channel's sound.
size_t OggMem_Read(void* destination, size_t size, size_t count, void* channel);
int OggMem_Seek(void* channel, ogg_int64_t offset, int whence);
int OggMem_Close(void* channel);
long OggMem_Tell(void* channel);

// Text a stream or sync thread collects for the main thread: at most 2047
// characters are kept; a flush prints them after the thread's number and
// empties them. The caller holds whatever lock guards the text.
void OggLog_Append(std::string& text, const char* more);
void OggLog_Flush(std::string& text, int index);
