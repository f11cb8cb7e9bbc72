/*
 * Plays Ogg Vorbis sounds on AL sources by decoding them in blocks on background threads, and also
 * decodes whole sounds into one buffer. The main thread leaves request bits in a voice's channel
 * under the thread's lock. The stream thread copies and clears them at the start of a pass, then
 * starts, seeks, stops or refills without holding the lock throughout. Each channel cycles two AL
 * buffers, so one plays while the other is refilled. Init must come before voices are used; a
 * stream thread starts with the first call that needs one of its voices, and Quit joins it.
 */
#include "runner/audio/ogg_audio.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runner/audio/audio_engine.h"
#include "runner/audio/ogg_sync.h"
#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/core/timing.h"

COggAudio g_OggAudio;

namespace {

// The most characters a log holds between two flushes, so a stream that fails on pass after pass
// cannot grow it without bound.
constexpr size_t kLogLimit = 2047;
// A whole-sound decode beyond this is refused: the sample total comes from
// the untrusted stream and must not decide an allocation by itself.
constexpr int64_t kMaxDecodedBytes = int64_t{512} << 20;

// The order is the one ov_callbacks declares: read, seek, close, tell. The data source handed to
// them is the SOggChannel itself, whose sound and readPosition must be set before the decoder is
// opened.
const ov_callbacks kMemoryCallbacks = {OggMem_Read, OggMem_Seek, OggMem_Close, OggMem_Tell};

// Asks for little-endian, 16-bit, signed samples. The answer is a byte count that may be well
// short of the request, 0 at the end of the stream, or a negative error, so callers loop. link
// receives the chained stream the samples came from.
long ReadPcm(OggVorbis_File* decoder, uint8_t* destination, int bytes, int* link)
{
    return ov_read(decoder, reinterpret_cast<char*>(destination), bytes, 0, 2, 1, link);
}

// Anything but mono is taken as stereo, which holds because the callers refuse streams with other
// than one or two channels.
ALenum FormatOf(int channels) { return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }

// AL gives back only processed buffers, so the source must be stopped first, which marks its whole
// queue processed. The names can be dropped here because the channel keeps them in its buffers
// array.
void UnqueueAll(ALuint source)
{
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    for (ALint i = 0; i < queued; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
    }
}

}  // namespace

// Works like fread over the sound's bytes: whole items only, answering the item count. With 10
// bytes left, size 4 and count 10, it copies 8 bytes and returns 2. A position at or past the end
// gives 0, which the decoder reads as end of file.
size_t OggMem_Read(void* destination, size_t size, size_t count, void* channel)
{
    auto* c = static_cast<SOggChannel*>(channel);
    if (c->sound == nullptr || size == 0) return 0;
    const size_t available = c->sound->data.size() - std::min<size_t>(c->readPosition, c->sound->data.size());
    const size_t n = std::min(size * count, available) / size * size;
    if (n > 0) std::memcpy(destination, c->sound->data.data() + c->readPosition, n);
    c->readPosition += static_cast<uint32_t>(n);
    return n / size;
}

// Works like fseek. Seeking exactly to the end is allowed, as the decoder does so to learn the
// length. Beyond it the position stops at the end and the call fails: with 100 bytes, SEEK_END
// plus 10 leaves 100 and returns -1. A target before the start fails and moves nothing.
int OggMem_Seek(void* channel, ogg_int64_t offset, int whence)
{
    auto* c = static_cast<SOggChannel*>(channel);
    if (c->sound == nullptr) return -1;
    const int64_t size = static_cast<int64_t>(c->sound->data.size());
    int64_t position = 0;
    switch (whence) {
    case SEEK_SET: position = offset; break;
    case SEEK_CUR: position = int64_t{c->readPosition} + offset; break;
    case SEEK_END: position = size + offset; break;
    default: return -1;
    }
    if (position < 0) return -1;
    if (position > size) {
        c->readPosition = static_cast<uint32_t>(size);
        return -1;
    }
    c->readPosition = static_cast<uint32_t>(position);
    return 0;
}

// Nothing to release: the bytes belong to the sound, not to the channel.
int OggMem_Close(void*) { return 0; }

long OggMem_Tell(void* channel) { return static_cast<long>(static_cast<SOggChannel*>(channel)->readPosition); }

