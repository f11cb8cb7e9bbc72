#include "tools/gamedata_generator/lettering.h"

#include <algorithm>

#include "gamedata/texts/english.h"
#include "gamedata/texts/portuguese.h"
#include "tools/gamedata_generator/font_raster.h"

namespace {

using game_texts::GameTexts;
using game_texts::TextBlock;

constexpr uint8_t kInk[4] = {255, 255, 255, 255};
constexpr uint8_t kShadow[4] = {0, 0, 0, 255};

const GameTexts& Language(int which) { return which == 0 ? game_texts::kEnglish : game_texts::kPortuguese; }

// One line centred on x at y, as large as size allows within the width,
// over a shadow so that it reads on any placeholder colour.
void Line(RgbaImage& image, const std::string& fontFile, const char* text, int32_t size, int32_t y, int32_t width)
{
    while (size > 10 && FontRaster_TextWidth(fontFile, size, text) > width) --size;
    FontRaster_DrawText(image, fontFile, size, text, image.width / 2 + 2, y + 2, kShadow);
    FontRaster_DrawText(image, fontFile, size, text, image.width / 2, y, kInk);
}

void Square(RgbaImage& image, int32_t x, int32_t y, int32_t side, bool filled)
{
    for (int32_t row = y; row < y + side && row < image.height; ++row) {
        for (int32_t column = x; column < x + side && column < image.width; ++column) {
            const bool edge = row < y + 2 || row >= y + side - 2 || column < x + 2 || column >= x + side - 2;
            if (!filled && !edge) continue;
            std::copy(kInk, kInk + 4, &image.pixels[(static_cast<size_t>(row) * image.width + column) * 4]);
        }
    }
}

// A help page: its heading, its lines, and three page dots at the lower
// right with its own one filled.
void HelpPage(RgbaImage& image, const std::string& fontFile, const TextBlock& page, int dot)
{
    const int32_t width = image.width * 9 / 10;
    Line(image, fontFile, page.heading, 44, 60, width);
    int32_t y = 150;
    for (const char* line : page.lines) {
        if (line == nullptr) break;
        Line(image, fontFile, line, 26, y, width);
        y += 48;
    }
    for (int i = 0; i < 3; ++i) Square(image, image.width - 130 + i * 36, image.height - 50, 20, i == dot);
}

// The roll's lines keep to the middle of the screen: the credits room's
// ground stands only at its two ends.
void Credits(RgbaImage& image, const std::string& fontFile, const GameTexts& texts)
{
    const int32_t width = image.width * 7 / 10;
    Line(image, fontFile, texts.creditsTitle, 72, 80, width);
    int32_t y = 190;
    for (const TextBlock& section : texts.credits) {
        Line(image, fontFile, section.heading, 36, y, width);
        y += 44;
        for (const char* line : section.lines) {
            if (line == nullptr) break;
            Line(image, fontFile, line, 24, y, width);
            y += 32;
        }
        y += 22;
    }
    Line(image, fontFile, texts.creditsMaker, 24, image.height - 40, width);
}

}  // namespace

bool Lettering_Has(const std::string& spriteName)
{
    return spriteName == "sTelaAjuda" || spriteName == "sTextoCreditos";
}

void Lettering_Draw(const std::string& spriteName, int frame, RgbaImage& image, const std::string& fontFile)
{
    if (spriteName == "sTelaAjuda") {
        // Sub-images 0/1 the display, 2/3 touch, 4/5 keyboard, 6/7 gamepad;
        // touch and keyboard are each the second page of their list.
        static constexpr int kDot[4] = {0, 1, 1, 2};
        const int page = std::clamp(frame / 2, 0, 3);
        HelpPage(image, fontFile, Language(frame % 2).helpPages[static_cast<size_t>(page)], kDot[page]);
    } else if (spriteName == "sTextoCreditos") {
        Credits(image, fontFile, Language(frame == 0 ? 0 : 1));
    }
}
