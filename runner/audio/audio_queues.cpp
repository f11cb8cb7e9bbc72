/*
 * Keeps the sounds made at run time and the capture recorders in tables of slots, where an id is
 * the slot index plus the base of its kind (a recorder's id is the bare index). Audio_QueueSound
 * turns bytes into a buffer sound and puts its AL buffer on the queue's voice, which
 * Audio_PlayQueue then starts. Audio_TickQueues collects captured samples and takes played buffers
 * off the voices, which frees their buffer sounds. Results gather in g_Events and
 * g_ReleasedBuffers until the two take functions empty them. Freed slots are used again, so an id
 * holds only as long as its sound.
 */
#include "runner/audio/audio_queues.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "runner/audio/audio_internal.h"
#include "runner/audio/ogg_audio.h"
#include "runner/core/console.h"
#include "runner/core/files.h"

namespace {

// Samples per second. Audio_TickQueues derives its smallest delivery from this, so a change here
// also changes the size of the recording events.
constexpr int kCaptureRate = 16000;

// It has no destructor that closes the device: whoever drops a Recorder must stop and close the
// handle first, as Audio_StopRecording and Audio_ResetQueues do.
struct Recorder {
    std::string name;
    ALCdevice* device = nullptr;
    bool recording = false;
};

// The pointers keep a CAudioSound at one address while its table grows, so a CAudioSound* stays
// good until its slot is reset. A null entry is a free slot.
std::vector<std::unique_ptr<CAudioSound>> g_BufferSounds;
std::vector<std::unique_ptr<CAudioSound>> g_Queues;
std::vector<std::unique_ptr<CAudioSound>> g_Streams;
std::vector<std::unique_ptr<Recorder>> g_Recorders;
// Filled only by Audio_ListRecorders. The device numbers of the recorder functions index this
// list, so they mean nothing before a listing and can change with the next one.
std::vector<std::string> g_CaptureNames;
std::vector<AudioAsyncEvent> g_Events;
// One entry for each freed buffer sound, so an index appears twice when two sounds came from the
// same byte buffer.
std::vector<int> g_ReleasedBuffers;
// Buffers AL kept because a source still held them, with the samples they
// read: the samples outlive the buffer, which is deleted again each tick
// until no source holds it.
struct Orphan {
    ALuint buffer;
    std::vector<uint8_t> samples;
};
std::vector<Orphan> g_Orphans;

// Deletes the AL buffer, or parks it when AL refuses because a source still holds it: alIsBuffer
// then still answers true. Moving the vector hands over its storage, so the samples keep their
// address. The guard skips sounds without a buffer (0) and play queues (-1).
void DeleteBuffer(CAudioSound& sound)
{
    if (sound.alBuffer <= 0) return;
    const ALuint buffer = static_cast<ALuint>(sound.alBuffer);
    alDeleteBuffers(1, &buffer);
    if (alIsBuffer(buffer) == AL_TRUE) g_Orphans.push_back({buffer, std::move(sound.decoded)});
    sound.alBuffer = 0;
}

// Frees the samples of every kept buffer AL has now let go. A buffer still
// held is refused with an AL error, which is ours and not reported.
void DeleteOrphans()
{
    if (g_Orphans.empty()) return;
    // The delete is tried first and its outcome read back from alIsBuffer, so an entry leaves the
    // list exactly when its buffer is gone.
    std::erase_if(g_Orphans, [](const Orphan& orphan) {
        alDeleteBuffers(1, &orphan.buffer);
        return alIsBuffer(orphan.buffer) != AL_TRUE;
    });
    alGetError();
}

bool QueuesActive() { return !Audio_Off() && Audio_NewSystem(); }

template <typename Table>
CAudioSound* Slot(Table& table, int id, int base)
{
    // In 64 bits the subtraction cannot overflow, whatever id a script passes. A failed create's
    // -1 becomes a negative index and gives null, which Audio_QueueSound relies on.
    const int64_t i = int64_t{id} - base;
    return i >= 0 && i < static_cast<int64_t>(table.size()) ? table[static_cast<size_t>(i)].get() : nullptr;
}

// Kind 1 is stereo; mono (0) and 3D (2) both take mono data, because AL places only mono buffers
// in space. Any format other than kBufferU8 counts as 16-bit, so callers check the format first.
ALenum AlFormat(int format, int kind)
{
    const bool stereo = kind == 1;
    if (format == kBufferU8) return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
    return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

// The buffer sound that holds an AL buffer, and its id (0 when none).
int BufferSoundOf(ALuint buffer)
{
    // A plain search by AL name, since an unqueued buffer brings nothing else back. 0 can mean
    // "none" because real ids start at kBufferSoundBase.
    for (size_t i = 0; i < g_BufferSounds.size(); ++i) {
        if (g_BufferSounds[i] && g_BufferSounds[i]->alBuffer == static_cast<int32_t>(buffer)) {
            return kBufferSoundBase + static_cast<int>(i);
        }
    }
    return 0;
}

// One finished buffer: the buffer sound goes, and a queue reports it.
void Finished(ALuint buffer, int queue, bool reported, bool shutdown)
{
    const int id = BufferSoundOf(buffer);
    // The index is read before Audio_FreeBufferSound, which destroys the sound it is stored in.
    const CAudioSound* sound = id != 0 ? Slot(g_BufferSounds, id, kBufferSoundBase) : nullptr;
    const int bufferIndex = sound != nullptr ? sound->bufferIndex : -1;
    if (id != 0) Audio_FreeBufferSound(id);
    // The buffer sound is freed even when nobody is told; only the event depends on this flag.
    if (!reported) return;
    AudioAsyncEvent event;
    event.kind = AudioAsyncEvent::kPlayback;
    event.queue = queue;
    event.bufferIndex = bufferIndex;
    event.shutdown = shutdown;
    g_Events.push_back(std::move(event));
}

}  // namespace

// The exchange leaves an empty list behind, so each event is handed out once.
std::vector<AudioAsyncEvent> Audio_TakeAsyncEvents() { return std::exchange(g_Events, {}); }
std::vector<int> Audio_TakeReleasedBuffers() { return std::exchange(g_ReleasedBuffers, {}); }

bool Audio_IsQueueId(int id) { return id >= kQueueBase && id < kStreamBase; }

// The id ranges follow each other without gaps, so the first range that matches decides the table.
// A destroyed stream is hidden here although its slot is still filled, until Audio_TickQueues
// frees it.
CAudioSound* Audio_GetExtraSound(int id)
{
    if (id >= kBufferSoundBase && id < kQueueBase) return Slot(g_BufferSounds, id, kBufferSoundBase);
    if (id >= kQueueBase && id < kStreamBase) return Slot(g_Queues, id, kQueueBase);
    if (id >= kStreamBase && id < kFirstVoiceId) {
        CAudioSound* stream = Slot(g_Streams, id, kStreamBase);
        return stream != nullptr && !stream->destroyed ? stream : nullptr;
    }
    return nullptr;
}

// Checks the input, copies the wanted bytes into the first free slot's sound and gives AL a buffer
// made from that copy. Only the format and channel errors go to errorBox; the other refusals are
// written to the console. Nothing is stored before all checks have passed.
int Audio_CreateBufferSound(const uint8_t* data, size_t usedSize, int bufferIndex, int format, int rate, int offset,
                            int length, int channelKind, std::string* errorBox)
{
    if (format != kBufferU8 && format != kBufferS16) {
        if (errorBox != nullptr) *errorBox = "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)";
        return -1;
    }
    if (data == nullptr) {
        DebugConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferIndex);
        return -1;
    }
    if (usedSize == 0) {
        DebugConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferIndex);
        return -1;
    }
    rate = std::clamp(rate, 1000, 48000);
    if (channelKind < 0 || channelKind > 2) {
        if (errorBox != nullptr) *errorBox = "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d";
        return -1;
    }
    offset = std::max(offset, 0);
    // The sum is taken in 64 bits so that a large offset and length cannot wrap round and pass. An
    // offset past the end fails here even when length is 0.
    if (length < 0 || int64_t{offset} + length > static_cast<int64_t>(usedSize)) {
        DebugConsole->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                             offset, length);
        return -1;
    }
    // Length 0 means everything from the offset on: 1000 bytes with offset 200 give 800. An offset
    // equal to the size leaves 0 and is refused as empty below.
    if (length == 0) length = static_cast<int>(usedSize) - offset;
    const int channels = channelKind == 1 ? 2 : 1;
    const int sampleBytes = format == kBufferU8 ? 1 : 2;
    // Whole frames only: AL refuses a block that ends inside a frame.
    const int frameBytes = channels * sampleBytes;
    // For 16-bit stereo a frame is 2 * 2 = 4 bytes, so a length of 10 gives 10 / 4 * 4 = 8 bytes.
    // Less than one frame gives 0.
    const int bytes = length / frameBytes * frameBytes;
    if (bytes == 0) {
        DebugConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferIndex);
        return -1;
    }
    auto free = std::find_if(g_BufferSounds.begin(), g_BufferSounds.end(), [](const auto& s) { return !s; });
    if (free == g_BufferSounds.end()) {
        // The index is kept because resize invalidates iterators. Growing by 16 leaves 15 free
        // slots for the next sounds.
        const size_t at = g_BufferSounds.size();
        g_BufferSounds.resize(at + 16);
        free = g_BufferSounds.begin() + static_cast<long>(at);
    }
    const int id = kBufferSoundBase + static_cast<int>(free - g_BufferSounds.begin());
    auto sound = std::make_unique<CAudioSound>();
    // AL is given this copy, not the caller's bytes, and the copy must live as long as the AL
    // buffer; DeleteBuffer keeps that rule.
    sound->decoded.assign(data + offset, data + offset + bytes);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    Audio_CheckError("Audio_CreateBufferSound(1)");
    alBufferData(buffer, AlFormat(format, channelKind), sound->decoded.data(), bytes, rate);
    Audio_CheckError("Audio_CreateBufferSound(2)");
    sound->alBuffer = static_cast<int32_t>(buffer);
    sound->channels = channels;
    sound->sampleRate = rate;
    // Seconds: bytes divided by bytes per second. 48000 bytes of 16-bit mono at 24000 Hz give
    // 48000 / (24000 * 1 * 2) = 1.
    sound->length = static_cast<float>(length) / static_cast<float>(rate * channels * sampleBytes);
    sound->bufferIndex = bufferIndex;
    *free = std::move(sound);
    return id;
}

