// Vector sprites: the block the writer makes read back (versions, fringes,
// masks, ramps, refusals of indices outside their arrays), the shape test,
// and a writer-made container played by the runner, whose vector sprite is
// drawn at two scales and through a clip object, tested with
// collision_shape and collided with through its mask.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/asset/vector_sprite.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"
#include "tools/container_writer/shader_chunks.h"
#include "tools/container_writer/sprite_chunks.h"

namespace {

using S = Script;

// A filled square of side `side` twentieths at (x, y), two triangles.
VectorTriangleListRecord Square(float x, float y, float side, int32_t fill)
{
    VectorTriangleListRecord list;
    list.fillStyle = fill;
    // The corners run round the square from (x, y), and the two triangles share the diagonal from
    // corner 0 to corner 2. The highest valid index is therefore 3, which is why the refusal test
    // below spoils a triangle with 4.
    list.vertices = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    list.triangles = {0, 1, 2, 0, 2, 3};
    return list;
}

// A character holding one subshape with one fill and one list. The side is in twentieths of a
// pixel, so 320 gives a square of 16 pixels with its corner at the character's origin.
VectorCharacterRecord SolidSquare(uint32_t id, uint32_t argb, float side)
{
    VectorCharacterRecord ch;
    ch.id = id;
    VectorSubshapeRecord sub;
    VectorFillRecord fill;
    fill.colour = argb;
    sub.fills = {fill};
    // The list names fill 0, the only one this subshape has; any higher fill style would make the
    // block unreadable.
    sub.lists = {Square(0, 0, side, 0)};
    ch.subshapes = {sub};
    return ch;
}

// The character is an index into the sprite's character array, not an id: Place(0, ...) shows the
// square whose id is 1. The offsets x and y are in twentieths, and the matrix entries not set here
// keep the record's defaults. A clip depth other than 0 turns the object into a clip for the
// objects above it up to that depth.
VectorObjectRecord Place(int32_t character, int32_t depth, float x = 0, float y = 0, int32_t clipDepth = 0)
{
    VectorObjectRecord o;
    o.character = character;
    o.depth = depth;
    o.clipDepth = clipDepth;
    o.matrix[2] = x;
    o.matrix[5] = y;
    return o;
}

// Characters: a 16-pixel red square (id 1), an 8-pixel square (id 2) used
// as a clip, a 4-pixel green square (id 3) and a bitmap (id 4). Frame 0
// shows the red square; frame 1 clips the red square to the 8-pixel one
// and then puts the green square at (12, 12), after the clip is taken off.
// The one mask is the lower-left half of the 16 x 16 square.
VectorSpriteRecord TestVector()
{
    // Several tests share this record and change their own copy, so the indices, sizes and colours
    // here are relied on by the probes and expected values further down.
    VectorSpriteRecord v;
    v.characters = {SolidSquare(1, 0xFFFF0000, 320), SolidSquare(2, 0xFF0000FF, 160), SolidSquare(3, 0xFF00FF00, 80)};
    VectorCharacterRecord bitmap;
    bitmap.type = 2;
    bitmap.id = 4;
    // A single pixel with four different bytes, so that a wrong channel order shows in the decoded
    // word.
    bitmap.width = bitmap.height = 1;
    bitmap.data = {1, 2, 3, 4};
    v.characters.push_back(bitmap);
    // The extent is 320 twentieths both ways, which the reader gives back as 16 pixels. The mask
    // below has the same 16 x 16 size.
    v.bounds[1] = v.bounds[3] = 320;
    VectorFrameRecord plain;
    plain.objects = {Place(0, 1)};
    VectorFrameRecord clipped;
    // The clip sits at depth 1 and reaches to depth 3, so it covers the red square at depth 2 but
    // not the green one at depth 4. The green square's offset of 240 twentieths is 12 pixels.
    clipped.objects = {Place(1, 1, 0, 0, 3), Place(0, 2), Place(2, 4, 240, 240)};
    v.frames = {plain, clipped};
    v.maskWidth = v.maskHeight = 16;
    std::vector<uint8_t> mask;
    for (int y = 0; y < 16; ++y) {
        // Solid where x <= y, row by row: pixel (0, 15) is solid and (15, 0) is empty. The shape
        // is not symmetric about its middle, so swapped axes or flipped rows would be noticed.
        for (int x = 0; x < 16; ++x) mask.push_back(x <= y ? 1 : 0);
    }
    v.masks = {mask};
    return v;
}

// Encodes the record and reads the block back. Without an error pointer a refusal fails the test
// at once; with one the refusal is expected, and the reason is handed to the caller, empty when
// the read succeeded. The block stays in the caller's vector, so it is still there while the
// returned data is in use.
VectorData Read(const VectorSpriteRecord& record, std::vector<uint8_t>& bytes, std::string* error = nullptr)
{
    bytes = EncodeVectorData(record);
    VectorData data;
    std::string why;
    const bool ok = VectorData_Read(bytes, data, &why);
    if (error != nullptr) *error = ok ? "" : why;
    else EXPECT_TRUE(ok) << why;
    return data;
}

TEST(VectorData, ReadsWhatTheWriterWritesAtEveryHeaderVersion)
{
    struct Case {
        uint32_t version;
        size_t jpegTables;
        bool fringes;
        bool lineFringes;
    };
    // Each version adds parts to the one before: 4 has neither tables nor fringes, 5 has 16 bytes
    // of tables and the fill fringes, 6 has the line fringes too. Its 3 bytes of tables are not a
    // whole number of words, so the fields after them read correctly only if writer and reader
    // agree on where they start.
    for (const Case c : {Case{4, 0, false, false}, Case{5, 16, true, false}, Case{6, 3, true, true}}) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        VectorSpriteRecord v = TestVector();
        v.version = c.version;
        v.jpegTables.assign(c.jpegTables, 0xAB);
        VectorTriangleListRecord& list = v.characters[0].subshapes[0].lists[0];
        if (c.fringes) {
            list.fringeEdges = {0, 1, 1, 2};
            // One offset for each of the four vertices, pointing outwards from its corner. The
            // line fringe below likewise has three offsets for its three line vertices.
            list.fringeOffsets = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        }
        if (c.lineFringes) {
            v.characters[0].subshapes[0].lineColours = {0xFF00FF00};
            list.lineColour = 0;
            list.lineVertices = {{0, 0}, {10, 0}, {0, 10}};
            list.lineTriangles = {0, 1, 2};
            list.lineFringeEdges = {0, 1};
            list.lineFringeOffsets = {{0, -1}, {0, -1}, {0, 1}};
        }
        std::vector<uint8_t> bytes;
        const VectorData d = Read(v, bytes);
        EXPECT_EQ(d.version, c.version);
        // Asserted, since the lines below index into the characters; a short array would otherwise
        // crash the test instead of failing it.
        ASSERT_EQ(d.characters.size(), 4u);
        const VectorTriangleList& got = d.characters[0].subshapes[0].lists[0];
        EXPECT_EQ(got.triangles, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
        // For versions that carry no fringes the arrays must come back empty, not filled from the
        // bytes of whatever field follows.
        EXPECT_EQ(got.fringeEdges.size(), c.fringes ? 4u : 0u);
        EXPECT_EQ(got.fringeOffsets.size(), c.fringes ? 4u : 0u);
        EXPECT_EQ(got.lineFringeEdges.size(), c.lineFringes ? 2u : 0u);
        EXPECT_EQ(d.characters[0].subshapes[0].fills[0].colour, 0xFFFF0000u) << "colour words read as ARGB";
        // Bounds in pixels; the frames with their objects, red and blue exchanged.
        EXPECT_FLOAT_EQ(d.bounds[1], 16.0f);
        ASSERT_EQ(d.frames.size(), 2u);
        ASSERT_EQ(d.frames[1].objects.size(), 3u);
        EXPECT_EQ(d.frames[1].objects[0].clipDepth, 3);
        // Unlike the bounds, the placement matrix is left in twentieths: 240 here still means 12
        // pixels.
        EXPECT_FLOAT_EQ(d.frames[1].objects[2].matrix[2], 240.0f);
        // The raw bitmap decoded: bytes r, g, b, a.
        EXPECT_EQ(d.characters[3].pixels, (std::vector<uint32_t>{0x04010203u}));
        ASSERT_EQ(d.maskStreams.size(), 1u);
        // The index is y * 16 + x, so the two checks look at (0, 15) in the solid lower-left half
        // and at (15, 0) in the empty upper-right one.
        const std::vector<uint8_t> mask = VectorMask_Expand(d.maskStreams[0], 16, 16);
        EXPECT_EQ(mask[15 * 16 + 0], 1);
        EXPECT_EQ(mask[0 * 16 + 15], 0);
    }
}

TEST(VectorData, MasksRampsAndLookUps)
{
    // 128 solid pixels, then 128 empty ones; a short stream leaves the rest empty.
    const std::vector<uint8_t> stream = {0xFF, 0x7F};
    // The mask asked for has 16 x 17 = 272 pixels while the two bytes account for only 256, so the
    // last row of 16 is the part the stream says nothing about.
    const std::vector<uint8_t> mask = VectorMask_Expand(stream, 16, 17);
    EXPECT_EQ(std::count(mask.begin(), mask.begin() + 128, 1), 128);
    EXPECT_EQ(std::count(mask.begin() + 128, mask.end(), 1), 0);

    VectorFill ramp;
    ramp.ramp = {{0, 0xFF000000}, {255, 0xFFFFFFFF}};
    // Ratio 128 lies about halfway between the stops. Alpha comes out as 0xFE although both stops
    // have 0xFF: half of 255 cut to a whole number is 127, and 127 + 127 is 254. The colour
    // channels get 127 from the white stop and 0 from the black one, hence 0x7F.
    EXPECT_EQ(VectorGradient_Sample(ramp, 128), 0xFE7F7F7Fu);
    EXPECT_EQ(VectorGradient_Sample(ramp, -5), 0xFF000000u) << "ratios below 0 clamp";
    EXPECT_EQ(VectorGradient_Sample(VectorFill{}, 10), 0u) << "an empty ramp";
    // Turns the ramp into a strip with one pixel for each ratio from 0 to 255, so a ratio can
    // serve as the pixel's index. The last pixel is exactly the last stop's colour, without the
    // rounding loss of a blended one.
    VectorGradient_CreatePixels(ramp);
    EXPECT_EQ(ramp.textureWidth, 256);
    EXPECT_EQ(ramp.pixels[255], 0xFFFFFFFFu);

    std::vector<uint8_t> bytes;
    const VectorData d = Read(TestVector(), bytes);
    // The look-up goes from an id to an index: id 3 is the third character, at index 2. An id that
    // no character has gives -1.
    EXPECT_EQ(VectorData_FindCharacter(d, 3), 2);
    EXPECT_EQ(VectorData_FindCharacter(d, 9), -1);
}

TEST(VectorData, RefusesBlocksThatBreakTheirOwnIndices)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas below capture nothing and work
        // only on the record passed to them.
        void (*spoil)(VectorSpriteRecord&);
    };
    // Each case uses the first index past the end: vertex 4 of a list of 4, fill 1 of 1, character
    // 4 of 4. A bound checked with <= instead of < would let them through.
    const Case cases[] = {
        {"a triangle naming a vertex past its list", [](VectorSpriteRecord& v) { v.characters[0].subshapes[0].lists[0].triangles[5] = 4; }},
        {"a fill style that is not there", [](VectorSpriteRecord& v) { v.characters[0].subshapes[0].lists[0].fillStyle = 1; }},
        {"a frame placing a character that is not there", [](VectorSpriteRecord& v) { v.frames[0].objects[0].character = 4; }},
    };
    for (const Case& c : cases) {
        // A fresh record for each case, so that one fault cannot hide behind the fault of the case
        // before.
        VectorSpriteRecord v = TestVector();
        c.spoil(v);
        std::vector<uint8_t> bytes;
        std::string why;
        // Passing the error pointer keeps Read from failing the test on the refusal that is wanted
        // here. The data it returns is ignored.
        Read(v, bytes, &why);
        EXPECT_NE(why, "") << c.what;
    }
    // Every cut of a good block is refused, never read past.
    std::vector<uint8_t> bytes = EncodeVectorData(TestVector());
    // Cuts go in steps of four bytes, starting with an empty block. The full length is left out
    // because the whole block is a good one.
    for (size_t cut = 0; cut < bytes.size(); cut += 4) {
        VectorData d;
        EXPECT_FALSE(VectorData_Read(std::span<const uint8_t>(bytes.data(), cut), d, nullptr)) << "cut at " << cut;
    }
}

