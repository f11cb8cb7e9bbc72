// Writes the seed corpora of the fuzz targets kept in tests/fuzz/seeds: small
// valid inputs made by the project's own writers, so that each fuzzer starts
// from the structure of its input instead of having to discover it.
//   fuzz_seed_writer tests/fuzz/seeds

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runner/core/high_score.h"
#include "runner/script/shared_array.h"
#include "runner/script/value.h"
#include "tests/audio/ogg_image.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/support/bytecode_game.h"
#include "tools/bytecode_assembler/bytecode_assembler.h"
#include "tests/support/image_files.h"
#include "tests/support/memory_buffer.h"
#include "tools/container_writer/background_chunks.h"
#include "tools/container_writer/code_chunks.h"
#include "tools/container_writer/font_chunks.h"
#include "tools/container_writer/path_chunks.h"
#include "tools/container_writer/png_image.h"
#include "tools/container_writer/shader_chunks.h"
#include "tools/container_writer/sprite_chunks.h"
#include "tools/container_writer/texture_chunks.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the characters only, with no terminating zero, so the seed file is exactly as long as the
// text.
Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Sprites (with packed masks), backgrounds and paths beside one code entry, in both code
// layouts and both sprite forms.
Bytes AssetContainer(uint8_t version, uint32_t major)
{
    // The layout follows the version: 14 gets the old tag and 16 the new one, which is how main
    // covers both code layouts.
    ContainerWriter writer(version >= 15 ? "FORM" : "MROF");
    Gen8Header header;
    header.bytecodeVersion = version;
    header.majorVersion = major;
    header.roomOrder = {0, 1};
    WriteGen8Chunk(writer, header);
    const uint32_t globals[] = {0};
    WriteGlobChunk(writer, globals);
    // The five words are written as raw instructions, and the returned start lets the variable and
    // function chunks point back at them. The code chunk therefore has to be written before those
    // two.
    const std::vector<uint32_t> starts = WriteCodeChunk(
        writer, version, {{"gml_Script_a", {0x45050000, 0, 0x59020000, 0, 0x12000000}, 1, 1}});
    // Positions are counted in bytes from the entry's start: x is used at s, its first word, and
    // show_debug_message at s + 8, its third word (two words of 4 bytes further on).
    const uint32_t s = starts[0];
    // The sprite and the background both refer to pages[0], so this chunk must exist before either
    // is written. The second slot is left empty on purpose.
    const std::vector<uint32_t> pages = WriteTpagChunk(writer, {TexturePageEntry{}, std::nullopt});
    // The page's data is just four bytes, the start of a PNG signature, so this container tests
    // the structure around a texture and not a decodable image.
    WriteTxtrChunk(writer, major >= 2, {{1, 2, {0x89, 'P', 'N', 'G'}}});
    VariablesChunk variables;
    variables.globalCount = 1;
    variables.variables = {{"x", -1, 1, {s}, 0x20000000}, {"arguments", 0, -6, {}, 0}};
    WriteVariChunk(writer, version, variables);
    WriteFuncChunk(writer, version, {{{"show_debug_message", {s + 8}}}, {{"gml_Script_a", {"i"}}}});
    SpriteRecord sprite;
    sprite.name = "sBlock";
    sprite.width = 9;
    sprite.height = 3;
    // The box edges are inclusive: 9 - 1 = 8 on the right and 3 - 1 = 2 at the bottom, so the box
    // covers the whole sprite.
    sprite.bboxRight = 8;
    sprite.bboxBottom = 2;
    sprite.precise = true;
    sprite.frames = {pages[0]};
    // One value for each pixel, 9 x 3 = 27, all set. A width of 9 is one more than a byte has
    // bits, so a packed row spills into a second byte.
    sprite.masks = {std::vector<uint8_t>(27, 1)};
    WriteSprtChunk(writer, major >= 2, {sprite, std::nullopt});
    BackgroundRecord background;
    background.name = "bgSky";
    background.pageEntry = pages[0];
    // Only the newer form carries a tile set. Its four ids fill two rows of the two columns, with
    // one frame for each tile.
    if (major >= 2) {
        BackgroundTileSet tiles;
        tiles.tileWidth = tiles.tileHeight = 8;
        tiles.columns = 2;
        tiles.framesPerTile = 1;
        tiles.tileIds = {0, 1, 2, 3};
        background.tileSet = tiles;
    }
    // Here the empty slot comes first, so bgSky has index 1 and a reader meets the gap before a
    // record, where the sprite chunk has it after one.
    WriteBgndChunk(writer, major >= 2, {std::nullopt, background});
    PathRecord path;
    path.name = "pLoop";
    path.kind = 1;
    path.points = {{0, 0, 100}, {64, 0, 50}, {64, 64, 100}};
    WritePathChunk(writer, {path});
    // The pool is written last, once the chunks above have put in the names they use, and Finish
    // then closes the container.
    writer.WriteStringPool();
    return writer.Finish();
}

