// The library's operations on contexts, sources, buffers and the listener.
// Sources and buffers are found by walking their lists from the head: the
// engine holds a fixed pool of 128 sources, and a lookup never allocates.
// Every name the caller gives is looked up before it is used, so an unknown
// or deleted name is refused and never followed.

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "runner/audio/al_devices.h"
#include "runner/audio/al_mixer.h"
#include "runner/audio/al_records.h"
#include "runner/core/console.h"

namespace {

// Carries out calls on one current context, whose linked records hold the listener, the sources
// and the buffers. An al call typically opens a ContextLock, finds its record by id, checks the
// arguments and then changes fields while the lock is held, so the mixer does not see a half-made
// change. Buffers are attached to sources singly or through an intrusive queue, and a stop or
// finished playback lets them be unqueued. Locks are taken in one order: g_CurrentLock first, then
// the context's own. Device failures are kept in g_LibraryError, refused al arguments in the
// context's lastError.
ALCcontext* g_CurrentContext = nullptr;
// Guards the pointer above, not the context's contents. It may be held while waiting for a
// context's lock, so code that already holds a context's lock must not take it.
std::mutex g_CurrentLock;
// Atomic because it is read and written without either lock. alGetError swaps it back to
// AL_NO_ERROR, so a code can be read once.
std::atomic<ALenum> g_LibraryError{AL_NO_ERROR};

// One row per format. A frame, one sample for each channel, takes channels * sampleBytes bytes:
// six channels of 2-byte samples make 12.
struct FormatInfo {
    ALenum code;
    int channels;
    int sampleBytes;
};

// Wider than what alBufferData takes: the rows with four or more channels answer size questions
// but are refused there by IsBufferFormat.
constexpr FormatInfo kFormats[] = {
    {AL_FORMAT_MONO8, 1, 1},         {AL_FORMAT_MONO16, 1, 2},
    {AL_FORMAT_STEREO8, 2, 1},       {AL_FORMAT_STEREO16, 2, 2},
    {AL_FORMAT_MONO_FLOAT32, 1, 4},  {AL_FORMAT_STEREO_FLOAT32, 2, 4},
    {AL_FORMAT_MONO_DOUBLE_EXT, 1, 8}, {AL_FORMAT_STEREO_DOUBLE_EXT, 2, 8},
    {AL_FORMAT_QUAD8, 4, 1},         {AL_FORMAT_QUAD16, 4, 2},
    {AL_FORMAT_QUAD32, 4, 4},        {AL_FORMAT_QUAD8_LOKI, 4, 1},
    {AL_FORMAT_QUAD16_LOKI, 4, 2},   {AL_FORMAT_51CHN8, 6, 1},
    {AL_FORMAT_51CHN16, 6, 2},       {AL_FORMAT_51CHN32, 6, 4},
    {AL_FORMAT_61CHN8, 7, 1},        {AL_FORMAT_61CHN16, 7, 2},
    {AL_FORMAT_61CHN32, 7, 4},       {AL_FORMAT_71CHN8, 8, 1},
    {AL_FORMAT_71CHN16, 8, 2},       {AL_FORMAT_71CHN32, 8, 4},
};

// Linear search of the table; null for an unlisted code, which the two callers turn into 0.
const FormatInfo* FindFormat(ALenum code)
{
    for (const FormatInfo& info : kFormats) {
        if (info.code == code) return &info;
    }
    return nullptr;
}

// Tests two runs of consecutive codes, which together hold the mono and stereo formats. Each code
// it accepts also has a row in kFormats, and alBufferData relies on that when it divides by the
// frame size. Widening a run without adding a row would make that a division by zero.
bool IsBufferFormat(ALenum format)
{
    return (format >= AL_FORMAT_MONO8 && format <= AL_FORMAT_STEREO16) ||
           (format >= AL_FORMAT_MONO_FLOAT32 && format <= AL_FORMAT_STEREO_DOUBLE_EXT);
}

// The current context with its lock held for the scope; empty without one.
class ContextLock {
public:
    // The context may be null, and operator-> does not check it, so a caller must test the object
    // before using it.
    ContextLock() : m_context(AL_LockCurrentContext()) {}
    ~ContextLock()
    {
        // Unlocks the context that was locked, even if another one has been made current in the
        // meantime.
        if (m_context != nullptr) m_context->lock.Unlock();
    }
    // A copy would unlock the same context a second time.
    ContextLock(const ContextLock&) = delete;
    ContextLock& operator=(const ContextLock&) = delete;
    ALCcontext* operator->() const { return m_context; }
    ALCcontext* Get() const { return m_context; }
    explicit operator bool() const { return m_context != nullptr; }

private:
    ALCcontext* m_context;
};

// The caller must hold the context's lock, since lastError is written plainly. A later refusal
// replaces an earlier one.
void SetError(ALCcontext* context, ALenum code) { context->lastError = code; }

// Walks the live list alone, so the id of a deleted source, whose record waits on the free stack,
// is not found until alGenSources hands it out again. The caller must hold the context's lock for
// as long as it uses the result.
ALsource* FindSource(ALCcontext* context, ALuint id)
{
    for (ALsource* source = context->sourcesHead; source != nullptr; source = source->next) {
        if (source->id == id) return source;
    }
    return nullptr;
}

ALbuffer* FindBuffer(ALCcontext* context, ALuint id)
{
    // Id 0 means no buffer, which is how alSourcei detaches one.
    if (id == 0) return nullptr;
    for (ALbuffer* buffer = context->buffersHead; buffer != nullptr; buffer = buffer->next) {
        if (buffer->id == id) return buffer;
    }
    return nullptr;
}

// Whether any source, live or on the free stack, still holds the buffer.
bool BufferInUse(ALCcontext* context, const ALbuffer* buffer)
{
    // One test covers the queues, because a buffer records the source it is queued on. The walks
    // below look for buffers attached as currentBuffer.
    if (buffer->queuedOn != nullptr) return true;
    for (const ALsource* source = context->sourcesHead; source != nullptr; source = source->next) {
        if (source->currentBuffer == buffer) return true;
    }
    // alDeleteSources leaves currentBuffer set in the record it puts aside, and alGenSources may
    // hand that record out again. Freeing the buffer would leave a dangling pointer in it.
    for (const ALsource* source = context->freeSources; source != nullptr; source = source->next) {
        if (source->currentBuffer == buffer) return true;
    }
    return false;
}

// Finite and inside [low, high]; NaN fails every comparison.
bool InRange(float value, float low, float high) { return value >= low && value <= high; }

}  // namespace

