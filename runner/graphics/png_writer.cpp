#include "runner/graphics/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "runner/core/console.h"
#include "runner/core/files.h"

// libpng reports errors by a long jump back to the stage that failed, so the
// writing stages hold only plain C state (no destructor may be jumped over)
// and every stage keeps its own jump, as each has its own message.

namespace {

void WriteBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* file = static_cast<FILE*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, file) != length) png_error(png, "short write");
}

void FlushNothing(png_structp) {}

// The stages on an open file; true when all of them succeeded.
bool WriteStages(FILE* file, const uint8_t* pixels, int width, int height)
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
    char path[LOADSAVE_MAX_PATH + 1];
    if (!LoadSave_SaveFileName(path, sizeof path, fileName)) return false;
    File_CreateDirectoryFor(path);
    FILE* file = LoadSave_OpenFile(path, "wb");
    if (file == nullptr) return false;
    bool ok = WriteStages(file, pixels, width, height);
    ok = std::fclose(file) == 0 && ok;
    return ok;
}
