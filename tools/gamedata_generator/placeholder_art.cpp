#include "tools/gamedata_generator/placeholder_art.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace {

// 3 x 5 digits, one row per entry, bit 2 the left column.
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

uint32_t NameHash(const std::string& name)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return hash;
}

void Put(RgbaImage& image, int32_t x, int32_t y, const uint8_t rgba[4])
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
    std::copy(rgba, rgba + 4, p);
}

void DrawNumber(RgbaImage& image, int32_t number, int32_t left, int32_t top, int32_t scale, const uint8_t ink[4])
{
    const std::string digits = std::to_string(number);
    for (size_t d = 0; d < digits.size(); ++d) {
        const uint8_t* glyph = kDigits[digits[d] - '0'];
        for (int32_t row = 0; row < 5; ++row) {
            for (int32_t col = 0; col < 3; ++col) {
                if ((glyph[row] & (4 >> col)) == 0) continue;
                for (int32_t sy = 0; sy < scale; ++sy) {
                    for (int32_t sx = 0; sx < scale; ++sx) {
                        Put(image, left + (static_cast<int32_t>(d) * 4 + col) * scale + sx, top + row * scale + sy, ink);
                    }
                }
            }
        }
    }
}

void WriteToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A colour and its darker edge.
struct Paint {
    uint8_t r, g, b;
};

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

RgbaImage Blank(int32_t width, int32_t height)
{
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    return image;
}

// The shape of a family, asked at pixel centres in units of the frame (u
// across, v down, both 0..1), so that every size of a family looks alike.
using Shape = bool (*)(double u, double v);

double Square(double d) { return d * d; }

bool HeroShape(double u, double v)
{
    const bool body = u >= 0.25 && u <= 0.75 && v >= 0.40;
    const bool head = Square(u - 0.5) + Square(v - 0.22) <= Square(0.18);
    return body || head;
}
bool WalkerShape(double u, double v)
{
    if (v > 0.95 || v < 0.1) return false;
    return v >= 0.55 ? u >= 0.05 && u <= 0.95 : Square(u - 0.5) + Square(v - 0.55) <= Square(0.45);
}
bool CleverShape(double u, double v) { return v >= 0.05 && v <= 0.95 && std::abs(u - 0.5) <= 0.47 * (v - 0.05) / 0.9; }
bool ChaserShape(double u, double v)
{
    const double angle = std::atan2(v - 0.5, u - 0.5);
    const double reach = 0.36 + 0.11 * std::cos(8 * angle);
    return Square(u - 0.5) + Square(v - 0.5) <= Square(reach);
}
bool FishShape(double u, double v)
{
    const bool body = Square((u - 0.42) / 0.36) + Square((v - 0.5) / 0.3) <= 1.0;
    const bool tail = u >= 0.7 && u <= 0.97 && std::abs(v - 0.5) <= (u - 0.7) * 1.3;
    return body || tail;
}
bool CoinShape(double u, double v) { return Square(u - 0.5) + Square(v - 0.5) <= Square(0.46); }
bool RingShape(double u, double v)
{
    const double d = Square(u - 0.5) + Square(v - 0.5);
    return d <= Square(0.46) && d >= Square(0.30);
}
bool StarShape(double u, double v)
{
    // Five points: the reach at each angle runs between the inner and
    // outer radius, straight sided enough at these sizes.
    const double angle = std::atan2(v - 0.53, u - 0.5) + 3.14159265358979 / 2;
    const double sector = std::fmod(angle + 2 * 3.14159265358979, 2 * 3.14159265358979 / 5) / (2 * 3.14159265358979 / 5);
    const double reach = 0.2 + 0.28 * std::abs(1 - 2 * sector) * std::abs(1 - 2 * sector);
    return Square(u - 0.5) + Square(v - 0.53) <= Square(reach);
}
bool FlagShape(double u, double v)
{
    const bool pole = u >= 0.2 && u <= 0.3 && v >= 0.04;
    const bool cloth = u > 0.3 && u <= 0.9 && v >= 0.08 && std::abs(v - 0.3) <= 0.22 * (0.9 - u) / 0.6;
    return pole || cloth;
}
bool PortalShape(double u, double v) { return Square((u - 0.5) / 0.44) + Square((v - 0.5) / 0.48) <= 1.0; }
bool GemShape(double u, double v) { return std::abs(u - 0.5) + std::abs(v - 0.5) <= 0.46; }
bool WholeShape(double, double) { return true; }

