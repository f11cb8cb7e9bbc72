/*
 * Plays groups of Ogg sounds in step by mixing them in software into two alternating blocks on one
 * OpenAL source per group. Control calls only post request bits under the group's lock; the
 * group's own thread takes them at the top of a pass and does the decoding, mixing and queueing. A
 * play request opens the members and queues two blocks, and later passes replace each block that
 * has played out. m_counter, the frame at which the next block starts, is the shared clock to
 * which each audible member is sought. COggAudio keeps the groups in reusable slots, and its tick
 * prints their messages and removes groups that could not start playing.
 */
#include "runner/audio/ogg_sync.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runner/audio/audio_engine.h"
#include "runner/core/console.h"
#include "runner/core/timing.h"
#include "runner/graphics/debug_overlay.h"

namespace {

// These bits are separate from the kOgg request bits of single voices. Posts are combined with |=,
// so several made between two passes arrive together.
constexpr uint8_t kPlay = 1, kStop = 2, kPause = 4, kResume = 8;
// 16-bit samples in one block, counted over all channels: 16384 / 2 = 8192, which is 8192 mono
// frames or 4096 stereo frames.
constexpr int kBlockSamples = kOggBlockBytes / 2;

// OpenAL gives back only buffers that have been played, so the source must be stopped first;
// stopping marks the whole queue as processed.
void UnqueueAllSynced(ALuint source)
{
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    for (ALint i = 0; i < queued; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
    }
}

ALint StateOf(ALuint source)
{
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

}  // namespace

// Quit may already have run; its guards on m_started, the source and the buffers make a second
// call harmless.
COggSyncGroup::~COggSyncGroup() { Quit(); }

// Adds one member's samples onto the mix while its gain moves linearly from one value to the
// other, so a volume change causes no jump. With from 0, to 1 and 8192 samples, sample 4096 gets
// 0.5 and the last one 8191/8192; the next block then starts at exactly 1. The sum is clamped
// after each member: 30000 + 10000 is stored as 32767.
void COggSyncGroup::MixInto(int16_t* mix, const int16_t* samples, int bytes, float from, float to)
{
    const int n = bytes / 2;
    for (int i = 0; i < n; ++i) {
        const float g = from + (static_cast<float>(i) / static_cast<float>(n)) * (to - from);
        const auto v = static_cast<int32_t>(g * static_cast<float>(samples[i]) + static_cast<float>(mix[i]));
        mix[i] = static_cast<int16_t>(std::clamp(v, -32767, 32767));
    }
}

// The member list gets its full size here, before the thread exists, and is not resized while the
// thread runs, so the thread can index it without the lock.
void COggSyncGroup::Start(int capacity)
{
    m_members.clear();
    for (int i = 0; i < capacity; ++i) {
        auto member = std::make_unique<SOggChannel>();
        // Members decode into their own halves but never play a buffer of their own.
        member->memory.assign(2 * kOggBlockBytes, 0);
        member->voiceIndex = -1;
        m_members.push_back(std::move(member));
    }
    m_mix.assign(2 * kBlockSamples, 0);
    alGenSources(1, &m_source);
    // Silent until a play request has queued its first two blocks and raises the gain to 1.
    alSourcef(m_source, AL_GAIN, 0.0f);
    alSourcei(m_source, AL_SOURCE_RELATIVE, 1);
    // The listener that hears a group is the default one.
    alSourceSetListenerMask(m_source, 1);
    alGenBuffers(2, m_buffers);
    m_mixIndex = 0;
    // The thread comes last because Run uses the source, the buffers, the mix and the members from
    // its first pass on.
    m_thread = std::make_unique<CThread>();
    if (!m_thread->Start(Run, this)) {
        DebugConsole->Output("Error %d creating ogg thread\n", m_thread->m_lastError);
        m_thread.reset();
        // With no members left AddSound refuses every sound, and Play does nothing while m_started
        // is false. The source and buffers stay until Quit deletes them.
        m_members.clear();
        m_mix.clear();
        return;
    }
    m_started = true;
}

// Ends the thread before freeing anything it uses, so the call blocks until the current pass,
// including its sleep, is over.
void COggSyncGroup::Quit()
{
    if (m_started) {
        m_lock.Lock();
        m_quit = true;
        // Released before the wait, since the thread needs this lock to see m_quit and again to
        // close its members.
        m_lock.Unlock();
        m_thread->WaitForExit();
        m_thread.reset();
        // Flushed after the join, so messages from the last pass are printed too.
        Flush();
        m_started = false;
    }
    m_members.clear();
    if (m_source != 0) {
        alSourceStop(m_source);
        // Detaches the buffers from the source; OpenAL refuses to delete a buffer that is still
        // attached.
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteSources(1, &m_source);
        m_source = 0;
    }
    if (m_buffers[0] != 0) alDeleteBuffers(2, m_buffers);
    m_buffers[0] = m_buffers[1] = 0;
    m_mix.clear();
}

// Slots are handed out in order and not given back. The sound is only pending until the thread
// copies it at the start of a pass, and its decoder is opened only by a play request, so a sound
// added during playback is not heard in that run.
int COggSyncGroup::AddSound(CAudioSound* sound)
{
    const int slot = m_memberCount;
    if (slot >= static_cast<int>(m_members.size())) {
        DebugConsole->Output("Too many sounds added to sync group, not adding this one.\n");
        return -1;
    }
    ++m_memberCount;
    m_lock.Lock();
    SOggChannel& member = *m_members[static_cast<size_t>(slot)];
    member.pendingSound = sound;
    member.active = true;
    member.consumed = 0;
    m_lock.Unlock();
    return slot;
}

// m_playing is set at once, before the thread has opened or queued anything. A group with no
// members or no thread ignores the call.
void COggSyncGroup::Play()
{
    m_lock.Lock();
    if (m_memberCount > 0 && m_started) {
        m_requests |= kPlay;
        m_playing = true;
    }
    m_lock.Unlock();
}

void COggSyncGroup::Stop()
{
    m_lock.Lock();
    m_requests |= kStop;
    m_playing = false;
    m_lock.Unlock();
}

// m_playing keeps its value through a pause; only the source's own state changes.
void COggSyncGroup::Pause()
{
    m_lock.Lock();
    m_requests |= kPause;
    m_lock.Unlock();
}

void COggSyncGroup::Resume()
{
    m_lock.Lock();
    m_requests |= kResume;
    m_lock.Unlock();
}

// Becomes true when a play request found no sound or a member failed to open; the thread then
// shuts itself down.
bool COggSyncGroup::Finished()
{
    m_lock.Lock();
    const bool finished = m_finished;
    m_lock.Unlock();
    return finished;
}

// Takes m_lock itself, so the group's thread calls it with the lock released.
void COggSyncGroup::Log(const char* text)
{
    m_lock.Lock();
    OggLog_Append(m_text, text);
    m_lock.Unlock();
}

void COggSyncGroup::Flush()
{
    m_lock.Lock();
    OggLog_Flush(m_text, m_index);
    m_lock.Unlock();
}

// Looks at both pointers because the thread may still be decoding the old sound while a new one is
// pending.
bool COggSyncGroup::Uses(const CAudioSound* sound)
{
    m_lock.Lock();
    bool used = false;
    for (const auto& member : m_members) {
        used = used || (member->active && (member->sound == sound || member->pendingSound == sound));
    }
    m_lock.Unlock();
    return used;
}

// The time is counted from the last play request and is not wrapped at the end of a sound, so it
// keeps growing while the group loops.
float COggSyncGroup::TrackPosition()
{
    CAudioSound* first = m_members.empty() ? nullptr : m_members[0]->pendingSound;
    if (first != nullptr && first->sampleRate <= 0) g_OggAudio.ReadSoundInfo(first);
    // The first member's rate stands for the whole group; 44100 keeps the division valid when
    // there is no member or its rate is still unknown.
    const float rate = first != nullptr && first->sampleRate > 0 ? static_cast<float>(first->sampleRate) : 44100.0f;
    ALint processed = 0, again = 0, offset = 0;
    // The offset belongs to the processed count only if no block ended between the reads, so the
    // count is read on both sides of it and the reads repeat until they agree. After four tries
    // the last values are used.
    for (int tries = 0; tries < 4; ++tries) {
        alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
        alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
        alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &again);
        if (processed == again) break;
    }
    m_lock.Lock();
    const int64_t frames = m_trackBase.load() + int64_t{again} * m_blockFrames + offset;
    m_lock.Unlock();
    return static_cast<float>(static_cast<double>(frames) / rate);
}

