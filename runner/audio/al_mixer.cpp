// The mixer's inner loops are one template instantiated per output channel
// count, sample type and source channel count, chosen through a table, so the
// loop over frames has no format branch. A loop runs without bounds checks
// over the stretch that stays inside the current buffer (its length computed
// from the step up front), then handles the buffer's end once.

#include "runner/audio/al_mixer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/timing.h"

// Mixes one period of sound in two passes over a context's sources. ALu_MixContext works out each
// playing source's gains and pitch, turns the pitch into a fixed-point step and lets a routine
// from kMixTable add the source to a float buffer, which is converted to the device's samples at
// the end. That pass leaves the play positions alone; ALu_AdvanceContext moves them afterwards and
// relies on the lateStartFrames the mix has just written, so the pair must run in that order with
// the same frame count. ALu_BuildPanningTable has to fill the device's table before the first mix,
// because Pan reads every direction from it.
std::atomic<uint64_t> ALu_LastMixTime{0};
std::atomic<uint64_t> ALu_TickTime{0};

namespace {

// Positions and steps count 1/16384 of a frame, so a step of 16384 moves one whole source frame
// per output frame. A 24000 Hz buffer on a 48000 Hz device steps by 8192 and reads each frame
// twice.
constexpr uint32_t kFractionBits = 14;
constexpr uint32_t kFractionOne = 1u << kFractionBits;
constexpr uint32_t kFractionMask = kFractionOne - 1;
constexpr float kPi = std::numbers::pi_v<float>;

// Internal channels.
enum : int32_t { FRONT_LEFT, FRONT_RIGHT, FRONT_CENTER, LFE, BACK_LEFT, BACK_RIGHT, BACK_CENTER, SIDE_LEFT, SIDE_RIGHT };

// Degrees run clockwise from straight ahead, so speakers on the left have negative angles.
struct Speaker {
    int32_t channel;
    float degrees;
};

// Unused format slots stay zero. The order of the speakers matters: ALu_BuildPanningTable pans
// between neighbours in this list.
struct SpeakerLayout {
    ALenum formats[5];
    int32_t count;
    Speaker speakers[8];
};

constexpr SpeakerLayout kLayouts[] = {
    {{AL_FORMAT_MONO8, AL_FORMAT_MONO16, AL_FORMAT_MONO_FLOAT32}, 1, {{FRONT_CENTER, 0}}},
    {{AL_FORMAT_STEREO8, AL_FORMAT_STEREO16, AL_FORMAT_STEREO_FLOAT32}, 2, {{FRONT_LEFT, -90}, {FRONT_RIGHT, 90}}},
    {{AL_FORMAT_QUAD8, AL_FORMAT_QUAD16, AL_FORMAT_QUAD32, AL_FORMAT_QUAD8_LOKI, AL_FORMAT_QUAD16_LOKI},
     4,
     {{BACK_LEFT, -135}, {FRONT_LEFT, -45}, {FRONT_RIGHT, 45}, {BACK_RIGHT, 135}}},
    {{AL_FORMAT_51CHN8, AL_FORMAT_51CHN16, AL_FORMAT_51CHN32},
     5,
     {{BACK_LEFT, -110}, {FRONT_LEFT, -30}, {FRONT_CENTER, 0}, {FRONT_RIGHT, 30}, {BACK_RIGHT, 110}}},
    {{AL_FORMAT_61CHN8, AL_FORMAT_61CHN16, AL_FORMAT_61CHN32},
     6,
     {{SIDE_LEFT, -90}, {FRONT_LEFT, -30}, {FRONT_CENTER, 0}, {FRONT_RIGHT, 30}, {SIDE_RIGHT, 90}, {BACK_CENTER, 180}}},
    {{AL_FORMAT_71CHN8, AL_FORMAT_71CHN16, AL_FORMAT_71CHN32},
     8,
     {{BACK_LEFT, -150}, {SIDE_LEFT, -90}, {FRONT_LEFT, -30}, {FRONT_CENTER, 0}, {FRONT_RIGHT, 30}, {SIDE_RIGHT, 90},
      {BACK_RIGHT, 150}, {LFE, 0}}},
};

// Zero entries are padding and are skipped, or format 0 would match the first layout. An unknown
// format gives null, and the caller then falls back on the speaker count already in the device.
const SpeakerLayout* LayoutOf(ALenum format)
{
    for (const SpeakerLayout& layout : kLayouts) {
        for (ALenum code : layout.formats) {
            if (code != 0 && code == format) return &layout;
        }
    }
    return nullptr;
}

struct Vec3 {
    float x, y, z;
};
Vec3 Load(const float* v) { return {v[0], v[1], v[2]}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
// A zero vector comes back unchanged instead of being divided by zero. A source exactly at the
// listener therefore has a zero direction towards it, which gives a dot product of 0 and a cone
// angle of 90 degrees.
Vec3 Normalised(Vec3 a)
{
    const float length = Length(a);
    if (length == 0.0f) return a;
    return {a.x / length, a.y / length, a.z / length};
}
Vec3 Minus(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Gain for a distance under the given model; an unknown model means no attenuation. The result is
// not limited to 0..1: with reference 1 and rolloff 1, the plain inverse model gives 0.25 at
// distance 4 but 2 at distance 0.5. The caller's minimum and maximum gain bound it afterwards.
float Attenuation(ALenum model, float d, float reference, float maximum, float rolloff)
{
    const auto inverse = [&](float distance) {
        const float denominator = (distance - reference) * rolloff + reference;
        // With a steep rolloff the denominator can reach zero or below inside the reference
        // distance; full gain is used there instead of an infinite or negative one.
        return reference > 0.0f && denominator > 0.0f ? reference / denominator : 1.0f;
    };
    const auto linear = [&](float distance) {
        // Only the far end is limited here, so a distance below the reference gives more than 1.
        // With reference 1, maximum 11 and rolloff 1, distance 6 gives 0.5. A rolloff above 1 can
        // push the result below zero, which the source's minimum gain then lifts.
        const float clamped = std::min(distance, maximum);
        return maximum == reference ? 1.0f : 1.0f - (clamped - reference) * rolloff / (maximum - reference);
    };
    const auto exponent = [&](float distance) {
        return distance > 0.0f && reference > 0.0f ? std::pow(distance / reference, -rolloff) : 1.0f;
    };
    // If the reference exceeds the maximum there is no valid range and this would just answer the
    // maximum, so the clamped models test for that first and return 1.
    const auto clamp = [&](float distance) { return std::min(std::max(distance, reference), maximum); };
    switch (model) {
    case AL_INVERSE_DISTANCE: return inverse(d);
    case AL_INVERSE_DISTANCE_CLAMPED: return reference > maximum ? 1.0f : inverse(clamp(d));
    case AL_LINEAR_DISTANCE: return linear(d);
    case AL_LINEAR_DISTANCE_CLAMPED: return reference > maximum ? 1.0f : linear(clamp(d));
    case AL_EXPONENT_DISTANCE: return exponent(d);
    case AL_EXPONENT_DISTANCE_CLAMPED: return reference > maximum ? 1.0f : exponent(clamp(d));
    default: return 1.0f;
    }
}

// Step 8 of the update, shared by both kinds of source.
void Pan(const ALCdevice* device, ALsource* source, float x, float z, float w)
{
    // Height does not enter here. A source overhead has small x and z, so it is treated as having
    // little direction and spreads over the speakers.
    const int p = ALu_PanningPosition(x, z);
    const float g = std::sqrt(x * x + z * z);
    // The part of the sound without a direction, shared equally at constant power. With g at 1 it
    // is zero and the panning table decides alone; with g at 0 each of two speakers gets 0.707.
    const float a = (1.0f - g) / std::sqrt(static_cast<float>(device->speakerCount));
    for (int32_t i = 0; i < device->speakerCount && i < 9; ++i) {
        source->outputGains[i] = (device->panningTable[p][device->speakerToChannel[i]] * g + a) * w;
    }
}

// ---- the routines ------------------------------------------------------------

template <typename S>
float SampleValue(S v);
// Unsigned 8-bit samples are centred on 128: 0 becomes -1.0, 128 becomes 0 and 255 becomes about
// 0.992.
template <>
float SampleValue<uint8_t>(uint8_t v) { return static_cast<float>(static_cast<int>(v) - 128) / 128.0f; }
// Dividing by 32768 maps -32768 to exactly -1.0; the final conversion in ALu_MixContext multiplies
// by the same number.
template <>
float SampleValue<int16_t>(int16_t v) { return static_cast<float>(v) / 32768.0f; }
template <>
float SampleValue<float>(float v) { return v; }

// Adds one source frame to one output frame, so the output must have been zeroed before the first
// source. A mono sample goes to every output. Of a stereo frame, left goes to the even outputs and
// right to the odd ones, except that with six or eight outputs numbers 2 and 3 take the mean of
// both.
template <int N, int C>
inline void AddFrame(float* out, const float* in, const float* g)
{
    if constexpr (C == 1) {
        for (int k = 0; k < N; ++k) out[k] += in[0] * g[k];
    } else {
        const float l = in[0], r = in[1];
        // With a single output both sides are added in full, not averaged, under the same gain.
        if constexpr (N == 1) {
            out[0] += l * g[0];
            out[0] += r * g[0];
        } else {
            out[0] += l * g[0];
            out[1] += r * g[1];
            if constexpr (N == 4) {
                out[2] += l * g[2];
                out[3] += r * g[3];
            } else if constexpr (N >= 6) {
                const float mid = (l + r) / 2.0f;
                out[2] += mid * g[2];
                out[3] += mid * g[3];
                out[4] += l * g[4];
                out[5] += r * g[5];
                if constexpr (N == 8) {
                    out[6] += l * g[6];
                    out[7] += r * g[7];
                }
            }
        }
    }
}

// Mixes count output frames of the source into out (N floats a frame),
// starting at its position; the source itself is not moved.
template <int N, typename S, int C>
void MixSource(const ALsource* source, float* out, uint32_t count, uint32_t step)
{
    const ALbuffer* buffer = source->currentBuffer;
    const ALenum format = buffer->format;
    uint32_t position = source->offset;
    uint32_t fraction = source->fraction;
    // A local copy, because out and outputGains are both float: the compiler would otherwise have
    // to assume that a write through out may change a gain, and reload it for each frame.
    float gains[N];
    for (int k = 0; k < N; ++k) gains[k] = source->outputGains[k];
    while (count > 0) {
        // A step larger than one frame can land past the end, so the overshoot is carried over
        // instead of restarting at 0. Position 102 in a 100-frame buffer continues at frame 2, of
        // the same buffer when looping or of the next one in the queue.
        if (position >= buffer->frames) {
            if (source->looping) {
                // An empty looping buffer would divide by zero in the modulo below and never
                // produce a frame.
                if (buffer->frames == 0) return;
                position %= buffer->frames;
            } else {
                const uint32_t excess = position - buffer->frames;
                buffer = buffer->queueNext;
                // Every buffer of a queue is read with this routine: a buffer
                // of another format would be read past its end.
                if (buffer == nullptr || buffer->format != format) return;
                position = excess;
                // Goes round to the test again, since the next buffer may be empty or shorter than
                // the excess.
                continue;
            }
        }
        // Frames until the position reaches the buffer's end.
        const uint64_t units = uint64_t{buffer->frames - position} * kFractionOne - fraction;
        // Rounded up, because a frame is still read as long as the cursor starts before the end.
        // At frame 98 of 100 with a step of 24576 (1.5 frames), 32768 units remain and the run is
        // 2: it reads frames 98 and 99, and the cursor ends at 101. A zero step would divide by
        // zero; it repeats the same frame for the whole count. The position is below the end here,
        // so the run is at least 1 and the outer loop makes progress.
        uint64_t run = step == 0 ? count : (units + step - 1) / step;
        if (run > count) run = count;
        const S* data = static_cast<const S*>(buffer->data);
        // Position and fraction as one fixed-point cursor: one add per frame.
        uint64_t cursor = (uint64_t{position} << kFractionBits) | fraction;
        for (uint32_t i = 0; i < run; ++i) {
            const S* frame = data + size_t(cursor >> kFractionBits) * C;
            float in[C];
            for (int c = 0; c < C; ++c) in[c] = SampleValue<S>(frame[c]);
            AddFrame<N, C>(out, in, gains);
            out += N;
            cursor += step;
        }
        position = static_cast<uint32_t>(cursor >> kFractionBits);
        fraction = static_cast<uint32_t>(cursor & kFractionMask);
        count -= static_cast<uint32_t>(run);
    }
}

using MixRoutine = void (*)(const ALsource*, float*, uint32_t, uint32_t);

// Rows follow SampleColumn and columns are the source channel count less one. Four-byte samples
// are read as float.
template <int N>
constexpr MixRoutine kRow[3][2] = {
    {MixSource<N, uint8_t, 1>, MixSource<N, uint8_t, 2>},
    {MixSource<N, int16_t, 1>, MixSource<N, int16_t, 2>},
    {MixSource<N, float, 1>, MixSource<N, float, 2>},
};

// ALu_MixTable by output channels 1, 2, 4, 6, 8.
const MixRoutine (*const kMixTable[5])[2] = {kRow<1>, kRow<2>, kRow<4>, kRow<6>, kRow<8>};

// Answers the index into kMixTable, or -1 for a count without routines, such as 7. The two must be
// changed together.
int OutputRow(int channels)
{
    switch (channels) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 6: return 3;
    case 8: return 4;
    default: return -1;
    }
}

int SampleColumn(int bytes)
{
    switch (bytes) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    default: return -1;
    }
}

// The mix buffer of the thread that mixes; grown, never shrunk.
thread_local std::vector<float> t_MixBuffer;

// Shared by the mix and the advance, so both pass over stopped sources and those that have run out
// of buffers.
bool Playable(const ALsource* source) { return source->state == AL_PLAYING && source->currentBuffer != nullptr; }

}  // namespace