// ---------------------------------------------------------------- channel

SOggChannel::~SOggChannel()
{
    Close();
    // Only Init makes buffers. The temporary channels of ReadSoundInfo and DecompressOgg never
    // call it and have just a decoder to close.
    if (buffersMade) alDeleteBuffers(2, buffers);
}

// A message is cut to 255 characters. With an owner it goes through the thread's log, which takes
// the thread's lock, so no caller holds that lock here; a channel without an owner keeps the text
// in its own log.
void SOggChannel::Log(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (owner != nullptr) owner->Log(text);
    else OggLog_Append(log, text);
}

// The source is borrowed from the voice engine and is not deleted with the channel. The first
// error check takes up whatever earlier calls left, so that the second speaks for alGenBuffers
// alone. The memory holds two blocks, used in turn.
void SOggChannel::Init(ALuint sourceName)
{
    source = sourceName;
    Audio_CheckError("SOggChannel before alGenBuffers");
    alGenBuffers(2, buffers);
    Audio_CheckError("SOggChannel alGenBuffers");
    buffersMade = buffers[0] != 0 && buffers[1] != 0;
    memory.assign(2 * kOggBlockBytes, 0);
}

bool SOggChannel::Open(CAudioSound* what)
{
    Close();
    // The stream thread opens the sound it already took under the lock: no write then.
    if (sound != what) sound = what;
    if (sound == nullptr) return false;
    int result = 0;
    // Only a streamed sound without bytes in memory is read from its file; one that has its image
    // is decoded from there even when marked streamed.
    if (sound->streamed && sound->data.empty()) {
        if (sound->streamPath.empty()) {
            Log("Could not open Ogg file %s\n", sound->fileName.c_str());
            return false;
        }
        FILE* file = LoadSave_OpenFile(sound->streamPath.c_str(), "rb");
        if (file == nullptr) {
            Log("Could not open Ogg file %s\n", sound->streamPath.c_str());
            return false;
        }
        result = ov_open(file, &decoder, nullptr, 0);
        if (result < 0) {
            // ov_open takes over the file only when it succeeds, and ov_clear closes it later.
            // After a failure it is still ours to close.
            std::fclose(file);
            Log("ov_open error %d\n", result);
            return false;
        }
    } else {
        readPosition = 0;
        result = ov_open_callbacks(this, &decoder, nullptr, 0, kMemoryCallbacks);
        if (result < 0) {
            Log("ov_open_callbacks error %d\n", result);
            return false;
        }
    }
    // Set before the format check, so that the Close in the refusal below really clears the
    // decoder.
    decoderOpen = true;
    const vorbis_info* info = ov_info(&decoder, -1);
    if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate <= 0) {
        Log("unsupported Ogg stream (%d channels)\n", info != nullptr ? info->channels : 0);
        Close();
        return false;
    }
    // The format of the first link, kept as the reference: Fill compares later links with it, and
    // the AL buffers are filled with it.
    streamChannels = info->channels;
    streamRate = info->rate;
    return true;
}

// May be called repeatedly: the flag keeps ov_clear to decoders that were opened, and the blank
// structure leaves nothing stale for the next open.
void SOggChannel::Close()
{
    if (decoderOpen) ov_clear(&decoder);
    decoderOpen = false;
    decoder = OggVorbis_File{};
}

// Gathers short reads until the current half is full and returns the bytes filled. Without
// looping, a stream with 1000 bytes left gives 1000 and then 0 on the next call. A decode error or
// a change of format also gives 0, dropping what this block had gathered, and so ends the stream.
int SOggChannel::Fill(bool loop)
{
    uint8_t* destination = memory.data() + static_cast<size_t>(half) * kOggBlockBytes;
    int filled = 0;
    bool emptySinceWrap = false;
    while (filled < kOggBlockBytes) {
        int link = 0;
        const long n = ReadPcm(&decoder, destination + filled, kOggBlockBytes - filled, &link);
        if (n > 0) {
            const vorbis_info* info = ov_info(&decoder, link);
            if (info == nullptr || info->channels != streamChannels || info->rate != streamRate) {
                // A chained link in another format would be played as noise.
                Log("ov_read error: %d\n", OV_EBADLINK);
                return 0;
            }
            filled += static_cast<int>(n);
            emptySinceWrap = false;
        } else if (n < 0) {
            Log("ov_read error: %ld\n", n);
            return 0;
        } else {
            // A stream that decodes to nothing would wrap for ever.
            if (!loop || emptySinceWrap) break;
            // Wrapping inside the block joins the end to the start without a gap, which is why the
            // AL source itself never loops.
            if (const int result = ov_raw_seek(&decoder, 0); result != 0) {
                Log("ov_raw_seek error %d\n", result);
                break;
            }
            emptySinceWrap = true;
        }
    }
    return filled;
}