// Runs on the group's thread without the lock held. The decoder is closed before active is
// cleared, so Uses reports the sound as long as the decoder may read from it.
void COggSyncGroup::CloseMember(SOggChannel& member)
{
    member.Close();
    member.playState = OggPlayState::Idle;
    member.consumed = 0;
    m_lock.Lock();
    member.active = false;
    m_lock.Unlock();
}

// Decodes the member's next block into its current half and mixes it into the block m_mixIndex
// selects, which the caller must have cleared. Returns the bytes decoded; at 0 nothing is mixed. A
// short block leaves the rest of the mix as it was.
int COggSyncGroup::DecodeMember(SOggChannel& member, bool loop)
{
    const int16_t* decoded = reinterpret_cast<const int16_t*>(member.memory.data() + static_cast<size_t>(member.half) * kOggBlockBytes);
    const int n = member.Fill(loop);
    // Read once, so the value that ends this ramp is the same one that starts the next.
    const float gain = member.sound != nullptr ? member.sound->gain : 1.0f;
    if (n > 0) MixInto(m_mix.data() + static_cast<size_t>(m_mixIndex) * kBlockSamples, decoded, n, member.previousGain, gain);
    member.previousGain = gain;
    member.half ^= 1;
    // Members have no owning thread, so their messages collect in the member and are moved to the
    // group's text here for the main thread to print.
    if (!member.log.empty()) {
        Log(member.log.c_str());
        member.log.clear();
    }
    return n;
}