// Returns 1 when a sound was freed and 0 for an id without one. Also reached from Finished, for
// buffers that a queue has played.
int Audio_FreeBufferSound(int id)
{
    CAudioSound* sound = Slot(g_BufferSounds, id, kBufferSoundBase);
    if (sound == nullptr) return 0;
    // Voices playing the sound directly must stop first, since AL refuses to delete a buffer that
    // is attached to a source. Voices of a play queue carry the queue's id and are not matched
    // here.
    for (int i = 0; i < Audio_VoiceCount(); ++i) {
        CNoise* v = Audio_Voice(i);
        if (v->active && v->soundId == id) Audio_StopVoice(v, true);
    }
    // Sounds made without a byte buffer have a negative index, and nobody counts users for them.
    if (sound->bufferIndex >= 0) g_ReleasedBuffers.push_back(sound->bufferIndex);
    DeleteBuffer(*sound);
    g_BufferSounds[static_cast<size_t>(id - kBufferSoundBase)].reset();
    return 1;
}

// Makes only the queue's record. A voice is taken when the first sound is queued, so an empty
// queue costs none.
int Audio_CreatePlayQueue(int format, int rate, int channelKind, std::string* errorBox)
{
    if (channelKind < 0 || channelKind > 2) {
        if (errorBox != nullptr) *errorBox = "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d";
        return -1;
    }
    rate = std::max(rate, 1000);
    if (format != kBufferU8 && format != kBufferS16) {
        if (errorBox != nullptr) *errorBox = "audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)";
        return -1;
    }
    auto free = std::find_if(g_Queues.begin(), g_Queues.end(), [](const auto& s) { return !s; });
    // emplace adds one null slot at the end and returns an iterator to it, valid after the vector
    // has moved.
    if (free == g_Queues.end()) free = g_Queues.emplace(g_Queues.end());
    const int id = kQueueBase + static_cast<int>(free - g_Queues.begin());
    auto queue = std::make_unique<CAudioSound>();
    // A queue owns no AL buffer itself; -1 marks that, and its sounds carry the buffers.
    queue->alBuffer = -1;
    queue->channels = 1;
    queue->length = 0.0f;
    // Together with the lower limit above this keeps the rate within 1000 to 48000, the range
    // Audio_CreateBufferSound clamps to as well.
    queue->sampleRate = std::min(rate, 48000);
    queue->queueFormat = format;
    queue->channelKind = channelKind;
    queue->isQueue = true;
    *free = std::move(queue);
    DebugConsole->Output("create queue %d\n", id);
    return id;
}