// Fills the shape with the paint, a darker edge where it meets the outside.
void FillShape(RgbaImage& image, Shape shape, Paint paint, uint8_t alpha)
{
    const int32_t w = image.width, h = image.height;
    const auto in = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < w && y < h && shape((x + 0.5) / w, (y + 0.5) / h);
    };
    const uint8_t fill[4] = {paint.r, paint.g, paint.b, alpha};
    const uint8_t edge[4] = {static_cast<uint8_t>(paint.r / 3), static_cast<uint8_t>(paint.g / 3),
                             static_cast<uint8_t>(paint.b / 3), alpha};
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (!in(x, y)) continue;
            const bool border = !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
            Put(image, x, y, border ? edge : fill);
        }
    }
}

// A filled disc at a point given in units of the frame, its radius in units of the smaller side.
void Dot(RgbaImage& image, double u, double v, double radius, const uint8_t rgba[4])
{
    const double cx = u * image.width, cy = v * image.height, r = radius * std::min(image.width, image.height);
    for (int32_t y = static_cast<int32_t>(cy - r - 1); y <= static_cast<int32_t>(cy + r + 1); ++y) {
        for (int32_t x = static_cast<int32_t>(cx - r - 1); x <= static_cast<int32_t>(cx + r + 1); ++x) {
            if (Square(x + 0.5 - cx) + Square(y + 0.5 - cy) <= r * r) Put(image, x, y, rgba);
        }
    }
}

// Two eyes, white with dark pupils, at the given height.
void Eyes(RgbaImage& image, double v, double apart, double size)
{
    const uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t pupil[4] = {20, 20, 30, 255};
    for (const double u : {0.5 - apart, 0.5 + apart}) {
        Dot(image, u, v, size, white);
        Dot(image, u + size * 0.3, v, size * 0.5, pupil);
    }
}

// Paints rows [top, bottom) of the column range where the image is opaque.
void Band(RgbaImage& image, int32_t top, int32_t bottom, int32_t left, int32_t right, Paint paint)
{
    for (int32_t y = std::max(0, top); y < std::min(bottom, image.height); ++y) {
        for (int32_t x = std::max(0, left); x < std::min(right, image.width); ++x) {
            uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
            if (p[3] == 0) continue;
            p[0] = paint.r;
            p[1] = paint.g;
            p[2] = paint.b;
        }
    }
}

// The heroes' colours: the head by hero (the suffix 2 or 3 of the name),
// the body by costume.
Paint HeroHead(const std::string& name)
{
    if (name.back() == '2') return {235, 90, 170};
    if (name.back() == '3') return {40, 200, 205};
    // A blue mild enough to keep its look under the levels' translucent sun rays.
    return {60, 110, 175};
}
// The costumes, by the part of the hero sprites' names that tells them.
constexpr struct {
    const char* part;
    Paint paint;
} kCostumes[] = {
    {"Macaco", {150, 95, 45}},
    {"Tigre", {245, 145, 25}},
    {"Abelha", {245, 215, 40}},
    {"Tartaruga", {60, 165, 70}},
};

Paint HeroBody(const std::string& name)
{
    for (const auto& costume : kCostumes) {
        if (Contains(name, costume.part)) return costume.paint;
    }
    return HeroHead(name);
}