// Opens the first count slots and mixes their first block, so the mix must be cleared and
// m_counter must be 0. One sound that cannot be opened fails the whole group, while one that opens
// but yields no data is closed and the others go on.
bool COggSyncGroup::OpenMembers(int count)
{
    for (int i = 0; i < count; ++i) {
        SOggChannel& member = *m_members[static_cast<size_t>(i)];
        if (member.sound == nullptr) continue;
        member.previousGain = member.sound->gain;
        if (!member.Open(member.sound)) {
            member.log.clear();
            Log("failed to open stream file!");
            return false;
        }
        member.playState = OggPlayState::Looping;
        member.consumed = 0;
        const int64_t total = ov_pcm_total(&member.decoder, -1);
        // The overlay reads the total under the lock and never the decoder.
        m_lock.Lock();
        member.active = true;
        member.sampleTotal = total;
        m_lock.Unlock();
        member.half = 0;
        // A quiet member stays open without decoding; DecodeMembers seeks it to the group's clock
        // once its gain rises.
        if (member.sound->gain < 0.01f) continue;
        if (DecodeMember(member, true) <= 0) CloseMember(member);
    }
    return true;
}

// Mixes the block starting at m_counter from each open member.
void COggSyncGroup::DecodeMembers(int count, bool loop)
{
    for (int i = 0; i < count; ++i) {
        SOggChannel& member = *m_members[static_cast<size_t>(i)];
        if (member.sound == nullptr || !member.decoderOpen || !member.active) continue;
        const float gain = member.sound->gain;
        // Skipped only when both ends of the ramp are quiet, so a member that was just turned down
        // still gets one block to fade out.
        if (member.previousGain < 0.01f && gain < 0.01f) continue;
        // ov_pcm_total returns a negative code when the length is unknown, and a total of 0 would
        // divide by zero below.
        if (member.sampleTotal <= 0) {
            CloseMember(member);
            continue;
        }
        ++member.consumed;
        // The shared clock wrapped to this member's length: at m_counter 12288 a sound of 10000
        // frames continues at 2288.
        const int64_t target = m_counter % member.sampleTotal;
        // A decoder already in step simply reads on without the cost of a seek; one that was
        // skipped while quiet is brought back into step here.
        if (ov_pcm_tell(&member.decoder) != target) ov_pcm_seek(&member.decoder, target);
        if (DecodeMember(member, loop) <= 0) member.playState = OggPlayState::Finished;
        if (member.playState == OggPlayState::Finished) CloseMember(member);
    }
}