// Makes a buffer sound in the queue's own format and appends it to the queue's voice, taking a
// voice if there is none. It never starts playback; Audio_PlayQueue does. Returns the voice id, or
// -1 when nothing was queued for lack of a queue, usable data or a voice.
int Audio_QueueSound(int queueId, const uint8_t* data, size_t usedSize, int bufferIndex, int offset, int length)
{
    if (!QueuesActive()) return -1;
    CAudioSound* queue = Slot(g_Queues, queueId, kQueueBase);
    if (queue == nullptr) {
        DebugConsole->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
        return -1;
    }
    const int s = Audio_CreateBufferSound(data, usedSize, bufferIndex, queue->queueFormat, queue->sampleRate, offset, length,
                                          queue->channelKind, nullptr);
    CAudioSound* sound = Slot(g_BufferSounds, s, kBufferSoundBase);
    if (sound == nullptr) {
        DebugConsole->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", s);
        return -1;
    }
    CNoise* v = queue->queueVoice;
    // The remembered voice may have stopped or gone to another sound since, so its activity and
    // sound id are both checked before it is used again.
    if (v == nullptr || !v->active || v->soundId != queueId) {
        v = Audio_AllocVoice(queueId, 10.0f);
        if (v == nullptr) {
            // Every voice is busy with a higher priority: nothing can carry the queue.
            Audio_FreeBufferSound(s);
            return -1;
        }
        v->voiceId = Audio_TakeVoiceId();
        v->soundId = queueId;
        v->gain = 1.0f;
        v->fadeFrames = 0;
        v->listenerMask = Audio_DefaultListenerMask();
        v->loop = false;
        v->priority = 10.0f;
        v->ogg = false;
        v->hardStopped = false;
        v->active = true;
        const ALuint source = Audio_VoiceSource(*v);
        // The voice may last have played an ordinary sound. AL refuses to queue on a source with a
        // static buffer attached, so that is taken off first.
        alSourcei(source, AL_BUFFER, 0);
        alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
        alSourcef(source, AL_GAIN, queue->gain);
        alSourcef(source, AL_PITCH, queue->pitch);
        // Relative to the listener and at its origin, the queue is heard without distance or
        // direction, wherever the listener stands.
        alSourcei(source, AL_SOURCE_RELATIVE, 1);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        queue->queueVoice = v;
    }
    const ALuint source = Audio_VoiceSource(*v);
    if (sound->alBuffer != 0) {
        const ALuint buffer = static_cast<ALuint>(sound->alBuffer);
        alSourceQueueBuffers(source, 1, &buffer);
        if (alGetError() != AL_NO_ERROR) DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
        // A looping source would not count its buffers as processed, and Audio_ProcessQueue would
        // then never get them back.
        alSourcei(source, AL_LOOPING, 0);
    }
    if (alGetError() != AL_NO_ERROR) DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
    return v->voiceId;
}

