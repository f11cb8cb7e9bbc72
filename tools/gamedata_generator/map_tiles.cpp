/*
 * Turns the world map's markers into room tiles and paints the atlas those tiles are cut from.
 * MapTiles_Place finds the markers by object name, sorts them from left to right, appends the dots
 * between neighbours and then the plates. MapTiles_Atlas fills the same cells with pixels. The two
 * share no state but the cell constants, so the source part a tile names and the cell painted
 * there stay in step only while both use them.
 */
#include "tools/gamedata_generator/map_tiles.h"

#include <algorithm>
#include <cmath>

#include "tools/gamedata_generator/font_raster.h"

namespace {

// Four cells a row make the full atlas 256 pixels wide; cells 0 to 46 need 12 rows, so 192 pixels
// of height.
constexpr int32_t kPlateWidth = 64, kPlateHeight = 16, kPlatesPerRow = 4;
constexpr int32_t kDot = 12;
// The cells after the levels' plates: the bonus stages' star, then the dot.
constexpr int32_t kLevelPlates = 45, kBonusPlate = kLevelPlates, kDotCell = kBonusPlate + 1;
// Measured from one dot's start to the next, which leaves 10 pixels between dots of 12 on a level
// path.
constexpr int32_t kDotSpacing = 22;

// Level N's plate: the levels other than the castles, in order.
int32_t PlateOf(int32_t level) { return level - level / 10 - 1; }

// The number after a prefix that starts the name and makes it up with its
// digits (none: 0), or -1 when the name is not of that form.
int32_t NumberAfter(const std::string& name, const std::string& prefix)
{
    // For the prefix "oLevel", "oLevel12" gives 12, while "oLevelMemory" leaves "Memory" and gives
    // -1, so it goes on to its own branch in MapTiles_Place.
    if (name.rfind(prefix, 0) != 0) return -1;
    const std::string rest = name.substr(prefix.size());
    if (!std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
    return rest.empty() ? 0 : std::stoi(rest);
}

// Room pixels. The height is not kept because every marker is taken as 64 high.
struct Marker {
    int32_t left, top, width;
    int32_t plate;  // -1: none
};

}  // namespace

// Level 49 gives "9-5". A multiple of ten would give "0-", but the atlas asks for no such level.
std::string MapTiles_Label(int32_t level) { return std::to_string(level % 10) + "-" + std::to_string(level / 10 + 1); }

// Each instance's object must be a valid index into objectNames, since it is used unchecked.
void MapTiles_Place(ManifestRoom& room, const std::vector<std::string>& objectNames, int32_t atlas)
{
    std::vector<Marker> markers;
    for (const ManifestInstance& i : room.instances) {
        const std::string& name = objectNames[static_cast<size_t>(i.object)];
        if (const int32_t n = NumberAfter(name, "oLevel"); n > 0) {
            // Level 11 gets plate 11 - 1 - 1 = 9 and level 49 plate 44, the last one. Multiples of
            // ten and levels from 50 up join the path without a plate.
            markers.push_back({i.x, i.y, 64, n % 10 != 0 && n < 50 ? PlateOf(n) : -1});
        } else if (NumberAfter(name, "oLevelMemory") >= 0) {
            markers.push_back({i.x, i.y, 64, kBonusPlate});
        } else if (name == "oLevelInventory") {
            markers.push_back({i.x, i.y, 64, -1});
        } else if (name == "oFaseFinal") {
            // Its picture of 128 pixels hangs 32 to the left of its place.
            markers.push_back({i.x - 32, i.y, 128, -1});
        }
    }
    // Stable, so markers with the same left edge keep their placement order and the path is the
    // same on every run.
    std::stable_sort(markers.begin(), markers.end(), [](const Marker& a, const Marker& b) { return a.left < b.left; });
    // Whether a dot with this top-left corner would touch a marker or the strip above it kept for
    // a plate, with a small margin.
    const auto inside = [&](double x, double y) {
        return std::any_of(markers.begin(), markers.end(), [&](const Marker& m) {
            return x + kDot > m.left - 2 && x < m.left + m.width + 2 && y + kDot > m.top - kPlateHeight - 4 && y < m.top + 66;
        });
    };
    const int32_t dotX = (kDotCell % kPlatesPerRow) * kPlateWidth, dotY = (kDotCell / kPlatesPerRow) * kPlateHeight;
    for (size_t k = 1; k < markers.size(); ++k) {
        const double x0 = markers[k - 1].left + markers[k - 1].width / 2.0, y0 = markers[k - 1].top + 32.0;
        const double x1 = markers[k].left + markers[k].width / 2.0, y1 = markers[k].top + 32.0;
        const double length = std::hypot(x1 - x0, y1 - y0);
        // Two markers with the same centre give length 0 and no pass, so the divisions by length
        // below do not see zero.
        for (double d = 0; d < length; d += kDotSpacing) {
            const double x = x0 + (x1 - x0) * d / length - kDot / 2.0, y = y0 + (y1 - y0) * d / length - kDot / 2.0;
            if (inside(x, y)) continue;
            ManifestTile t;
            t.x = static_cast<int32_t>(std::lround(x));
            t.y = static_cast<int32_t>(std::lround(y));
            t.width = kDot;
            t.height = kDot;
            t.sourceX = dotX;
            t.sourceY = dotY;
            t.background = atlas;
            t.fixed = true;
            room.tiles.push_back(t);
        }
    }
    for (const Marker& m : markers) {
        if (m.plate < 0) continue;
        ManifestTile t;
        // Above the marker: below it the map's water may lie.
        t.x = m.left;
        // The plate ends 2 pixels above the marker, within the strip that inside() keeps free of
        // dots.
        t.y = m.top - kPlateHeight - 2;
        t.width = kPlateWidth;
        t.height = kPlateHeight;
        t.sourceX = (m.plate % kPlatesPerRow) * kPlateWidth;
        t.sourceY = (m.plate / kPlatesPerRow) * kPlateHeight;
        t.background = atlas;
        t.fixed = true;
        room.tiles.push_back(t);
    }
}

RgbaImage MapTiles_Atlas(int32_t width, int32_t height, const std::string& fontFile)
{
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    const auto put = [&](int32_t x, int32_t y, const uint8_t rgba[4]) {
        if (x >= 0 && y >= 0 && x < width && y < height) std::copy(rgba, rgba + 4, &image.pixels[(static_cast<size_t>(y) * width + x) * 4]);
    };
    const uint8_t plate[4] = {25, 30, 45, 220}, ink[4] = {255, 255, 255, 255}, star[4] = {255, 215, 0, 255};
    for (int32_t cell = 0; cell <= kBonusPlate; ++cell) {
        const int32_t left = (cell % kPlatesPerRow) * kPlateWidth, top = (cell / kPlatesPerRow) * kPlateHeight;
        // A short picture keeps only the rows of plates that fit whole.
        if (top + kPlateHeight > height) break;
        for (int32_t y = top; y < top + kPlateHeight; ++y) {
            for (int32_t x = left + 14; x < left + kPlateWidth - 14; ++x) put(x, y, plate);
        }
        // The caption is drawn in a picture of one cell, so it cannot run into the neighbouring
        // plates.
        RgbaImage words;
        words.width = kPlateWidth;
        words.height = kPlateHeight;
        words.pixels.assign(static_cast<size_t>(kPlateWidth) * kPlateHeight * 4, 0);
        // The inverse of PlateOf: cell 8 gives level 9, cell 9 gives 9 + 1 + 1 = 11.
        if (cell < kLevelPlates) {
            // The plate's level: the cell counts the levels, skipping the castles.
            const int32_t levelNumber = cell + cell / 9 + 1;
            FontRaster_DrawText(words, fontFile, 14, MapTiles_Label(levelNumber), kPlateWidth / 2, kPlateHeight / 2, ink);
        } else {
            FontRaster_DrawText(words, fontFile, 14, "\u2605", kPlateWidth / 2, kPlateHeight / 2, star);
        }
        for (int32_t y = 0; y < kPlateHeight; ++y) {
            for (int32_t x = 0; x < kPlateWidth; ++x) {
                const uint8_t* p = &words.pixels[(static_cast<size_t>(y) * kPlateWidth + x) * 4];
                // Fainter pixels are dropped and the others replace the plate's pixel without
                // blending.
                if (p[3] > 100) put(left + x, top + y, p);
            }
        }
    }
    // The path's dot: sand with a darker rim.
    const int32_t dotX = (kDotCell % kPlatesPerRow) * kPlateWidth, dotY = (kDotCell / kPlatesPerRow) * kPlateHeight;
    const uint8_t sand[4] = {240, 215, 150, 255}, rim[4] = {120, 95, 50, 255};
    for (int32_t y = 0; y < kDot; ++y) {
        for (int32_t x = 0; x < kDot; ++x) {
            const double d = std::hypot(x + 0.5 - kDot / 2.0, y + 0.5 - kDot / 2.0);
            if (d <= kDot / 2.0 - 1.5) put(dotX + x, dotY + y, sand);
            else if (d <= kDot / 2.0) put(dotX + x, dotY + y, rim);
        }
    }
    return image;
}