// Refills every buffer that has played out. A block is queued even if no member adds to it, so
// silence keeps the source and the clock running.
void COggSyncGroup::Refill(int count, bool restart)
{
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_source, 1, &buffer);
        if (buffer == 0) break;
        int16_t* mix = m_mix.data() + static_cast<size_t>(m_mixIndex) * kBlockSamples;
        // Cleared first because members add to what is there; samples no member reaches stay
        // silent.
        std::fill_n(mix, kBlockSamples, 0);
        DecodeMembers(count, m_looping);
        alBufferData(buffer, m_format, mix, kOggBlockBytes, m_rate);
        m_mixIndex ^= 1;
        // Advanced only after decoding, since DecodeMembers needs the start of this block, not the
        // next.
        m_counter += m_blockFrames;
        // Under the lock with the unqueue's effect, so a position query never
        // counts the block twice or not at all.
        m_lock.Lock();
        alSourceQueueBuffers(m_source, 1, &buffer);
        // Two blocks are queued, so the oldest starts two blocks before m_counter. In stereo the
        // first refill raises m_counter from 8192 to 12288, and the base becomes 4096, the start
        // of the second block.
        m_trackBase = m_counter - 2 * int64_t{m_blockFrames};
        m_lock.Unlock();
    }
    // The source ran out of blocks before this pass and stopped by itself, so it must be started
    // again; m_failCount shows such gaps in the overlay.
    if (restart) {
        alSourcePlay(m_source);
        ++m_failCount;
    }
}

