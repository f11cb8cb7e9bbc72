// Writes a seed corpus for the container loader's fuzz target: small valid
// containers of both code layouts, so the fuzzer starts from the chunk
// structure instead of having to discover it.

#include <cstdio>
#include <fstream>
#include <string>

#include "tools/container_writer/code_chunks.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/path_chunks.h"
#include "tools/container_writer/sprite_chunks.h"
#include "tools/container_writer/texture_chunks.h"

namespace {

// Builds three small containers in memory and writes each to its own file in the folder named on
// the command line. Chunk order matters: the code chunk returns where its entries start, which the
// variable and function chunks then cite, and the texture page chunk returns the positions that
// sprite frames cite. The string pool is written after every chunk, just before the bytes are
// taken.
std::vector<uint8_t> Bytecode(uint8_t version, uint32_t major)
{
    ContainerWriter writer(version >= 15 ? "FORM" : "MROF");
    Gen8Header header;
    header.bytecodeVersion = version;
    header.majorVersion = major;
    header.roomOrder = {0, 1};
    WriteGen8Chunk(writer, header);
    const uint32_t globals[] = {0};
    WriteGlobChunk(writer, globals);
    const std::vector<uint32_t> starts = WriteCodeChunk(
        writer, version, {{"gml_Script_a", {0x45050000, 0, 0x59020000, 0, 0x12000000}, 1, 1}});
    // Offsets from here count bytes: x is referenced by the entry's first word, at s, and
    // show_debug_message by its third, at s + 8.
    const uint32_t s = starts[0];
    const std::vector<uint32_t> pages = WriteTpagChunk(writer, {TexturePageEntry{}, std::nullopt});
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
    sprite.bboxRight = 8;
    sprite.bboxBottom = 2;
    sprite.precise = true;
    sprite.frames = {pages[0]};
    // One byte per pixel, 9 * 3 = 27; the box edges above are inclusive, so a width of 9 ends at
    // 8.
    sprite.masks = {std::vector<uint8_t>(27, 1)};
    WriteSprtChunk(writer, major >= 2, {sprite, std::nullopt});
    PathRecord path;
    path.name = "pLoop";
    path.kind = 1;
    path.points = {{0, 0, 100}, {64, 0, 50}, {64, 64, 100}};
    WritePathChunk(writer, {path});
    writer.WriteStringPool();
    return writer.Finish();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } seeds[] = {
        {"new_layout_v1.win", Bytecode(16, 1)},
        {"new_layout_v2.win", Bytecode(16, 2)},
        {"old_layout.win", Bytecode(14, 1)},
    };
    for (const auto& seed : seeds) {
        std::ofstream out(folder + "/" + seed.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
        // A stream that failed to open stays failed through the write, so a missing folder, which
        // is not created here, ends the run with 1.
        if (!out) return 1;
    }
    return 0;
}