// On 0 the AL buffer was not refilled and must not be queued. The half is switched only after the
// upload, because Fill and this method both derive their address from it.
int SOggChannel::DecodeBuffer(ALuint buffer, bool loop)
{
    const uint8_t* destination = memory.data() + static_cast<size_t>(half) * kOggBlockBytes;
    const int filled = Fill(loop);
    if (filled > 0) alBufferData(buffer, FormatOf(streamChannels), destination, filled, static_cast<ALsizei>(streamRate));
    half ^= 1;
    return filled;
}

// Runs on the stream thread. It opens the decoder anew, fills up to two buffers and queues them
// before the source plays. When the open fails or nothing decodes, the channel is marked inactive,
// which ends the voice's stream.
void SOggChannel::Start(bool loop, int startMs)
{
    if (!Open(sound)) {
        active = false;
        return;
    }
    // Set before the first decode, since Stop does nothing on an Idle channel and would leave the
    // decoder open if that decode gave no data.
    playState = loop ? OggPlayState::Looping : OggPlayState::Playing;
    consumed = 0;
    // Detaches any single buffer the source was given before; AL refuses to queue buffers on a
    // source that still has one.
    alSourcei(source, AL_BUFFER, 0);
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) Log("AL Error %x detaching buffer", error);
    // AL looping would repeat only the queued blocks. The loop is made in Fill, over the whole
    // stream.
    alSourcei(source, AL_LOOPING, 0);
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) Log("AL Error %x set looping to false", error);
    if (startMs > 0) ov_time_seek(&decoder, startMs / 1000.0);
    half = 0;
    if (DecodeBuffer(buffers[0], loop) == 0) {
        Stop();
        active = false;
        return;
    }
    // A sound that fits in one block queues only the first buffer. The state stays Playing; Update
    // finds the end when that block has played and the next decode gives nothing.
    const int queue = DecodeBuffer(buffers[1], loop) > 0 ? 2 : 1;
    alSourceQueueBuffers(source, queue, buffers);
    alSourceSetListenerMask(source, listenerMask);
    // Paused by the game before it could start: it waits, queued, for its
    // resume.
    if (Held()) return;
    alSetPlayListenerMask(listenerMask);
    alSourcePlay(source);
}

// The main thread sets and clears heldPaused under the owner's lock, so it is read under that lock
// too. The caller must not be holding it.
bool SOggChannel::Held()
{
    if (owner != nullptr) owner->lock.Lock();
    const bool held = heldPaused;
    if (owner != nullptr) owner->lock.Unlock();
    return held;
}

// Takes back played blocks, refills and requeues them. At the end of a stream the state becomes
// Finished while the other block may still be sounding: with blocks A and B left, A's refill gives
// nothing, B plays on, and only when the source has stopped is the channel closed and made
// inactive.
void SOggChannel::Update(bool loop)
{
    // A held stream neither moves nor refills until it is resumed.
    if (Held()) return;
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        // Under the lock, so that a track-position query never sees the
        // block both unqueued and not yet counted.
        if (owner != nullptr) owner->lock.Lock();
        alSourceUnqueueBuffers(source, 1, &buffer);
        // Counts blocks that have left the queue; PlayedFrames adds those played but still queued.
        if (buffer != 0) ++consumed;
        if (owner != nullptr) owner->lock.Unlock();
        if (buffer == 0) break;
        if (DecodeBuffer(buffer, loop) > 0) alSourceQueueBuffers(source, 1, &buffer);
        else playState = OggPlayState::Finished;
    }
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state != AL_STOPPED) return;
    if (playState == OggPlayState::Finished) {
        // Under the lock, so that a track-position query sees either the
        // last block playing or the stream ended, never the emptied counters
        // of a channel still marked active.
        if (owner != nullptr) owner->lock.Lock();
        Stop();
        active = false;
        if (owner != nullptr) owner->lock.Unlock();
        return;
    }
    // The source ran dry before a refill: it plays on, on the voice's own mask.
    alSetPlayListenerMask(listenerMask);
    alSourcePlay(source);
}

