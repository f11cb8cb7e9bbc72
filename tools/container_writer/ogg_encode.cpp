/*
 * Encodes interleaved 16-bit samples into an Ogg Vorbis stream held in memory. Samples pass
 * through the libvorbis analysis in blocks of up to 1024 frames, the resulting packets go into an
 * Ogg stream, and finished pages are appended to the output vector. The three header packets must
 * enter the stream before any audio. After setup succeeds, the encoder states live until the last
 * page has been copied and are then cleared together.
 */
#include "tools/container_writer/ogg_encode.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace {

// Copies the page at once, because its header and body point into the stream's own buffers, which
// later calls may reuse.
void Append(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> EncodeOggVorbis(const std::vector<int16_t>& samples, int channels, long rate, float quality,
                                     int serial)
{
    // This test runs before any library state exists, so there is nothing to clear on return.
    if (channels < 1 || channels > 2) return {};
    vorbis_info info;
    vorbis_info_init(&info);
    // A refused setup needs only info cleared, as the other states are initialised further down.
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return {};
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    std::vector<uint8_t> out;
    ogg_packet header, commentPacket, codePacket;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codePacket);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codePacket);
    // Flushing forces the headers out even if they do not fill a page, so that audio data begins
    // on a fresh page as Vorbis in Ogg requires.
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) Append(out, page);

    // The samples in blocks, then an empty write that ends the stream.
    constexpr size_t kChunk = 1024;
    // A frame is one sample per channel. The division drops an incomplete last frame: 5 stereo
    // samples give 2 frames.
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    size_t at = 0;
    bool ended = false;
    while (!ended) {
        // For 2500 frames the rounds take 1024, 1024, 452 and then 0, which ends the stream. Empty
        // input reaches the 0 in the first round.
        const size_t n = std::min(kChunk, frames - at);
        if (n == 0) {
            vorbis_analysis_wrote(&dsp, 0);
            ended = true;
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i) {
                for (int c = 0; c < channels; ++c) {
                    // Separates the channels and scales to -1.0 up to just under 1.0. In stereo,
                    // frame 3 of channel 1 is sample 3 * 2 + 1 = 7.
                    buffer[c][i] = static_cast<float>(samples[(at + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)]) / 32768.0f;
                }
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            at += n;
        }
        // One write may yield no block or several, so this drains whatever is ready. The
        // zero-length write releases the remaining blocks.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            // The bitrate manager takes each analysed block and hands back packets, hence the
            // inner loop rather than one packet per block.
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) Append(out, page);
            }
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0) Append(out, page);
    // The states are cleared in reverse order of setup, as the block depends on dsp and dsp on
    // info.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}
