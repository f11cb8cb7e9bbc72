#pragma once
// Image files for the decoder tests and the fuzz seeds, made with the
// encoders of the libraries the runner decodes with (libjpeg, giflib) or
// written out by hand (DDS, BMP). Pixels are R, G, B, A bytes, rows top to
// bottom.

#include <cstdint>
#include <vector>

// Quality 95, baseline; components 1 (grey, from R) or 3.
std::vector<uint8_t> EncodeJpeg(int width, int height, const std::vector<uint8_t>& rgba, int components = 3);
// Indexed with the given palette (R, G, B triples; at most 256) and one
// index per pixel; transparent: the transparent index, or -1 for none.
std::vector<uint8_t> EncodeGif(int width, int height, const std::vector<uint8_t>& palette, const std::vector<uint8_t>& indices,
                               int transparent);
// Hostile GIFs, small files whose first frame claims more than a decoded
// image may hold: 45 bytes on a 1 x 1 screen claiming a 33264 x 36353 frame;
// and one whole frameWidth x 1 red row shown on a 2 x 2 screen.
std::vector<uint8_t> HugeFrameGif();
std::vector<uint8_t> WideFrameGif(int frameWidth);
// One colour and alpha per 4 x 4 block (width and height multiples of 4),
// DXT5: every texel of a block gets its block's colour and alpha.
std::vector<uint8_t> EncodeDdsDxt5(int width, int height, const std::vector<uint32_t>& blockArgb);
// 24-bit, bottom-up rows padded to 4 bytes.
std::vector<uint8_t> EncodeBmp24(int width, int height, const std::vector<uint8_t>& rgba);
