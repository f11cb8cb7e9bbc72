#pragma once
// PNG files for the texture pages of writer-made containers: width x height
// pixels, bytes R, G, B, A, rows top to bottom.

#include <cstdint>
#include <vector>

std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgba);