// The sources of both lists and the buffers go with the context: nothing
// else holds them once it is destroyed.
ALCcontext_struct::~ALCcontext_struct()
{
    // Both lists are chained through next, so one loop serves them. The link must be read before
    // the record is deleted.
    for (ALsource* list : {sourcesHead, freeSources}) {
        while (list != nullptr) {
            ALsource* next = list->next;
            delete list;
            list = next;
        }
    }
    for (ALbuffer* buffer = buffersHead; buffer != nullptr;) {
        ALbuffer* next = buffer->next;
        // The name is the buffer's own copy, made with new[] by alBufferSetName. The sample data
        // is not freed here: alBufferData stores the pointer it was given.
        delete[] buffer->debugName;
        delete buffer;
        buffer = next;
    }
}

// Gives 0 for an unknown format, so a caller that divides by the result must check the format
// first.
int AL_FormatChannels(ALenum format)
{
    const FormatInfo* info = FindFormat(format);
    return info == nullptr ? 0 : info->channels;
}

int AL_FormatSampleBytes(ALenum format)
{
    const FormatInfo* info = FindFormat(format);
    return info == nullptr ? 0 : info->sampleBytes;
}

// No configuration is consulted: whatever the section and key, both functions hand back the
// caller's default.
const char* AL_ConfigString(const char*, const char*, const char* defaultValue) { return defaultValue; }
int AL_ConfigInt(const char*, const char*, int defaultValue) { return defaultValue; }

// Overwrites a code not yet read, so the latest failure is the one alGetError reports.
void AL_SetLibraryError(ALenum code) { g_LibraryError.store(code); }

ALCcontext* AL_LockCurrentContext()
{
    // Held until the context's own lock is taken. Otherwise alcDestroyContext could free the
    // context between reading the pointer and locking it. On return g_CurrentLock is released and
    // the context's lock stays held; the caller must unlock it when the result is not null.
    std::lock_guard<std::mutex> guard(g_CurrentLock);
    if (g_CurrentContext == nullptr) return nullptr;
    g_CurrentContext->lock.Lock();
    return g_CurrentContext;
}

// ---- device and context ------------------------------------------------------

ALCdevice* alcOpenDevice(const ALCchar*)
{
    // Tries the SDL device first, one step at a time, and falls back to the null device. The
    // result is therefore never null; a caller learns of the fallback from alGetError.
    ALCdevice* device = new ALCdevice_sdl();
    device->Open("null");
    // Reading the code also clears it, so the checks after the later steps see just what was
    // recorded since the check before. The first failure skips the remaining steps.
    bool ok = alGetError() == AL_NO_ERROR;
    if (ok) {
        ALu_BuildPanningTable(device);
        ok = alGetError() == AL_NO_ERROR;
    }
    if (ok) {
        device->Reset();
        ok = alGetError() == AL_NO_ERROR;
    }
    if (ok) {
        device->Start();
        ok = alGetError() == AL_NO_ERROR;
    }
    if (ok) return device;
    device->Close();
    delete device;
    // The failure stays recorded for the caller's next alGetError.
    const ALenum failure = g_LibraryError.load();
    device = new ALCdevice_null();
    device->Open("null");
    ALu_BuildPanningTable(device);
    device->Reset();
    device->Start();
    // alGetError cleared the code that ended the steps above, so failure holds only something
    // recorded after that check; when there is nothing, AL_INVALID_VALUE is reported. Stored last
    // so that the null device's own steps cannot replace it.
    g_LibraryError.store(failure == AL_NO_ERROR ? AL_INVALID_VALUE : failure);
    return device;
}

ALCboolean alcCloseDevice(ALCdevice* device)
{
    if (device == nullptr) return AL_FALSE;
    // Stopped before it is closed, and closed before it is freed. A context's device pointer is
    // not reset here, so destroy the contexts of a device before closing it.
    device->Stop();
    device->Close();
    delete device;
    return AL_TRUE;
}

