#pragma once
// Ogg Vorbis file images made from 16-bit samples with the Vorbis encoder, and
// the decoder's own output for them: the reference that streamed playback
// must reproduce sample for sample.

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/container_writer/ogg_encode.h"

// samples interleaved, channels 1 or 2.
inline std::vector<uint8_t> OggImage(const std::vector<int16_t>& samples, int channels, long rate)
{
    return EncodeOggVorbis(samples, channels, rate, 0.4f, 1);
}

// A sine tone of frames frames (both channels alike when stereo).
inline std::vector<int16_t> ToneSamples(size_t frames, int channels, long rate, double hz = 440.0, double level = 8000.0)
{
    std::vector<int16_t> out(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        const auto v = static_cast<int16_t>(std::lround(level * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate)));
        for (int c = 0; c < channels; ++c) out[i * channels + c] = v;
    }
    return out;
}

// What libvorbisfile decodes from the image, read straight through: 16-bit
// interleaved samples.
struct OggReference {
    const std::vector<uint8_t>* image;
    size_t at;
};

inline size_t OggReferenceRead(void* to, size_t size, size_t count, void* source)
{
    auto* r = static_cast<OggReference*>(source);
    const size_t n = std::min(size * count, r->image->size() - r->at);
    std::memcpy(to, r->image->data() + r->at, n);
    r->at += n;
    return n / size;
}

inline std::vector<int16_t> OggDecode(const std::vector<uint8_t>& image)
{
    std::vector<int16_t> out;
    OggReference reference{&image, 0};
    OggVorbis_File file;
    const ov_callbacks callbacks = {OggReferenceRead, nullptr, nullptr, nullptr};
    if (ov_open_callbacks(&reference, &file, nullptr, 0, callbacks) != 0) return out;
    char block[4096];
    int link = 0;
    for (;;) {
        const long n = ov_read(&file, block, sizeof block, 0, 2, 1, &link);
        if (n <= 0) break;
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(n) / 2);
        std::memcpy(out.data() + at, block, static_cast<size_t>(n));
    }
    ov_clear(&file);
    return out;
}
