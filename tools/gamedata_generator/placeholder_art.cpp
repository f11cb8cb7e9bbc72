/*
 * Draws placeholder pictures from geometry alone, packs them onto square pages and encodes pages
 * as PNG bytes. A sprite's name picks a look through the first matching rule, and the look picks a
 * branch of PlaceholderArt_Frame. That branch fills shapes, given as yes/no tests over a 0..1
 * frame, then lays bands, dots and digits over them, so later strokes replace earlier ones.
 * PlaceholderArt_Pack gives each picture a page and a corner, and PlaceholderArt_Pages copies the
 * pictures there and encodes the pages, so it needs the same pictures and page size that the
 * packing saw. Nothing is kept between calls.
 */
#include "tools/gamedata_generator/placeholder_art.h"
#include "tools/gamedata_generator/name_hash.h"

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

// Overwrites the pixel, alpha included; nothing is blended. A translucent ink therefore replaces
// an opaque pixel instead of tinting it, and the order of drawing decides what shows.
void Put(RgbaImage& image, int32_t x, int32_t y, const uint8_t rgba[4])
{
    // Clipping here lets the callers run past the frame: origin crosses, discs near an edge and
    // the Marker's tick rely on it.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    // The cast comes first so that the index is worked out in size_t and not in 32 bits.
    uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
    std::copy(rgba, rgba + 4, p);
}