// Knocked-out enemies keep their shape in a dimmer paint.
Paint Dimmed(Paint paint, bool dim)
{
    if (!dim) return paint;
    return {static_cast<uint8_t>(paint.r / 2 + 50), static_cast<uint8_t>(paint.g / 2 + 50),
            static_cast<uint8_t>(paint.b / 2 + 50)};
}

Paint LiquidPaint(const std::string& name)
{
    if (StartsWith(name, "sLava")) return {250, 70, 10};
    if (StartsWith(name, "sCalda")) return {175, 100, 55};
    return {40, 115, 225};
}

Paint Lighter(Paint paint)
{
    return {static_cast<uint8_t>((paint.r + 255 * 2) / 3), static_cast<uint8_t>((paint.g + 255 * 2) / 3),
            static_cast<uint8_t>((paint.b + 255 * 2) / 3)};
}

constexpr Paint kHighlight = {255, 215, 0};

// Which family a sprite's name belongs to: the first rule that matches the
// whole name, or its start where the rule says so.
struct LookRule {
    const char* name;
    bool prefix;
    PlaceholderLook look;
};
constexpr LookRule kLookRules[] = {
    {"sBotao", true, PlaceholderLook::Button},
    {"sSelecionaMenuPrincipal", false, PlaceholderLook::Highlight},
    {"sSelecionaRedesSociais", false, PlaceholderLook::Highlight},
    {"sSelecionaConfirmacao", false, PlaceholderLook::Highlight},
    {"sSelecionaIdioma", false, PlaceholderLook::Highlight},
    {"sPlayer2Secreto", false, PlaceholderLook::Box},  // the locked heroine, a mystery box until won
    {"sPlayer", true, PlaceholderLook::Hero},
    {"sInimigoMarinho", true, PlaceholderLook::Fish},
    {"sInimigoComum", true, PlaceholderLook::Walker},
    {"sInimigoEsperto", true, PlaceholderLook::Clever},
    {"sInimigoPersegue", true, PlaceholderLook::Chaser},
    {"sMoeda", false, PlaceholderLook::Coin},
    {"sPegaMoeda", false, PlaceholderLook::Coin},
    {"sMoedaEspecial", false, PlaceholderLook::SpecialCoin},
    {"sPegaMoedaEspecial", false, PlaceholderLook::SpecialCoin},
    {"sHUDMoedasEspeciais", false, PlaceholderLook::SpecialCoin},
    {"sAgua", true, PlaceholderLook::Liquid},
    {"sLava", true, PlaceholderLook::Liquid},
    {"sCalda", true, PlaceholderLook::Liquid},
    {"sPlataforma", true, PlaceholderLook::Plank},
    {"sCheckPoint", false, PlaceholderLook::Flag},
    {"sPortal", false, PlaceholderLook::Portal},
    {"sPowerUp", true, PlaceholderLook::Gem},
};

// The costume each pickup puts on, by the pickup's number (none for the first).
constexpr struct {
    char number;
    const char* costume;
} kPickupCostumes[] = {{'p', "Macaco"}, {'2', "Tigre"}, {'3', "Abelha"}, {'4', "Tartaruga"}};
constexpr int32_t kButtonMargin = 5;

}  // namespace

PlaceholderLook PlaceholderArt_LookOf(const std::string& name)
{
    for (const LookRule& rule : kLookRules) {
        if (rule.prefix ? StartsWith(name, rule.name) : name == rule.name) return rule.look;
    }
    return PlaceholderLook::Box;
}

PixelBox PlaceholderArt_Face(const std::string& name, int32_t width, int32_t height)
{
    if (PlaceholderArt_LookOf(name) != PlaceholderLook::Button) return {0, 0, width - 1, height - 1};
    const int32_t margin = std::min(kButtonMargin, (std::min(width, height) - 1) / 4);
    const int32_t bottom = height > width ? width - 1 - margin : height - 1 - margin;
    return {margin, margin, width - 1 - margin, bottom};
}

