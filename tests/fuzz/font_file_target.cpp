// A font file given to font_add: read through FreeType from the game's
// folder, its glyphs rendered into a small atlas that must recycle cells,
// drawn and measured on the recording device.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "runner/asset/font.h"
#include "runner/core/files.h"
#include "runner/draw/text_layout.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/graphics_device.h"
#include "runner/graphics/recording/recording_device.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "tests/fuzz/fuzz_targets.h"

// Saves the input as a font file in a temporary folder, makes that the game's folder, and adds the
// font by its bare name. Two passes, with and without anti-aliasing and at different sizes, then
// measure and draw text with it. The process id in the folder's name keeps fuzzers running side by
// side apart, and the folder is removed at the end.
int Fuzz_FontFile(const uint8_t* data, size_t size)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zb_fuzz_font_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    if (FILE* out = std::fopen((folder / "font.ttf").string().c_str(), "wb"); out != nullptr) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    LoadSave_SetGameFile((folder / "game.win").string().c_str());
    GR_Device_Install(std::make_unique<RecordingDevice>(64, 64));
    Start_Frame();
    Font_Init();
    Font_SetDynamicTextureSize(64);
    for (const bool antiAlias : {true, false}) {
        Font_SetAddAntiAlias(antiAlias);
        // Whatever index comes back is selected, so input that is no font still goes through the
        // measuring and drawing below.
        const int32_t font = Font_Add("font.ttf", antiAlias ? 11 : 30, false, false, 32, 255);
        GR_Text_SetFont(font);
        (void)GR_Text_Width("The quick brown fox", -1, -1);
        (void)GR_Text_Height("line#two", -1, 40);
        // The accented letters are two-byte UTF-8 inside the font's 32 to 255 range: C3 A3, for
        // one, is character 227.
        GR_Text_Draw(0, 0, "abcdefghijklmnopqrstuvwxyz \xC3\xA3\xC3\xA7\xC3\xA9\xC3\xB5 ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789", -1, -1);
        GR_Text_DrawTransformedColour(10, 10, "Texto\rtransformado", 2, 30, 1.5f, 0.5f, 30.0f, 0xFF, 0xFF00, 0xFF0000, 0xFFFFFF, 0.5f);
    }
    Font_SetAddAntiAlias(true);
    Font_SetDynamicTextureSize(1024);
    // Fonts, textures and batches are released while the recording device is still installed.
    GR_Text_Free();
    Font_Free();
    End_Frame(false);
    GR_Texture_DeleteAll();
    GR_D3D_FreeAllTextures();
    GR_Batch_FreeAll();
    GR_Device_Install(nullptr);
    LoadSave_ResetFolders();
    std::filesystem::remove_all(folder);
    return 0;
}