// Each digit takes 4 scaled columns, 3 of ink and 1 of gap: 12 drawn at left 1, scale 1, puts its
// 1 at column 1 and its 2 at column 5. The number must not be negative, since a minus sign has no
// row in kDigits; both callers test frame >= 0 first.
void DrawNumber(RgbaImage& image, int32_t number, int32_t left, int32_t top, int32_t scale, const uint8_t ink[4])
{
    const std::string digits = std::to_string(number);
    for (size_t d = 0; d < digits.size(); ++d) {
        const uint8_t* glyph = kDigits[digits[d] - '0'];
        for (int32_t row = 0; row < 5; ++row) {
            for (int32_t col = 0; col < 3; ++col) {
                // 4 >> col walks the bits from left to right: a row of 6 (binary 110) inks columns
                // 0 and 1 and leaves column 2 clear.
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

// libpng calls this for each piece of output; the io pointer is the vector that
// PlaceholderArt_EncodePng registered, so the pieces gather there in order.
void WriteToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A colour and its darker edge.
struct Paint {
    uint8_t r, g, b;
};

// Searching backwards from position 0 can match only at position 0, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// All zero means transparent as well as black. Band and the alien's glass take alpha 0 to mean
// "nothing drawn here", so a new picture must start this way.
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

double SquareOf(double d) { return d * d; }

// The head's disc ends at v = 0.22 + 0.18 = 0.40, just where the body begins, so the two meet
// without a gap. The Hero branch repeats this disc to recolour the head; change both together.
bool HeroShape(double u, double v)
{
    const bool body = u >= 0.25 && u <= 0.75 && v >= 0.40;
    const bool head = SquareOf(u - 0.5) + SquareOf(v - 0.22) <= SquareOf(0.18);
    return body || head;
}
// A dome on a block: the disc of radius 0.45 about v = 0.55 tops out at 0.10, and at its widest it
// spans 0.05 to 0.95, the same as the block below.
bool WalkerShape(double u, double v)
{
    if (v > 0.95 || v < 0.1) return false;
    return v >= 0.55 ? u >= 0.05 && u <= 0.95 : SquareOf(u - 0.5) + SquareOf(v - 0.55) <= SquareOf(0.45);
}
// A triangle, point up: the half-width grows from 0 at v = 0.05 to 0.47 at v = 0.95.
bool CleverShape(double u, double v) { return v >= 0.05 && v <= 0.95 && std::abs(u - 0.5) <= 0.47 * (v - 0.05) / 0.9; }
bool ChaserShape(double u, double v)
{
    const double angle = std::atan2(v - 0.5, u - 0.5);
    // The cosine peaks eight times in a turn, giving a cog with eight bumps whose radius swings
    // between 0.25 and 0.47.
    const double reach = 0.36 + 0.11 * std::cos(8 * angle);
    return SquareOf(u - 0.5) + SquareOf(v - 0.5) <= SquareOf(reach);
}
// The fish looks left. Its body spans u from 0.06 to 0.78 and the tail opens rightwards from 0.7,
// so the overlap joins them.
bool FishShape(double u, double v)
{
    const bool body = SquareOf((u - 0.42) / 0.36) + SquareOf((v - 0.5) / 0.3) <= 1.0;
    const bool tail = u >= 0.7 && u <= 0.97 && std::abs(v - 0.5) <= (u - 0.7) * 1.3;
    return body || tail;
}
bool CoinShape(double u, double v) { return SquareOf(u - 0.5) + SquareOf(v - 0.5) <= SquareOf(0.46); }
bool RingShape(double u, double v)
{
    const double d = SquareOf(u - 0.5) + SquareOf(v - 0.5);
    return d <= SquareOf(0.46) && d >= SquareOf(0.30);
}
bool StarShape(double u, double v)
{
    // Five points: the reach at each angle runs between the inner and
    // outer radius, straight sided enough at these sizes.
    const double angle = std::atan2(v - 0.53, u - 0.5) + 3.14159265358979 / 2;
    // The angle can be as low as -pi/2 here, and fmod keeps the sign of its first argument, so a
    // full turn is added first. The result runs from 0 to 1 across each fifth of the circle.
    const double sector = std::fmod(angle + 2 * 3.14159265358979, 2 * 3.14159265358979 / 5) / (2 * 3.14159265358979 / 5);
    // The radius is 0.48 where sector is 0 or 1 and 0.2 halfway between. The quarter turn added to
    // the angle puts sector 0 straight up, so one point stands at the top.
    const double reach = 0.2 + 0.28 * std::abs(1 - 2 * sector) * std::abs(1 - 2 * sector);
    return SquareOf(u - 0.5) + SquareOf(v - 0.53) <= SquareOf(reach);
}
bool FlagShape(double u, double v)
{
    const bool pole = u >= 0.2 && u <= 0.3 && v >= 0.04;
    // A triangular cloth: half-height 0.22 at the pole (u = 0.3), shrinking to nothing at u = 0.9.
    const bool cloth = u > 0.3 && u <= 0.9 && v >= 0.08 && std::abs(v - 0.3) <= 0.22 * (0.9 - u) / 0.6;
    return pole || cloth;
}
bool PortalShape(double u, double v) { return SquareOf((u - 0.5) / 0.44) + SquareOf((v - 0.5) / 0.48) <= 1.0; }
// The sum of the two distances, not their squares, makes the outline a diamond.
bool GemShape(double u, double v) { return std::abs(u - 0.5) + std::abs(v - 0.5) <= 0.46; }
bool WholeShape(double, double) { return true; }


// The bosses and the other figures a player must know at a glance, each a
// union of ellipses, discs and bands in units of the frame.
bool InEllipse(double u, double v, double cu, double cv, double ru, double rv)
{
    // cu and cv are the centre, ru and rv the half-axes, which must not be zero. All are fractions
    // of the frame, so a circle here stretches with a frame that is not square.
    return SquareOf((u - cu) / ru) + SquareOf((v - cv) / rv) <= 1.0;
}
bool FrogShape(double u, double v, bool leaping)
{
    const bool body = InEllipse(u, v, 0.5, 0.56, 0.42, 0.2);
    const bool eyes = InEllipse(u, v, 0.3, 0.37, 0.11, 0.08) || InEllipse(u, v, 0.7, 0.37, 0.11, 0.08);
    // Leaping, the legs are two upright strips that hang below the body; otherwise they are two
    // flat ellipses at its sides.
    const bool legs = leaping ? (std::abs(u - 0.22) <= 0.07 || std::abs(u - 0.78) <= 0.07) && v >= 0.6 && v <= 0.97
                              : InEllipse(u, v, 0.2, 0.74, 0.19, 0.06) || InEllipse(u, v, 0.8, 0.74, 0.19, 0.06);
    return body || eyes || legs;
}
bool EagleShape(double u, double v, bool diving)
{
    const bool body = InEllipse(u, v, 0.5, 0.58, 0.15, 0.26);
    const bool head = InEllipse(u, v, 0.5, 0.3, 0.11, 0.11);
    // The wings spread from the shoulders, tips raised when it dives.
    const double reach = std::abs(u - 0.5) / 0.48;
    // The wing's middle line starts at v = 0.5 by the body and rises towards the tips, as smaller
    // v is higher: to 0.42 in level flight and to 0.2 in a dive.
    const double mid = 0.5 - (diving ? 0.3 : 0.08) * reach;
    // The wings thin out from a half-thickness of 0.13 at the middle to 0.039 at the tips.
    const bool wings = reach <= 1.0 && std::abs(v - mid) <= 0.13 * (1.0 - 0.7 * reach);
    const bool tail = v >= 0.8 && v <= 0.95 && std::abs(u - 0.5) <= 0.04 + (v - 0.8);
    return body || head || wings || tail;
}
// The centre of an arm at height v. The start also shifts the phase of the wave, so neighbouring
// arms do not sway in step.
double Arm(double v, double start) { return start + 0.035 * std::sin(v * 22 + start * 9); }
bool OctopusShape(double u, double v)
{
    if (InEllipse(u, v, 0.5, 0.3, 0.34, 0.26)) return true;
    if (v < 0.45 || v > 0.96) return false;
    // Six arms start at u = 0.2, 0.32 and so on to 0.8, each a little thinner towards the bottom.
    // They begin at v = 0.45, above the head's lower end at 0.56, so they grow out of it.
    for (int k = 0; k < 6; ++k) {
        if (std::abs(u - Arm(v, 0.2 + 0.12 * k)) <= 0.045 * (1.1 - (v - 0.45))) return true;
    }
    return false;
}
bool TentacleShape(double u, double v)
{
    return v >= 0.02 && v <= 0.98 && std::abs(u - (0.47 + 0.12 * std::sin(v * 9))) <= 0.14 * (1.0 - 0.55 * v);
}
bool BearShape(double u, double v)
{
    return InEllipse(u, v, 0.5, 0.56, 0.27, 0.42) || InEllipse(u, v, 0.3, 0.2, 0.07, 0.14) ||
        InEllipse(u, v, 0.7, 0.2, 0.07, 0.14);
}
bool PawShape(double u, double v)
{
    const bool pad = InEllipse(u, v, 0.5, 0.45, 0.26, 0.38);
    bool claws = false;
    // Three claws, each a triangle with half-width 0.05 at v = 0.8 and a point at 0.97. The pad
    // ends at 0.83, so the claws are rooted in it.
    for (const double cu : {0.34, 0.5, 0.66}) claws = claws || (v >= 0.8 && v <= 0.97 && std::abs(u - cu) <= 0.05 * (0.97 - v) / 0.17);
    return pad || claws;
}
bool SaucerShape(double u, double v) { return InEllipse(u, v, 0.5, 0.66, 0.45, 0.11); }
// The dome is cut off at v = 0.64, inside the saucer, which spans 0.55 to 0.77 at the middle; the
// straight cut sits within the saucer's outline.
bool DomeShape(double u, double v) { return v <= 0.64 && InEllipse(u, v, 0.5, 0.62, 0.22, 0.24); }
bool PoleShape(double u, double v) { return (std::abs(u - 0.5) <= 0.08 && v >= 0.18) || (v >= 0.96 && std::abs(u - 0.5) <= 0.3); }
// The lamp's lower end at v = 0.19 overlaps the top of the pole at 0.18, so the two pictures join
// when drawn one over the other.
bool LampShape(double u, double v) { return InEllipse(u, v, 0.5, 0.1, 0.42, 0.09); }
bool HeartShape(double u, double v)
{
    // Maps the frame to the coordinates of the usual heart curve: x runs from -1.25 to 1.25, and y
    // is flipped because v grows downwards.
    const double x = (u - 0.5) * 2.5, y = (0.45 - v) * 2.5;
    return std::pow(x * x + y * y - 1, 3) - x * x * y * y * y <= 0;
}
bool CardShape(double u, double v) { return u >= 0.12 && u <= 0.7 && v >= 0.1 && v <= 0.9; }
// The first card's size, moved 0.2 right and 0.08 down; drawn second, it covers part of the first.
bool SecondCardShape(double u, double v) { return u >= 0.32 && u <= 0.9 && v >= 0.18 && v <= 0.96; }
// Adds the towers to the keep, then takes away the notches and the door, which stay transparent.
// The notches cut the odd twelfths of the width above v = 0.25; for the left tower these are the
// columns from 1/12 to 2/12 and from 3/12 to its side. The keep starts at 0.35, so only the towers
// are notched.
bool CastleShape(double u, double v)
{
    const bool keep = u >= 0.2 && u <= 0.8 && v >= 0.35 && v <= 0.95;
    const bool towers = ((u >= 0.06 && u <= 0.3) || (u >= 0.7 && u <= 0.94)) && v >= 0.15 && v <= 0.95;
    // Battlements: every other notch along the tops.
    const bool notch = v < 0.25 && static_cast<int>(u * 12) % 2 == 1;
    const bool door = v >= 0.68 && std::abs(u - 0.5) <= 0.1;
    return (keep || towers) && !notch && !door;
}

// Fills the shape with the paint, a darker edge where it meets the outside.
template <typename Predicate>
void FillShape(RgbaImage& image, Predicate shape, Paint paint, uint8_t alpha)
{
    const int32_t w = image.width, h = image.height;
    // Samples at the middle of a pixel: with w = 4, u takes 0.125, 0.375, 0.625 and 0.875. A pixel
    // off the image counts as outside, so a shape that fills the whole frame still gets a dark
    // border one pixel wide.
    const auto in = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < w && y < h && shape((x + 0.5) / w, (y + 0.5) / h);
    };
    const uint8_t fill[4] = {paint.r, paint.g, paint.b, alpha};
    // A third of each channel: {140, 95, 55} gets the edge {46, 31, 18}.
    const uint8_t edge[4] = {static_cast<uint8_t>(paint.r / 3), static_cast<uint8_t>(paint.g / 3),
                             static_cast<uint8_t>(paint.b / 3), alpha};
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (!in(x, y)) continue;
            // Only the four direct neighbours count. The shape may be asked five times for one
            // pixel, so it has to give the same answer for the same point.
            const bool border = !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
            Put(image, x, y, border ? edge : fill);
        }
    }
}

// A filled disc at a point given in units of the frame, its radius in units of the smaller side.
void Dot(RgbaImage& image, double u, double v, double radius, const uint8_t rgba[4])
{
    // The radius uses the smaller side so that a disc stays round on any frame. It is measured in
    // other units than u and v, which scale with width and height apart.
    const double cx = u * image.width, cy = v * image.height, r = radius * std::min(image.width, image.height);
    // The box is a pixel wider than the disc on each side, to allow for the cast cutting off
    // fractions; the test on the pixel's centre decides the real outline.
    for (int32_t y = static_cast<int32_t>(cy - r - 1); y <= static_cast<int32_t>(cy + r + 1); ++y) {
        for (int32_t x = static_cast<int32_t>(cx - r - 1); x <= static_cast<int32_t>(cx + r + 1); ++x) {
            if (SquareOf(x + 0.5 - cx) + SquareOf(y + 0.5 - cy) <= r * r) Put(image, x, y, rgba);
        }
    }
}

// Two eyes, white with dark pupils, at the given height.
void Eyes(RgbaImage& image, double v, double apart, double size)
{
    const uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t pupil[4] = {20, 20, 30, 255};
    // The pupil must follow its white, because Put overwrites. Both inks are opaque, whatever
    // alpha the sprite has.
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
            // Clear pixels are skipped and alpha is left alone, so a band follows the outline
            // already drawn and keeps its opacity. It must therefore come after the fill; on a
            // blank image it would do nothing.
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
    // Reads the last character, so the name must not be empty.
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

// Without a costume the body takes the head's colour. The pickups pass a bare costume name such as
// "Tigre" to get the same paint as the hero who wears it.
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
    // Halving and adding 50 squeezes each channel into 50 to 177: the walker's {220, 30, 90}
    // becomes {160, 65, 95}.
    return {static_cast<uint8_t>(paint.r / 2 + 50), static_cast<uint8_t>(paint.g / 2 + 50),
            static_cast<uint8_t>(paint.b / 2 + 50)};
}

// A liquid that is neither of the two named here gets the blue of water.
Paint LiquidPaint(const std::string& name)
{
    if (StartsWith(name, "sLava")) return {250, 70, 10};
    if (StartsWith(name, "sCalda")) return {175, 100, 55};
    return {40, 115, 225};
}

Paint Lighter(Paint paint)
{
    // Two parts white to one part paint: the water's {40, 115, 225} gives {183, 208, 245}.
    return {static_cast<uint8_t>((paint.r + 255 * 2) / 3), static_cast<uint8_t>((paint.g + 255 * 2) / 3),
            static_cast<uint8_t>((paint.b + 255 * 2) / 3)};
}

// A boss hit shows redder; lightly hit, paler.
Paint Hurt(const std::string& name, Paint paint)
{
    // The longer word has to be tested first, since a name with "DanoLeve" also contains "Dano"
    // and would turn red instead of pale.
    if (Contains(name, "DanoLeve")) return Lighter(paint);
    // Red moves halfway to 255 while green and blue are halved: the frog's {70, 175, 60} becomes
    // {162, 87, 30}.
    if (Contains(name, "Dano")) return {static_cast<uint8_t>((paint.r + 255) / 2), static_cast<uint8_t>(paint.g / 2), static_cast<uint8_t>(paint.b / 2)};
    return paint;
}

constexpr Paint kHighlight = {255, 215, 0};

// Which family a sprite's name belongs to: the first rule that matches the
// whole name, or its start where the rule says so.
struct LookRule {
    const char* name;
    // True: the name only has to start with the text. False: the whole name must equal it.
    bool prefix;
    PlaceholderLook look;
};
// The order matters where a prefix covers another entry: "sPlayer2Secreto" must stand before
// "sPlayer", and "sPlataformaObjeto" before "sPlataforma", or the shorter prefix would take them.
// Whole-name rules such as "sOK" do not catch "sOKCastelo", so their place is free.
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
    {"sPlataformaObjeto", false, PlaceholderLook::Ferry},
    {"sPlataforma", true, PlaceholderLook::Plank},
    {"sCheckPoint", false, PlaceholderLook::Flag},
    {"sPortal", false, PlaceholderLook::Portal},
    {"sPowerUp", true, PlaceholderLook::Gem},
    {"bMoitasFrente", false, PlaceholderLook::Tufts},
    {"bMoitasFrenteMundo2", false, PlaceholderLook::Tufts},
    {"bMoitasFrenteMundo5", false, PlaceholderLook::Tufts},
    {"sSapo", true, PlaceholderLook::Frog},
    {"sAguia", true, PlaceholderLook::Eagle},
    {"sTentaculoPolvo", false, PlaceholderLook::Tentacle},
    {"sPolvo", true, PlaceholderLook::Octopus},
    {"sUrso", true, PlaceholderLook::Bear},
    {"sPata", true, PlaceholderLook::Paw},
    {"sAlien", true, PlaceholderLook::Alien},
    {"sPoste", true, PlaceholderLook::Lamp},
    {"sLife", false, PlaceholderLook::Heart},
    {"sPegaPowerUp", true, PlaceholderLook::Burst},
    {"sSelecionaCartaMemoria", false, PlaceholderLook::Frame},
    {"sSelecionaFase", true, PlaceholderLook::Frame},
    {"sSelecionaInventario", false, PlaceholderLook::Frame},
    {"sLogo", true, PlaceholderLook::Logo},
    {"sLevel", false, PlaceholderLook::Marker},
    {"sOK", false, PlaceholderLook::Marker},
    {"sBlock", false, PlaceholderLook::Marker},
    {"sCastelo", true, PlaceholderLook::Castle},
    {"sOKCastelo", true, PlaceholderLook::Castle},
    {"sBlockCastelo", true, PlaceholderLook::Castle},
    {"bCeu", true, PlaceholderLook::Sky},
    {"bColinas", true, PlaceholderLook::Hills},
    {"bMontanhas", true, PlaceholderLook::Hills},
    {"sNuvens", true, PlaceholderLook::Cloud},
    {"sPoeira", false, PlaceholderLook::Cloud},
    {"sTileAnimadoFundoMapa", false, PlaceholderLook::Tile},
    {"sTilesAnimadosMapa", true, PlaceholderLook::Tile},
    {"bParedeCastelo", false, PlaceholderLook::Bricks},
    {"bColunasTrasCastelo", false, PlaceholderLook::Columns},
    {"bColunasFrenteCastelo", false, PlaceholderLook::Columns},
    {"sMemory", false, PlaceholderLook::Bonus},
    {"sOKMemory", false, PlaceholderLook::Bonus},
    {"sBlockMemory", false, PlaceholderLook::Bonus},
};