RgbaImage PlaceholderArt_Frame(const std::string& name, int32_t width, int32_t height, int32_t originX, int32_t originY,
                               int32_t frame, uint8_t alpha)
{
    using L = PlaceholderLook;
    const L look = PlaceholderArt_LookOf(name);
    RgbaImage image = Blank(width, height);
    const uint32_t hash = NameHash(name);
    // Mid-range channels, so that both the outline and the marks stand out.
    const Paint named = {static_cast<uint8_t>(64 + (hash & 0x7F)), static_cast<uint8_t>(64 + ((hash >> 8) & 0x7F)),
                         static_cast<uint8_t>(64 + ((hash >> 16) & 0x7F))};
    const uint8_t white[4] = {255, 255, 255, 255};
    const bool knockedOut = Contains(name, "Abatido");
    switch (look) {
        case L::Box:
        case L::Button: {
            const PixelBox box = PlaceholderArt_Face(name, width, height);
            RgbaImage face = Blank(box.right - box.left + 1, box.bottom - box.top + 1);
            FillShape(face, WholeShape, named, alpha);
            for (int32_t y = 0; y < face.height; ++y) {
                const uint8_t* from = &face.pixels[static_cast<size_t>(y) * face.width * 4];
                std::copy(from, from + static_cast<size_t>(face.width) * 4,
                          &image.pixels[(static_cast<size_t>(y + box.top) * width + box.left) * 4]);
            }
            // A large picture (a window, a title, a scene) shows no cross: it would run through its words.
            const bool large = width >= 256 && height >= 256;
            if (look == L::Box && !large && originX >= 0 && originY >= 0 && originX < width && originY < height) {
                const int32_t arm = std::max(2, std::min(width, height) / 8);
                for (int32_t d = -arm; d <= arm; ++d) {
                    Put(image, originX + d, originY, white);
                    Put(image, originX, originY + d, white);
                }
            }
            const int32_t scale = std::clamp(std::min(width, height) / 24, 1, 4);
            if (frame >= 0) DrawNumber(image, frame, box.left + 2, box.top + 2, scale, white);
            return image;
        }
        case L::Highlight:
            FillShape(image, WholeShape, kHighlight, alpha);
            return image;
        case L::Hero:
            FillShape(image, HeroShape, HeroBody(name), alpha);
            // The head in the hero's own colour over the costume's body.
            FillShape(image, [](double u, double v) { return Square(u - 0.5) + Square(v - 0.22) <= Square(0.18); },
                      HeroHead(name), alpha);
            if (Contains(name, "Abelha")) {
                const Paint black = {30, 30, 30};
                for (const double v : {0.55, 0.75}) {
                    Band(image, static_cast<int32_t>(v * height), static_cast<int32_t>(v * height) + std::max(2, height / 16),
                         width / 4 + 1, width * 3 / 4, black);
                }
            }
            Eyes(image, 0.22, 0.07, 0.045);
            break;
        case L::Walker:
            FillShape(image, WalkerShape, Dimmed({220, 30, 90}, knockedOut), alpha);
            if (!knockedOut) Eyes(image, 0.45, 0.16, 0.1);
            break;
        case L::Clever:
            FillShape(image, CleverShape, Dimmed({120, 45, 190}, knockedOut), alpha);
            if (!knockedOut) Eyes(image, 0.62, 0.12, 0.08);
            break;
        case L::Chaser:
            FillShape(image, ChaserShape, Dimmed({55, 55, 60}, knockedOut), alpha);
            if (!knockedOut) {
                const uint8_t red[4] = {255, 40, 40, 255};
                Dot(image, 0.4, 0.45, 0.07, red);
                Dot(image, 0.6, 0.45, 0.07, red);
            }
            break;
        case L::Fish: {
            const Paint paint = Contains(name, "Esperto")    ? Paint{90, 110, 250}
                                : Contains(name, "Persegue") ? Paint{170, 25, 60}
                                                             : Paint{30, 185, 160};
            FillShape(image, FishShape, Dimmed(paint, knockedOut), alpha);
            if (!knockedOut) {
                // One eye, towards the head.
                const uint8_t eye[4] = {255, 255, 255, 255}, pupil[4] = {20, 20, 30, 255};
                Dot(image, 0.24, 0.44, 0.08, eye);
                Dot(image, 0.22, 0.44, 0.04, pupil);
            }
            break;
        }
        case L::Coin:
            FillShape(image, name == "sPegaMoeda" ? RingShape : CoinShape, {250, 195, 30}, alpha);
            if (name == "sMoeda") {
                const uint8_t shine[4] = {255, 240, 150, alpha};
                Dot(image, 0.4, 0.38, 0.1, shine);
            }
            break;
        case L::SpecialCoin:
            FillShape(image, StarShape, {150, 235, 255}, alpha);
            break;
        case L::Liquid: {
            const Paint paint = LiquidPaint(name);
            FillShape(image, WholeShape, paint, alpha);
            if (Contains(name, "Topo")) {
                Band(image, 0, std::max(2, height / 8), 0, width, Lighter(paint));
            } else {
                // A few lighter dashes, so that a pool reads as liquid and not as a wall.
                Band(image, height / 3, height / 3 + 2, width / 8, width / 2, Lighter(paint));
                Band(image, height * 2 / 3, height * 2 / 3 + 2, width / 2, width * 7 / 8, Lighter(paint));
            }
            break;
        }
        case L::Plank: {
            const Paint wood = {140, 95, 55};
            FillShape(image, WholeShape, wood, alpha);
            Band(image, height / 2, height / 2 + 1, 2, width - 2, {95, 60, 30});
            if (Contains(name, "Movel")) {
                // Arrows at both ends: it travels.
                const uint8_t yellow[4] = {255, 220, 40, 255};
                const int32_t mid = height / 2, reach = std::max(2, height / 4);
                for (int32_t d = 0; d <= reach; ++d) {
                    for (int32_t y = mid - d; y <= mid + d; ++y) {
                        Put(image, 3 + d, y, yellow);
                        Put(image, width - 4 - d, y, yellow);
                    }
                }
            }
            break;
        }
        case L::Flag:
            FillShape(image, FlagShape, frame == 1 ? Paint{60, 200, 80} : Paint{235, 235, 235}, alpha);
            // The pole stays grey whatever the cloth.
            Band(image, 0, height, width / 5, width * 3 / 10 + 1, {170, 170, 175});
            break;
        case L::Gem: {
            Paint paint = named;
            for (const auto& pickup : kPickupCostumes) {
                if (name.back() == pickup.number) paint = HeroBody(pickup.costume);
            }
            FillShape(image, GemShape, paint, alpha);
            const uint8_t sparkle[4] = {255, 255, 255, 255};
            Dot(image, 0.4, 0.38, 0.07, sparkle);
            break;
        }
        case L::Portal: {
            FillShape(image, PortalShape, {250, 50, 250}, alpha);
            const uint8_t core[4] = {255, 210, 250, 255};
            Dot(image, 0.5, 0.5, 0.22, core);
            break;
        }
    }
    if (frame >= 0) DrawNumber(image, frame, 1, 1, 1, white);
    return image;
}

