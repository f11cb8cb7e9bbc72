// The EXTN chunk (extension packages) inside an otherwise fixed container:
// the input's bytes take the place of the chunk's own (cut or filled with
// zeros to its length, so that nothing after it moves) and the container is
// loaded and prepared as the runner does, the packages bound to their
// functions and released again.

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "runner/core/console.h"
#include "runner/core/game_data.h"
#include "runner/engine/container_loader.h"
#include "runner/engine/startup.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/constants.h"
#include "runner/room/room_table.h"
#include "tests/fuzz/ending_errors.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tools/bytecode_assembler/bytecode_assembler.h"
#include "tools/container_writer/code_chunks.h"
#include "tools/container_writer/extension_chunks.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/object_chunks.h"
#include "tools/container_writer/option_chunks.h"
#include "tools/container_writer/room_chunks.h"

namespace {

struct FixedContainer {
    std::vector<uint8_t> bytes;
    size_t extnAt = 0;      // the chunk's content
    size_t extnLength = 0;
};

// A game of one room whose creation code ends it, with one extension package
// of two files: one bound to a library with an initialisation function, one
// of script functions.
FixedContainer Build()
{
    constexpr int kVersion = 16;
    ContainerWriter writer;
    Gen8Header header;
    header.bytecodeVersion = kVersion;
    header.gameName = "ExtnFuzz";
    header.roomOrder = {0};
    WriteGen8Chunk(writer, header);
    WriteOptnChunk(writer, OptionsChunk{});
    WriteLangChunk(writer, LanguageChunk{});
    ExtensionFunctionRecord real{"ext_twice", 1, 11, 2, "twice", {2}};
    ExtensionFunctionRecord text{"ext_name", 2, 11, 1, "name", {1, 2}};
    ExtensionFileRecord library{"zbext.dll", "ext_final", "ext_init", 1, {real, text}};
    ExtensionFileRecord scripts{"scripts.gml", "", "", 2, {ExtensionFunctionRecord{"ext_script", 3, 2, 2, "ext_script", {}}}};
    WriteExtnChunk(writer, {ExtensionPackageRecord{"Fuzzed", "fuzzed", "FuzzedClass", {library, scripts}}});
    WriteScptChunk(writer, {});
    WriteTmlnChunk(writer, {});
    WriteObjtChunk(writer, kVersion, {});
    RoomRecord room;
    room.name = "rm_fuzz";
    room.creationCode = 0;
    WriteRoomChunk(writer, kVersion, {room});
    BytecodeBuilder ending;
    ending.Call(0, 0);
    ending.Popz(VM_TYPE_VARIABLE);
    ending.Exit();
    std::vector<uint32_t> words;
    std::string error;
    if (!ending.Finish(&words, &error)) throw std::runtime_error(error);
    const std::vector<uint32_t> starts = WriteCodeChunk(writer, kVersion, {Bytecode_CodeRecord("gml_RoomCC_rm_fuzz_Create", words)});
    WriteVariChunk(writer, kVersion, VariablesChunk{});
    FunctionsChunk functions;
    functions.functions.push_back({"game_end", {starts[0]}});
    WriteFuncChunk(writer, kVersion, functions);
    writer.WriteStringPool();
    FixedContainer fixed;
    fixed.bytes = writer.Finish();
    // The chunks follow the form header: a tag and a length each.
    for (size_t at = 8; at + 8 <= fixed.bytes.size();) {
        uint32_t length = 0;
        std::memcpy(&length, &fixed.bytes[at + 4], 4);
        if (std::memcmp(&fixed.bytes[at], "EXTN", 4) == 0) {
            fixed.extnAt = at + 8;
            fixed.extnLength = length;
            break;
        }
        at += 8 + size_t{length};
    }
    if (fixed.extnLength == 0) throw std::runtime_error("the fixed container has no EXTN chunk");
    return fixed;
}

const FixedContainer& Fixed()
{
    static const FixedContainer fixed = [] {
        // The header names the save area, and loading reads from it: never
        // the user's own, nor any folder that can exist.
        setenv("XDG_DATA_HOME", "/dev/null/zb_fuzz", 1);
        Platform_SetHeadless(true);
        Console_SetHeadless(true);
        return Build();
    }();
    return fixed;
}

}  // namespace

std::vector<uint8_t> Fuzz_ExtnChunkSeed()
{
    const FixedContainer& fixed = Fixed();
    const auto start = fixed.bytes.begin() + static_cast<std::ptrdiff_t>(fixed.extnAt);
    return std::vector<uint8_t>(start, start + static_cast<std::ptrdiff_t>(fixed.extnLength));
}

int Fuzz_ExtnChunk(const uint8_t* data, size_t size)
{
    const FixedContainer& fixed = Fixed();
    std::vector<uint8_t> bytes = fixed.bytes;
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(fixed.extnAt), fixed.extnLength, uint8_t{0});
    std::copy_n(data, std::min(size, fixed.extnLength), bytes.begin() + static_cast<std::ptrdiff_t>(fixed.extnAt));
    // Whatever an earlier body left (the replay runs every target in one
    // process) goes while its objects still exist, before the load replaces them.
    Runner_FreeGame();
    Code_Constant_Init();
    Variable_BuiltIn_Init();
    RunToEnd([&] {
        LoadResult result = Runner_ScanHeaders(bytes.data(), bytes.size());
        if (result.ok) result = LoadGameData();
        if (result.ok) {
            Room_LoadOrder(GameData_Get().header);
            PrepareGame();
        }
    });
    Runner_FreeGame();
    return 0;
}