// The costume each pickup puts on, by the pickup's number (none for the first).
constexpr struct {
    // Compared with the last character of the sprite's name. 'p' serves the pickup without a
    // number, whose name ends in the p of "PowerUp".
    char number;
    const char* costume;
} kPickupCostumes[] = {{'p', "Macaco"}, {'2', "Tigre"}, {'3', "Abelha"}, {'4', "Tartaruga"}};
// The widest clear rim around a button's face; small buttons get less.
constexpr int32_t kButtonMargin = 5;

}  // namespace

// The first match in table order wins. A name that no rule knows becomes a Box, so a new sprite
// gets a picture without an entry here.
PlaceholderLook PlaceholderArt_LookOf(const std::string& name)
{
    for (const LookRule& rule : kLookRules) {
        if (rule.prefix ? StartsWith(name, rule.name) : name == rule.name) return rule.look;
    }
    return PlaceholderLook::Box;
}

// The part of the picture that is painted, with right and bottom inclusive. Looks other than
// Button use the whole picture.
PixelBox PlaceholderArt_Face(const std::string& name, int32_t width, int32_t height)
{
    if (PlaceholderArt_LookOf(name) != PlaceholderLook::Button) return {0, 0, width - 1, height - 1};
    // The margin shrinks with the button so that a face remains: 20 x 20 gives (20 - 1) / 4 = 4,
    // and a side of 1 gives 0.
    const int32_t margin = std::min(kButtonMargin, (std::min(width, height) - 1) / 4);
    // A button taller than wide gets a square face at its top: 100 x 160 gives rows 5 to 94, and
    // the rows below stay transparent.
    const int32_t bottom = height > width ? width - 1 - margin : height - 1 - margin;
    return {margin, margin, width - 1 - margin, bottom};
}

