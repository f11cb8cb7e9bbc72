#pragma once
// A sync group: Ogg sounds played in lock-step as one stream. Its own thread
// decodes every member a block at a time, positions each audible member at
// the group's running sample position (wrapped by the member's length),
// mixes them with per-member gain ramps into one 16-bit block and plays the
// mix on a source of its own through two alternating buffers. The group's
// format and rate are its first member's.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "runner/audio/ogg_audio.h"

class COggSyncGroup {
public:
    COggSyncGroup(int index, bool looping) : m_index(index), m_looping(looping) {}
    ~COggSyncGroup();
    COggSyncGroup(const COggSyncGroup&) = delete;
    COggSyncGroup& operator=(const COggSyncGroup&) = delete;

    // Makes capacity members, the source and buffers, and runs the thread.
    void Start(int capacity);
    void Quit();
    int AddSound(CAudioSound* sound);
    void Play();
    void Stop();
    void Pause();
    void Resume();
    bool Playing() const { return m_playing.load(); }
    bool Finished();
    float TrackPosition();
    // Prints and empties what the thread logged.
    void Flush();
    bool Uses(const CAudioSound* sound);
    int MemberCount() const { return m_memberCount; }
    int FailCount() const { return m_failCount.load(); }
    ALuint Source() const { return m_source; }
    // The sync-group display of the debug overlay: the group's line, its
    // source's queue and a line per member (main thread, in the overlay pass).
    void DrawDebug(int usedMark);

    // Mixes bytes of 16-bit samples into mix, ramping the gain from one value
    // to another across them and limiting to ±32767.
    static void MixInto(int16_t* mix, const int16_t* samples, int bytes, float from, float to);

private:
    static int Run(CThread* thread);
    bool OpenMembers(int count);
    void DecodeMembers(int count, bool loop);
    int DecodeMember(SOggChannel& member, bool loop);
    void Log(const char* text);
    void CloseMember(SOggChannel& member);
    void Refill(int count, bool restart);

    int m_index;
    bool m_looping;
    std::string m_text;
    bool m_finished = false;
    bool m_quit = false;
    bool m_started = false;
    std::vector<std::unique_ptr<SOggChannel>> m_members;
    int m_memberCount = 0;
    uint8_t m_requests = 0;
    std::atomic<bool> m_playing{false};
    // Written by the thread, read by the overlay.
    std::atomic<int64_t> m_counter{0};
    std::atomic<int64_t> m_trackBase{0};
    std::atomic<int> m_failCount{0};
    std::vector<int16_t> m_mix;  // two blocks
    ALuint m_buffers[2] = {0, 0};
    ALuint m_source = 0;
    int m_mixIndex = 0;
    ALenum m_format = AL_FORMAT_MONO16;
    ALsizei m_rate = 44100;
    int m_blockFrames = 8192;
    Mutex m_lock{"OggMutex"};
    std::unique_ptr<CThread> m_thread;
};
