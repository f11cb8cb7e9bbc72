// The stand-in pictures a player has to read: the menu buttons over their
// selection highlights at the manifest's sizes, the families of things in a
// level told apart by shape and colour, and the tile picture's strips.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tools/gamedata_generator/manifest.h"
#include "tools/gamedata_generator/map_tiles.h"
#include "tools/gamedata_generator/placeholder_art.h"

namespace {

const GameManifest& Manifest()
{
    static const GameManifest manifest = Manifest_Load(ZB_GAME_MANIFEST);
    return manifest;
}

const ManifestSprite& SpriteNamed(const std::string& name)
{
    for (const ManifestSprite& s : Manifest().sprites) {
        if (s.name == name) return s;
    }
    throw std::runtime_error("no sprite " + name);
}

RgbaImage Picture(const std::string& name, int32_t frame = 0)
{
    const ManifestSprite& s = SpriteNamed(name);
    return PlaceholderArt_Frame(s.name, s.width, s.height, s.xOrigin, s.yOrigin, frame, s.alpha);
}

const uint8_t* At(const RgbaImage& image, int x, int y) { return &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4]; }

int Distance(const uint8_t* a, const uint8_t* b)
{
    int most = 0;
    for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(a[c] - b[c]));
    return most;
}

// The highlight each button lies over, by the button's size.
const char* HighlightOf(const ManifestSprite& button)
{
    if (button.width == 220 && button.height == 53) return "sSelecionaMenuPrincipal";
    if (button.width == 70 && button.height == 70) return "sSelecionaConfirmacao";
    if (button.width == 136 && button.height == 164) return "sSelecionaIdioma";
    return nullptr;
}

// Every menu button drawn over its highlight at one corner, as the menus
// draw the chosen entry: a ring three pixels wide round the highlight shows
// the highlight unbroken, while the button's face fills its middle; the face
// lies inside the highlight's mask box, the area that takes the clicks.
TEST(GamedataPlaceholderLooks, EveryButtonLeavesItsHighlightShowingAsAFrame)
{
    int buttons = 0;
    for (const ManifestSprite& button : Manifest().sprites) {
        if (button.name.rfind("sBotao", 0) != 0) continue;
        SCOPED_TRACE(button.name);
        const char* highlightName = HighlightOf(button);
        ASSERT_NE(highlightName, nullptr) << button.width << " x " << button.height;
        ++buttons;
        const ManifestSprite& h = SpriteNamed(highlightName);
        const RgbaImage face = Picture(button.name), highlight = Picture(h.name);
        int ringHidden = 0, outsideMask = 0, middle = 0, middleFace = 0;
        for (int y = 0; y < face.height; ++y) {
            for (int x = 0; x < face.width; ++x) {
                const bool opaque = At(face, x, y)[3] > 0;
                const bool inMask = x >= h.box[0] && x <= h.box[2] && y >= h.box[1] && y <= h.box[3];
                outsideMask += opaque && !inMask;
                if (x >= h.width || y >= h.height) continue;
                const bool ring = x < 3 || y < 3 || x >= h.width - 3 || y >= h.height - 3;
                ringHidden += ring && opaque;
                if (x >= h.width / 4 && x < h.width * 3 / 4 && y >= h.height / 4 && y < h.height * 3 / 4) {
                    ++middle;
                    middleFace += opaque;
                }
            }
        }
        EXPECT_EQ(ringHidden, 0);
        EXPECT_EQ(outsideMask, 0);
        EXPECT_EQ(middleFace, middle);
        // The frame reads against the face: a bright opaque highlight of another colour.
        const uint8_t* mark = At(highlight, h.width / 2, 1);
        EXPECT_EQ(mark[3], 255);
        EXPECT_GE(Distance(mark, At(face, 8, face.height / 2 + 4)), 60);
    }
    EXPECT_GE(buttons, 30) << "the menus' buttons in both languages";
}

// The look of a family drawn at one size: which pixels it covers and the
// colour most of them have.
struct Look {
    std::vector<bool> covers;
    uint8_t colour[3] = {0, 0, 0};
};

Look LookOf(const std::string& name, int frame = 0)
{
    const RgbaImage image = PlaceholderArt_Frame(name, 64, 64, -1, -1, frame);
    Look look;
    std::map<uint32_t, int> counts;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint8_t* p = At(image, x, y);
            look.covers.push_back(p[3] > 0);
            if (p[3] > 0) ++counts[static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2]];
        }
    }
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    look.colour[0] = static_cast<uint8_t>(most->first >> 16);
    look.colour[1] = static_cast<uint8_t>(most->first >> 8);
    look.colour[2] = static_cast<uint8_t>(most->first);
    return look;
}

