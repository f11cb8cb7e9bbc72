#pragma once
// Ogg Vorbis file images made from 16-bit samples with the Vorbis encoder, and
// the decoder's own output for them: the reference that streamed playback
// must reproduce sample for sample.

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// samples interleaved, channels 1 or 2.
inline std::vector<uint8_t> OggImage(const std::vector<int16_t>& samples, int channels, long rate)
{
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, channels, rate, 0.4f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    std::vector<uint8_t> out;
    ogg_page page;
    auto putPage = [&out](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    ogg_packet header, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    while (ogg_stream_flush(&stream, &page) != 0) putPage(page);
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    size_t done = 0;
    bool ended = false;
    while (!ended) {
        const size_t n = std::min<size_t>(1024, frames - done);
        if (n == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** in = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i) {
                for (int c = 0; c < channels; ++c) in[c][i] = samples[(done + i) * channels + c] / 32768.0f;
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    putPage(page);
                    if (ogg_page_eos(&page) != 0) ended = true;
                }
            }
        }
        if (n == 0) {
            while (ogg_stream_flush(&stream, &page) != 0) {
                putPage(page);
                if (ogg_page_eos(&page) != 0) ended = true;
            }
            ended = true;
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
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