// Objects with events of several kinds and a parent, a script, a time line and
// a room with instances whose creation code ends the game.
Bytes GameContainer()
{
    // The Code references taken below are used again after further AddCode calls, when the objects
    // are added, so this relies on AddCode leaving earlier entries where they are.
    BytecodeGame game;
    BytecodeGame::Code& script = game.AddCode("gml_Script_scr_add");
    // Adds one to the caller's hits: the old value and 1 are pushed, summed, and the sum is popped
    // back into the variable.
    script.PushVar(kSelf, "hits").PushInt(1).Add().PopVar(kSelf, "hits");
    const int scr = game.AddScript("scr_add", script.Index());
    (void)scr;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oBase_Create_0");
    // Sets up what the other events read: hits is counted up by the script that the step event
    // calls, and lives is printed by the alarm.
    create.PushInt(0).PopVar(kSelf, "hits").PushInt(3).PopVar(kGlobal, "lives");
    BytecodeGame::Code& step = game.AddCode("gml_Object_oBase_Step_0");
    // The script's result is dropped after the call, so the event leaves nothing on the stack.
    step.CallAndDrop("scr_add", 0);
    BytecodeGame::Code& hit = game.AddCode("gml_Object_oHero_Collision_oBase");
    hit.Print("hit");
    BytecodeGame::Code& alarm = game.AddCode("gml_Object_oHero_Alarm_0");
    alarm.PushVar(kGlobal, "lives").PrintTop();
    BytecodeGame::Code& moment = game.AddCode("gml_Timeline_tl_intro_0");
    moment.Print("moment");
    // Both moments, at 0 and at 30, share one code entry, so an entry with more than one user is
    // covered too.
    game.AddTimeLine("tl_intro", {{0, moment.Index()}, {30, moment.Index()}});
    const int base = game.AddObject("oBase", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    // A collision event is keyed by the index of the other object, so oBase has to be added before
    // oHero.
    const int hero = game.AddObject("oHero", {{ev_collision, base, hit.Index()}, {ev_alarm, 0, alarm.Index()}});
    // oHero has no create or step event of its own; the parent link is what ties it to those of
    // oBase.
    game.Object(hero).parent = base;
    BytecodeGame::Code& roomCreate = game.AddCode("gml_RoomCC_rm_start_0_Create");
    // Ending the game from the room's creation code keeps a run of this seed short instead of
    // leaving it to go on step after step.
    roomCreate.Print("room").CallAndDrop("game_end", 0);
    const int room = game.AddRoom("rm_start", roomCreate.Index());
    game.AddInstance(room, base, 16, 16);
    game.AddInstance(room, hero, 48, 16);
    return game.Build();
}

// A layer-format room with a layer of every kind: background, instances,
// assets (a tile and a sprite) and a 2 x 2 tilemap.
Bytes LayerContainer()
{
    BytecodeGame game;
    // The layers filled in below belong to the newer room format, so the header has to announce
    // major version 2.
    game.Header().majorVersion = 2;
    const int box = game.AddObject("oBox");
    BytecodeGame::Code& roomCreate = game.AddCode("gml_RoomCC_rm_layers_0_Create");
    roomCreate.CallAndDrop("game_end", 0);
    const int room = game.AddRoom("rm_layers", roomCreate.Index());
    // The instance's record is kept by the room; the instance layer below only lists the id
    // returned here.
    const int32_t id = game.AddInstance(room, box, 8, 8);
    // Taken after the instance was added, and nothing more is added to the game while the
    // reference is in use.
    RoomRecord& r = game.Room(room);
    r.layerVersion = 2;
    RoomLayerRecordData back;
    back.name = "Background";
    back.id = 1;
    // The kind decides which of the record's fields matter: 1 goes with the background, 2 with
    // instance ids, 3 with tiles and sprites, 4 with cells.
    back.kind = 1;
    back.depth = 100;
    back.background.colour = 0xFF336699;
    RoomLayerRecordData instances;
    instances.name = "Instances";
    instances.id = 2;
    instances.kind = 2;
    instances.instanceIds = {id};
    RoomLayerRecordData assets;
    assets.name = "Assets";
    assets.id = 3;
    assets.kind = 3;
    assets.depth = -10;
    assets.tiles = {RoomTileRecordData{4, 4, 0, 0, 0, 8, 8, 0, 0}};
    assets.sprites = {RoomLayerSpriteData{std::string("spr"), 0, 16, 16}};
    RoomLayerRecordData tiles;
    tiles.name = "Tiles";
    tiles.id = 4;
    tiles.kind = 4;
    tiles.depth = 50;
    tiles.widthCells = tiles.heightCells = 2;
    // Two by two cells need exactly four values. The second is 2 with bit 28 set as well, and the
    // third is zero, so plain, flagged and zero cells all occur.
    tiles.cells = {1, 0x10000002, 0, 3};
    // The layers are not listed in depth order (100 comes first, -10 third and 50 last), so a
    // reader cannot count on a sorted list.
    r.layers = {back, instances, assets, tiles};
    return game.Build();
}

// Declared ahead of its definition because the font container below needs an image for its texture
// page.
Bytes Pixels();

// A font on a page entry, with a kerning table, and an empty font slot.
Bytes FontContainer()
{
    ContainerWriter writer;
    WriteGen8Chunk(writer, Gen8Header{});
    const std::vector<uint32_t> entries = WriteTpagChunk(writer, {TexturePageEntry{4, 0, 16, 8, 0, 0, 16, 8, 16, 8, 0}});
    FontRecord font;
    font.name = "fntSeed";
    font.pageEntry = entries[0];
    // The glyphs are in ascending character order. Only A has a kerning entry, -1 before V, so
    // both a filled and an empty kerning list are read.
    font.glyphs = {{' ', 0, 0, 0, 8, 3, 0, {}}, {'A', 0, 0, 5, 8, 6, 0, {{'V', -1}}}, {'V', 6, 0, 5, 8, 6, -1, {}}};
    WriteFontChunk(writer, {font, std::nullopt});
    // Unlike the asset container's page, this one holds a complete PNG, so the texture can really
    // be decoded.
    WriteTxtrChunk(writer, false, {{0, 0, EncodePng(4, 4, Pixels())}});
    writer.WriteStringPool();
    return writer.Finish();
}

// Shaders: a full extended entry, an empty slot, an old-style entry without
// the version word and an extended entry of version 1.
Bytes ShaderContainer()
{
    ContainerWriter writer;
    WriteGen8Chunk(writer, Gen8Header{});
    ShaderRecord full;
    full.name = "shTint";
    full.texts[0] = "attribute vec3 in_Position;\nvoid main() { gl_Position = gm_Matrices[4] * vec4(in_Position, 1.0); }\n";
    full.texts[1] = "precision mediump float;\nuniform vec4 u_tint;\nvoid main() { gl_FragColor = u_tint; }\n";
    // Only texts 0, 1 and 4 are filled; the others stay empty, so a reader also meets missing
    // texts.
    full.texts[4] = "float4 main() : COLOR0 { return 0; }";
    // Each variant starts as a copy of the full record and changes only what sets it apart, so the
    // texts have to be filled in before this.
    ShaderRecord plain = full;
    plain.name = "shPlain";
    plain.extended = false;
    plain.attributes = {"in_Position"};
    ShaderRecord first = full;
    first.name = "shFirst";
    first.version = 1;
    WriteShdrChunk(writer, {full, std::nullopt, plain, first});
    writer.WriteStringPool();
    return writer.Finish();
}

// The head of a font file of the fonts package (a whole one is too large to keep).
Bytes FontFileHead(size_t length)
{
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
    Bytes bytes(length);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
    // Keeps only what was really read. A shorter file gives a shorter seed, and a missing font
    // gives an empty one without any error, so the result depends on the machine.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

Bytes HighScoreFile()
{
    // The table is shared by the whole process. It is cleared first so that just these three
    // entries are written, and again afterwards so that none of them stay behind.
    HighScore_Clear();
    HighScore_Add("Ana", 1200);
    // An empty name and, next, a long one stand beside the ordinary entry to cover both ends of
    // the name's length.
    HighScore_Add("", 300);
    HighScore_Add("a longer name than most", 5);
    Bytes bytes = HighScore_Serialise();
    HighScore_Clear();
    return bytes;
}

Bytes StoredValues()
{
    // The values are written one after another into the same buffer, each of a different kind, so
    // the reader has to find where each one ends.
    MemoryBuffer buffer;
    RValue number = RValue_MakeReal(2.5);
    RValue_Serialise(&number, &buffer);
    RValue text = RValue_MakeKind(KIND_UNDEFINED);
    RValue_CreateString(&text, "Fase 12");
    RValue_Serialise(&text, &buffer);
    RValue int64 = RValue_MakeInt64(-7);
    RValue_Serialise(&int64, &buffer);
    RValue unset = RValue_MakeKind(KIND_UNSET);
    RValue_Serialise(&unset, &buffer);
    // A two-row array holding the text and another array.
    RValue array = RValue_MakeKind(KIND_UNDEFINED);
    RValue inner = RValue_MakeKind(KIND_UNDEFINED);
    // The inner array must hold its number before it is put into the outer one, and both must be
    // complete before the outer one is serialised.
    RValue_AssignElement(&inner, &number, 0);
    RValue_AssignElement(&array, &text, 0);
    // A flat index is row times the stride plus column, so this is row 1, column 1. Column 0 of
    // that row is never assigned, which leaves a gap in the stored array.
    RValue_AssignElement(&array, &inner, ARRAY_ROW_STRIDE + 1);
    RValue_Serialise(&array, &buffer);
    // Only the arrays and the text are released, and only after the last serialise; the plain
    // number, the int64 and the unset value hold nothing to give back.
    RValue_Release(&inner);
    RValue_Release(&array);
    RValue_Release(&text);
    return buffer.bytes;
}

Bytes Deflated(const std::string& text, bool lengthFirst)
{
    // compressBound is the worst case for this text, so the buffer cannot be too small. compress2
    // takes length as the capacity and returns the packed size in it, which is why the vector is
    // cut down afterwards.
    uLongf length = compressBound(static_cast<uLong>(text.size()));
    Bytes packed(length);
    compress2(packed.data(), &length, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 9);
    packed.resize(length);
    if (!lengthFirst) return packed;
    Bytes framed(4);
    // The prefix is the packed size, not the text's, lowest byte first and without counting its
    // own four bytes: 300 would be written as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) framed[static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
    framed.insert(framed.end(), packed.begin(), packed.end());
    return framed;
}

// A 4 x 4 image of four colours, with some transparency.
Bytes Pixels()
{
    Bytes rgba;
    // Red climbs by 16 while green falls by 16, from (0, 255, 40) at pixel 0 to (240, 15, 40) at
    // pixel 15. The first four pixels, the top row, have alpha 0. In all this makes 16 x 4 = 64
    // bytes.
    for (int i = 0; i < 16; ++i) rgba.insert(rgba.end(), {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 16), 40, static_cast<uint8_t>(i < 4 ? 0 : 255)});
    return rgba;
}

// Code that once hung the bytecode target: 1800 values leave less room
// below them than dup.v 255 copies, but more than every push's margin, and
// the copy's reservation never grew the stack. And a script that calls
// itself for ever, whose every call once copied the whole grown stack.
Bytes DupPastTheMarginContainer()
{
    BytecodeGame game;
    BytecodeGame::Code& code = game.AddCode("gml_Script_scr_dup");
    for (int i = 0; i < 1800; ++i) code.PushInt(i);
    code.Asm().Dup(VM_TYPE_VARIABLE, 255);
    // Subtracting leaves a value on top for the return, while the rest of the pushed values are
    // still below it when the script ends.
    code.Sub().Ret();
    game.AddScript("scr_dup", code.Index());
    return game.Build();
}

Bytes EndlessRecursionContainer()
{
    BytecodeGame game;
    BytecodeGame::Code& code = game.AddCode("gml_Script_scr_again");
    // Passes its argument plus one to itself with no condition that stops it, so only a limit in
    // the runner can end it. The call names the script before AddScript registers it, so the
    // builder has to accept a name it does not know yet.
    code.PushBuiltin("argument0").PushInt(1).Add().Call("scr_again", 1).Ret();
    game.AddScript("scr_again", code.Index());
    return game.Build();
}

// A debugger request: the header (its size word what the packet's size is),
// the command, then its little-endian argument words and texts.
class DebugRequestBytes {
public:
    // Writes the 16 bytes of the header. The third word, at offset 8, is only a placeholder until
    // Done puts the size there.
    explicit DebugRequestBytes(uint32_t command) { U32(0xBE11C0DE).U32(44).U32(0).U32(command); }
    DebugRequestBytes& U32(uint32_t v)
    {
        // Shifting the bytes out makes the order little-endian whatever the order of the machine
        // that writes the seeds.
        for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    // The low half goes first, so the two words together are one little-endian 64-bit value:
    // 0x1000 becomes the words 0x1000 and 0.
    DebugRequestBytes& U64(uint64_t v) { return U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(v >> 32)); }
    DebugRequestBytes& Text(const std::string& text)
    {
        // The length counts the terminating zero: "x" is written as 2, then the letter, then 0. No
        // padding follows, so later words may start at any offset.
        U32(static_cast<uint32_t>(text.size() + 1));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back(0);
        return *this;
    }
    // Adds no length of its own; a caller whose reader needs one must write it first, as the watch
    // request does for its code.
    DebugRequestBytes& Raw(const Bytes& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Bytes Done()
    {
        // The size is patched into a copy, so the builder itself stays unchanged. It counts the
        // whole packet with its header: a command without arguments gives 16.
        Bytes out = m_bytes;
        const auto size = static_cast<uint32_t>(out.size());
        for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<uint8_t>(size >> (8 * i));
        return out;
    }

private:
    // Never shorter than the header that the constructor writes, which is what makes patching
    // offset 8 in Done valid.
    Bytes m_bytes;
};

// A watch that calls a built-in with its own text: push of string 0 (its
// site), conv.s.v, call.
Bytes WatchRequest()
{
    BytecodeBuilder a;
    a.PushString(0);
    // The call takes its arguments as variables, so the pushed string has to be converted first.
    a.Op(OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE);
    // The offset must be noted before the call is emitted, because the request tells the debugger
    // at which place the function's name belongs.
    const auto callAt = static_cast<uint32_t>(a.Offset());
    a.Call(0, 1);
    const Bytes code = a.Bytes();
    BytecodeBuilder b;
    b.PushVariable(-1, 0);
    const Bytes read = b.Bytes();
    DebugRequestBytes r(10);
    // The number of watches that follow; it has to match the two blocks written below.
    r.U32(2);
    r.U32(1).Text("say").U32(static_cast<uint32_t>(code.size())).Raw(code);
    // The names the code leaves open come after it, each with its number of uses and their
    // offsets: string_length once, at callAt, and the text once, at offset 4, just behind the
    // push's own word.
    r.U32(0).U32(1).Text("string_length").U32(1).U32(callAt).U32(1).Text("said").U32(1).U32(4);
    r.U32(2).Text("x").U32(static_cast<uint32_t>(read.size())).Raw(read);
    // This watch reads a variable and calls nothing, so its first count is 1, for x, where the
    // first watch has 0.
    r.U32(1).Text("x").U32(1).U32(1).U32(0).U32(0).U32(0).U32(0);
    return r.Done();
}

struct Seed {
    // A folder below the one given to the program. It must be a target's name in the replay test's
    // table, or a path through ".." for an input kept as a regression.
    const char* target;
    const char* name;
    Bytes bytes;
};

}  // namespace

// A vector sprite file: a solid and a gradient square, a bitmap of one
// pixel filling a third, two frames and one 8 x 8 mask.
Bytes VectorSpriteFile(bool withBitmap)
{
    const auto square = [](float side, int32_t fill) {
        VectorTriangleListRecord list;
        list.fillStyle = fill;
        list.vertices = {{0, 0}, {side, 0}, {side, side}, {0, side}};
        // The two triangles share the diagonal from corner 0 to corner 2 and together cover the
        // square.
        list.triangles = {0, 1, 2, 0, 2, 3};
        list.fringeEdges = {0, 1};
        // One offset for each end of the single fringe edge, pointing away from the square, whose
        // y values start at 0.
        list.fringeOffsets = {{0, -1}, {0, -1}};
        return list;
    };
    VectorSpriteRecord v;
    v.version = 6;
    VectorCharacterRecord shape;
    shape.id = 1;
    VectorSubshapeRecord sub;
    VectorFillRecord solid;
    solid.colour = 0xFFFF0000;
    VectorFillRecord gradient;
    gradient.kind = 2;
    gradient.ramp = {{0, 0xFF000000}, {255, 0xFFFFFFFF}};
    sub.fills = {solid, gradient};
    // The second argument is an index into the fills: 0 is the solid one and 1 the gradient. The
    // bitmap fill is pushed third below so that index 2 finds it.
    sub.lists = {square(160, 0), square(80, 1)};
    if (withBitmap) {
        VectorFillRecord bitmap;
        bitmap.kind = 3;
        // Refers to the pixel character by its id, not by its place in the list.
        bitmap.bitmapId = 2;
        sub.fills.push_back(bitmap);
        sub.lists.push_back(square(40, 2));
    }
    // Copies the subshape, so the bitmap's fill and list have to be in it by now.
    shape.subshapes = {sub};
    v.characters = {shape};
    if (withBitmap) {
        VectorCharacterRecord pixel;
        pixel.type = 2;
        pixel.id = 2;
        pixel.width = pixel.height = 1;
        pixel.data = {1, 2, 3, 4};
        // Putting the pixel in front moves the shape from index 0 to index 1.
        v.characters.insert(v.characters.begin(), pixel);
    }
    v.bounds[1] = v.bounds[3] = 160;
    VectorFrameRecord frame;
    VectorObjectRecord object;
    // This is a place in the character list, unlike bitmapId, so it follows the shape when the
    // pixel is put in front of it.
    object.character = withBitmap ? 1 : 0;
    frame.objects = {object};
    v.frames = {frame, frame};
    v.maskWidth = v.maskHeight = 8;
    std::vector<uint8_t> mask(64, 0);
    // Sets indexes 0, 3, 6 up to 63, which is 22 of the 64. As 8 is not a multiple of 3, the
    // pattern shifts from row to row, and a mix-up of rows would show.
    for (size_t i = 0; i < 64; i += 3) mask[i] = 1;
    v.masks = {mask};
    return EncodeVectorData(v);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEEDS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // Repeated three times in the zlib seed, so that the packed data has earlier text to refer
    // back to.
    const std::string repeated = "ab,\"c,d\"\n1,2,3\n";
    // All of these seeds are built, from first to last, before the first file is written. The
    // builders run in one process, so each must put back or set up any shared state it uses.
    const Seed seeds[] = {
        {"container_loader", "game.win", GameContainer()},
        {"container_loader", "assets_new_layout_v1.win", AssetContainer(16, 1)},
        {"container_loader", "assets_new_layout_v2.win", AssetContainer(16, 2)},
        {"container_loader", "assets_old_layout.win", AssetContainer(14, 1)},
        {"container_loader", "fonts.win", FontContainer()},
        {"container_loader", "shaders.win", ShaderContainer()},
        {"container_loader", "layers.win", LayerContainer()},
        {"font_file", "truncated.ttf", FontFileHead(4096)},
        {"font_file", "not_a_font.ttf", Bytes{0, 1, 0, 0, 0, 9, 0, 128, 0, 3, 0, 112}},
        {"ini_text", "options.ini",
         FromText("[Windows]\r\nSleepMargin=4\r\nVertexBufferMethod = 2\r\n; note\r\n[DEFAULT]\r\nDebug=1\r\nlandscape=0\r\n")},
        {"ini_text", "save.ini", FromText("[player]\nname=\"Ana\"\nscore=12.5\n\n[ empty ]\n=novalue\nkey=\n")},
        {"high_score", "hiscore.dat", HighScoreFile()},
        {"saved_values", "values.bin", StoredValues()},
        {"saved_game", "game.sav", Fuzz_SavedGameSeed()},
        {"csv", "quoted.csv", FromText("name,\"a, b\",\"say \"\"hi\"\"\"\r\n1,2\n,,,\nlast")},
        {"base64", "text.txt", FromText("Wm9yYml0IHJ1bm5lcg==")},
        {"base64", "unpadded.txt", FromText("AAECAwQFBgcICQ")},
        {"zlib", "deflated.bin", Deflated(repeated + repeated + repeated, false)},
        {"zlib", "framed.bin", Deflated("framed by its length", true)},
        // Stream bytes (a string, a long), then the program: pairs of op and argument.
        // The images target tries its bytes as every format the decoders read.
        {"images", "page.png", EncodePng(4, 4, Pixels())},
        {"images", "photo.jpg", EncodeJpeg(4, 4, Pixels())},
        {"images", "grey.jpg", EncodeJpeg(4, 4, Pixels(), 1)},
        {"images", "indexed.gif", EncodeGif(2, 2, {255, 0, 0, 0, 255, 0}, {0, 1, 1, 0}, 1)},
        {"images", "shape.dds", EncodeDdsDxt5(4, 4, {0x80FFFFFFu})},
        {"images", "picture.bmp", EncodeBmp24(3, 2, Bytes(24, 200))},
        // Sound data: a short mono tone and a stereo one, each over a block long.
        {"ogg", "mono.ogg", OggImage(ToneSamples(12000, 1, 22050), 1, 22050)},
        {"ogg", "stereo.ogg", OggImage(ToneSamples(6000, 2, 44100, 300.0), 2, 44100)},
        {"bytecode_run", "scripts_v16.win", Fuzz_BytecodeRunSeed()},
        {"debugger_request", "frame_info.bin", DebugRequestBytes(1).U32(7).U32(1).Done()},
        {"debugger_request", "batch.bin", DebugRequestBytes(19).U32(3).U32(1).U32(7).U32(0).U32(15).U32(11).U32(0x7F).Done()},
        {"debugger_request", "game_structure.bin", DebugRequestBytes(2).Done()},
        {"debugger_request", "watches.bin", WatchRequest()},
        {"debugger_request", "instances.bin", DebugRequestBytes(7).U32(3).U32(100001).U32(100002).U32(5).Done()},
        {"debugger_request", "structures.bin",
         DebugRequestBytes(13).U32(4).U32(0).U32(0).U32(0xFFFFFFFF).U32(0).U32(0).U32(50).U32(5).U32(0).U32(0xFFFFFFFF).U32(1).U32(0).U32(0).Done()},
        {"debugger_request", "set_element.bin", DebugRequestBytes(17).U32(0).U32(0).U32(3).U32(0).U32(1).Text("three").Done()},
        {"debugger_request", "buffers.bin", DebugRequestBytes(16).U32(2).U32(0).U32(2).U32(1).U32(0).Done()},
        {"debugger_request", "breakpoints.bin", DebugRequestBytes(9).U32(2).U64(0x1000).U32(1).U64(0x1000).U32(0).Done()},
        {"debugger_request", "images.bin", DebugRequestBytes(18).U32(3).U32(0).U32(0).U32(0).U32(1).U32(0xFFFFFFFF).U32(1).Done()},
        {"debugger_request", "vm_state_graphics.bin", DebugRequestBytes(19).U32(2).U32(11).U32(0x7F).U32(18).U32(1).U32(2).U32(0).Done()},
        {"debugger_request", "arrays_objects.bin", DebugRequestBytes(12).U32(1).U64(0x1234).U32(0xFFFFFFFF).Done()},
        // Inputs that once failed, kept beside the seeds.
        {"../regressions/bytecode_run", "dup_past_the_margin.win", DupPastTheMarginContainer()},
        {"../regressions/bytecode_run", "endless_recursion.win", EndlessRecursionContainer()},
        {"vector_sprite", "shapes.zbs", VectorSpriteFile(false)},
        {"vector_sprite", "bitmap.zbs", VectorSpriteFile(true)},
        {"extn_chunk", "packages.bin", Fuzz_ExtnChunkSeed()},
        {"stream", "program.bin", Bytes{4, 0, 0, 0, 'a', 'b', 'c', 'd', 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1, 0, 0, 0, 2, 0, 7, 1, 4, 5, 5, 16, 8, 2}},
    };
    // An existing file is overwritten, so running the program again refreshes the seeds, but files
    // no longer listed are not removed. A folder that cannot be made throws; a file that cannot be
    // opened gives false.
    const auto write = [&](const std::filesystem::path& target, const std::string& name, const Bytes& bytes) {
        std::filesystem::create_directories(target);
        std::ofstream out(target / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
    };
    for (const Seed& seed : seeds) {
        // Stops at the first failure, and the files written before it stay. The folder itself
        // exists once the first seed is written, so the later paths through ".." can be resolved.
        if (!write(folder / seed.target, seed.name, seed.bytes)) return 1;
    }
    // These come with their own names and go into the same folder as the two regressions in the
    // table, so a name used in both places would replace the earlier file.
    for (const auto& [name, bytes] : Fuzz_BytecodeRunRegressions()) {
        if (!write(folder / "../regressions/bytecode_run", name, bytes)) return 1;
    }
    return 0;
}