TEST(VectorData, ShapeContainsFollowsPlacementScaleAndAngle)
{
    std::vector<uint8_t> bytes;
    const VectorData d = Read(TestVector(), bytes);
    struct Case {
        // The shape is a character's id, not its index: 1 is the red square and 4 the bitmap. The
        // angle is in degrees, and the point is given in the same space as the placement.
        int32_t shape;
        float x, y, angle, xscale, yscale, px, py;
        bool inside;
        const char* what;
    };
    // The point is taken back into the character's own space. With scale 2, (20, 8) becomes (10,
    // 4), inside 16 x 16; with the placement (100, 50), (104, 54) becomes (4, 4). Turned 90
    // degrees, the square covers x from 0 to 16 and y from -16 to 0, so (6, -10) is the square's
    // own point (10, 6), while (8, 8) falls outside.
    const Case cases[] = {
        {1, 0, 0, 0, 1, 1, 5, 9, true, "inside the square"},
        {1, 0, 0, 0, 1, 1, 20, 8, false, "past its right side"},
        {1, 0, 0, 0, 2, 2, 20, 8, true, "inside once scaled by 2"},
        {1, 100, 50, 0, 1, 1, 104, 54, true, "placed at (100, 50)"},
        {1, 0, 0, 90, 1, 1, 6, -10, true, "turned 90 degrees upwards"},
        {1, 0, 0, 90, 1, 1, 8, 8, false, "no longer below once turned"},
        {4, 0, 0, 0, 1, 1, 0.5f, 0.5f, false, "a bitmap character is no shape"},
        {9, 0, 0, 0, 1, 1, 8, 8, false, "no such character"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VectorData_ShapeContains(d, c.shape, c.x, c.y, c.angle, c.xscale, c.yscale, c.px, c.py), c.inside) << c.what;
    }
}