// Returns -1 while the queue has no active voice, which is the case until something has been
// queued. The listener mask is handed over before the source starts.
int Audio_PlayQueue(CAudioSound& queue)
{
    CNoise* v = queue.queueVoice;
    if (v == nullptr || !v->active) return -1;
    alSetPlayListenerMask(v->listenerMask);
    alSourcePlay(Audio_VoiceSource(*v));
    return v->voiceId;
}

void Audio_ProcessQueue(CNoise* v, int queue, bool shutdown)
{
    if (v == nullptr) return;
    const ALuint source = Audio_VoiceSource(*v);
    ALint processed = 0;
    // AL counts the buffers at the head of the queue that have finished; only those may be
    // unqueued. They come off in the order they were queued, so the events keep that order.
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        // The voice must still carry a queue id here, otherwise the buffers are freed without an
        // event. Callers therefore run this before stopping the voice.
        Finished(buffer, queue, Audio_IsQueueId(v->soundId), shutdown);
    }
}

// Sounds still waiting are reported as finished with the shutdown flag, so the game gets its byte
// buffers back. Returns 0 for an unknown id.
int Audio_FreePlayQueue(int queueId)
{
    CAudioSound* queue = Slot(g_Queues, queueId, kQueueBase);
    if (queue == nullptr) return 0;
    CNoise* v = queue->queueVoice;
    if (v != nullptr && v->active && v->soundId == queueId) {
        const ALuint source = Audio_VoiceSource(*v);
        // Stopping a source that never played changes nothing in AL, and its buffers would stay
        // pending. Playing it first makes the stop count all queued buffers as processed, so the
        // next call can take them off.
        alSourcePlay(source);
        alSourceStop(source);
        Audio_ProcessQueue(v, queueId, true);
        Audio_StopVoice(v, true);
    }
    g_Queues[static_cast<size_t>(queueId - kQueueBase)].reset();
    return 1;
}

