/*
 * Turns a name into a short mono tone and wraps samples as a WAV or Ogg Vorbis image held in
 * memory. The name's hash alone sets pitch and glide direction, with no clock or random source.
 * Both encoders take the sample vector and assume kSynthRate, so samples made at another rate
 * would play at the wrong speed.
 */
#include "tools/gamedata_generator/sound_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "tools/container_writer/ogg_encode.h"
#include "tools/gamedata_generator/name_hash.h"

namespace {

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Writes exactly four bytes without a terminator, so text needs at least four characters; "fmt "
// keeps its trailing space.
void PutText(std::vector<uint8_t>& out, const char* text)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(text[i]));
}

}  // namespace

std::vector<int16_t> SoundSynth_Samples(const std::string& name, bool music)
{
    const uint32_t hash = NameHash(name);
    const double base = 220.0 * std::pow(2.0, static_cast<double>(hash % 12) / 12.0);
    // Integer division: a chirp has 5512 samples, a track 44100.
    const size_t count = music ? static_cast<size_t>(kSynthRate) * 2 : static_cast<size_t>(kSynthRate) / 4;
    std::vector<int16_t> samples(count);
    // Music steps through a major triad four times a second; a sound glides up or down.
    constexpr double kTriad[4] = {1.0, 1.25, 1.5, 2.0};
    const bool rising = (hash & 0x100) != 0;
    double phase = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSynthRate;
        const double progress = static_cast<double>(i) / static_cast<double>(count);
        const double frequency = music ? base * kTriad[static_cast<size_t>(t * 4.0) % 4]
                                       : base * 2.0 * (rising ? 1.0 + progress : 2.0 - progress);
        // Summing the phase keeps the wave continuous when the frequency changes; sin(frequency *
        // t) would jump at each new note.
        phase += 2.0 * std::numbers::pi * frequency / kSynthRate;
        // Short fades at both ends keep the loops and the chirps free of clicks.
        const double edge = std::min({1.0, t / 0.01, (static_cast<double>(count - i) / kSynthRate) / 0.01});
        const double envelope = music ? 0.25 * edge : 0.35 * edge * (1.0 - 0.5 * progress);
        samples[i] = static_cast<int16_t>(std::lround(32767.0 * envelope * std::sin(phase)));
    }
    return samples;
}

std::vector<uint8_t> SoundSynth_Wav(const std::vector<int16_t>& samples)
{
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out;
    PutText(out, "RIFF");
    // 36 is "WAVE" (4), the fmt chunk (24) and the data header (8): 5512 samples give 11024 + 36 =
    // 11060.
    PutLe(out, 36 + dataBytes, 4);
    PutText(out, "WAVE");
    PutText(out, "fmt ");
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);  // PCM
    PutLe(out, 1, 2);  // mono
    PutLe(out, kSynthRate, 4);
    PutLe(out, kSynthRate * 2, 4);
    PutLe(out, 2, 2);
    PutLe(out, 16, 2);
    PutText(out, "data");
    PutLe(out, dataBytes, 4);
    for (const int16_t s : samples) PutLe(out, static_cast<uint16_t>(s), 2);
    return out;
}

std::vector<uint8_t> SoundSynth_Ogg(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> image = EncodeOggVorbis(samples, 1, kSynthRate, 0.1f, 0x5A0B17);
    if (image.empty()) throw std::runtime_error("the Vorbis encoder refuses mono at " + std::to_string(kSynthRate) + " Hz");
    return image;
}
