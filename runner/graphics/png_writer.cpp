#include "runner/graphics/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/files.h"

// The file is made whole in memory and then written through the save
// area's atomic write (a temporary beside the target, synced, renamed over
// it): a failed or interrupted save leaves the old file as it was.
//
// libpng reports errors by a long jump back to the stage that failed, so the
// writing stages hold only plain C state (no destructor may be jumped over)
// and every stage keeps its own jump, as each has its own message.

namespace {

void WriteBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* file = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        file->insert(file->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        stored = false;
    }
    if (!stored) png_error(png, "out of memory");
}

void FlushNothing(png_structp) {}

// The stages into the file's bytes; true when all of them succeeded.
bool WriteStages(std::vector<uint8_t>* file, const uint8_t* pixels, int width, int height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        DebugConsole->Output("[write_png_file] png_create_write_struct failed\n");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        DebugConsole->Output("[write_png_file] png_create_info_struct failed\n");
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // volatile: changed between setjmp and a possible longjmp.
    png_bytep* volatile rows = nullptr;
    volatile bool ok = false;
    if (setjmp(png_jmpbuf(png)) != 0) {
        DebugConsole->Output("[write_png_file] Error during init_io\n");
    } else {
        png_set_write_fn(png, file, WriteBytes, FlushNothing);
        if (setjmp(png_jmpbuf(png)) != 0) {
            DebugConsole->Output("[write_png_file] Error during writing header\n");
        } else {
            png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                         PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * static_cast<size_t>(height)));
            if (rows != nullptr) {
                for (int r = 0; r < height; ++r) {
                    rows[r] = const_cast<png_bytep>(pixels + static_cast<size_t>(r) * static_cast<size_t>(width) * 4);
                }
                if (setjmp(png_jmpbuf(png)) != 0) {
                    DebugConsole->Output("[write_png_file] Error during writing bytes\n");
                } else {
                    png_write_image(png, rows);
                    if (setjmp(png_jmpbuf(png)) != 0) {
                        DebugConsole->Output("[write_png_file] Error during end of write\n");
                    } else {
                        png_write_end(png, nullptr);
                        ok = true;
                    }
                }
            }
        }
    }
    std::free(rows);
    png_destroy_write_struct(&png, &info);
    return ok;
}

}  // namespace

bool write_png_file(const char* fileName, const uint8_t* pixels, int width, int height)
{
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    const std::string path = LoadSave_SaveFileName(fileName);
    if (path.empty()) return false;
    std::vector<uint8_t> file;
    if (!WriteStages(&file, pixels, width, height)) return false;
    return File_WriteWhole(path, file.data(), file.size());
}
