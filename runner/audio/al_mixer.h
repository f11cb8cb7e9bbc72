#pragma once
// The software mixer: turns the playing sources of the current context into
// the device's sample stream, one period at a time.
//
// Resampling takes the nearest lower sample (no interpolation) with a 14-bit
// fixed-point step; each source's per-channel gains and pitch are computed
// once per period; the mix runs in 32-bit float and is converted to the
// device's 16-bit samples at the end with clipping. The device's mixer thread
// calls ALu_MixData and then ALu_AdvanceSources for every stretch it fills;
// both take the context's lock, so a period never sees a half-made change.

#include <atomic>
#include <cstdint>

#include "runner/audio/al_records.h"

// Microseconds: when the last period finished mixing (0 before the first),
// and when the current audio tick started (copied into each source started
// during the tick, so that it begins at its place inside the next period).
extern std::atomic<uint64_t> ALu_LastMixTime;
extern std::atomic<uint64_t> ALu_TickTime;

// The speaker count, speaker-to-channel table and panning table for the
// device's current format.
void ALu_BuildPanningTable(ALCdevice* device);
// The direction of panning position p (0..511), in radians, clockwise from ahead.
float ALu_LutIndexToAngle(int p);
// The panning position of a direction (x to the right, z towards the back).
int ALu_PanningPosition(float x, float z);

// The per-period source update: output gains and effective pitch.
void ALu_UpdateMonoSource(ALCcontext* context, ALCdevice* device, ALsource* source);
void ALu_UpdateMultiSource(ALCcontext* context, ALCdevice* device, ALsource* source);

// The 14-bit step through a buffer of that frequency at that pitch on the device.
uint32_t ALu_Step(uint32_t bufferFrequency, float pitch, uint32_t outputFrequency);

// Mixes frames frames into output in the device's format; without a current
// context the output is left as it is.
void ALu_MixData(ALCdevice* device, void* output, uint32_t frames);
// Moves every playing source on by the period just mixed: loops, walks its
// queue or stops it.
void ALu_AdvanceSources(ALCdevice* device, uint32_t frames);
// The same two on a context whose lock the caller holds (a device that keeps
// the lock around the pair).
void ALu_MixContext(ALCcontext* context, ALCdevice* device, void* output, uint32_t frames);
void ALu_AdvanceContext(ALCcontext* context, ALCdevice* device, uint32_t frames);
