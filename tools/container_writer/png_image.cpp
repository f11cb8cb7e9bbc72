/*
 * Encodes an RGBA buffer as PNG through libpng's simplified API, calling it once to learn the size
 * and once to write. Bad dimensions and encoder failures both end in a ContainerWriterError.
 */
#include "tools/container_writer/png_image.h"

#include <png.h>

#include <cstring>

#include "tools/container_writer/container_writer.h"

std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgba)
{
    // The product is computed in size_t to avoid int overflow. A 2 x 3 image needs exactly 24
    // bytes.
    if (width < 1 || height < 1 || rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        throw ContainerWriterError("a PNG needs width x height x 4 bytes");
    }
    png_image image;
    // libpng expects the control structure zeroed, including its opaque pointer.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer this only reports the needed size. The row stride of 0 means tightly
    // packed rows.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr) == 0) {
        throw ContainerWriterError("the PNG could not be encoded");
    }
    std::vector<uint8_t> out(size);
    if (png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr) == 0) {
        throw ContainerWriterError("the PNG could not be encoded");
    }
    // The second call sets size to the bytes written, so the vector is cut to that length.
    out.resize(size);
    return out;
}