RgbaImage PlaceholderArt_Tiles(int32_t width, int32_t height)
{
    RgbaImage image = Blank(width, height);
    FillShape(image, WholeShape, {125, 85, 50}, 255);
    Band(image, 0, std::min(height, 6), 0, width, {70, 170, 60});
    // Every 64 pixels a darker seam, so that a wall shows its cells.
    for (int32_t x = 63; x < width; x += 64) Band(image, 0, std::min(height, kPlaceholderPlankStrip), x, x + 1, {70, 45, 25});
    if (height > kPlaceholderEarthStrip) {
        Band(image, kPlaceholderEarthStrip, std::min(height, kPlaceholderEarthStrip + 64), 0, width, {125, 85, 50});
        for (int32_t x = 63; x < width; x += 64) {
            Band(image, kPlaceholderEarthStrip, std::min(height, kPlaceholderEarthStrip + 64), x, x + 1, {70, 45, 25});
        }
    }
    if (height > kPlaceholderPlankStrip) {
        const int32_t top = kPlaceholderPlankStrip, bottom = std::min(height, 2 * kPlaceholderPlankStrip);
        Band(image, top, bottom, 0, width, {200, 150, 80});
        for (int32_t y = top + 15; y < bottom; y += 16) Band(image, y, y + 1, 0, width, {140, 95, 45});
        for (int32_t x = 31; x < width; x += 32) Band(image, top, bottom, x, x + 1, {140, 95, 45});
    }
    return image;
}