// ---- panning -----------------------------------------------------------------

float ALu_LutIndexToAngle(int p)
{
    // Each quarter turn spans 128 indices, and within it the angle is the arctangent of a ratio,
    // so the indices are not evenly spaced in angle. Index 64 is 45 degrees, 128 is 90 and 192 is
    // 135. From 256 on the angles are negative: 256 is -180 and 384 is -90. The divisor is at
    // least 1 for every index in 0..511.
    const auto ratio = [](int a, int b) { return std::atan(static_cast<float>(a) / static_cast<float>(b)); };
    if (p < 128) return ratio(p, 128 - p);
    if (p < 256) return ratio(p - 128, 256 - p) + kPi / 2.0f;
    if (p < 384) return ratio(p - 256, 384 - p) - kPi;
    return ratio(p - 384, 512 - p) - kPi / 2.0f;
}

// The inverse of ALu_LutIndexToAngle without trigonometry: the share of |x| in |x| + |z| gives the
// place within a quarter, which is then mirrored for the back and the left. Straight right gives
// 128, straight back 256 and straight left 384. A zero vector gives 0, straight ahead.
int ALu_PanningPosition(float x, float z)
{
    const float s = std::fabs(x) + std::fabs(z);
    int p = 0;
    if (s > 0.0f) p = static_cast<int>(128.0f * std::fabs(x) / s + 0.5f);
    if (z > 0.0f) p = 256 - p;
    if (x < 0.0f) p = 512 - p;
    // A direction just left of ahead can round to 0 and be mirrored to 512, which has to wrap to
    // stay inside the table.
    return p % 512;
}