// Only finds the file and stores its path; nothing is opened here. A file in the save area wins
// over one of the same name in the bundle.
int Audio_CreateStream(const char* fileName)
{
    if (fileName == nullptr) return -1;
    std::string path;
    if (LoadSave_SaveFileExists(fileName)) path = LoadSave_SaveFileName(fileName);
    else if (LoadSave_BundleFileExists(fileName)) path = LoadSave_BundleFileName(fileName);
    if (path.empty()) {
        DebugConsole->Output("audio_create_stream : could not file file '%s'\n", fileName);
        return -1;
    }
    auto free = std::find_if(g_Streams.begin(), g_Streams.end(), [](const auto& s) { return !s; });
    if (free == g_Streams.end()) free = g_Streams.emplace(g_Streams.end());
    const int id = kStreamBase + static_cast<int>(free - g_Streams.begin());
    auto stream = std::make_unique<CAudioSound>();
    stream->alBuffer = 0;
    stream->channels = 1;
    stream->length = 0.0f;
    stream->streamed = stream->compressed = true;
    stream->fileName = path;
    stream->streamPath = path;
    *free = std::move(stream);
    DebugConsole->Output("create stream %d\n", id);
    return id;
}

// Stops the stream's voices and marks it. The record stays until Audio_TickQueues finds that
// g_OggAudio no longer uses it, and until then its id is not given out again. A second call finds
// no stream and returns -1.
int Audio_DestroyStream(int id)
{
    if (id < kStreamBase || id >= kFirstVoiceId) {
        DebugConsole->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    CAudioSound* stream = Audio_GetExtraSound(id);
    if (stream == nullptr) return -1;
    for (int i = 0; i < Audio_VoiceCount(); ++i) {
        CNoise* v = Audio_Voice(i);
        if (v->active && v->soundId == id) Audio_StopVoice(v, true);
    }
    stream->destroyed = true;
    return 1;
}

int Audio_ListRecorders()
{
    g_CaptureNames.clear();
    const char* names = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    // AL returns the names one after another, each ended by a zero byte, with an empty name
    // closing the list; the + 1 steps over the zero byte.
    while (names != nullptr && *names != '\0') {
        g_CaptureNames.emplace_back(names);
        names += std::strlen(names) + 1;
    }
    return static_cast<int>(g_CaptureNames.size());
}

bool Audio_GetRecorderInfo(int device, RecorderInfo* info)
{
    // Index and list size are told apart only for the message: with two names, device 2 is "no
    // longer attached" and device 3 "not available".
    if (device < 0 || device > static_cast<int>(g_CaptureNames.size())) {
        DebugConsole->Output("audio_get_recorder_info: device %d not available\n", device);
        return false;
    }
    if (device == static_cast<int>(g_CaptureNames.size())) {
        DebugConsole->Output("audio_get_recorder_info: device %d no longer attached\n", device);
        return false;
    }
    info->name = g_CaptureNames[static_cast<size_t>(device)];
    info->index = device;
    return true;
}

// Opens the device by name and returns the recorder's slot, which is a different number from the
// device index and is the one Audio_StopRecording expects.
int Audio_StartRecording(int device)
{
    if (device < 0 || device > static_cast<int>(g_CaptureNames.size())) {
        DebugConsole->Output("audio_start_recording: device %d out of range\n", device);
        return -1;
    }
    if (device == static_cast<int>(g_CaptureNames.size())) {
        DebugConsole->Output("audio_start_recording: device %d not available\n", device);
        return -1;
    }
    const std::string& name = g_CaptureNames[static_cast<size_t>(device)];
    auto found = std::find_if(g_Recorders.begin(), g_Recorders.end(), [&](const auto& r) { return r && r->name == name; });
    if (found == g_Recorders.end()) {
        // The last argument is AL's own ring in sample frames: 32000 at 16000 Hz hold two seconds,
        // the longest the tick may stay away before samples are lost.
        ALCdevice* handle = alcCaptureOpenDevice(name.c_str(), kCaptureRate, AL_FORMAT_MONO16, 32000);
        Audio_CheckError("alcCaptureOpenDevice");
        if (handle == nullptr) {
            DebugConsole->Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
            return -1;
        }
        found = std::find_if(g_Recorders.begin(), g_Recorders.end(), [](const auto& r) { return !r; });
        if (found == g_Recorders.end()) found = g_Recorders.emplace(g_Recorders.end());
        *found = std::make_unique<Recorder>();
        (*found)->name = name;
        (*found)->device = handle;
    } else if ((*found)->recording) {
        DebugConsole->Output("audio_start_recording: device %d already recording\n", device);
        return -1;
    }
    alcCaptureStart((*found)->device);
    Audio_CheckError("alcCaptureStart");
    (*found)->recording = true;
    return static_cast<int>(found - g_Recorders.begin());
}

// Closes the device and empties the slot, so samples captured since the last tick are not
// delivered.
int Audio_StopRecording(int recorder)
{
    if (recorder < 0 || recorder >= static_cast<int>(g_Recorders.size()) || !g_Recorders[static_cast<size_t>(recorder)] ||
        !g_Recorders[static_cast<size_t>(recorder)]->recording) {
        DebugConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", recorder);
        return -1;
    }
    Recorder& r = *g_Recorders[static_cast<size_t>(recorder)];
    alcCaptureStop(r.device);
    alcCaptureCloseDevice(r.device);
    g_Recorders[static_cast<size_t>(recorder)].reset();
    return 0;
}

void Audio_TickQueues()
{
    for (size_t i = 0; i < g_Recorders.size(); ++i) {
        Recorder* r = g_Recorders[i].get();
        if (r == nullptr || !r->recording) continue;
        ALCint n = -1;
        alcGetIntegerv(r->device, ALC_CAPTURE_SAMPLES, 1, &n);
        // Waits for more than a tenth of a second, 1600 samples, so that the game gets a few
        // larger events instead of one tiny one per frame.
        if (n <= kCaptureRate / 10) continue;
        AudioAsyncEvent event;
        event.kind = AudioAsyncEvent::kRecording;
        event.channelIndex = static_cast<int>(i);
        // A mono 16-bit sample takes two bytes, while n counts samples: 2000 samples need 4000
        // bytes.
        event.samples.resize(static_cast<size_t>(n) * 2);
        alcCaptureSamples(r->device, event.samples.data(), n);
        g_Events.push_back(std::move(event));
    }
    for (size_t i = 0; i < g_Queues.size(); ++i) {
        if (!g_Queues[i]) continue;
        const int id = kQueueBase + static_cast<int>(i);
        for (int k = 0; k < Audio_VoiceCount(); ++k) {
            CNoise* v = Audio_Voice(k);
            // A voice that is counting down to its stop is left alone. A queue plays on one voice,
            // so the search ends at the first match.
            if (v->active && v->stopCounter == 0 && v->soundId == id) {
                Audio_ProcessQueue(v, id, false);
                break;
            }
        }
    }
    DeleteOrphans();
    // Destroyed streams go once no stream channel plays them.
    for (size_t i = g_Streams.size(); i-- > 0;) {
        CAudioSound* stream = g_Streams[i].get();
        if (stream != nullptr && stream->destroyed && !g_OggAudio.SoundInUse(stream)) g_Streams[i].reset();
    }
}

// Changes only the stored gain; no source is touched here. A gain of 0.5 with a step of -0.25 and
// two frames left goes to 0.25 and then 0, after which the count keeps it there.
void Audio_StepExtraFades()
{
    for (const auto* table : {&g_BufferSounds, &g_Queues}) {
        for (const auto& sound : *table) {
            if (!sound || sound->fadeFrames <= 0) continue;
            sound->gain = std::clamp(sound->gain + sound->gainStep, 0.0f, 1.0f);
            --sound->fadeFrames;
        }
    }
}

// Drops everything without reporting it: waiting events and released indices go too. Capture
// devices are closed by hand before their records are cleared.
void Audio_ResetQueues()
{
    for (auto& r : g_Recorders) {
        if (r && r->device != nullptr) {
            alcCaptureStop(r->device);
            alcCaptureCloseDevice(r->device);
        }
    }
    g_Recorders.clear();
    for (auto& sound : g_BufferSounds) {
        if (sound) DeleteBuffer(*sound);
    }
    g_BufferSounds.clear();
    g_Orphans.clear();
    g_Queues.clear();
    g_Streams.clear();
    g_CaptureNames.clear();
    g_Events.clear();
    g_ReleasedBuffers.clear();
}
