#pragma once
// Sample data a game feeds the engine, and audio it gets back:
//   buffer sounds (100000 + n): PCM bytes made into one AL buffer;
//   play queues (200000 + n): buffer sounds played one after another on one
//     voice, each reported when it has played;
//   streams (300000 + n): Ogg files named at run time, streamed like assets;
//   recorders: capture devices whose samples come back as byte buffers.
// The byte buffers and the game's asynchronous events belong to the world
// above: this layer takes the bytes, and leaves what happened in an outbox
// that the world drains once per frame. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "runner/audio/audio_engine.h"

// What the world posts as asynchronous events, in the order they happened.
struct AudioAsyncEvent {
    enum Kind { kGroupLoaded = 72, kRecording = 73, kPlayback = 74 };
    int kind = kGroupLoaded;
    int group = -1;          // group loaded
    int queue = -1;          // playback: the queue's id
    int bufferIndex = -1;    // playback: the byte buffer the finished sound came from
    bool shutdown = false;   // playback: reported because the queue stopped
    int channelIndex = -1;   // recording: the recorder
    std::vector<uint8_t> samples;  // recording: 16-bit mono samples
};
std::vector<AudioAsyncEvent> Audio_TakeAsyncEvents();
// Byte buffers that a freed buffer sound no longer uses (their user count drops).
std::vector<int> Audio_TakeReleasedBuffers();

// Formats and channel kinds of the script interface.
inline constexpr int kBufferU8 = 1;
inline constexpr int kBufferS16 = 4;

// The bytes are copied: the sound stays valid whatever becomes of the byte
// buffer. -1 (with its message) on failure; errorBox receives the texts that
// the game shows as error boxes.
int Audio_CreateBufferSound(const uint8_t* data, size_t usedSize, int bufferIndex, int format, int rate, int offset,
                            int length, int channelKind, std::string* errorBox);
int Audio_FreeBufferSound(int id);
int Audio_CreatePlayQueue(int format, int rate, int channelKind, std::string* errorBox);
int Audio_QueueSound(int queue, const uint8_t* data, size_t usedSize, int bufferIndex, int offset, int length);
int Audio_FreePlayQueue(int queue);
void Audio_ProcessQueue(CNoise* voice, int queue, bool shutdown);
// Starts a queue's voice (audio_play_sound on a queue id): its voice id, or -1.
int Audio_PlayQueue(CAudioSound& queue);
bool Audio_IsQueueId(int id);

int Audio_CreateStream(const char* fileName);
int Audio_DestroyStream(int id);

struct RecorderInfo {
    std::string name;
    int index = 0;
};
int Audio_ListRecorders();
// False (with its message) for a device that is not there.
bool Audio_GetRecorderInfo(int device, RecorderInfo* info);
int Audio_StartRecording(int device);
int Audio_StopRecording(int recorder);

// The sound of an id at or above the buffer-sound base, none otherwise.
CAudioSound* Audio_GetExtraSound(int id);
// The per-frame steps: captured audio and finished queue buffers.
void Audio_TickQueues();
// A frame of the gain fades of buffer sounds and play queues.
void Audio_StepExtraFades();
void Audio_ResetQueues();