// One pass takes the requests, then handles ending, play, stop, refill, and pause or resume in
// that order. count is the number of slots in use and stays 0 until a play request succeeds, which
// keeps an idle group from refilling.
int COggSyncGroup::Run(CThread* thread)
{
    auto* self = static_cast<COggSyncGroup*>(thread->m_data);
    int count = 0;
    for (;;) {
        const uint64_t t0 = Timing_Time();
        self->m_lock.Lock();
        const uint8_t requests = self->m_requests;
        self->m_requests = 0;
        const bool ending = self->m_finished || self->m_quit;
        // Copied under the same lock as the requests, so sounds added before a play request are
        // present when it is handled.
        for (const auto& member : self->m_members) member->sound = member->pendingSound;
        self->m_lock.Unlock();
        if (ending) {
            alSourceStop(self->m_source);
            UnqueueAllSynced(self->m_source);
            for (const auto& member : self->m_members) {
                if (member->decoderOpen) self->CloseMember(*member);
            }
            return 0;
        }
        const ALint state = StateOf(self->m_source);
        if (requests & kPlay) {
            // Only a playing source refuses; a play request on a paused group starts again from
            // frame 0.
            if (state == AL_PLAYING) {
                self->Log("OggSyncThread already playing, ignoring new play request\n");
                continue;
            }
            // Both blocks are cleared because mixing adds to them, and the last run's samples are
            // still there.
            std::fill(self->m_mix.begin(), self->m_mix.end(), 0);
            self->m_counter = 0;
            count = 0;
            for (int i = 0; i < static_cast<int>(self->m_members.size()); ++i) {
                // One past the last slot that holds a sound: sounds in slots 0 and 2 give 3, and
                // the empty slot 1 is skipped later.
                if (self->m_members[static_cast<size_t>(i)]->sound != nullptr) count = i + 1;
            }
            self->m_mixIndex = 0;
            // The two buffers must leave the queue before alBufferData can fill them again.
            alSourceStop(self->m_source);
            UnqueueAllSynced(self->m_source);
            if (count == 0 || !self->OpenMembers(count)) {
                self->m_lock.Lock();
                // The next pass sees this flag, closes whatever members were opened and ends the
                // thread.
                self->m_finished = true;
                self->m_lock.Unlock();
                continue;
            }
            // Slot 0 sets the format and rate for the whole mix. MixInto adds sample to sample
            // without conversion, so the other members need the same channel count and rate to
            // sound right.
            const SOggChannel& first = *self->m_members[0];
            self->m_format = first.streamChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
            self->m_rate = static_cast<ALsizei>(first.streamRate);
            // Frames per block: 16384 / (2 * 2) = 4096 for stereo, 8192 for mono.
            self->m_blockFrames = kOggBlockBytes / (2 * first.streamChannels);
            alBufferData(self->m_buffers[0], self->m_format, self->m_mix.data(), kOggBlockBytes, self->m_rate);
            self->m_mixIndex = 1;
            // OpenMembers mixed the block at frame 0; the clock moves on so the second block
            // continues from its end.
            self->m_counter += self->m_blockFrames;
            self->DecodeMembers(count, self->m_looping);
            alBufferData(self->m_buffers[1], self->m_format, self->m_mix.data() + kBlockSamples, kOggBlockBytes, self->m_rate);
            self->m_counter += self->m_blockFrames;
            self->m_lock.Lock();
            alSourceQueueBuffers(self->m_source, 2, self->m_buffers);
            self->m_trackBase = 0;
            self->m_lock.Unlock();
            alSourcePlay(self->m_source);
            alSourcef(self->m_source, AL_GAIN, 1.0f);
            // Buffer 0 plays out first, so the first refill reuses the first half of the mix.
            self->m_mixIndex = 0;
        }
        const bool stopping = (requests & kStop) != 0;
        if (stopping) {
            alSourceStop(self->m_source);
            self->m_lock.Lock();
            UnqueueAllSynced(self->m_source);
            self->m_trackBase = 0;
            self->m_lock.Unlock();
            // Without members to count, the stopped source is not taken for one that ran dry and
            // is not restarted.
            count = 0;
        }
        // state was read before the play request was handled, so a source just started would still
        // look stopped and be restarted and counted as a failure.
        const ALint now = (requests & kPlay) ? AL_PLAYING : state;
        // AL_STOPPED with count above 0 means the queue ran dry; a paused source is left alone.
        if (!stopping && count > 0 && (now == AL_PLAYING || now == AL_STOPPED)) self->Refill(count, now == AL_STOPPED);
        // The state is read again because this pass may have started the source.
        if ((requests & kPause) && StateOf(self->m_source) == AL_PLAYING) alSourcePause(self->m_source);
        if ((requests & kResume) && StateOf(self->m_source) == AL_PAUSED) alSourcePlay(self->m_source);
        const int64_t elapsed = static_cast<int64_t>((Timing_Time() - t0) / 1000);
        // Passes start about 16 ms apart: one that took 5 ms sleeps 11, and one that took 16 or
        // more does not sleep. A stereo block at 44100 Hz lasts about 93 ms, which leaves several
        // passes to replace it.
        if (16 - elapsed > 0) CThread::Sleep(static_cast<int>(16 - elapsed));
    }
}

