#include "tools/gamedata_generator/sound_synth.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

uint32_t NameHash(const std::string& name)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return hash;
}

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, const char* text)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(text[i]));
}

void Append(std::vector<uint8_t>& out, const ogg_page& page)
{
    for (long i = 0; i < page.header_len; ++i) out.push_back(page.header[i]);
    for (long i = 0; i < page.body_len; ++i) out.push_back(page.body[i]);
}

}  // namespace

std::vector<int16_t> SoundSynth_Samples(const std::string& name, bool music)
{
    const uint32_t hash = NameHash(name);
    const double base = 220.0 * std::pow(2.0, static_cast<double>(hash % 12) / 12.0);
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
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 1, kSynthRate, 0.1f) != 0) {
        vorbis_info_clear(&info);
        throw std::runtime_error("the Vorbis encoder refuses mono at " + std::to_string(kSynthRate) + " Hz");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x5A0B17);

    std::vector<uint8_t> out;
    ogg_packet header, commentPacket, codePacket;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codePacket);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codePacket);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) Append(out, page);

    // The samples in blocks, then an empty write that ends the stream.
    constexpr size_t kChunk = 1024;
    size_t at = 0;
    bool ended = false;
    while (!ended) {
        const size_t n = std::min(kChunk, samples.size() - at);
        if (n == 0) {
            vorbis_analysis_wrote(&dsp, 0);
            ended = true;
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i) buffer[0][i] = static_cast<float>(samples[at + i]) / 32768.0f;
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            at += n;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) Append(out, page);
            }
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0) Append(out, page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}