// Of the pixels either look covers, the share both cover.
double Overlap(const Look& a, const Look& b)
{
    int both = 0, either = 0;
    for (size_t i = 0; i < a.covers.size(); ++i) {
        both += a.covers[i] && b.covers[i];
        either += a.covers[i] || b.covers[i];
    }
    return either == 0 ? 1.0 : static_cast<double>(both) / either;
}

// Any two of the things a level shows differ in colour, those of one shape
// (the heroes, the marine kinds, the liquids and boards) widely. The enemy
// families and the items each have a shape of their own, none of them the
// plain box.
TEST(GamedataPlaceholderLooks, TheThingsOfALevelDifferByShapeAndColour)
{
    const struct {
        const char* name;
        int frame;
        bool shaped;  // not a filled square
    } things[] = {
        {"sPlayer", 0, true},         {"sPlayer2", 0, true},           {"sPlayerTigre", 0, true},
        {"sInimigoComum", 0, true},   {"sInimigoEsperto", 0, true},    {"sInimigoPersegue", 0, true},
        {"sInimigoMarinhoComum", 0, true}, {"sInimigoMarinhoEsperto", 0, true}, {"sInimigoMarinhoPersegue", 0, true},
        {"sMoeda", 0, true},          {"sMoedaEspecial", 0, true},     {"sCheckPoint", 0, true},
        {"sCheckPoint", 1, true},     {"sPortal", 0, true},            {"sLavaTopoAnimada", 0, false},
        {"sAguaTopoAnimada", 0, false}, {"sPlataformaMovelHorizontal", 0, false},
    };
    std::vector<Look> looks;
    for (const auto& t : things) looks.push_back(LookOf(t.name, t.frame));
    const Look box = LookOf("sSomethingElse");
    for (size_t a = 0; a < std::size(things); ++a) {
        SCOPED_TRACE(things[a].name + std::string(" ") + std::to_string(things[a].frame));
        if (things[a].shaped) {
            EXPECT_LT(Overlap(looks[a], box), 0.9);
        }
        for (size_t b = a + 1; b < std::size(things); ++b) {
            SCOPED_TRACE(things[b].name + std::string(" ") + std::to_string(things[b].frame));
            const int colour = Distance(looks[a].colour, looks[b].colour);
            EXPECT_GE(colour, 40);
            if (Overlap(looks[a], looks[b]) >= 0.8) {
                EXPECT_GE(colour, 80) << "one shape";
            }
        }
    }
}

// Each costume pickup is a gem in the colour of the costume it puts on.
TEST(GamedataPlaceholderLooks, EachCostumePickupWearsItsCostumesColour)
{
    const struct {
        const char* pickup;
        const char* costume;
    } pairs[] = {{"sPowerUp", "sPlayerMacaco"}, {"sPowerUp2", "sPlayerTigre"}, {"sPowerUp3", "sPlayerAbelha"},
                 {"sPowerUp4", "sPlayerTartaruga"}};
    const Look box = LookOf("sSomethingElse");
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.pickup);
        const Look gem = LookOf(p.pickup), costume = LookOf(p.costume);
        EXPECT_EQ(Distance(gem.colour, costume.colour), 0);
        EXPECT_LT(Overlap(gem, box), 0.7) << "a gem, not a box";
    }
}

// The layouts' tile picture: grass over earth on the ground's top strip,
// plain earth below it, and a platform's planks apart from both.
TEST(GamedataPlaceholderLooks, TheTilePictureHasGroundEarthAndPlankStrips)
{
    const RgbaImage tiles = PlaceholderArt_Tiles(256, 256);
    const uint8_t* grass = At(tiles, 30, 2);
    const uint8_t* earth = At(tiles, 30, 30);
    EXPECT_GE(Distance(grass, earth), 60);
    EXPECT_EQ(Distance(At(tiles, 30, kPlaceholderEarthStrip + 2), earth), 0) << "no grass under more ground";
    EXPECT_EQ(Distance(At(tiles, 30, kPlaceholderEarthStrip + 30), earth), 0);
    EXPECT_GE(Distance(At(tiles, 40, kPlaceholderPlankStrip + 30), earth), 40);
    EXPECT_GE(Distance(At(tiles, 40, kPlaceholderPlankStrip + 30), grass), 40);
    for (size_t i = 3; i < tiles.pixels.size(); i += 4) ASSERT_EQ(tiles.pixels[i], 255) << "opaque";
}