// Empties the queue, moves the decoder and fills both blocks again, keeping the loop setting. An
// Idle channel has no decoder to move and is left alone.
void SOggChannel::Seek(int ms)
{
    if (playState == OggPlayState::Idle) return;
    // Read before the source is stopped, which would lose the fact that it was paused; the last
    // step pauses it again.
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (owner != nullptr) owner->lock.Lock();
    alSourceStop(source);
    UnqueueAll(source);
    // The count restarts, so after a seek PlayedFrames measures from the new position, not from
    // the start of the sound.
    consumed = 0;
    if (owner != nullptr) owner->lock.Unlock();
    ov_time_seek(&decoder, ms / 1000.0);
    half = 0;
    const bool loop = playState == OggPlayState::Looping;
    // The stream may have data again after seeking back. Left at Finished, the channel would be
    // closed the first time its source stopped.
    if (playState == OggPlayState::Finished) playState = OggPlayState::Playing;
    if (DecodeBuffer(buffers[0], loop) == 0) {
        Stop();
        active = false;
        return;
    }
    const int queue = DecodeBuffer(buffers[1], loop) > 0 ? 2 : 1;
    alSourceQueueBuffers(source, queue, buffers);
    if (Held()) return;
    alSetPlayListenerMask(listenerMask);
    alSourcePlay(source);
    alSourcef(source, AL_SAMPLE_OFFSET, 0.0f);
    if (state == AL_PAUSED) alSourcePause(source);
}

// Takes no lock and logs nothing, because Update and the quitting thread call it with the lock
// held. It leaves active alone: on a restart PlaySound has already set it for the new sound.
void SOggChannel::Stop()
{
    if (playState == OggPlayState::Idle) return;
    alSourceStop(source);
    UnqueueAll(source);
    Close();
    playState = OggPlayState::Idle;
    consumed = 0;
}

// ---------------------------------------------------------------- thread

COggThread::~COggThread() { Quit(); }

// Gives this thread every threadCount-th voice, beginning with its index. With index 1, 4 threads
// and 8 channels it serves voices 1, 5, up to 29, so there must be at least 30 voices or it
// refuses. The channels and the snapshot are made before the thread runs, since Run uses them at
// once.
bool COggThread::Start(int index, int threadCount, int channelCount, int voiceCount)
{
    if (channelCount <= 0 || index + (channelCount - 1) * threadCount >= voiceCount) return false;
    m_channels.clear();
    for (int j = 0; j < channelCount; ++j) {
        auto channel = std::make_unique<SOggChannel>();
        const int voice = index + j * threadCount;
        channel->Init(Audio_SourceName(voice));
        channel->voiceIndex = voice;
        channel->owner = this;
        m_channels.push_back(std::move(channel));
    }
    m_snapshot.assign(static_cast<size_t>(channelCount), 0);
    m_quit = false;
    m_index = index;
    m_thread = std::make_unique<CThread>();
    // On failure everything is undone, so Started stays false and a later call may try again.
    if (!m_thread->Start(Run, this)) {
        DebugConsole->Output("Error %d creating ogg thread\n", m_thread->m_lastError);
        m_thread.reset();
        m_channels.clear();
        m_snapshot.clear();
        m_index = -1;
        return false;
    }
    m_started = true;
    return true;
}

// The lock is released before waiting, because the thread needs it to see the flag. Run stops its
// channels before it returns, so their buffers are off the sources when the channels are destroyed
// here. A second call does nothing.
void COggThread::Quit()
{
    if (!m_started) return;
    lock.Lock();
    m_quit = true;
    lock.Unlock();
    m_thread->WaitForExit();
    m_thread.reset();
    m_channels.clear();
    m_snapshot.clear();
    m_started = false;
    m_index = -1;
}

SOggChannel* COggThread::Channel(int slot)
{
    return slot >= 0 && slot < ChannelCount() ? m_channels[static_cast<size_t>(slot)].get() : nullptr;
}

void COggThread::Log(const char* text)
{
    lock.Lock();
    OggLog_Append(m_text, text);
    lock.Unlock();
}

