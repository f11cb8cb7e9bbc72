#pragma once
// Writing a 32-bit pixel block as a PNG file in the save area.

#include <cstdint>

// pixels: width x height pixels, rows top to bottom, bytes R, G, B, A. The
// name is mapped into the save area and its folders are made; the file is
// replaced atomically (LoadSave_WriteFile), so an existing file stays whole
// when the save fails. False when the file cannot be written whole.
bool write_png_file(const char* fileName, const uint8_t* pixels, int width, int height);