void COggSyncGroup::DrawDebug(int usedMark)
{
    // Device colours 0xAARRGGBB; the overlay's routines take script order.
    auto script = [](uint32_t c) { return (c & 0xFF00FF00u) | (c >> 16 & 0xFFu) | (c & 0xFFu) << 16; };
    // script swaps red and blue: 0xFF0000FF becomes 0xFFFF0000, while black and white stay the
    // same.
    const uint32_t outline = script(0xFF000000u), white = script(0xFFFFFFFFu), blue = script(0xFF0000FFu);
    Debug_DrawTextOutlined(10.0f, 100.0f, outline, white, "Audio Sync Count %d Debug %d, %d channels, %d fails", usedMark,
                           m_index, m_memberCount, m_failCount.load());
    float y = 128.0f;
    const ALint state = StateOf(m_source);
    ALint queued = 0, offset = 0;
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
    // The members are copied under the lock and drawn after it is released, so drawing does not
    // hold up the group's thread.
    m_lock.Lock();
    std::vector<CAudioSound*> sounds(static_cast<size_t>(m_memberCount));
    std::vector<int64_t> totals(static_cast<size_t>(m_memberCount));
    for (int i = 0; i < m_memberCount; ++i) {
        const SOggChannel& member = *m_members[static_cast<size_t>(i)];
        sounds[static_cast<size_t>(i)] = member.sound != nullptr ? member.sound : member.pendingSound;
        totals[static_cast<size_t>(i)] = member.sampleTotal;
    }
    m_lock.Unlock();
    const CAudioSound* first = sounds.empty() ? nullptr : sounds[0];
    const int firstChannels = first != nullptr ? first->channels : 1;
    for (ALint i = 0; i < queued; ++i) {
        const float x = 10.0f + 105.0f * static_cast<float>(i);
        Debug_DrawRect(x, y, 100.0f, 14.0f, white);
        if (i == 0) {
            // Frames turned into a share of the 100-pixel box: offset 2048 in stereo is 8192 of
            // 16384 bytes, so the marker stands at 50.
            const float at = 100.0f * static_cast<float>(offset * 2 * firstChannels) / static_cast<float>(kOggBlockBytes);
            Debug_DrawRect(x + at, y, 1.0f, 14.0f, blue);
        }
    }
    Debug_DrawTextOutlined(10.0f, y, outline, white, "%d buffers queued", queued);
    y += 28.0f;
    const int64_t counter = m_counter.load();
    for (size_t i = 0; i < sounds.size(); ++i) {
        CAudioSound* sound = sounds[i];
        if (sound != nullptr && sound->sampleRate <= 0) g_OggAudio.ReadSoundInfo(sound);
        const char* name = "NULL";
        for (int id = 0; sound != nullptr && id < Audio_SoundCount(); ++id) {
            if (Audio_GetSound(id) == sound) name = Audio_GetName(id);
        }
        // Members not opened yet count nothing (the total starts at its largest).
        const int64_t total = totals[i] > 0 && totals[i] < INT64_MAX ? totals[i] : 0;
        // While the group plays, green marks an audible member and blue a quiet one; any other
        // source state overrides this with one colour for all members.
        uint32_t colour = sound != nullptr && sound->gain > 0.01f ? 0xFF00FF00u : 0xFF0000FFu;
        if (state == AL_INITIAL) colour = 0xFF00FFFFu;
        else if (state == AL_PAUSED) colour = 0xFFFF0000u;
        else if (state == AL_STOPPED) colour = 0xFFFF00FFu;
        Debug_DrawTextOutlined(10.0f, y, outline, script(colour),
                               "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", static_cast<int>(i), name,
                               static_cast<long long>(state == AL_INITIAL ? 0 : total), sound != nullptr ? sound->channels : 1,
                               sound != nullptr && sound->sampleRate > 0 ? sound->sampleRate : 44100,
                               static_cast<long long>(total), static_cast<long long>(total > 0 ? counter % total : 0));
        y += 14.0f;
    }
}

