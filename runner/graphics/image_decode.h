#pragma once
// Image decoding: PNG (libpng), JPEG (libjpeg), GIF (giflib) and DDS with
// DXT1-5 or 32-bit pixels, each from a file held in memory into a block of
// width x height 32-bit pixels in device order (B, G, R, A in memory), rows
// top to bottom. The data is untrusted: every decoder checks what it reads
// against the data and refuses (null, size -1 x -1) rather than read past it
// or make a block out of proportion to it. Main thread only, but for the
// three PNG functions said to serve any thread.

#include <cstddef>
#include <cstdint>

// The one limit on decoded images, checked by every decoder (PNG, JPEG, GIF
// with each of its frames, DDS, BMP) from the header, before any pixel block
// is made. A side of 16384 is the largest texture side the device offers
// (nothing wider can be drawn whole); the pixel count is that of an 8192 x
// 8192 image, the texture side assumed of a device that states none, so one
// decoded block stays within 256 MiB.
inline constexpr int IMAGE_MAX_SIDE = 16384;
inline constexpr int64_t IMAGE_MAX_PIXELS = int64_t{8192} * 8192;

// Whether width x height lies within the limit (both sides 1 or more).
bool Image_SizeAllowed(int64_t width, int64_t height);

// PNG: one decoded image is held at a time. ReadPNG_Load decodes into the
// held state (or answers the image already held) and the block belongs to
// it until ReadPNG_Free.
uint8_t* ReadPNG_Load(const uint8_t* data, size_t size, int* width, int* height);
void ReadPNG_Free();
// The size from the header alone (divided by the global texture scale when
// scaled); false, -1 x -1 when the header is not a readable PNG's.
bool ReadPNG_GetSize(const uint8_t* data, size_t size, int* width, int* height, bool scaled);

// Any thread: each call keeps its own state and writes no console line.
// GR_PNGSize reads the size from the header alone; GR_DecodePNGInto decodes
// straight into the caller's block of width x height pixels (device order),
// refusing an image of any other size; GR_PNGLength is the length of the
// PNG file at data, through its IEND chunk (size when none is found).
bool GR_PNGSize(const uint8_t* data, size_t size, int* width, int* height);
bool GR_DecodePNGInto(const uint8_t* data, size_t size, uint32_t* out, int width, int height);
size_t GR_PNGLength(const uint8_t* data, size_t size);
// Texture pages, any thread: a block of GR_PNGPageBytes(width, height) bytes
// (the pixels and one byte a row more) lets the usual file, 8-bit RGBA and
// not interlaced, be inflated in the block itself and unfiltered where it
// lies, with no second block. GR_DecodePNGPage leaves the first width x
// height pixels and the verdict just as GR_DecodePNGInto would (any other
// file goes to it); the bytes past the pixels are left undefined.
size_t GR_PNGPageBytes(int width, int height);
bool GR_DecodePNGPage(const uint8_t* data, size_t size, uint32_t* block, int width, int height);

// Blocks from MemoryManager_Alloc, the caller's to free; null on failure.
uint32_t* GR_DecodeJPEG(const uint8_t* data, size_t size, int* width, int* height);
uint32_t* GR_DecodeGIF(const uint8_t* data, size_t size, int* width, int* height);
uint32_t* GR_DecodeDDS(const uint8_t* data, size_t size, int* width, int* height);
// Any of the four, told apart by their signatures.
uint32_t* GR_DecodeImageFile(const uint8_t* data, size_t size, int* width, int* height);

// The global texture scale (texture_global_scale), 1 at start.
void GR_SetGlobalTextureScale(int scale);
int GR_GetGlobalTextureScale();