// The attribute list is ignored. The context has no effect on al calls until alcMakeContextCurrent
// names it.
ALCcontext* alcCreateContext(ALCdevice* device, const ALCint*) { return new ALCcontext(device); }

// Null is accepted and leaves no current context, after which the al calls return without doing
// anything. The context that was current before is neither destroyed nor changed.
ALCboolean alcMakeContextCurrent(ALCcontext* context)
{
    std::lock_guard<std::mutex> guard(g_CurrentLock);
    g_CurrentContext = context;
    return AL_TRUE;
}

// The pointer comes back without the context's lock. Code that goes on to touch the context's
// fields needs AL_LockCurrentContext instead.
ALCcontext* alcGetCurrentContext()
{
    std::lock_guard<std::mutex> guard(g_CurrentLock);
    return g_CurrentContext;
}

void alcDestroyContext(ALCcontext* context)
{
    if (context == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(g_CurrentLock);
        // A context destroyed while current would leave the mixer a freed record.
        if (g_CurrentContext == context) g_CurrentContext = nullptr;
        // Waits for a period being mixed or a call in progress to end.
        context->lock.Lock();
        // Released before the delete because the lock is a member of the record being freed. No
        // new holder can slip in through AL_LockCurrentContext: g_CurrentLock is still held here,
        // and once it is released the current pointer no longer names this context.
        context->lock.Unlock();
    }
    delete context;
}

ALCdevice* alcGetContextsDevice(ALCcontext* context) { return context == nullptr ? nullptr : context->device; }

// Unlike alGetError, reading does not clear the code.
ALCenum alcGetError(ALCdevice* device) { return device == nullptr ? 0 : device->error; }

const ALCchar* alcGetString(ALCdevice* device, ALCenum parameter)
{
    // Two NULs: an empty name, then the end of the list, so a reader that steps from name to name
    // stops at once.
    static const char kEmptyList[2] = {'\0', '\0'};
    switch (parameter) {
    case ALC_DEVICE_SPECIFIER:
        return device != nullptr ? "ZbOpenAL Device" : nullptr;
    case ALC_CAPTURE_DEVICE_SPECIFIER:
        if (device == nullptr) {
            // The names one after another, each ended by a NUL, the list by an empty name.
            static std::string list;
            // The static string is rebuilt on each such call, so a pointer returned earlier is
            // valid only until the next one. No lock guards it; calls must not overlap.
            list.clear();
            for (const std::string& name : AudioIn_DeviceNames()) list.append(name).push_back('\0');
            list.push_back('\0');
            // With no devices the string holds just the closing NUL, size 1, and the constant list
            // is returned. Names "A" and "B" give A, NUL, B, NUL, NUL: five characters.
            return list.size() > 1 ? list.c_str() : kEmptyList;
        }
        DebugConsole->Output("ZbOpenAl alcGetString currently does not support getting the name of a device\n");
        return nullptr;
    default:
        DebugConsole->Output("ZbOpenAl alcGetIntegerv currently does not support parameter %d\n", parameter);
        return nullptr;
    }
}

void alcGetIntegerv(ALCdevice* device, ALCenum parameter, ALCsizei size, ALCint* values)
{
    // Any other parameter is logged and leaves values unwritten, so a caller should set a default
    // beforehand.
    if (parameter != ALC_CAPTURE_SAMPLES) {
        DebugConsole->Output("ZbOpenAl alcGetIntegerv currently does not support parameter %d\n", parameter);
        return;
    }
    if (values != nullptr && size >= 1 && device != nullptr) values[0] = device->CaptureAvailable();
}

ALCdevice* alcCaptureOpenDevice(const ALCchar* deviceName, ALCuint frequency, ALCenum format, ALCsizei bufferSize)
{
    // Capture delivers 16-bit mono only.
    if (deviceName == nullptr || format != AL_FORMAT_MONO16 || frequency == 0 || bufferSize <= 0) return nullptr;
    auto* device = new ALCdevice_capture();
    // Set before CaptureOpen, which takes just the name and the buffer size as arguments.
    device->frequency = frequency;
    device->format = format;
    device->CaptureOpen(deviceName, bufferSize);
    // Failure is read from the device's own error field, not from g_LibraryError, so alGetError is
    // not touched by this check. The caller just gets null.
    if (device->error != 0) {
        delete device;
        return nullptr;
    }
    return device;
}

// A capture device is freed with its closing: nothing else holds it.
ALCboolean alcCaptureCloseDevice(ALCdevice* device)
{
    if (device == nullptr) return AL_FALSE;
    // Capture is stopped before the device is closed, and the record is freed last.
    device->CaptureStop();
    device->CaptureClose();
    delete device;
    return AL_TRUE;
}

void alcCaptureStart(ALCdevice* device)
{
    if (device != nullptr) device->CaptureStart();
}

void alcCaptureStop(ALCdevice* device)
{
    if (device != nullptr) device->CaptureStop();
}

void alcCaptureSamples(ALCdevice* device, ALvoid* destination, ALCsizei samples)
{
    if (device != nullptr) device->CaptureRead(destination, samples);
}

// ---- global state ----------------------------------------------------------