// Messages gathered by the stream thread reach the console here, on the caller's thread.
void COggThread::Flush()
{
    lock.Lock();
    OggLog_Flush(m_text, m_index);
    lock.Unlock();
}

// Each round copies the requests under the lock and carries them out after releasing it, so the
// main thread is not kept waiting by decoding.
int COggThread::Run(CThread* thread)
{
    auto* self = static_cast<COggThread*>(thread->m_data);
    for (;;) {
        const uint64_t t0 = Timing_Time();
        self->lock.Lock();
        const bool quit = self->m_quit;
        for (size_t i = 0; i < self->m_channels.size(); ++i) {
            SOggChannel& c = *self->m_channels[i];
            self->m_snapshot[i] = c.request;
            // The sound and position are copied along with the request, so a later PlaySound
            // cannot change them in the middle of this pass. 1.5 seconds becomes 1500.
            if (c.request & (kOggPlay | kOggPosition)) {
                c.sound = c.pendingSound;
                c.positionMs = static_cast<int>(c.positionSeconds * 1000.0f);
            }
            // Cleared under the same lock as the copy: a request made after this point waits for
            // the next round and is not lost.
            c.request = 0;
        }
        if (quit) {
            for (const auto& c : self->m_channels) {
                if (c->playState != OggPlayState::Idle) c->Stop();
                c->active = false;
            }
            self->lock.Unlock();
            return 0;
        }
        self->lock.Unlock();
        self->Pass();
        const int64_t elapsed = static_cast<int64_t>((Timing_Time() - t0) / 1000);
        // Paces the rounds: one that took 5 sleeps for 11, and one that took 16 or more goes
        // straight on.
        if (16 - elapsed > 0) CThread::Sleep(static_cast<int>(16 - elapsed));
    }
}

// A play request first stops what the channel had, then starts, from positionMs when the position
// bit came with it; a position alone seeks in the running stream. Idle channels with no request
// are skipped.
void COggThread::Pass()
{
    for (size_t i = 0; i < m_channels.size(); ++i) {
        SOggChannel& c = *m_channels[i];
        const uint8_t r = m_snapshot[i];
        if (r == 0 && c.playState == OggPlayState::Idle) continue;
        if ((r & kOggPlay) || r == kOggStop) {
            c.Stop();
            // Only a stop clears active. For a play it must stay set, or the new voice would look
            // finished before it had begun.
            if (r == kOggStop) c.active = false;
        }
        if (r & kOggPlay) c.Start((r & kOggLoop) != 0, (r & kOggPosition) ? c.positionMs : 0);
        else if (r & kOggPosition) c.Seek(c.positionMs);
        if (c.playState != OggPlayState::Idle) c.Update(c.playState == OggPlayState::Looping);
    }
}

// ---------------------------------------------------------------- the whole

COggAudio::COggAudio() : m_syncGroups(8) {}
COggAudio::~COggAudio() { Quit(); }

// Shares the voices out evenly and starts no thread yet. With 4 threads and 130 voices each gets
// 32 channels, 128 in all; voices 128 and 129 have none and GetThread answers null for them. A
// thread count below 1 becomes 1.
void COggAudio::Init(int threadCount, int voiceCount)
{
    Quit();
    m_threadCount = std::max(threadCount, 1);
    m_voiceCount = voiceCount;
    m_channelTotal = m_threadCount * (voiceCount / m_threadCount);
    m_threads.clear();
    for (int t = 0; t < m_threadCount; ++t) m_threads.push_back(std::make_unique<COggThread>());
}

// With the thread count at 0 the voice lookups answer null, so calls made after this do nothing
// until the next Init.
void COggAudio::Quit()
{
    QuitSyncGroups();
    for (const auto& thread : m_threads) thread->Quit();
    m_threads.clear();
    m_threadCount = 0;
    m_channelTotal = 0;
}

// The inverse of the sharing in COggThread::Start: with 4 threads voice 9 is thread 1, slot 2, as
// 1 + 2 * 4 = 9. It starts the thread when needed, so even stopping or pausing an unused voice may
// start one; FindChannel looks without starting.
COggThread* COggAudio::GetThread(int voice, int* slot)
{
    if (m_threadCount <= 0 || voice < 0) return nullptr;
    const int perThread = m_voiceCount / m_threadCount;
    const int t = voice % m_threadCount;
    *slot = voice / m_threadCount;
    if (*slot >= perThread) return nullptr;
    COggThread* thread = m_threads[static_cast<size_t>(t)].get();
    if (!thread->Started() && !thread->Start(t, m_threadCount, perThread, m_voiceCount)) return nullptr;
    return thread;
}