// Red is in the high byte, as the probes read the picture. Only black is also passed to a script
// call, and it is the same in either byte order.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlack = 0x000000;

// A style channel of 255 through a draw channel of 255 comes out as 254
// (255 x 255 / 256), alpha included, so full colours land a little short.
void ExpectNear(const PngPixels& image, const std::vector<PixelProbe>& probes)
{
    for (const PixelProbe& p : probes) {
        const uint32_t got = image.At(p.x, p.y);
        // Compares the three colour channels one at a time, so that a small loss in one cannot
        // carry into the next; bits above the lower 24 are not looked at. A difference of up to 3
        // passes, and each failing probe is reported on its own.
        for (int shift = 0; shift < 24; shift += 8) {
            const int g = static_cast<int>(got >> shift & 0xFF), e = static_cast<int>(p.colour >> shift & 0xFF);
            EXPECT_LE(std::abs(g - e), 3) << p.what << " at (" << p.x << ", " << p.y << "): 0x" << std::hex << got;
        }
    }
}

TEST(VectorSpriteRunner, DrawsAtTwoScalesClipsAndCollides)
{
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 48;
    SpriteRecord sprite;
    sprite.name = "sVector";
    sprite.precise = true;
    sprite.vector = TestVector();
    // The empty list means the sprite has no texture page entries: its solid fills must draw from
    // their own colours.
    const int vector = game.AddSprite(sprite, {});

    // An invisible instance of the vector sprite at (40, 20), tested by its mask.
    const int target = game.AddObject("oTarget");
    game.Object(target).sprite = vector;
    // Were it visible, its square at (40, 20) to (55, 35) would cover the probe at (54, 20), which
    // has to stay black.
    game.Object(target).visible = false;

    BytecodeGame::Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
    S s(draw);
    s.Do("draw_clear", {S::R(kBlack)});
    // Unscaled at (2, 2) the square covers pixels 2 to 17 both ways. The next call draws it at
    // scale 2 from (22, 2), covering x from 22 to 53 and y from 2 to 33.
    s.Do("draw_sprite_ext", {S::R(vector), S::R(0), S::R(2), S::R(2), S::R(1), S::R(1), S::R(0), S::R(0xFFFFFF), S::R(1)});
    s.Do("draw_sprite_ext", {S::R(vector), S::R(0), S::R(22), S::R(2), S::R(2), S::R(2), S::R(0), S::R(0xFFFFFF), S::R(1)});
    // Frame 1 at (2, 26): the clip leaves red only at x 2 to 9 and y 26 to 33, and the green
    // square lands at (14, 38) to (17, 41).
    s.Do("draw_sprite", {S::R(vector), S::R(1), S::R(2), S::R(26)});
    // The picture is saved within the same draw event, after the three sprites and before the game
    // is ended.
    draw.PushText("shot.png").CallAndDrop("screen_save", 1);
    // Calls the function and prints its result straight after the label, which gives one log line
    // for each query.
    const auto log = [&](const std::string& label, const std::string& function, const std::vector<S::Push>& args) {
        s.Call(function, args);
        PrintLabelled(draw, label);
    };
    // The arguments follow VectorData_ShapeContains: sprite, character id, position, angle, two
    // scales and the point. These three repeat cases of the shape test, this time through the
    // script function.
    log("shape in: ", "collision_shape", {S::R(vector), S::R(1), S::R(0), S::R(0), S::R(0), S::R(1), S::R(1), S::R(8), S::R(8)});
    log("shape out: ", "collision_shape", {S::R(vector), S::R(1), S::R(0), S::R(0), S::R(0), S::R(1), S::R(1), S::R(20), S::R(8)});
    log("shape scaled: ", "collision_shape", {S::R(vector), S::R(1), S::R(0), S::R(0), S::R(0), S::R(2), S::R(2), S::R(20), S::R(8)});
    // With the instance at (40, 20), the point (42, 33) is the mask's (2, 13), where x <= y, so it
    // is solid. The next point, (53, 22), is (13, 2): empty in the mask yet inside the sprite's
    // box, so a test by the box alone would wrongly report a hit.
    log("mask solid: ", "collision_point", {S::R(42), S::R(33), S::R(target), S::R(1), S::R(0)});
    log("mask empty: ", "collision_point", {S::R(53), S::R(22), S::R(target), S::R(1), S::R(0)});
    draw.CallAndDrop("game_end", 0);
    const int painter = game.AddObject("oPainter", {{ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_vector");
    game.Room(room).width = 64;
    game.Room(room).height = 48;
    game.AddInstance(room, painter, 0, 0);
    // collision_point answers with an instance's id, so the id is kept here to build the expected
    // log line. A miss answers -4, the value of noone.
    const int targetId = game.AddInstance(room, target, 40, 20);

    TempFolder data("zb_vector_runner");
    RunOptions options;
    // Sends the runner's saved files into a folder of this test's own, where ReadSavedPng then
    // looks for shot.png.
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    options.timeout = std::chrono::seconds(90);
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"shape in: 1", "shape out: 0", "shape scaled: 1", "mask solid: " + std::to_string(targetId),
                         "mask empty: -4"});
    PngPixels image;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "shot.png", image));
    // Edges are tested on both sides: a 16-pixel square from x = 2 ends at 17 and the 32-pixel one
    // from x = 22 ends at 53, so 18 and 54 must still show the cleared background.
    ExpectNear(image, {
                            {2, 2, kRed, "frame 0's square at its place"},
                            {17, 17, kRed, "16 pixels of it"},
                            {18, 10, kBlack, "and no more"},
                            {22, 2, kRed, "the square scaled by 2"},
                            {53, 33, kRed, "32 pixels of it"},
                            {54, 20, kBlack, "and no more"},
                            {5, 29, kRed, "frame 1: the red square inside its clip"},
                            {14, 29, kBlack, "and nothing of it outside the clip"},
                            {15, 39, kGreen, "the green square after the clip is taken off"},
                        });
}

