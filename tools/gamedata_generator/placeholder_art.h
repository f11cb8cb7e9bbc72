#pragma once
// Placeholder pictures for the stand-in game data, packed onto square
// texture pages and stored as PNG. Most frames are a flat colour taken from
// the asset's name, a darker outline, a cross at the origin and the frame
// number. The things a player must tell apart at a glance have a shape and
// colour of their family instead (PlaceholderArt_LookOf): the heroes, each
// enemy family, coins and special coins, liquids, platforms, the checkpoint
// and the exit. Menu buttons leave a see-through margin around their face,
// so that the selection highlight drawn beneath the chosen one shows as a
// bright frame around it.

#include <cstdint>
#include <string>
#include <vector>

struct RgbaImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // row-major RGBA
};

// One frame in the look of its name. A box's originX/Y outside the frame
// draw no cross, nor do a box of 256 x 256 or more and the families; a negative frame draws no
// number (the families' is small, a button's sits on its face, a highlight
// has none). Below 255, alpha makes the fill and outline translucent (the
// marks stay opaque).
RgbaImage PlaceholderArt_Frame(const std::string& name, int32_t width, int32_t height, int32_t originX, int32_t originY,
                               int32_t frame, uint8_t alpha = 255);

// The family of a picture, chosen from its asset's name.
enum class PlaceholderLook {
    Box,        // the flat box of any other asset
    Button,     // a menu button: a face inside a see-through margin
    Highlight,  // a menu's selection highlight: bright, opaque, no marks
    Hero,       // a figure: head and body, coloured by hero and costume
    Walker,     // the common enemy: a crimson dome
    Clever,     // the clever enemy: a violet cone
    Chaser,     // the chasing enemy: a dark spiked ball
    Fish,       // the marine enemies: a fish, coloured by kind
    Coin,       // a gold disc
    SpecialCoin,  // a pale star
    Liquid,     // water, lava and syrup, with a bright crest on a surface piece
    Plank,      // a platform's wooden board; the moving one with arrows
    Flag,       // the checkpoint: a flag on a pole, white until reached, then green
    Portal,     // the exit: a magenta oval around a bright core
    Gem,        // a costume pickup: a diamond in the colour of the costume it puts on
    Tufts,      // the bushes in front of a level: dark tufts with open ground between them
    Ferry,      // the moving platform's picture: a board in its bottom rows only, open above
    Frog,       // the first boss, a green frog
    Eagle,      // the second boss, a brown bird with spread wings
    Octopus,    // the third boss, a purple head over wavy arms
    Tentacle,   // one of its arms
    Bear,       // the fourth boss, a brown bear's head
    Paw,        // one of its paws, claws down
    Alien,      // the last boss, a saucer under a glass dome with its pilot
    Lamp,       // a lamp post: a thin pole under a glowing lamp, nothing to stand on
    Heart,      // a life: a red heart, or an empty grey one
    Burst,      // a pickup's sparkle: a ring of points, open in the middle
    Frame,      // a cursor: a yellow frame, open in the middle
    Logo,       // a splash logo: a ringed planet
    Marker,     // a level on the map: a round stone; green with a tick once won, grey and barred while locked
    Castle,     // a castle on the map: towers and battlements
    Bonus,      // a bonus stage on the map: a pair of playing cards
    Sky,        // a sky: a flat colour paling towards the horizon, no seams
    Hills,      // far hills or mountains: a rolling ridge fading out at its foot
    Cloud,      // a puffy white cloud
    Tile,       // the map's decor tiles: a flat box with no marks
    Bricks,     // a castle's wall behind a level: stone courses
    Columns,    // a castle's columns: pillars with the wall open between them
};
PlaceholderLook PlaceholderArt_LookOf(const std::string& name);

// A pixel rectangle, both corners included.
struct PixelBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
// Where a button's face lies in its frame (the whole frame for any other
// picture), so that its words are written on it. The margin is a few
// pixels; a button taller than wide (the language and difficulty buttons,
// whose highlight is the square of their width) keeps its face inside that
// square's mask box.
PixelBox PlaceholderArt_Face(const std::string& name, int32_t width, int32_t height);

// The picture of a background the level layouts draw their tiles from, in
// 64-pixel strips: first the ground's top (earth under a band of grass),
// from kPlaceholderPlankStrip the planks of a one-way platform, and from
// kPlaceholderEarthStrip the earth of ground that lies under more ground.
inline constexpr int32_t kPlaceholderPlankStrip = 64;
inline constexpr int32_t kPlaceholderEarthStrip = 128;
RgbaImage PlaceholderArt_Tiles(int32_t width, int32_t height);

// Where a picture landed on the pages.
struct PackedPlace {
    int32_t page = 0;
    int32_t x = 0, y = 0;
};

// Packs pictures in the given order onto pages of pageSize x pageSize, rows
// filled left to right, tallest first; every picture keeps a one-pixel gap.
// A picture larger than a page is refused (std::runtime_error).
std::vector<PackedPlace> PlaceholderArt_Pack(const std::vector<RgbaImage>& images, int32_t pageSize, int32_t& pageCount);

// Draws the pictures onto their pages and encodes each page as PNG.
std::vector<std::vector<uint8_t>> PlaceholderArt_Pages(const std::vector<RgbaImage>& images,
                                                       const std::vector<PackedPlace>& places, int32_t pageSize,
                                                       int32_t pageCount);

// A PNG file of the image (no time stamp: the same picture gives the same bytes).
std::vector<uint8_t> PlaceholderArt_EncodePng(const RgbaImage& image);