// Only records the request and returns the slot, or -1 when refused; the source starts in a later
// pass. The sound must stay alive until SoundInUse answers false for it.
int COggAudio::PlaySound(int voice, CAudioSound* sound, bool loop, float startSeconds, int listenerMask)
{
    if (sound == nullptr) return -1;
    if (sound->streamed && sound->data.empty() && sound->streamPath.empty()) {
        DebugConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n", sound->fileName.c_str());
        return -1;
    }
    int slot = 0;
    COggThread* thread = GetThread(voice, &slot);
    if (thread == nullptr) return -1;
    SOggChannel* c = thread->Channel(slot);
    thread->lock.Lock();
    // Assigned, not added, so it replaces a stop or an earlier play that the thread has not yet
    // taken.
    c->request = kOggPlay | (loop ? kOggLoop : 0);
    c->heldPaused = false;
    if (startSeconds > 0.0f) {
        c->request |= kOggPosition;
        c->positionSeconds = startSeconds;
    } else {
        c->positionSeconds = 0.0f;
    }
    c->pendingSound = sound;
    c->listenerMask = listenerMask;
    // Set at once, so the voice already counts as active while its request waits.
    c->active = true;
    c->consumed = 0;
    thread->lock.Unlock();
    return slot;
}

// Replaces the whole request, so a play not yet taken never starts. The channel stays active until
// the stream thread has handled the stop.
void COggAudio::StopSound(int voice)
{
    int slot = 0;
    if (COggThread* thread = GetThread(voice, &slot)) {
        thread->lock.Lock();
        thread->Channel(slot)->request = kOggStop;
        thread->lock.Unlock();
    }
}

void COggAudio::SetTrackPosition(int voice, float seconds)
{
    int slot = 0;
    if (COggThread* thread = GetThread(voice, &slot)) {
        thread->lock.Lock();
        SOggChannel* c = thread->Channel(slot);
        c->positionSeconds = seconds;
        // Added to what is pending: together with a waiting play it becomes the start position of
        // that play.
        c->request |= kOggPosition;
        thread->lock.Unlock();
    }
}

void COggAudio::PauseSound(int voice)
{
    int slot = 0;
    COggThread* thread = GetThread(voice, &slot);
    if (thread == nullptr) return;
    SOggChannel* c = thread->Channel(slot);
    // Under the lock, so that the stream thread's start of the source comes
    // wholly before this (and is paused here) or after it (and pauses).
    thread->lock.Lock();
    ALint state = AL_INITIAL;
    alGetSourcei(c->source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) alSourcePause(c->source);
    else if (state != AL_PAUSED) c->heldPaused = true;
    thread->lock.Unlock();
}

void COggAudio::ResumeSound(int voice)
{
    int slot = 0;
    COggThread* thread = GetThread(voice, &slot);
    if (thread == nullptr) return;
    SOggChannel* c = thread->Channel(slot);
    thread->lock.Lock();
    const bool held = c->heldPaused;
    // Enough by itself when the thread has not yet queued any blocks: Start then finds no hold and
    // plays the source.
    c->heldPaused = false;
    ALint state = AL_INITIAL, queued = 0;
    alGetSourcei(c->source, AL_SOURCE_STATE, &state);
    alGetSourcei(c->source, AL_BUFFERS_QUEUED, &queued);
    // A held stream that its thread has started waits with its blocks queued.
    if (state == AL_PAUSED || (held && state != AL_PLAYING && queued > 0)) {
        alSetPlayListenerMask(c->listenerMask);
        alSourcePlay(c->source);
    }
    thread->lock.Unlock();
}

bool COggAudio::IsPaused(int voice)
{
    int slot = 0;
    COggThread* thread = GetThread(voice, &slot);
    if (thread == nullptr) return false;
    SOggChannel* c = thread->Channel(slot);
    thread->lock.Lock();
    ALint state = AL_INITIAL;
    alGetSourcei(c->source, AL_SOURCE_STATE, &state);
    const bool paused = c->heldPaused || state == AL_PAUSED;
    thread->lock.Unlock();
    return paused;
}

