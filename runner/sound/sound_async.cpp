/*
 * Carries what the audio engine noted over to the script side: byte buffers lose the users that
 * freed sounds were, and finished groups, played buffers and recorded samples become events, each
 * with a map of its details.
 */
#include "runner/sound/sound_async.h"

#include "runner/audio/audio_groups.h"
#include "runner/audio/audio_queues.h"
#include "runner/data/async_requests.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_tables.h"

void Sound_ReleaseFreedBuffers()
{
    for (const int index : Audio_TakeReleasedBuffers()) {
        // The buffer may be gone by now, and the count must not fall below zero, so both are
        // tested before a user is taken off.
        Buffer_Standard* buffer = Buffer_Get(index);
        if (buffer != nullptr && buffer->InUse() > 0) buffer->RemoveUser();
    }
}

void Sound_DispatchAsyncEvents()
{
    // Done first, so the buffers are already released when the events reach a script.
    Sound_ReleaseFreedBuffers();
    for (const int group : AudioGroup_TakeCompleted()) {
        const DsMapTriple entries[] = {{"type", 0.0, "audiogroup_load"}, {"group_id", static_cast<double>(group), nullptr}};
        Async_PostEvent(DS_CreateMap(2, entries), AudioAsyncEvent::kGroupLoaded);
    }
    for (AudioAsyncEvent& event : Audio_TakeAsyncEvents()) {
        if (event.kind == AudioAsyncEvent::kPlayback) {
            const DsMapTriple entries[] = {{"queue_id", static_cast<double>(event.queue), nullptr},
                                           {"buffer_id", static_cast<double>(event.bufferIndex), nullptr},
                                           {"queue_shutdown", event.shutdown ? 1.0 : 0.0, nullptr}};
            Async_PostEvent(DS_CreateMap(3, entries), AudioAsyncEvent::kPlayback);
        } else if (event.kind == AudioAsyncEvent::kRecording) {
            // The samples move into a new byte buffer, whose index goes both into the map and
            // along with the event.
            const int32_t buffer =
                Buffer_CreateFromBytes(event.samples.data(), static_cast<int32_t>(event.samples.size()));
            const DsMapTriple entries[] = {{"buffer_id", static_cast<double>(buffer), nullptr},
                                           {"channel_index", static_cast<double>(event.channelIndex), nullptr},
                                           {"data_len", static_cast<double>(event.samples.size()), nullptr}};
            Async_PostEventWithBuffer(DS_CreateMap(3, entries), buffer, AudioAsyncEvent::kRecording);
        }
    }
}