// A shader that shows the texture under the vertex colour, as the tool
// writes one (the standard names left to the runner).
ShaderRecord PassShader()
{
    ShaderRecord record;
    record.name = "shPass";
    record.texts[0] = "attribute vec3 in_Position;\nattribute vec4 in_Colour;\nattribute vec2 in_TextureCoord;\n"
                      "varying vec2 v_vTexcoord;\nvarying vec4 v_vColour;\nvoid main()\n{\n"
                      "    gl_Position = gm_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * vec4(in_Position, 1.0);\n"
                      "    v_vColour = in_Colour;\n    v_vTexcoord = in_TextureCoord;\n}\n";
    record.texts[1] = "precision mediump float;\nvarying vec2 v_vTexcoord;\nvarying vec4 v_vColour;\nvoid main()\n{\n"
                      "    gl_FragColor = v_vColour * texture2D(gm_BaseTexture, v_vTexcoord);\n}\n";
    // The HLSL text gives only transparent black. Were it the one to run, the cyan probe would
    // fail, so the colour has to come from the GLSL pair above.
    record.texts[4] = "float4 main() : COLOR0 { return 0; }";
    return record;
}

// A vector sprite on a texture page (format 8): its white square, drawn
// plain and under a shader, whose solid fill then takes the page's texel at
// the corner of the sprite's first entry (cyan; yellow elsewhere on the
// page); and the test vector read from a ".zbs" file in the bundle by
// sprite_add.
TEST(VectorSpriteRunner, SolidFillsTakeTheirPageUnderAShaderAndZbsFilesLoad)
{
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 48;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Only the lower-right quarter, pixels 4 to 7 both ways, is cyan. The page entry below
            // starts at (4, 4), so a fill that sampled the page's own corner instead of the
            // entry's would come out yellow.
            const bool cyan = x >= 4 && y >= 4;
            rgba.insert(rgba.end(), {static_cast<uint8_t>(cyan ? 0 : 255), 255, static_cast<uint8_t>(cyan ? 255 : 0), 255});
        }
    }
    const int page = game.AddTexturePage(EncodePng(8, 8, rgba));
    const int entry = game.AddPageEntry(TexturePageEntry{4, 4, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)});
    SpriteRecord sprite;
    sprite.name = "sPaged";
    VectorSpriteRecord paged;
    paged.version = 8;
    // White lets the texel through unchanged when the shader multiplies the two, so the probe sees
    // the page's colour alone. The square is 160 twentieths, or 8 pixels, wide.
    paged.characters = {SolidSquare(1, 0xFFFFFFFF, 160)};
    paged.bounds[1] = paged.bounds[3] = 160;
    VectorFrameRecord frame;
    frame.objects = {Place(0, 1)};
    paged.frames = {frame};
    sprite.vector = paged;
    const int vector = game.AddSprite(sprite, {entry});
    // This is the only shader in the container, hence shader_set with index 0 in the draw code.
    game.AddChunks([](ContainerWriter& writer) { WriteShdrChunk(writer, {PassShader()}); });

    BytecodeGame::Code& create = game.AddCode("gml_Object_oPainter_Create_0");
    S c(create);
    // The name ends in capitals, so the extension must be recognised whatever its case. The frame
    // count passed is 0, but the sprite still has the 2 frames its file states; the last two
    // arguments are the origin (3, 4).
    c.Keep("shape", "sprite_add", {S::T("shape.ZBS"), S::R(0), S::R(0), S::R(0), S::R(3), S::R(4)});
    for (const char* query : {"sprite_get_number", "sprite_get_width", "sprite_get_xoffset"}) {
        c.Call(query, {S::G("shape")});
        PrintLabelled(create, std::string(query) + ": ");
    }
    // This file is cut off after 40 bytes. Loading it must give -1 and let the script go on, since
    // the rest of the test depends on the later events.
    c.Call("sprite_add", {S::T("broken.zbs"), S::R(0), S::R(0), S::R(0), S::R(0), S::R(0)});
    PrintLabelled(create, "broken: ");
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
    S s(draw);
    s.Do("draw_clear", {S::R(kBlack)});
    s.Do("draw_sprite", {S::R(vector), S::R(0), S::R(2), S::R(2)});
    s.Do("shader_set", {S::R(0)});
    s.Do("draw_sprite", {S::R(vector), S::R(0), S::R(22), S::R(2)});
    // Reset before the loaded sprite is drawn, so that its red square shows its own colour.
    s.Do("shader_reset", {});
    // Drawn at (45, 24) with the origin (3, 4), the square starts at (42, 20) and ends at (57,
    // 35).
    s.Do("draw_sprite", {S::G("shape"), S::R(0), S::R(45), S::R(24)});
    draw.PushText("shot.png").CallAndDrop("screen_save", 1);
    draw.CallAndDrop("game_end", 0);
    const int painter = game.AddObject("oPainter", {{ev_create, 0, create.Index()}, {ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_paged");
    game.Room(room).width = 64;
    game.Room(room).height = 48;
    game.AddInstance(room, painter, 0, 0);

    TempFolder data("zb_vector_paged");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    options.timeout = std::chrono::seconds(90);
    const std::vector<uint8_t> zbs = EncodeVectorData(TestVector());
    // The strings are built from iterators, not from a C string, because the block contains zero
    // bytes that would end it early.
    options.files = {{"shape.ZBS", std::string(zbs.begin(), zbs.end())}, {"broken.zbs", std::string(zbs.begin(), zbs.begin() + 40)}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"sprite_get_number: 2", "sprite_get_width: 16", "sprite_get_xoffset: 3", "broken: -1"});
    PngPixels image;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "shot.png", image));
    constexpr uint32_t kWhite = 0xFFFFFF, kCyan = 0x00FFFF;
    ExpectNear(image, {
                          {5, 5, kWhite, "without a shader the solid fill is its own colour"},
                          {25, 5, kCyan, "under the shader it shows the page at its entry's corner"},
                          {42, 20, kRed, "the .zbs file's square, placed by its origin (3, 4)"},
                          {57, 35, kRed, "16 pixels of it"},
                          {58, 36, kBlack, "and no more"},
                      });
}