// Fills, for each of the 512 directions, the gains of the two speakers on either side of it.
// Cosine and sine keep the summed power constant. For stereo, straight ahead lies halfway from -90
// to 90 degrees, so alpha is 45 degrees and both gains are 0.707. The table depends on the format
// and must be rebuilt when that changes.
void ALu_BuildPanningTable(ALCdevice* device)
{
    float angles[9] = {};
    if (const SpeakerLayout* layout = LayoutOf(device->format)) {
        device->speakerCount = layout->count;
        for (int32_t i = 0; i < layout->count; ++i) {
            device->speakerToChannel[i] = layout->speakers[i].channel;
            angles[i] = layout->speakers[i].degrees * kPi / 180.0f;
        }
    } else {
        // Without a known layout the device's own speaker count and channel table are used as they
        // stand; the count must not exceed the nine entries of these arrays.
        for (int32_t i = 0; i < device->speakerCount; ++i) angles[i] = 0.0f;
    }
    // The "layout" setting always answers its empty default: the angles above stand.
    (void)AL_ConfigString("layout", "layout", "");
    const int32_t n = device->speakerCount;
    for (int p = 0; p < 512; ++p) {
        float* entry = device->panningTable[p];
        for (int c = 0; c < 9; ++c) entry[c] = 0.0f;
        // A single speaker has no neighbour to pan to and plays every direction in full.
        if (n == 1) {
            entry[device->speakerToChannel[0]] = 1.0f;
            continue;
        }
        float theta = ALu_LutIndexToAngle(p);
        bool placed = false;
        for (int32_t s = 0; s + 1 < n; ++s) {
            // The half-open range gives a direction lying exactly on a speaker to one pair only,
            // and it is empty for two equal angles, so the division below does not meet a zero
            // width.
            if (angles[s] <= theta && theta < angles[s + 1]) {
                const float alpha = (theta - angles[s]) * (kPi / 2.0f) / (angles[s + 1] - angles[s]);
                entry[device->speakerToChannel[s]] = std::cos(alpha);
                entry[device->speakerToChannel[s + 1]] = std::sin(alpha);
                placed = true;
                break;
            }
        }
        // The direction lies in the gap that runs through the back, from the last speaker round to
        // the first. Angles below the first speaker get a full turn added so that they are
        // measured upwards from the last one. For stereo, -180 becomes 180, 90 degrees into a gap
        // of 180, and both sides get 0.707.
        if (!placed) {
            if (theta < angles[0]) theta += 2.0f * kPi;
            const float alpha = (theta - angles[n - 1]) * (kPi / 2.0f) / (2.0f * kPi + angles[0] - angles[n - 1]);
            entry[device->speakerToChannel[n - 1]] = std::cos(alpha);
            entry[device->speakerToChannel[0]] = std::sin(alpha);
        }
    }
}