// The bosses, the hearts, the lamp posts, the pickup's sparkle, the
// cursors and the map's markers each have a silhouette, none the plain box;
// a lamp post is a thin pole (no row of it as wide as a wall), a cursor
// leaves its middle open; at their own sizes the bosses keep their shapes.
TEST(GamedataPlaceholderLooks, BossesDecorCursorsAndMarkersAreShapesNotBoxes)
{
    const Look box = LookOf("sSomethingElse");
    for (const char* name : {"sSapo", "sAguia", "sPolvo", "sTentaculoPolvo", "sUrso", "sPataDireita", "sAlien", "sPoste",
                             "sLife", "sPegaPowerUp", "sSelecionaCartaMemoria", "sSelecionaFase", "sLevel", "sOK", "sBlock",
                             "sCastelo", "sMemory", "sLogo"}) {
        SCOPED_TRACE(name);
        EXPECT_LT(Overlap(LookOf(name), box), 0.75);
        const RgbaImage own = Picture(name);
        int opaque = 0;
        for (size_t i = 3; i < own.pixels.size(); i += 4) opaque += own.pixels[i] > 0;
        EXPECT_LT(opaque, own.width * own.height * 3 / 4) << "at its own size";
    }
    const RgbaImage lamp = Picture("sPoste");
    for (int y = lamp.height / 4; y < lamp.height * 9 / 10; ++y) {
        int wide = 0;
        for (int x = 0; x < lamp.width; ++x) wide += At(lamp, x, y)[3] > 0;
        EXPECT_LE(wide, lamp.width / 4) << "row " << y;
    }
    const RgbaImage cursor = Picture("sSelecionaCartaMemoria");
    EXPECT_EQ(At(cursor, cursor.width / 2, cursor.height / 2)[3], 0) << "open in the middle";
    EXPECT_EQ(Distance(At(cursor, 1, cursor.height / 2), At(PlaceholderArt_Frame("sSelecionaMenuPrincipal", 8, 8, -1, -1, -1), 4, 4)), 0)
        << "the menus' yellow";
    // A full heart and an empty slot differ.
    EXPECT_GE(Distance(LookOf("sLife", 0).colour, LookOf("sLife", 1).colour), 80);
}

// The ferry's picture is open above its carrying rows; the level's bushes
// leave most of the ground line open.
TEST(GamedataPlaceholderLooks, TheFerryAndTheBushesLeaveTheirUpperPartsOpen)
{
    const RgbaImage ferry = Picture("sPlataformaObjeto");
    const ManifestSprite& s = SpriteNamed("sPlataformaObjeto");
    for (int y = 0; y < ferry.height; ++y) {
        int opaque = 0;
        for (int x = 0; x < ferry.width; ++x) opaque += At(ferry, x, y)[3] > 0;
        if (y < s.yOrigin) EXPECT_EQ(opaque, 0) << "row " << y;
        else EXPECT_EQ(opaque, ferry.width) << "row " << y;
    }
    for (const char* name : {"bMoitasFrente", "bMoitasFrenteMundo2", "bMoitasFrenteMundo5"}) {
        SCOPED_TRACE(name);
        const RgbaImage bushes = PlaceholderArt_Frame(name, 256, 48, -1, -1, 0, 150);
        int open = 0;
        for (int x = 0; x < bushes.width; ++x) open += At(bushes, x, bushes.height - 1)[3] == 0;
        EXPECT_GE(open, bushes.width / 2) << "the bottom row mostly open";
    }
}

// The world map's tiles: a plate over each level's marker and each bonus
// stage's, numbered as the map's captions number them, and a path of dots
// from the first marker to the last that never lies on a marker.
TEST(GamedataPlaceholderLooks, TheMapsPathJoinsItsMarkersAndEachLevelHasItsPlate)
{
    EXPECT_EQ(MapTiles_Label(1), "1-1");
    EXPECT_EQ(MapTiles_Label(11), "1-2");
    EXPECT_EQ(MapTiles_Label(49), "9-5");
    const ManifestRoom* map = nullptr;
    for (const ManifestRoom& r : Manifest().rooms)
        if (r.name == "room_map1") map = &r;
    ASSERT_NE(map, nullptr);
    ASSERT_GE(map->mapTiles, 0);
    std::vector<std::pair<int, int>> markers;
    for (const ManifestInstance& i : map->instances) {
        const std::string& name = Manifest().objects[static_cast<size_t>(i.object)].name;
        if (name.rfind("oLevel", 0) == 0 || name == "oFaseFinal") markers.emplace_back(i.x, i.y);
    }
    int plates = 0, dots = 0, first = map->width, last = 0;
    for (const ManifestTile& t : map->tiles) {
        EXPECT_EQ(t.background, map->mapTiles);
        if (t.height == 16) {
            ++plates;
            continue;
        }
        ++dots;
        first = std::min(first, t.x);
        last = std::max(last, t.x);
        for (const auto& [x, y] : markers) {
            EXPECT_FALSE(t.x + t.width > x && t.x < x + 64 && t.y + t.height > y && t.y < y + 64) << "a dot at " << t.x << ", " << t.y;
        }
    }
    EXPECT_EQ(plates, 45 + 10) << "the levels and the bonus stages";
    EXPECT_GT(dots, 150);
    EXPECT_LT(first, 256);
    EXPECT_GT(last, 8200);
}

}  // namespace