// Draws one frame of a sprite or one background. The origin places the Box's cross, the Ferry's
// board and the Bonus's cards; a negative frame leaves out the number. Width and height must be
// positive.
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
    // A branch that breaks falls through to the frame number at the end; one that returns leaves
    // the picture without it. A new look has to choose between the two.
    switch (look) {
        case L::Box:
        case L::Button: {
            const PixelBox box = PlaceholderArt_Face(name, width, height);
            // The bounds are inclusive, hence the + 1. The face is filled as a picture of its own
            // so that its dark edge runs around the face and not around the whole frame.
            RgbaImage face = Blank(box.right - box.left + 1, box.bottom - box.top + 1);
            FillShape(face, WholeShape, named, alpha);
            for (int32_t y = 0; y < face.height; ++y) {
                const uint8_t* from = &face.pixels[static_cast<size_t>(y) * face.width * 4];
                std::copy(from, from + static_cast<size_t>(face.width) * 4,
                          &image.pixels[(static_cast<size_t>(y + box.top) * width + box.left) * 4]);
            }
            // A large picture (a window, a title, a scene) shows no cross: it would run through its words.
            const bool large = width >= 256 && height >= 256;
            // The cross marks the sprite's origin, so it is left out when that point lies outside
            // the picture, and buttons do not get one.
            if (look == L::Box && !large && originX >= 0 && originY >= 0 && originX < width && originY < height) {
                // On a 64 x 64 picture each arm is 8 pixels long, 17 across with the centre.
                const int32_t arm = std::max(2, std::min(width, height) / 8);
                for (int32_t d = -arm; d <= arm; ++d) {
                    Put(image, originX + d, originY, white);
                    Put(image, originX, originY + d, white);
                }
            }
            // The digits grow with the smaller side: 48 gives scale 2, 96 and more give 4. Below
            // 24 the division yields 0, which would draw nothing, so 1 is the least.
            const int32_t scale = std::clamp(std::min(width, height) / 24, 1, 4);
            if (frame >= 0) DrawNumber(image, frame, box.left + 2, box.top + 2, scale, white);
            return image;
        }
        case L::Highlight:
            FillShape(image, WholeShape, kHighlight, alpha);
            return image;
        case L::Hero:
            // Fills head and body together first; the head is then painted over with its own
            // colour and edge.
            FillShape(image, HeroShape, HeroBody(name), alpha);
            // The head in the hero's own colour over the costume's body.
            FillShape(image, [](double u, double v) { return SquareOf(u - 0.5) + SquareOf(v - 0.22) <= SquareOf(0.18); },
                      HeroHead(name), alpha);
            if (Contains(name, "Abelha")) {
                const Paint black = {30, 30, 30};
                // Two stripes across the body. On a 64 x 64 frame they are rows 35 to 38 and 48 to
                // 51, in columns 17 to 47.
                for (const double v : {0.55, 0.75}) {
                    Band(image, static_cast<int32_t>(v * height), static_cast<int32_t>(v * height) + std::max(2, height / 16),
                         width / 4 + 1, width * 3 / 4, black);
                }
            }
            Eyes(image, 0.22, 0.07, 0.045);
            break;
        case L::Walker:
            FillShape(image, WalkerShape, Dimmed({220, 30, 90}, knockedOut), alpha);
            // A knocked-out walker is told by the dim paint and the missing eyes; the other enemy
            // looks do the same.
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
            // One branch serves the three kinds of fish: the name picks the colour, and the
            // outline is shared.
            const Paint paint = Contains(name, "Esperto")    ? Paint{90, 110, 250}
                                : Contains(name, "Persegue") ? Paint{170, 25, 60}
                                                             : Paint{30, 185, 160};
            FillShape(image, FishShape, Dimmed(paint, knockedOut), alpha);
            if (!knockedOut) {
                // One eye, towards the head.
                const uint8_t eye[4] = {255, 255, 255, 255}, pupil[4] = {20, 20, 30, 255};
                // The head is on the left, so the pupil sits left of the eye's centre. Eyes is not
                // used here because it draws a pair, with pupils to the right.
                Dot(image, 0.24, 0.44, 0.08, eye);
                Dot(image, 0.22, 0.44, 0.04, pupil);
            }
            break;
        }
        case L::Coin:
            // The picked-up coin is a hollow ring, so it differs in outline and not only in
            // colour.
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
            // Three cases: a surface piece gets a lighter strip along its top, a map piece without
            // a surface stays flat, and the rest get dashes.
            if (Contains(name, "Topo")) {
                Band(image, 0, std::max(2, height / 8), 0, width, Lighter(paint));
                // The map's water is scenery: no frame number on it.
                if (Contains(name, "Mapa")) return image;
            } else if (Contains(name, "Mapa")) {
                return image;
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
                // For a 64 x 16 plank mid is 8 and reach is 4: column 3 gets one pixel and column
                // 7 gets nine, so each arrow points outwards to its end of the plank.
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
            // Frame 1 is the green flag; the other frames have a pale cloth.
            FillShape(image, FlagShape, frame == 1 ? Paint{60, 200, 80} : Paint{235, 235, 235}, alpha);
            // The pole stays grey whatever the cloth.
            Band(image, 0, height, width / 5, width * 3 / 10 + 1, {170, 170, 175});
            break;
        case L::Gem: {
            Paint paint = named;
            for (const auto& pickup : kPickupCostumes) {
                // A pickup shows the colour of the costume it is paired with in kPickupCostumes;
                // with no match it keeps the colour from the name's hash.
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
        case L::Tufts: {
            // Three clumps of blades standing on the bottom row, open ground
            // between them: over a pit the gap shows through. Darker than any
            // ground, so that no clump reads as a ledge.
            const Paint paint = Contains(name, "Mundo2")   ? Paint{20, 50, 60}
                                : Contains(name, "Mundo5") ? Paint{40, 30, 50}
                                                           : Paint{20, 55, 25};
            const uint8_t ink[4] = {paint.r, paint.g, paint.b, alpha};
            // A clump is a ninth of the width but at least 8 pixels: 100 on a picture 900 wide.
            const int32_t span = std::max(8, width / 9);
            for (const double at : {0.1, 0.43, 0.76}) {
                const int32_t left = static_cast<int32_t>(at * width);
                for (int32_t x = left; x < left + span && x < width; ++x) {
                    const double t = static_cast<double>(x - left) / span;
                    // The sine runs through two full turns across a clump, and its absolute value
                    // makes four blades of them.
                    const double blade = std::abs(std::sin(t * 3.14159265358979 * 4));
                    // The second sine brings the clump down to nothing at both ends. The blades
                    // stay below 0.35 + 0.5 = 0.85 of the height.
                    const int32_t tall = static_cast<int32_t>(height * (0.35 + 0.5 * blade) * std::sin(t * 3.14159265358979));
                    for (int32_t y = height - tall; y < height; ++y) Put(image, x, y, ink);
                }
            }
            return image;
        }
        case L::Ferry: {
            // The board lies in the bottom rows, where the platform carries;
            // above it a thin rope to a pulley shows it travels.
            const int32_t board = std::max(1, height - std::max(originY, 0));
            // With height 64 and originY 48 the board is 16 rows thick and starts at row 48; the
            // rows above stay transparent. A negative origin counts as 0 and makes the whole
            // picture board, and an origin below the picture still leaves one row.
            const int32_t top = height - board;
            FillShape(image, [&](double, double v) { return v * height >= top; }, {140, 95, 55}, alpha);
            const uint8_t yellow[4] = {255, 220, 40, 255};
            const int32_t mid = top + board / 2, reach = std::max(1, board / 2 - 1);
            for (int32_t d = 0; d <= reach; ++d) {
                for (int32_t y = mid - d; y <= mid + d; ++y) {
                    // The column nearest the end is the tallest and the innermost has one pixel,
                    // so these arrows point inwards, the reverse of the plank's.
                    Put(image, 3 + reach - d, y, yellow);
                    Put(image, width - 4 - reach + d, y, yellow);
                }
            }
            return image;
        }
        case L::Frog: {
            const bool leaping = Contains(name, "Pulando");
            // FillShape is a template, so it takes a lambda that captures the pose; a plain Shape
            // pointer could not carry it.
            FillShape(image, [&](double u, double v) { return FrogShape(u, v, leaping); }, Hurt(name, {70, 175, 60}), alpha);
            Band(image, height * 62 / 100, height * 62 / 100 + std::max(2, height / 60), width / 4, width * 3 / 4, {30, 70, 30});
            Eyes(image, 0.37, 0.2, 0.07);
            return image;
        }
        case L::Eagle: {
            const bool diving = Contains(name, "Descendo");
            // The fallen eagle is grey whatever else its name says; Hurt is asked only for the
            // others.
            const Paint feathers = Contains(name, "Caido") ? Paint{120, 110, 100} : Hurt(name, {125, 80, 40});
            FillShape(image, [&](double u, double v) { return EagleShape(u, v, diving); }, feathers, alpha);
            // The same ellipse as the head in EagleShape, painted again in white; move both
            // together. Beak and eyes follow, since this fill would cover them.
            FillShape(image, [](double u, double v) { return InEllipse(u, v, 0.5, 0.3, 0.11, 0.11); }, {240, 240, 235}, alpha);
            const uint8_t beak[4] = {250, 190, 30, 255};
            Dot(image, 0.5, 0.38, 0.05, beak);
            Eyes(image, 0.28, 0.05, 0.035);
            return image;
        }
        case L::Octopus:
            FillShape(image, OctopusShape, Hurt(name, {150, 60, 170}), alpha);
            Eyes(image, 0.3, 0.12, 0.06);
            return image;
        case L::Tentacle: {
            FillShape(image, TentacleShape, {150, 60, 170}, alpha);
            const uint8_t sucker[4] = {230, 170, 230, 255};
            // Eight suckers, from v = 0.12 to 0.82 in steps of 0.1, on the middle line of
            // TentacleShape.
            for (double v = 0.12; v < 0.9; v += 0.1) Dot(image, 0.47 + 0.12 * std::sin(v * 9), v, 0.05, sucker);
            return image;
        }
        case L::Bear: {
            FillShape(image, BearShape, Hurt(name, {120, 75, 40}), alpha);
            FillShape(image, [](double u, double v) { return InEllipse(u, v, 0.5, 0.72, 0.11, 0.14); }, {210, 170, 120}, alpha);
            const uint8_t nose[4] = {25, 20, 20, 255};
            Dot(image, 0.5, 0.65, 0.05, nose);
            Eyes(image, 0.45, 0.08, 0.05);
            return image;
        }
        case L::Paw: {
            FillShape(image, PawShape, Hurt(name, {120, 75, 40}), alpha);
            FillShape(image, [](double u, double v) { return InEllipse(u, v, 0.5, 0.5, 0.14, 0.18); }, {210, 170, 120}, alpha);
            // Turns all that lies below 80% of the height pale, the claws but also the bottom of
            // the pad.
            Band(image, height * 8 / 10, height, 0, width, {240, 240, 230});
            // The pad reaches down to v = 0.83, so it is painted again over the pale band; only
            // the claws keep that colour. This covers the palm too, which is why the palm comes
            // once more after it.
            FillShape(image, [](double u, double v) { return InEllipse(u, v, 0.5, 0.45, 0.26, 0.38); }, Hurt(name, {120, 75, 40}), alpha);
            FillShape(image, [](double u, double v) { return InEllipse(u, v, 0.5, 0.5, 0.14, 0.18); }, {210, 170, 120}, alpha);
            return image;
        }
        case L::Alien: {
            // The glass is drawn unless the name says it is gone.
            const bool shielded = !Contains(name, "SemProtecao");
            FillShape(image, [](double u, double v) { return InEllipse(u, v, 0.5, 0.47, 0.1, 0.12); }, Hurt(name, {90, 210, 80}), alpha);
            Eyes(image, 0.46, 0.045, 0.03);
            FillShape(image, SaucerShape, {150, 160, 175}, alpha);
            if (shielded) {
                // The glass: see-through, its pilot inside.
                for (int32_t y = 0; y < height; ++y) {
                    for (int32_t x = 0; x < width; ++x) {
                        uint8_t* p = &image.pixels[(static_cast<size_t>(y) * width + x) * 4];
                        if (!DomeShape((x + 0.5) / width, (y + 0.5) / height)) continue;
                        // Only pixels still clear become glass, so the pilot and the saucer drawn
                        // before keep their colours. Drawing the glass earlier would let them
                        // cover it.
                        if (p[3] == 0) {
                            p[0] = 150, p[1] = 220, p[2] = 255, p[3] = 110;
                        }
                    }
                }
            }
            const uint8_t light[4] = {255, 230, 60, 255};
            const int lights = Contains(name, "Ataque") ? 7 : 5;
            // Spaces the lights evenly from u = 0.18 to 0.82: five lights stand 0.16 apart, and
            // the attack squeezes seven into the same span.
            for (int k = 0; k < lights; ++k) Dot(image, 0.18 + 0.64 * k / (lights - 1), 0.68, 0.02, light);
            return image;
        }
        case L::Lamp: {
            FillShape(image, PoleShape, {70, 70, 80}, alpha);
            FillShape(image, LampShape, {255, 225, 120}, alpha);
            return image;
        }
        case L::Heart:
            // Frame 1 is the empty heart, grey and without the shine; the other frames are full.
            FillShape(image, HeartShape, frame == 1 ? Paint{80, 80, 90} : Paint{230, 40, 60}, alpha);
            if (frame != 1) {
                const uint8_t shine[4] = {255, 170, 180, 255};
                Dot(image, 0.33, 0.33, 0.07, shine);
            }
            return image;
        case L::Burst: {
            Paint paint = {255, 240, 150};
            for (const auto& pickup : kPickupCostumes) {
                // The last character picks the costume, as for the Gem. A name that matches no
                // entry keeps the pale yellow.
                if (name.back() == pickup.number || (pickup.number == 'p' && name == "sPegaPowerUp")) paint = HeroBody(pickup.costume);
            }
            const uint8_t ink[4] = {paint.r, paint.g, paint.b, alpha};
            // The ring of dots widens with the frame, from 0.18 at frame 0 to 0.40 at frame 29. A
            // negative frame is drawn like frame 0.
            const double spread = 0.18 + 0.22 * std::max(frame, 0) / 29.0;
            for (int k = 0; k < 8; ++k) {
                const double angle = k * 3.14159265358979 / 4;
                Dot(image, 0.5 + spread * std::cos(angle), 0.5 + spread * std::sin(angle), 0.06, ink);
            }
            return image;
        }
        case L::Frame: {
            const uint8_t ink[4] = {kHighlight.r, kHighlight.g, kHighlight.b, 255};
            // The rim is a sixteenth of the smaller side, at least 3 pixels: 96 x 96 gives 6. The
            // middle stays clear so that the picked item shows through.
            const int32_t thick = std::max(3, std::min(width, height) / 16);
            for (int32_t y = 0; y < height; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    if (x < thick || y < thick || x >= width - thick || y >= height - thick) Put(image, x, y, ink);
                }
            }
            return image;
        }
        case L::Logo: {
            FillShape(image, [](double u, double v) { return InEllipse(u, v, 0.5, 0.5, 0.28, 0.28); },
                      StartsWith(name, "sLogo2") ? Paint{60, 150, 230} : Paint{240, 140, 40}, alpha);
            const uint8_t ring[4] = {250, 240, 200, 255};
            for (int32_t x = 0; x < width; ++x) {
                const double u = (x + 0.5) / width;
                const double t = (u - 0.5) / 0.46;
                // Beyond the ring's ends 1 - t * t is negative and its square root would not be a
                // number, so these columns are skipped.
                if (std::abs(t) > 1) continue;
                // The lower half of a flat ellipse, tilted: v goes from 0.42 at the left end
                // through 0.6 in the middle to 0.58 at the right. Only this front half is drawn,
                // so the ring seems to pass behind the disc.
                const double v = 0.5 + 0.1 * std::sqrt(1 - t * t) + 0.08 * t;
                for (int32_t d = -2; d <= 2; ++d) Put(image, x, static_cast<int32_t>(v * height) + d, ring);
            }
            return image;
        }
        case L::Marker: {
            const bool won = StartsWith(name, "sOK"), locked = StartsWith(name, "sBlock");
            const Paint stone = won ? Paint{60, 180, 80} : locked ? Paint{110, 110, 115} : Paint{60, 120, 220};
            FillShape(image, CoinShape, stone, alpha);
            const uint8_t mark[4] = {255, 255, 255, 255};
            if (won) {
                // A tick.
                for (int32_t d = 0; d < width / 3; ++d) {
                    for (int32_t t = 0; t < 4; ++t) {
                        // The short stroke goes down to the right. On 48 x 48 it starts at (16,
                        // 24) and is 6 columns long.
                        if (d < width / 8) Put(image, width / 3 + d, height / 2 + d + t - 2, mark);
                        // The long stroke starts where the short one ends, (22, 30) in the same
                        // example, and climbs two rows for each column. Its upper part may leave
                        // the picture; Put drops those pixels.
                        Put(image, width / 3 + width / 8 + d, height / 2 + width / 8 - d * 2 + t - 2, mark);
                    }
                }
            } else if (locked) {
                Band(image, height * 46 / 100, height * 54 / 100, width / 5, width * 4 / 5, {40, 40, 45});
            } else {
                Dot(image, 0.5, 0.5, 0.16, mark);
            }
            return image;
        }
        case L::Castle: {
            const bool won = StartsWith(name, "sOK"), locked = StartsWith(name, "sBlock");
            const Paint stone = won ? Paint{60, 180, 80} : locked ? Paint{95, 90, 100} : Paint{185, 175, 160};
            FillShape(image, CastleShape, stone, alpha);
            // A red pennant over the middle.
            const uint8_t flag[4] = {220, 40, 40, 255};
            // A right triangle with its upright side on the middle column: with height 96 it is 16
            // pixels wide in row 0 and 1 pixel wide in row 15.
            for (int32_t y = 0; y < height / 6; ++y) {
                for (int32_t x = width / 2; x < width / 2 + (height / 6 - y); ++x) Put(image, x, y, flag);
            }
            return image;
        }
        case L::Bonus: {
            const bool won = StartsWith(name, "sOK"), locked = StartsWith(name, "sBlock");
            // Only the bottom square when the picture stands on its origin row.
            const double top = originY > 0 && originY < height ? static_cast<double>(originY) / height : 0;
            // Stretches the part below top back to 0..1 for the card shapes: with originY 64 of
            // 128, top is 0.5 and v = 0.75 maps to 0.5. The origin is below height whenever it is
            // used, so 1 - top is not zero.
            const auto within = [top](double v) { return (v - top) / (1 - top); };
            const Paint back = won ? Paint{60, 180, 80} : locked ? Paint{95, 90, 100} : Paint{250, 195, 30};
            // The v >= top test keeps the cards in the lower part. The white card goes first
            // because the coloured one overlaps it.
            FillShape(image, [&](double u, double v) { return v >= top && CardShape(u, within(v)); }, {240, 240, 240}, alpha);
            FillShape(image, [&](double u, double v) { return v >= top && SecondCardShape(u, within(v)); }, back, alpha);
            const uint8_t star[4] = {255, 255, 255, 255};
            // (0.61, 0.57) is the centre of the second card, carried into the part below top.
            Dot(image, 0.61, top + (1 - top) * 0.57, 0.1, star);
            return image;
        }
        case L::Sky: {
            // Day blue; the snow world's paler, the sea's greener, the fourth world's at dusk.
            const Paint sky = Contains(name, "neve")  ? Paint{170, 195, 220}
                              : Contains(name, "Mar") ? Paint{80, 170, 200}
                              : name == "bCeu5"       ? Paint{225, 150, 110}
                                                      : Paint{105, 165, 230};
            for (int32_t y = 0; y < height; ++y) {
                // A picture one row high would divide by zero, so it takes the top colour.
                const double t = height > 1 ? static_cast<double>(y) / (height - 1) : 0;
                // Moves up to 35% of the way to white at the bottom row: a red of 105 ends at 157.
                const uint8_t rgba[4] = {static_cast<uint8_t>(sky.r + (255 - sky.r) * t * 0.35),
                                         static_cast<uint8_t>(sky.g + (255 - sky.g) * t * 0.35),
                                         static_cast<uint8_t>(sky.b + (255 - sky.b) * t * 0.35), alpha};
                for (int32_t x = 0; x < width; ++x) Put(image, x, y, rgba);
            }
            return image;
        }
        case L::Hills: {
            // The ridge repeats across the width, so tiled copies join; the
            // fill fades out over its lower part, leaving no edge at its foot.
            const bool peaks = Contains(name, "Montanhas");
            const Paint paint = Contains(name, "Amarel") ? Paint{200, 180, 90} : Paint{80, 150, 80};
            for (int32_t x = 0; x < width; ++x) {
                const double u = (x + 0.5) / width, turn = 2 * 3.14159265358979;
                // Both waves fit a whole number of times into the width, three peaks or two
                // swells, which is what makes the edges join; a new factor must be whole too. For
                // the peaks the wave is 0 at a summit.
                const double wave = peaks ? std::abs(std::fmod(u * 3, 1.0) - 0.5) * 2 : 0.5 + 0.5 * std::sin(u * turn * 2);
                // The ridge is a height in v, so a smaller value is a higher hill: 0.2 to 0.5 for
                // the peaks. The extra ripple of the rounded hills also repeats a whole number of
                // times.
                const double ridge = 0.2 + 0.3 * wave + (peaks ? 0 : 0.05 * std::sin(u * turn * 3 + 1));
                for (int32_t y = static_cast<int32_t>(ridge * height); y < height; ++y) {
                    const double v = (y + 0.5) / height;
                    // Full strength down to v = 0.6, half at 0.8, nothing at the bottom.
                    const double fade = std::clamp((1.0 - v) / 0.4, 0.0, 1.0);
                    const uint8_t rgba[4] = {paint.r, paint.g, paint.b, static_cast<uint8_t>(alpha * fade)};
                    Put(image, x, y, rgba);
                }
            }
            return image;
        }
        case L::Cloud: {
            // The landing's dust is the same puff, low, beige and faint.
            const bool dust = name == "sPoeira";
            // Three overlapping puffs, with a flat strip filling the gaps at their foot. Dust is
            // capped at alpha 120, so a sprite fainter than that keeps its own alpha.
            FillShape(image, [](double u, double v) {
                return InEllipse(u, v, 0.3, 0.62, 0.22, 0.26) || InEllipse(u, v, 0.52, 0.45, 0.25, 0.36) ||
                    InEllipse(u, v, 0.74, 0.62, 0.22, 0.26) || (v >= 0.62 && v <= 0.86 && u >= 0.3 && u <= 0.74);
            }, dust ? Paint{215, 200, 175} : Paint{250, 250, 255}, dust ? std::min<uint8_t>(alpha, 120) : alpha);
            return image;
        }
        case L::Tile:
            FillShape(image, WholeShape, named, alpha);
            return image;
        case L::Bricks: {
            const uint8_t stone[4] = {95, 90, 110, alpha}, mortar[4] = {70, 65, 85, alpha};
            for (int32_t y = 0; y < height; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    // Bricks are 64 x 32 and odd courses move half a brick: row 40 lies in course
                    // 1, so its upright joints fall at x = 32, 96 and so on. Each course starts
                    // with a row of mortar.
                    const int32_t course = y / 32, shift = course % 2 == 0 ? 0 : 32;
                    Put(image, x, y, y % 32 == 0 || (x + shift) % 64 == 0 ? mortar : stone);
                }
            }
            return image;
        }
        // The pillars stand at a quarter and three quarters of the width, so they stay evenly
        // spaced where copies are laid side by side.
        case L::Columns:
            // Two pillars in each width, a capital on each, the rest open.
            FillShape(image, [](double u, double) { return std::abs(u - 0.25) <= 0.07 || std::abs(u - 0.75) <= 0.07; },
                      {150, 140, 165}, alpha);
            return image;
    }
    // Reached by the looks that break above. The number goes on last so that nothing covers it.
    if (frame >= 0) DrawNumber(image, frame, 1, 1, 1, white);
    return image;
}