SOggChannel* COggAudio::FindChannel(int voice)
{
    if (m_threadCount <= 0 || voice < 0) return nullptr;
    COggThread* thread = m_threads[static_cast<size_t>(voice % m_threadCount)].get();
    return thread->Started() ? thread->Channel(voice / m_threadCount) : nullptr;
}

bool COggAudio::ChannelActive(int voice)
{
    const SOggChannel* c = FindChannel(voice);
    return c != nullptr && c->active;
}

// Answers 0 when the voice has no started channel and -1 when its channel is no longer active, so
// callers can tell an ended stream from one at its beginning.
int64_t COggAudio::PlayedFrames(int voice, int channels)
{
    if (m_threadCount <= 0 || voice < 0) return 0;
    COggThread* thread = m_threads[static_cast<size_t>(voice % m_threadCount)].get();
    SOggChannel* c = thread->Started() ? thread->Channel(voice / m_threadCount) : nullptr;
    if (c == nullptr) return 0;
    thread->lock.Lock();
    if (!c->active) {
        thread->lock.Unlock();
        return -1;
    }
    ALint processed = 0, again = 0, offset = 0;
    // The mixer may pass into the next block between the reads: read again then.
    for (int tries = 0; tries < 4; ++tries) {
        alGetSourcei(c->source, AL_BUFFERS_PROCESSED, &processed);
        alGetSourcei(c->source, AL_SAMPLE_OFFSET, &offset);
        alGetSourcei(c->source, AL_BUFFERS_PROCESSED, &again);
        if (processed == again) break;
    }
    const int64_t blocks = int64_t{c->consumed.load()} + again;
    thread->lock.Unlock();
    // Turns blocks into sample frames of 16-bit audio: a block counts a quarter of its bytes in
    // stereo and half in mono. A channel count of 0 is taken as 1.
    return blocks * (kOggBlockBytes / (2 * std::max(channels, 1))) + offset;
}

void COggAudio::Tick()
{
    for (const auto& thread : m_threads) {
        if (thread->Started()) thread->Flush();
    }
    TickSyncGroups();
}

bool COggAudio::SoundInUse(const CAudioSound* sound)
{
    for (const auto& thread : m_threads) {
        if (!thread->Started()) continue;
        thread->lock.Lock();
        bool used = false;
        for (int i = 0; i < thread->ChannelCount() && !used; ++i) {
            // The pending sound counts too, since the stream thread may not have taken it yet. A
            // stopped sound counts until the thread has cleared active.
            const SOggChannel* c = thread->Channel(i);
            used = c->active && (c->sound == sound || c->pendingSound == sound);
        }
        thread->lock.Unlock();
        if (used) return true;
    }
    for (const auto& group : m_syncGroups) {
        if (group && group->Uses(sound)) return true;
    }
    return false;
}

// Finds the file of a streamed sound and keeps its path for later plays, then opens the stream
// briefly for its format and length. If the file is not found or does not open, the length and
// format fields keep their values.
void COggAudio::ReadSoundInfo(CAudioSound* what)
{
    if (what == nullptr) return;
    if (what->streamed && what->data.empty() && what->streamPath.empty()) {
        const std::string path = LoadSave_BundleFileName(what->fileName.c_str());
        if (!path.empty() && File_Exists(path.c_str())) {
            what->streamPath = path;
        } else {
            DebugConsole->Output("can't find file for %s at %s\n", what->fileName.c_str(), path.c_str());
            return;
        }
    }
    SOggChannel channel;
    if (!channel.Open(what)) return;
    const ogg_int64_t total = ov_pcm_total(&channel.decoder, -1);
    // Frames over rate: 88200 frames at 44100 give 2 seconds. A total the decoder cannot tell is
    // negative and gives a length of 0.
    what->length = total == OV_EINVAL || total < 0 ? 0.0f : static_cast<float>(total) / static_cast<float>(channel.streamRate);
    what->sampleRate = static_cast<int32_t>(channel.streamRate);
    what->channels = channel.streamChannels;
    what->sampleTotal = total < 0 ? 0 : total;
}