ALenum alGetError() { return g_LibraryError.exchange(AL_NO_ERROR); }

void alDistanceModel(ALenum model)
{
    ContextLock context;
    if (!context) return;
    // The range test relies on the six distance model codes being consecutive; AL_NONE lies
    // outside them and is tested apart.
    if (model == AL_NONE || (model >= AL_INVERSE_DISTANCE && model <= AL_EXPONENT_DISTANCE_CLAMPED)) {
        context->distanceModel = model;
    } else {
        SetError(context.Get(), AL_INVALID_VALUE);
    }
}

void alSetPlayListenerMask(ALint mask)
{
    // Holding this lock keeps alcDestroyContext from freeing the context during the store. The
    // context's own lock is not needed because the mask is atomic. The new mask reaches a source
    // at its next alSourcePlay; sources already playing keep theirs.
    std::lock_guard<std::mutex> guard(g_CurrentLock);
    if (g_CurrentContext != nullptr) g_CurrentContext->playListenerMask.store(mask);
}

// ---- listener --------------------------------------------------------------

void alListenerf(ALenum parameter, ALfloat value)
{
    ContextLock context;
    if (!context) return;
    if (parameter != AL_GAIN) {
        SetError(context.Get(), AL_INVALID_ENUM);
    } else if (!(value >= 0.0f)) {
        // The negated comparison also refuses NaN, which a plain value < 0 would let through.
        SetError(context.Get(), AL_INVALID_VALUE);
    } else {
        context->listenerGain = value;
    }
}