// ---- source update -------------------------------------------------------------

void ALu_UpdateMonoSource(ALCcontext* context, ALCdevice* device, ALsource* source)
{
    // Pan writes as many gains as there are speakers; the rest must not keep values from an
    // earlier period.
    for (float& gain : source->outputGains) gain = 0.0f;
    const float dopplerFactor = source->dopplerFactor * context->dopplerFactor;
    Vec3 p = Load(source->position);
    Vec3 d = Load(source->direction);
    Vec3 v = Load(source->velocity);
    Vec3 l{0.0f, 0.0f, 0.0f};
    // A relative source is already in the listener's space, and the listener's velocity then stays
    // zero for the Doppler shift.
    if (!source->relative) {
        const Vec3 at = Normalised(Load(context->listenerAt));
        const Vec3 up = Normalised(Load(context->listenerUp));
        const Vec3 right = Normalised(Cross(at, up));
        // Listener space has x to the right, y up and z towards the back, hence the minus on the
        // look direction. With the default orientation, right comes out as (1, 0, 0) and the axes
        // match the world's. Only the position has the listener's own position taken off;
        // directions and velocities are just rotated.
        const auto toListener = [&](Vec3 u) { return Vec3{Dot(u, right), Dot(u, up), -Dot(u, at)}; };
        p = toListener(Minus(p, Load(context->listenerPosition)));
        d = toListener(d);
        v = toListener(v);
        l = toListener(Load(context->listenerVelocity));
    }
    const Vec3 toward = Normalised(Vec3{-p.x, -p.y, -p.z});
    d = Normalised(d);
    const float distance = Length(p);

    const float attenuation = Attenuation(context->distanceModel, distance, source->referenceDistance,
                                          source->maxDistance, source->rolloffFactor);
    const float angle = std::acos(Dot(d, toward)) * (180.0f / kPi);
    float cone = 1.0f;
    // Between the two angles the gain slides in a straight line from 1 to the outer gain. With
    // angles 60 and 120 and an outer gain of 0.5, a listener at 90 degrees gets 0.75. The measured
    // angle is at most 180, so the default angles of 360 leave the gain at 1.
    if (source->coneInnerAngle <= angle && angle <= source->coneOuterAngle) {
        cone = 1.0f + (source->coneOuterGain - 1.0f) * (angle - source->coneInnerAngle) /
                          (source->coneOuterAngle - source->coneInnerAngle);
    } else if (angle > source->coneOuterAngle) {
        cone = source->coneOuterGain;
    }
    float gain = cone * attenuation * source->gain;
    // The minimum is applied last and so wins if it is above the maximum. The listener's gain
    // comes after both limits and is not held by them.
    gain = std::min(gain, source->maxGain);
    gain = std::max(gain, source->minGain);
    const float w = gain * context->listenerGain;

    if (dopplerFactor == 0.0f) {
        source->effectivePitch = source->pitch;
    } else {
        const float sv = context->speedOfSound * context->dopplerVelocity;
        // The speed at which the terms in the pitch formula reach zero. Speeds at or beyond it are
        // pulled back by one unit, so the divisor stays at the Doppler factor instead of zero or a
        // negative number.
        const float vmax = sv / dopplerFactor;
        const auto limit = [vmax](float value) {
            if (value >= vmax) return vmax - 1.0f;
            if (value <= -vmax) return 1.0f - vmax;
            return value;
        };
        // Both speeds are measured along the line from source to listener, so a positive source
        // speed is an approach and raises the pitch, while a positive listener speed is a retreat
        // and lowers it. At a sound speed of 343.3, a source approaching at 34.33 gives a pitch of
        // about 1.11.
        const float vs = limit(Dot(v, toward));
        const float vl = limit(Dot(l, toward));
        source->effectivePitch = source->pitch * (sv - dopplerFactor * vl) / (sv - dopplerFactor * vs);
    }

    // Inside the reference distance the vector is divided by that distance and comes out shorter
    // than 1, which Pan turns into a wider spread. At 0.25 to the right with reference 1, a
    // quarter of the gain has a direction and the rest is shared, so a source passing close by
    // does not jump between speakers.
    const float e = std::max(distance, source->referenceDistance);
    const float x = e > 0.0f ? p.x / e : p.x;
    const float z = e > 0.0f ? p.z / e : p.z;
    Pan(device, source, x, z, w);
}