// Decodes the whole sound and returns a new AL buffer that the caller owns, or 0 on failure. It
// works on a temporary channel without source or owner and reports straight to the console.
ALuint DecompressOgg(CAudioSound* sound)
{
    if (sound == nullptr || sound->data.empty()) return 0;
    DebugConsole->Output("Decoding ogg %s ...\n", sound->fileName.c_str());
    SOggChannel channel;
    channel.sound = sound;
    channel.readPosition = 0;
    const int opened = ov_open_callbacks(&channel, &channel.decoder, nullptr, 0, kMemoryCallbacks);
    if (opened < 0) {
        DebugConsole->Output("Error %d opening ogg stream for %s\n", opened, sound->fileName.c_str());
        return 0;
    }
    // From here on the channel's destructor clears the decoder, whichever return is taken.
    channel.decoderOpen = true;
    const vorbis_info* info = ov_info(&channel.decoder, -1);
    if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate <= 0) {
        DebugConsole->Output("Error %d opening ogg stream for %s\n", OV_ENOTAUDIO, sound->fileName.c_str());
        return 0;
    }
    const int channels = info->channels;
    const long rate = info->rate;
    const int frameBytes = channels == 1 ? 2 : 4;
    const ogg_int64_t total = ov_pcm_total(&channel.decoder, -1);
    const int64_t expected = total < 0 ? 0 : total * frameBytes;
    // The limit is 536870912 bytes, that is 134217728 stereo frames or about 50 minutes at 44100.
    // An unknown or empty total is refused as well.
    if (expected <= 0 || expected > kMaxDecodedBytes) {
        DebugConsole->Output("ERROR: failed to allocate buffer of %lld bytes for sound %s\n",
                             static_cast<long long>(expected), sound->fileName.c_str());
        return 0;
    }
    // Grown as it decodes: a forged sample total costs no more than the data gives.
    std::vector<uint8_t> pcm;
    pcm.reserve(static_cast<size_t>(std::min<int64_t>(expected, int64_t{8} << 20)));
    std::vector<uint8_t> block(kOggBlockBytes * 4);
    int64_t decoded = 0;
    while (decoded < expected) {
        int link = 0;
        // Never asks for more than is still expected, so the result cannot outgrow the checked
        // total.
        const int want = static_cast<int>(std::min<int64_t>(expected - decoded, static_cast<int64_t>(block.size())));
        const long n = ReadPcm(&channel.decoder, block.data(), want, &link);
        if (n == 0) break;
        if (n < 0) {
            DebugConsole->Output("ov_read error: %ld\n", n);
            break;
        }
        const vorbis_info* linkInfo = ov_info(&channel.decoder, link);
        if (linkInfo == nullptr || linkInfo->channels != channels) {
            DebugConsole->Output("ov_read error: %d\n", OV_EBADLINK);
            break;
        }
        pcm.insert(pcm.end(), block.begin(), block.begin() + n);
        decoded += n;
    }
    // A short decode is only reported; what was decoded still becomes the buffer, unless it is
    // nothing.
    if (decoded != expected) {
        DebugConsole->Output("Ogg unexpected decompressed size: %lld (expected: %lld)\n", static_cast<long long>(decoded),
                             static_cast<long long>(expected));
    }
    if (decoded <= 0) return 0;
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (buffer == 0) return 0;
    // Moved only once the AL buffer exists, so a failure before this leaves the sound's earlier
    // PCM as it was.
    sound->decoded = std::move(pcm);
    alBufferData(buffer, FormatOf(channels), sound->decoded.data(), static_cast<ALsizei>(sound->decoded.size()),
                 static_cast<ALsizei>(rate));
    Audio_CheckError("DecompressOgg: alBufferData");
    return buffer;
}

// Cuts the addition to the room left: with 2040 characters held and 20 more, 7 are added. A full
// log drops new text until it is flushed.
void OggLog_Append(std::string& text, const char* more)
{
    if (text.size() < kLogLimit) text.append(more, std::min(std::strlen(more), kLogLimit - text.size()));
}

void OggLog_Flush(std::string& text, int index)
{
    if (text.empty()) return;
    DebugConsole->Output("(%d): ", index);
    // Passed through "%s" because the text may hold percent signs, for instance from a file name.
    DebugConsole->Output("%s", text.c_str());
    text.clear();
}