void alListener3f(ALenum parameter, ALfloat x, ALfloat y, ALfloat z)
{
    ContextLock context;
    if (!context) return;
    // Just the two three-float vectors can be set here. Orientation needs six floats and goes
    // through alListenerfv.
    float* target = parameter == AL_POSITION ? context->listenerPosition
                    : parameter == AL_VELOCITY ? context->listenerVelocity
                                               : nullptr;
    if (target == nullptr) {
        SetError(context.Get(), AL_INVALID_ENUM);
        return;
    }
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

void alListenerfv(ALenum parameter, const ALfloat* values)
{
    ContextLock context;
    if (!context) return;
    // The length of the array cannot be checked: the caller must supply three floats for a
    // position or velocity, one for a gain and six for an orientation.
    if (values == nullptr) {
        SetError(context.Get(), AL_INVALID_VALUE);
        return;
    }
    // Done here rather than through alListener3f and alListenerf: those would
    // take the current-context lock while this call holds the context's, the
    // reverse of the mixer's order.
    switch (parameter) {
    case AL_POSITION:
        std::memcpy(context->listenerPosition, values, sizeof(context->listenerPosition));
        break;
    case AL_VELOCITY:
        std::memcpy(context->listenerVelocity, values, sizeof(context->listenerVelocity));
        break;
    case AL_GAIN:
        if (!(values[0] >= 0.0f)) SetError(context.Get(), AL_INVALID_VALUE);
        else context->listenerGain = values[0];
        break;
    case AL_ORIENTATION:
        // The first three floats are the forward vector, the next three the up vector.
        std::memcpy(context->listenerAt, values, sizeof(context->listenerAt));
        std::memcpy(context->listenerUp, values + 3, sizeof(context->listenerUp));
        break;
    default:
        SetError(context.Get(), AL_INVALID_ENUM);
    }
}

// ---- sources ---------------------------------------------------------------

void alGenSources(ALsizei count, ALuint* ids)
{
    ContextLock context;
    if (!context || count <= 0 || ids == nullptr) return;
    for (ALsizei i = 0; i < count; ++i) {
        // Takes the most recently deleted record first. Only its links are rewritten, so it comes
        // back with its old id and its other fields as they were; an id kept from before the
        // delete names a live source again.
        ALsource* source = context->freeSources;
        if (source != nullptr) {
            context->freeSources = source->next;
        } else {
            source = new ALsource();
            // Ids of new records count upward, so they do not clash with those of records waiting
            // on the free stack.
            source->id = context->nextSourceId++;
        }
        // Appended at the tail. The next field was the free-stack link until now and must be
        // cleared, or the live list would run on into the free stack.
        source->next = nullptr;
        source->prev = context->sourcesTail;
        if (context->sourcesTail != nullptr) context->sourcesTail->next = source;
        else context->sourcesHead = source;
        context->sourcesTail = source;
        ids[i] = source->id;
    }
}

void alDeleteSources(ALsizei count, const ALuint* ids)
{
    ContextLock context;
    if (!context || count <= 0 || ids == nullptr) return;
    for (ALsizei i = 0; i < count; ++i) {
        ALsource* source = FindSource(context.Get(), ids[i]);
        // Also covers an id given twice in one call: the first pass takes it off the live list, so
        // the second does not find it and cannot push the record onto the free stack again.
        if (source == nullptr) continue;
        // A missing neighbour means the record is an end of the list, so the head or tail moves
        // instead. For the sole source both become null.
        if (source->prev != nullptr) source->prev->next = source->next;
        else context->sourcesHead = source->next;
        if (source->next != nullptr) source->next->prev = source->prev;
        else context->sourcesTail = source->prev;
        source->prev = nullptr;
        // The record is kept for reuse, not freed. The free stack is linked through next alone.
        source->next = context->freeSources;
        context->freeSources = source;
    }
}

namespace {

// Runs change on the named source, or records AL_INVALID_NAME.
template <typename Change>
void WithSource(ALuint id, Change change)
{
    // The lock is held while change runs, so change must not call an al function that locks the
    // context itself. The same holds for WithSourceQuiet.
    ContextLock context;
    if (!context) return;
    ALsource* source = FindSource(context.Get(), id);
    if (source == nullptr) {
        SetError(context.Get(), AL_INVALID_NAME);
        return;
    }
    change(context.Get(), source);
}

// Runs change on the named source; an unknown name is ignored without error.
template <typename Change>
void WithSourceQuiet(ALuint id, Change change)
{
    ContextLock context;
    if (!context) return;
    if (ALsource* source = FindSource(context.Get(), id)) change(context.Get(), source);
}

}  // namespace

void alSourcePlay(ALuint id)
{
    WithSource(id, [](ALCcontext* context, ALsource* source) {
        // A paused source goes on from where it stood. Any other state, playing included, starts
        // again from the first frame.
        if (source->state != AL_PAUSED) {
            source->offset = 0;
            source->fraction = 0;
        }
        source->state = AL_PLAYING;
        // A copy taken at this moment: later changes of the context's mask do not reach this
        // source until it is played again, though alSourceSetListenerMask can replace its mask
        // directly.
        source->listenerMask = context->playListenerMask.load();
        source->playTime = static_cast<int64_t>(ALu_TickTime.load());
        source->lateStartFrames = 0;
    });
}

void alSourcePause(ALuint id)
{
    // Offset and fraction stay as they are, which is what lets alSourcePlay resume at the same
    // place.
    WithSource(id, [](ALCcontext*, ALsource* source) { source->state = AL_PAUSED; });
}

void alSourceStop(ALuint id)
{
    WithSource(id, [](ALCcontext*, ALsource* source) {
        source->state = AL_STOPPED;
        // Counts the whole queue as done, so that it can be unqueued. With 4 buffers queued and 1
        // processed, alSourceUnqueueBuffers would take at most 1 before the stop and all 4 after
        // it.
        source->buffersProcessed = source->buffersQueued;
    });
}

void alSourceQueueBuffers(ALuint id, ALsizei count, const ALuint* bufferIds)
{
    if (count <= 0 || bufferIds == nullptr) return;
    WithSource(id, [&](ALCcontext* context, ALsource* source) {
        for (ALsizei i = 0; i < count; ++i) {
            ALbuffer* buffer = FindBuffer(context, bufferIds[i]);
            // An unknown id, 0 included, is passed over without an error, and the rest of the list
            // is still queued.
            if (buffer == nullptr) continue;
            // Its links already belong to a queue: linking it again would
            // tie two queues together.
            if (buffer->queuedOn != nullptr) {
                SetError(context, AL_INVALID_OPERATION);
                continue;
            }
            // The links live in the buffer itself, so it can stand in one queue, once. An id
            // repeated in the same call is refused by the test above, because the first pass has
            // set queuedOn.
            buffer->queuedOn = source;
            buffer->queueNext = nullptr;
            buffer->queuePrev = source->queueTail;
            if (source->queueTail != nullptr) source->queueTail->queueNext = buffer;
            else source->queueHead = buffer;
            source->queueTail = buffer;
            ++source->buffersQueued;
        }
        // Set only when the source has no buffer, so queueing more during playback does not move
        // it off the one it is on.
        if (source->currentBuffer == nullptr) source->currentBuffer = source->queueHead;
    });
}

void alSourceUnqueueBuffers(ALuint id, ALsizei count, ALuint* bufferIds)
{
    WithSource(id, [&](ALCcontext* context, ALsource* source) {
        // Checked in full before anything changes, so the call removes either count buffers or
        // none. The test against buffersQueued ensures that queueHead is not null in the loop,
        // since that count moves together with the links. A count of 0 passes even with a null
        // array.
        if (count < 0 || count > source->buffersProcessed || count > source->buffersQueued ||
            (count > 0 && bufferIds == nullptr)) {
            SetError(context, AL_INVALID_VALUE);
            return;
        }
        for (ALsizei i = 0; i < count; ++i) {
            // Taken from the front, oldest first. With buffers 5, 6, 7 queued, 2 processed and a
            // count of 2, the caller gets 5 and 6; 7 becomes the head, 1 stays queued and 0
            // processed.
            ALbuffer* buffer = source->queueHead;
            bufferIds[i] = buffer->id;
            source->queueHead = buffer->queueNext;
            if (source->queueHead != nullptr) source->queueHead->queuePrev = nullptr;
            else source->queueTail = nullptr;
            buffer->queueNext = nullptr;
            buffer->queuePrev = nullptr;
            buffer->queuedOn = nullptr;
            // Otherwise BufferInUse would go on refusing to delete the buffer. With the field
            // null, the next alSourceQueueBuffers sets it to the head of the queue.
            if (source->currentBuffer == buffer) source->currentBuffer = nullptr;
            --source->buffersQueued;
            --source->buffersProcessed;
        }
    });
}

void alSourceSetListenerMask(ALuint id, ALint mask)
{
    // Lasts until the next alSourcePlay, which overwrites it with the context's mask.
    WithSource(id, [mask](ALCcontext*, ALsource* source) { source->listenerMask = mask; });
}

void alSourcei(ALuint id, ALenum parameter, ALint value)
{
    WithSourceQuiet(id, [&](ALCcontext* context, ALsource* source) {
        switch (parameter) {
        case AL_SOURCE_RELATIVE:
        case AL_LOOPING:
            // Restricted to 0 and 1 before the narrowing to uint8_t, where 256 would otherwise
            // turn into 0.
            if (value != 0 && value != 1) {
                SetError(context, AL_INVALID_VALUE);
                return;
            }
            (parameter == AL_LOOPING ? source->looping : source->relative) = static_cast<uint8_t>(value);
            return;
        case AL_BUFFER: {
            // The buffer cannot be exchanged while the source is playing or paused; it has to be
            // stopped first.
            if (source->state != AL_STOPPED && source->state != AL_INITIAL) {
                SetError(context, AL_INVALID_VALUE);
                return;
            }
            // An unknown id gives null just as 0 does, so it detaches the buffer without an error.
            ALbuffer* buffer = FindBuffer(context, static_cast<ALuint>(value));
            source->currentBuffer = buffer;
            source->offset = 0;
            if (buffer == nullptr) source->buffersProcessed = 0;
            return;
        }
        default:
            SetError(context, AL_INVALID_ENUM);
        }
    });
}

void alSourcef(ALuint id, ALenum parameter, ALfloat value)
{
    WithSourceQuiet(id, [&](ALCcontext* context, ALsource* source) {
        struct Range {
            ALenum parameter;
            float low, high;
            float ALsource::*field;
        };
        // Both bounds are inclusive, so INFINITY itself is accepted where it is the upper one. A
        // null field marks an offset, which is not simply stored as a float and is dealt with
        // after the range test.
        static constexpr Range kRanges[] = {
            {AL_CONE_INNER_ANGLE, 0.0f, 360.0f, &ALsource::coneInnerAngle},
            {AL_CONE_OUTER_ANGLE, 0.0f, 360.0f, &ALsource::coneOuterAngle},
            {AL_PITCH, 0.0f, INFINITY, &ALsource::pitch},
            {AL_GAIN, 0.0f, INFINITY, &ALsource::gain},
            {AL_MIN_GAIN, 0.0f, 1.0f, &ALsource::minGain},
            {AL_MAX_GAIN, 0.0f, 1.0f, &ALsource::maxGain},
            {AL_REFERENCE_DISTANCE, 0.0f, INFINITY, &ALsource::referenceDistance},
            {AL_ROLLOFF_FACTOR, 0.0f, INFINITY, &ALsource::rolloffFactor},
            {AL_CONE_OUTER_GAIN, 0.0f, 1.0f, &ALsource::coneOuterGain},
            {AL_MAX_DISTANCE, 0.0f, INFINITY, &ALsource::maxDistance},
            {AL_SEC_OFFSET, 0.0f, INFINITY, nullptr},
            {AL_SAMPLE_OFFSET, 0.0f, INFINITY, nullptr},
            {AL_BYTE_OFFSET, 0.0f, INFINITY, nullptr},
            {AL_DOPPLER_FACTOR, 0.0f, 1.0f, &ALsource::dopplerFactor},
        };
        for (const Range& range : kRanges) {
            if (range.parameter != parameter) continue;
            // Refuses NaN as well, so the conversions to integers below do not meet one in value.
            if (!InRange(value, range.low, range.high)) {
                SetError(context, AL_INVALID_VALUE);
                return;
            }
            // A pitch of 0 is within range but is stored as 0.001, so the source does not get a
            // pitch of zero.
            if (parameter == AL_PITCH && value < 0.001f) value = 0.001f;
            if (range.field != nullptr) {
                source->*range.field = value;
            } else if (parameter == AL_SEC_OFFSET) {
                // Seconds can be turned into frames only with a buffer's rate; without a buffer
                // the call changes nothing. At 44100 Hz, 1.5 seconds give frame 66150.
                if (source->currentBuffer != nullptr) {
                    // Saturates: a far offset is resolved by the next advance.
                    const double frames = static_cast<double>(source->currentBuffer->frequency) * value;
                    source->offset = frames >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(frames);
                }
            } else if (parameter == AL_SAMPLE_OFFSET) {
                // As a float the bound rounds up to 4294967296, one past the uint32 range. The
                // next float below it is 4294967040, so whatever reaches the cast fits.
                source->offset = value >= 4294967295.0f ? UINT32_MAX : static_cast<uint32_t>(value);
            }
            return;
        }
        // Reached only when no row matched, since a matching row returns from inside the loop.
        SetError(context, AL_INVALID_ENUM);
    });
}

void alSource3f(ALuint id, ALenum parameter, ALfloat x, ALfloat y, ALfloat z)
{
    WithSourceQuiet(id, [&](ALCcontext* context, ALsource* source) {
        // The components are stored as given, without a range test.
        float* target = parameter == AL_POSITION    ? source->position
                        : parameter == AL_DIRECTION ? source->direction
                        : parameter == AL_VELOCITY  ? source->velocity
                                                    : nullptr;
        if (target == nullptr) {
            SetError(context, AL_INVALID_ENUM);
            return;
        }
        target[0] = x;
        target[1] = y;
        target[2] = z;
    });
}

namespace {

// A stopped source may still hold an old offset, because alSourceStop does not reset it. The
// getters report 0 in that case.
bool OffsetsReadable(const ALsource* source) { return source->state == AL_PLAYING || source->state == AL_PAUSED; }

// What alGetSourcef answers for a parameter both getters share; false when
// the parameter is not one of them.
bool SharedFloat(const ALsource* source, ALenum parameter, float& out)
{
    switch (parameter) {
    case AL_CONE_INNER_ANGLE: out = source->coneInnerAngle; return true;
    case AL_CONE_OUTER_ANGLE: out = source->coneOuterAngle; return true;
    case AL_REFERENCE_DISTANCE: out = source->referenceDistance; return true;
    case AL_ROLLOFF_FACTOR: out = source->rolloffFactor; return true;
    case AL_MAX_DISTANCE: out = source->maxDistance; return true;
    case AL_DOPPLER_FACTOR: out = source->dopplerFactor; return true;
    case AL_SEC_OFFSET:
        // The rate is tested before the division, since a buffer that has had no alBufferData call
        // may not have one. Offset 22050 at 44100 Hz reads as 0.5.
        out = OffsetsReadable(source) && source->currentBuffer != nullptr && source->currentBuffer->frequency > 0
                  ? static_cast<float>(source->offset) / static_cast<float>(source->currentBuffer->frequency)
                  : 0.0f;
        return true;
    case AL_SAMPLE_OFFSET: out = OffsetsReadable(source) ? static_cast<float>(source->offset) : 0.0f; return true;
    case AL_BYTE_OFFSET: out = 0.0f; return true;
    default: return false;
    }
}

// Truncation toward zero that cannot overflow.
ALint Truncate(float value)
{
    // NaN is the one value not equal to itself. It must be caught first, because it would fail
    // both comparisons below and reach the cast, whose result would then be undefined.
    if (!(value == value)) return 0;
    // As a float this bound is 2147483648, the first value too large for int32. The next float
    // below is 2147483520, which the cast can hold.
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<ALint>(value);
}

// Common frame of the two source getters: answer writes the value and returns true, or returns
// false for a parameter it does not know. The answers used here write nothing before returning
// false, so the caller's variable keeps its value along with AL_INVALID_ENUM. The lock is held
// throughout, so the answer comes from one consistent state.
template <typename T, typename Answer>
void GetSourceValue(ALuint id, T* out, Answer answer)
{
    ContextLock context;
    if (!context) return;
    if (out == nullptr) {
        SetError(context.Get(), AL_INVALID_VALUE);
        return;
    }
    const ALsource* source = FindSource(context.Get(), id);
    if (source == nullptr) {
        SetError(context.Get(), AL_INVALID_NAME);
        return;
    }
    if (!answer(source, *out)) SetError(context.Get(), AL_INVALID_ENUM);
}

}  // namespace

void alGetSourcei(ALuint id, ALenum parameter, ALint* value)
{
    GetSourceValue(id, value, [parameter](const ALsource* source, ALint& out) {
        switch (parameter) {
        case AL_SOURCE_RELATIVE: out = source->relative; return true;
        case AL_LOOPING: out = source->looping; return true;
        // Tells whether a buffer is attached, not which one: the answer is 1 or 0, not the
        // buffer's id.
        case AL_BUFFER: out = source->currentBuffer != nullptr ? 1 : 0; return true;
        case AL_SOURCE_STATE: out = source->state; return true;
        case AL_BUFFERS_QUEUED: out = source->buffersQueued; return true;
        case AL_BUFFERS_PROCESSED: out = source->buffersProcessed; return true;
        case AL_SOURCE_TYPE: out = source->sourceType; return true;
        case AL_DISTANCE_MODEL: out = source->distanceModel; return true;
        // Answered here, ahead of SharedFloat, to keep the integer exact: a float cannot hold
        // 16777217 and would give 16777216.
        case AL_SAMPLE_OFFSET: out = OffsetsReadable(source) ? static_cast<ALint>(source->offset) : 0; return true;
        default: {
            float shared = 0.0f;
            // Float parameters shared with alGetSourcef are cut toward zero, so a cone angle of
            // 359.5 reads as 359. Pitch and the gains are not among them and end as
            // AL_INVALID_ENUM.
            if (!SharedFloat(source, parameter, shared)) return false;
            out = Truncate(shared);
            return true;
        }
        }
    });
}

void alGetSourcef(ALuint id, ALenum parameter, ALfloat* value)
{
    GetSourceValue(id, value, [parameter](const ALsource* source, ALfloat& out) {
        switch (parameter) {
        case AL_PITCH: out = source->pitch; return true;
        case AL_GAIN: out = source->gain; return true;
        case AL_MIN_GAIN: out = source->minGain; return true;
        case AL_MAX_GAIN: out = source->maxGain; return true;
        case AL_CONE_OUTER_GAIN: out = source->coneOuterGain; return true;
        // The parameters listed above belong to this getter alone; the rest are shared with
        // alGetSourcei.
        default: return SharedFloat(source, parameter, out);
        }
    });
}

// ---- buffers ---------------------------------------------------------------

void alGenBuffers(ALsizei count, ALuint* ids)
{
    ContextLock context;
    if (!context || count <= 0 || ids == nullptr) return;
    for (ALsizei i = 0; i < count; ++i) {
        ALbuffer* buffer = new ALbuffer();
        // Unlike sources, buffers are made anew each time and their ids are not recycled from
        // deleted ones. An id of 0 could not be looked up, as FindBuffer takes it for no buffer.
        buffer->id = context->nextBufferId++;
        buffer->prev = context->buffersTail;
        if (context->buffersTail != nullptr) context->buffersTail->next = buffer;
        else context->buffersHead = buffer;
        context->buffersTail = buffer;
        ids[i] = buffer->id;
    }
}

void alDeleteBuffers(ALsizei count, const ALuint* ids)
{
    ContextLock context;
    if (!context || count <= 0 || ids == nullptr) return;
    for (ALsizei i = 0; i < count; ++i) {
        ALbuffer* buffer = FindBuffer(context.Get(), ids[i]);
        // Unknown ids are passed over silently. That includes one repeated in the same call, whose
        // buffer is already gone from the list.
        if (buffer == nullptr) continue;
        // A buffer a source still plays or queues stays: freeing it would
        // leave the mixer reading freed memory.
        if (BufferInUse(context.Get(), buffer)) {
            SetError(context.Get(), AL_INVALID_OPERATION);
            continue;
        }
        // The record is really freed here, not put aside as a source is, so both neighbours or the
        // list's ends must stop pointing at it first.
        if (buffer->prev != nullptr) buffer->prev->next = buffer->next;
        else context->buffersHead = buffer->next;
        if (buffer->next != nullptr) buffer->next->prev = buffer->prev;
        else context->buffersTail = buffer->prev;
        delete[] buffer->debugName;
        delete buffer;
    }
}

ALboolean alIsBuffer(ALuint id)
{
    ContextLock context;
    // Without a current context the answer is AL_FALSE for every id.
    return context && FindBuffer(context.Get(), id) != nullptr ? AL_TRUE : AL_FALSE;
}

void alBufferData(ALuint id, ALenum format, const ALvoid* data, ALsizei size, ALsizei frequency)
{
    ContextLock context;
    if (!context) return;
    ALbuffer* buffer = FindBuffer(context.Get(), id);
    if (buffer == nullptr) {
        SetError(context.Get(), AL_INVALID_NAME);
        return;
    }
    if (size <= 0) {
        SetError(context.Get(), AL_INVALID_VALUE);
        return;
    }
    if (!IsBufferFormat(format)) {
        SetError(context.Get(), AL_INVALID_ENUM);
        return;
    }
    // Not zero, since each format IsBufferFormat accepts has a row in kFormats. 16-bit stereo
    // gives 2 * 2 = 4 bytes.
    const int frameBytes = AL_FormatChannels(format) * AL_FormatSampleBytes(format);
    // No samples, or no rate to step through them at, would leave the mixer
    // nothing to read or a step of zero.
    if (size % frameBytes != 0 || data == nullptr || frequency <= 0) {
        SetError(context.Get(), AL_INVALID_VALUE);
        return;
    }
    // The samples are not copied: the caller's memory must stay valid for as long as the buffer
    // may be played. Nothing is written before this point, so a refused call leaves the earlier
    // contents in place.
    buffer->data = data;
    buffer->size = size;
    buffer->format = format;
    buffer->frequency = frequency;
    // Exact, because sizes that are not whole frames were refused above: 4096 bytes of 16-bit
    // stereo make 1024 frames, while 4098 bytes do not get here.
    buffer->frames = static_cast<uint32_t>(size / frameBytes);
}

void alGetBufferi(ALuint id, ALenum parameter, ALint* value)
{
    ContextLock context;
    if (!context) return;
    if (value == nullptr) {
        SetError(context.Get(), AL_INVALID_VALUE);
        return;
    }
    const ALbuffer* buffer = FindBuffer(context.Get(), id);
    if (buffer == nullptr) {
        SetError(context.Get(), AL_INVALID_NAME);
        return;
    }
    switch (parameter) {
    case AL_FREQUENCY: *value = buffer->frequency; break;
    // Bits of one sample, not of a frame: 16 for 16-bit stereo. AL_SIZE below is in bytes.
    case AL_BITS: *value = 8 * AL_FormatSampleBytes(buffer->format); break;
    case AL_CHANNELS: *value = AL_FormatChannels(buffer->format); break;
    case AL_SIZE: *value = buffer->size; break;
    default: SetError(context.Get(), AL_INVALID_ENUM);
    }
}

void alBufferSetName(ALuint id, const char* name)
{
    ContextLock context;
    if (!context || name == nullptr) return;
    ALbuffer* buffer = FindBuffer(context.Get(), id);
    if (buffer == nullptr) return;
    const size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    // Copied, with its NUL, before the old name is freed, so passing the buffer's current name
    // back in still works. The copy belongs to the buffer and is released with it.
    std::memcpy(copy, name, length + 1);
    delete[] buffer->debugName;
    buffer->debugName = copy;
}