// Builds the tile picture as strips of rows: grassed ground at the top, bare earth and planks at
// the rows the two strip constants give. The fill makes the picture opaque everywhere, which the
// bands need, as they paint only on opaque pixels.
RgbaImage PlaceholderArt_Tiles(int32_t width, int32_t height)
{
    RgbaImage image = Blank(width, height);
    FillShape(image, WholeShape, {125, 85, 50}, 255);
    Band(image, 0, std::min(height, 6), 0, width, {70, 170, 60});
    // Every 64 pixels a darker seam, so that a wall shows its cells.
    for (int32_t x = 63; x < width; x += 64) Band(image, 0, std::min(height, kPlaceholderPlankStrip), x, x + 1, {70, 45, 25});
    // The ground's look without the grass, 64 rows with the same seams. Each strip is cut to the
    // picture's height and left out if it would start below it.
    if (height > kPlaceholderEarthStrip) {
        Band(image, kPlaceholderEarthStrip, std::min(height, kPlaceholderEarthStrip + 64), 0, width, {125, 85, 50});
        for (int32_t x = 63; x < width; x += 64) {
            Band(image, kPlaceholderEarthStrip, std::min(height, kPlaceholderEarthStrip + 64), x, x + 1, {70, 45, 25});
        }
    }
    // Boards 16 rows high and 32 columns wide, each with a darker last row and last column.
    // Painted last, they win over what lay in these rows.
    if (height > kPlaceholderPlankStrip) {
        const int32_t top = kPlaceholderPlankStrip, bottom = std::min(height, 2 * kPlaceholderPlankStrip);
        Band(image, top, bottom, 0, width, {200, 150, 80});
        for (int32_t y = top + 15; y < bottom; y += 16) Band(image, y, y + 1, 0, width, {140, 95, 45});
        for (int32_t x = 31; x < width; x += 32) Band(image, top, bottom, x, x + 1, {140, 95, 45});
    }
    return image;
}