// A ".zbs" file of 40 masks of one byte of run code each, stating a mask of
// 8192 x 8192: made in full, the masks would take 2.5 GB from a file of a
// few hundred bytes. They are not made (the sprite collides by its box); the
// sprite itself loads.
TEST(VectorSpriteRunner, MasksOfMorePixelsThanTheirCodeFillsAreNotMade)
{
    VectorSpriteRecord v = TestVector();
    // The block is first written with true 1 x 1 masks, one solid pixel each, and only afterwards
    // is the stated size raised. The writer thus never has to encode a large mask.
    v.maskWidth = v.maskHeight = 1;
    v.masks.assign(40, std::vector<uint8_t>{1});
    std::vector<uint8_t> zbs = EncodeVectorData(v);
    // The frame table's mask count, width and height: 40, 1, 1.
    const uint8_t stated[12] = {40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const auto at = std::search(zbs.begin(), zbs.end(), std::begin(stated), std::end(stated));
    // If the three words were not found, the writes below would go past the end of the block.
    ASSERT_NE(at, zbs.end());
    // Words 1 and 2 are the width and height; word 0, the count of 40, stays. The bytes are
    // written lowest first, so 8192 becomes 00 20 00 00.
    for (const int word : {1, 2}) {
        const uint32_t side = 8192;
        for (int i = 0; i < 4; ++i) at[4 * word + i] = static_cast<uint8_t>(side >> (8 * i));
    }

    BytecodeGame game;
    // Runs as the room's creation code, its index being given to AddRoom below, so the host object
    // needs no events.
    BytecodeGame::Code& create = game.AddCode("gml_RoomCC_rm_masks_0_Create");
    S c(create);
    c.Keep("shape", "sprite_add", {S::T("masks.zbs"), S::R(0), S::R(0), S::R(0), S::R(0), S::R(0)});
    for (const char* query : {"sprite_get_number", "sprite_get_width"}) {
        c.Call(query, {S::G("shape")});
        PrintLabelled(create, std::string(query) + ": ");
    }
    create.CallAndDrop("game_end", 0);
    game.AddInstance(game.AddRoom("rm_masks", create.Index()), game.AddObject("oHost"));
    RunOptions options;
    options.files = {{"masks.zbs", std::string(zbs.begin(), zbs.end())}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    // The bounds still say 16 pixels, so the width of 8192 comes from the stated mask size: the
    // sprite keeps that size even though its masks are not made.
    ExpectLogLines(run, {"sprite_get_number: 2", "sprite_get_width: 8192"});
    // Far below the 2.5 GB the masks would take (the sanitized runner's own
    // share included).
    EXPECT_LT(run.maxResidentKb, 768 * 1024) << "resident KiB";
}

}  // namespace