// For sources with more than one channel: distance, cone and Doppler are not applied, and the
// position is used as stored, without the listener's transform. At the default position of zero
// the sound has no direction and all speakers get the same gain.
void ALu_UpdateMultiSource(ALCcontext* context, ALCdevice* device, ALsource* source)
{
    for (float& gain : source->outputGains) gain = 0.0f;
    source->effectivePitch = source->pitch;
    float gain = std::min(source->gain, source->maxGain);
    gain = std::max(gain, source->minGain);
    const float w = gain * context->listenerGain;
    const Vec3 p = Load(source->position);
    const float length = Length(p);
    const float x = length > 0.0f ? p.x / length : p.x;
    const float z = length > 0.0f ? p.z / length : p.z;
    Pan(device, source, x, z, w);
}

uint32_t ALu_Step(uint32_t bufferFrequency, float pitch, uint32_t outputFrequency)
{
    // A 44100 Hz buffer at pitch 1 on a 48000 Hz device gives 0.91875 of 16384, which is cut to
    // 15052.
    const float ratio = static_cast<float>(bufferFrequency) * pitch / static_cast<float>(outputFrequency);
    // The range test below is negated so that NaN falls into it too: NaN ends as step 0 and
    // infinity as the cap.
    const float step = ratio * static_cast<float>(kFractionOne);
    // Far beyond any real rate; kept inside the fixed-point range.
    if (!(step < 2147483648.0f)) return step > 0.0f ? 0x80000000u : 0u;
    return static_cast<uint32_t>(step);
}