std::vector<PackedPlace> PlaceholderArt_Pack(const std::vector<RgbaImage>& images, int32_t pageSize, int32_t& pageCount)
{
    std::vector<size_t> order(images.size());
    std::iota(order.begin(), order.end(), 0);
    // Tallest first, ties in the given order: the packing is the same on every run.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return images[a].height > images[b].height; });
    std::vector<PackedPlace> places(images.size());
    int32_t page = 0, x = 0, y = 0, rowHeight = 0;
    bool pageUsed = false;
    for (const size_t i : order) {
        const RgbaImage& image = images[i];
        if (image.width > pageSize || image.height > pageSize) {
            throw std::runtime_error("a picture of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                                     " does not fit a page of " + std::to_string(pageSize));
        }
        if (x + image.width > pageSize) {
            x = 0;
            y += rowHeight + 1;
            rowHeight = 0;
        }
        if (y + image.height > pageSize) {
            ++page;
            x = y = rowHeight = 0;
        }
        places[i] = {page, x, y};
        pageUsed = true;
        x += image.width + 1;
        rowHeight = std::max(rowHeight, image.height);
    }
    pageCount = pageUsed ? page + 1 : 0;
    return places;
}

std::vector<std::vector<uint8_t>> PlaceholderArt_Pages(const std::vector<RgbaImage>& images,
                                                       const std::vector<PackedPlace>& places, int32_t pageSize,
                                                       int32_t pageCount)
{
    std::vector<RgbaImage> pages(static_cast<size_t>(pageCount));
    for (RgbaImage& page : pages) {
        page.width = page.height = pageSize;
        page.pixels.assign(static_cast<size_t>(pageSize) * pageSize * 4, 0);
    }
    for (size_t i = 0; i < images.size(); ++i) {
        RgbaImage& page = pages[static_cast<size_t>(places[i].page)];
        const RgbaImage& image = images[i];
        for (int32_t row = 0; row < image.height; ++row) {
            const uint8_t* from = &image.pixels[static_cast<size_t>(row) * image.width * 4];
            uint8_t* to = &page.pixels[(static_cast<size_t>(places[i].y + row) * pageSize + places[i].x) * 4];
            std::copy(from, from + static_cast<size_t>(image.width) * 4, to);
        }
    }
    std::vector<std::vector<uint8_t>> files;
    for (const RgbaImage& page : pages) files.push_back(PlaceholderArt_EncodePng(page));
    return files;
}

std::vector<uint8_t> PlaceholderArt_EncodePng(const RgbaImage& image)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) throw std::runtime_error("libpng: cannot start a PNG");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        throw std::runtime_error("libpng: cannot write the PNG");
    }
    png_set_write_fn(png, &out, WriteToVector, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t row = 0; row < image.height; ++row) {
        png_write_row(png, const_cast<png_bytep>(&image.pixels[static_cast<size_t>(row) * image.width * 4]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