// Packs in rows: pictures go left to right, a full row starts a new one below it, and a full page
// starts the next. Each result stands at its picture's own index, whatever the order of placing.
// pageCount is only an output. A picture larger than a page throws.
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
        // Only the picture itself has to fit, not the gap after it, so one as wide as the page is
        // accepted. On a page of 100, widths 60 and 50 do not share a row, since 61 + 50 is 111.
        if (x + image.width > pageSize) {
            x = 0;
            y += rowHeight + 1;
            rowHeight = 0;
        }
        // Only a new row can overflow the page: within a row the pictures are no taller than the
        // first, which already fitted.
        if (y + image.height > pageSize) {
            ++page;
            x = y = rowHeight = 0;
        }
        places[i] = {page, x, y};
        pageUsed = true;
        // Leaves one clear pixel between neighbours, as the row step does below.
        x += image.width + 1;
        rowHeight = std::max(rowHeight, image.height);
    }
    // No pictures means no pages, though page is still 0 then.
    pageCount = pageUsed ? page + 1 : 0;
    return places;
}

// places runs parallel to images and must lie within pageSize and pageCount, because the rows are
// copied without a bounds check. The result holds one PNG for each page, in page order.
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
            // The row's target is counted in pixels of the page, whose width is pageSize, and then
            // times 4 for the bytes.
            uint8_t* to = &page.pixels[(static_cast<size_t>(places[i].y + row) * pageSize + places[i].x) * 4];
            std::copy(from, from + static_cast<size_t>(image.width) * 4, to);
        }
    }
    std::vector<std::vector<uint8_t>> files;
    for (const RgbaImage& page : pages) files.push_back(PlaceholderArt_EncodePng(page));
    return files;
}

// Encodes to memory as 8-bit RGBA. The pixels must be tightly packed, top row first, as Blank lays
// them out.
std::vector<uint8_t> PlaceholderArt_EncodePng(const RgbaImage& image)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) throw std::runtime_error("libpng: cannot start a PNG");
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this setjmp, which then returns non-zero. One
    // branch thus handles both a failed info struct and any error in the calls below, and it frees
    // the structs before throwing.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        throw std::runtime_error("libpng: cannot write the PNG");
    }
    // The output goes to the vector through WriteToVector; the last argument is the flush
    // callback, which memory does not need.
    png_set_write_fn(png, &out, WriteToVector, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t row = 0; row < image.height; ++row) {
        png_write_row(png, const_cast<png_bytep>(&image.pixels[static_cast<size_t>(row) * image.width * 4]));
    }
    // Writes the closing chunk; without it the vector would hold an incomplete PNG.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