// ---- the period ------------------------------------------------------------------

void ALu_MixData(ALCdevice* device, void* output, uint32_t frames)
{
    ALCcontext* context = AL_LockCurrentContext();
    if (context == nullptr) return;
    // Kept apart from the locking, so the early return for an unsupported channel count still
    // reaches the unlock.
    ALu_MixContext(context, device, output, frames);
    context->lock.Unlock();
}

void ALu_MixContext(ALCcontext* context, ALCdevice* device, void* output, uint32_t frames)
{
    const int n = AL_FormatChannels(device->format);
    const int b = AL_FormatSampleBytes(device->format);
    std::vector<float>& mix = t_MixBuffer;
    const size_t needed = size_t{frames} * static_cast<size_t>(n);
    if (mix.size() < needed) mix.resize(needed);
    // The routines add to what is there, so the buffer must start silent; it still holds the last
    // period of this thread.
    std::fill_n(mix.begin(), needed, 0.0f);
    const int row = OutputRow(n);
    if (row < 0) {
        DebugConsole->Output("No mixing functions for %d destination channels\n", n);
        return;
    }
    // Read once, so that all sources of this period are placed against the same moment.
    const uint64_t lastMix = ALu_LastMixTime.load(std::memory_order_relaxed);
    for (ALsource* source = context->sourcesHead; source != nullptr; source = source->next) {
        // One common mask bit is enough to be heard. ALu_AdvanceContext does not test the mask, so
        // a source hidden from this device still moves on.
        if (!Playable(source) || (source->listenerMask & device->listenerMask) == 0) continue;
        const ALbuffer* buffer = source->currentBuffer;
        const int channels = AL_FormatChannels(buffer->format);
        const int bytes = AL_FormatSampleBytes(buffer->format);
        uint32_t start = 0;
        // Cleared each period, or the advance would take an old late start for a new one.
        source->lateStartFrames = 0;
        // A source still at its first frame may have been started in the middle of a period. The
        // time since the last mix becomes a delay in output frames: 10000 microseconds at 48000 Hz
        // are 480 frames, so in a period of 1600 it plays the last 1120. A delay outside the
        // period starts at frame 0.
        if (source->offset == 0 && lastMix > 0) {
            const int64_t delay =
                (source->playTime - static_cast<int64_t>(lastMix)) * static_cast<int64_t>(device->frequency) / 1000000;
            if (delay > 0 && delay < static_cast<int64_t>(frames)) {
                start = static_cast<uint32_t>(delay);
                source->lateStartFrames = static_cast<int32_t>(frames - start);
            }
        }
        // Must come before the routine runs: it writes the output gains and the effective pitch
        // read below.
        if (channels == 1) ALu_UpdateMonoSource(context, device, source);
        else ALu_UpdateMultiSource(context, device, source);
        const int column = SampleColumn(bytes);
        if (column < 0) {
            DebugConsole->Output("no mixing function for %d source bytes\n", bytes);
            continue;
        }
        if (channels != 1 && channels != 2) {
            DebugConsole->Output("no mixing function for %d source channels\n", channels);
            continue;
        }
        const MixRoutine routine = kMixTable[row][column][channels - 1];
        routine(source, mix.data() + size_t{start} * static_cast<size_t>(n), frames - start,
                ALu_Step(static_cast<uint32_t>(buffer->frequency), source->effectivePitch, device->frequency));
    }
    if (b == 2) {
        int16_t* out = static_cast<int16_t*>(output);
        for (size_t i = 0; i < needed; ++i) {
            // Full scale 1.0 becomes 32768, one more than 16 bits hold, so even a single loud
            // source needs the limit. Without it, the conversion of an out-of-range float would be
            // undefined.
            float x = mix[i] * 32768.0f;
            if (x > 32767.0f) x = 32767.0f;
            else if (x < -32768.0f) x = -32768.0f;
            // NaN (a NaN gain) reads as silence rather than an undefined conversion.
            out[i] = x == x ? static_cast<int16_t>(x) : 0;
        }
    } else if (b == 4) {
        // Float output is handed over without clipping and may exceed 1.0.
        std::copy_n(mix.begin(), needed, static_cast<float*>(output));
    }
    ALu_LastMixTime.store(Timing_Time(), std::memory_order_relaxed);
}

