#pragma once
// The runner's own images: a table of 18 image files (u32 count, count pairs
// {u32 byte size, u32 offset from the table's start}, then the files). 0..14
// are 64 x 64 DXT5 DDS files (14 the particle shapes, in the order the
// particle system asks for them: pixel, disk, square, line, star, circle,
// ring, sphere, flare, spark, explosion, cloud, smoke, snow), 15 the debug
// overlay's 256 x 128 DXT5 image, 16 and 17 the splash PNGs of 1024 x 1024
// and 1920 x 1080. The runner draws these images itself, procedurally: they
// are made one by one, each on first use. Main thread only.

#include <cstddef>
#include <cstdint>

struct DeviceTexture;

inline constexpr int BUILTIN_IMAGE_COUNT = 18;

// Remembers a table (null: the runner's own, made on first use).
void GR_BuiltinImages_Init(const uint8_t* table);
// A device texture of image n; null beyond the table.
DeviceTexture* GR_BuiltinImages_CreateTexture(int n);
// Whether an address lies inside the table.
bool GR_BuiltinImages_Contains(const void* address);
// Image n's file and size (null, 0 beyond the table).
const uint8_t* GR_BuiltinImages_File(int n, size_t* size);