// ---------------------------------------------------------------- COggAudio's groups

COggSyncGroup* COggAudio::SyncGroup(int group)
{
    // An index out of range and an empty slot both give null, which the calls below treat as no
    // group.
    return group >= 0 && group < static_cast<int>(m_syncGroups.size()) ? m_syncGroups[static_cast<size_t>(group)].get() : nullptr;
}

// Takes the first empty slot, so the index of a destroyed group can later name a new one. The
// index is returned even if the group's thread did not start.
int COggAudio::CreateSyncGroup(bool looping)
{
    auto free = std::find_if(m_syncGroups.begin(), m_syncGroups.end(), [](const auto& g) { return !g; });
    if (free == m_syncGroups.end()) {
        const size_t at = m_syncGroups.size();
        // Growing moves only the pointers; the groups stay where they are, so their running
        // threads keep a valid address. The iterator is made anew because resizing invalidates it.
        m_syncGroups.resize(at + 8);
        free = m_syncGroups.begin() + static_cast<long>(at);
    }
    const int index = static_cast<int>(free - m_syncGroups.begin());
    m_syncUsedMark = std::max(m_syncUsedMark, index + 1);
    *free = std::make_unique<COggSyncGroup>(index, looping);
    // A group holds as many members as a stream thread has channels: 128 channels on 4 threads
    // give 32, also the value when there are no threads.
    const int capacity = m_threadCount > 0 ? m_channelTotal / m_threadCount : 32;
    (*free)->Start(capacity);
    return index;
}

void COggAudio::DestroySyncGroup(int group)
{
    if (COggSyncGroup* g = SyncGroup(group)) {
        g->Quit();
        m_syncGroups[static_cast<size_t>(group)].reset();
    }
}

int COggAudio::AddToSyncGroup(int group, CAudioSound* sound)
{
    COggSyncGroup* g = SyncGroup(group);
    return g != nullptr ? g->AddSound(sound) : -1;
}

void COggAudio::StartSyncGroup(int group)
{
    if (COggSyncGroup* g = SyncGroup(group)) g->Play();
}

void COggAudio::StopSyncGroup(int group)
{
    if (COggSyncGroup* g = SyncGroup(group)) g->Stop();
}

void COggAudio::PauseSyncGroup(int group)
{
    if (COggSyncGroup* g = SyncGroup(group)) g->Pause();
}

void COggAudio::ResumeSyncGroup(int group)
{
    if (COggSyncGroup* g = SyncGroup(group)) g->Resume();
}

bool COggAudio::SyncGroupIsPlaying(int group)
{
    const COggSyncGroup* g = SyncGroup(group);
    return g != nullptr && g->Playing();
}

float COggAudio::GetSyncGroupTrackPos(int group)
{
    COggSyncGroup* g = SyncGroup(group);
    return g != nullptr ? g->TrackPosition() : -1.0f;
}

void COggAudio::DrawSyncDebug()
{
    // -1 draws nothing, while any other number that names no group still shows the slot count.
    if (m_debugGroup == -1) return;
    if (COggSyncGroup* g = SyncGroup(m_debugGroup)) {
        g->DrawDebug(m_syncUsedMark);
        return;
    }
    Debug_DrawTextOutlined(10.0f, 100.0f, 0xFF000000u, 0xFFFFFFFFu, "Audio Sync Count %d", m_syncUsedMark);
}

void COggAudio::QuitSyncGroups()
{
    for (auto& g : m_syncGroups) {
        if (g) g->Quit();
        g.reset();
    }
}

// Prints messages before removing a finished group, so the reason it failed is shown. Its slot is
// then empty, and calls with the old index do nothing until the slot is reused.
void COggAudio::TickSyncGroups()
{
    for (auto& g : m_syncGroups) {
        if (!g) continue;
        g->Flush();
        if (g->Finished()) {
            g->Quit();
            g.reset();
        }
    }
}