void ALu_AdvanceSources(ALCdevice* device, uint32_t frames)
{
    ALCcontext* context = AL_LockCurrentContext();
    if (context == nullptr) return;
    ALu_AdvanceContext(context, device, frames);
    context->lock.Unlock();
}

void ALu_AdvanceContext(ALCcontext* context, ALCdevice* device, uint32_t frames)
{
    for (ALsource* source = context->sourcesHead; source != nullptr; source = source->next) {
        if (!Playable(source)) continue;
        // A source that started late has played only the tail of the period and is moved by just
        // that many frames.
        const uint32_t m = source->lateStartFrames > 0 ? static_cast<uint32_t>(source->lateStartFrames) : frames;
        const uint32_t step =
            ALu_Step(static_cast<uint32_t>(source->currentBuffer->frequency), source->pitch, device->frequency);
        // 64-bit, so a long period at a high rate cannot wrap the fraction.
        const uint64_t fraction = uint64_t{source->fraction} + uint64_t{step} * m;
        // Whole frames go to the offset and the rest stays in the fraction. Offset 10 with
        // fraction 8192, moved 3 times by 24576, gives 81920, which is 5 frames and no remainder,
        // so offset 15.
        uint64_t position = uint64_t{source->offset} + (fraction >> kFractionBits);
        source->fraction = static_cast<uint32_t>(fraction & kFractionMask);
        ALbuffer* buffer = source->currentBuffer;
        // One period can run through several short buffers, so this repeats until the position
        // lies inside one.
        while (position >= buffer->frames) {
            if (source->looping) {
                position = buffer->frames == 0 ? 0 : position % buffer->frames;
                break;
            }
            // What is left beyond the buffer's end carries over into the next one. Finished
            // buffers are only counted here and stay linked in the queue. After the last one
            // currentBuffer is null, while a source without a queue keeps its buffer when it
            // stops.
            if (source->queueHead != nullptr) {
                position -= buffer->frames;
                buffer = buffer->queueNext;
                source->currentBuffer = buffer;
                if (source->buffersProcessed < source->buffersQueued) ++source->buffersProcessed;
                if (buffer != nullptr) continue;
            }
            position = 0;
            source->state = AL_STOPPED;
            break;
        }
        source->offset = static_cast<uint32_t>(position);
    }
}
