// Builds the game's stand-in container and its index header from the manifest:
//   generate_gamedata MANIFEST STATED_VALUES FONT_FILE CONTAINER HEADER [SOUND_FOLDER...]
// and writes the streamed sound files into each sound folder (beside the
// container and beside the game). STATED_VALUES is continued by
// "stated_values_more.json" beside it when that file is present. Each file
// is written under a temporary name and renamed into place; the header and
// the sound files are left untouched when their bytes have not changed, so
// nothing after them is redone for nothing. The manifest is first compared with the values the
// game's description states, and the built container read back against the
// manifest; if one differs, nothing is written.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/gamedata_generator/game_container.h"
#include "tools/gamedata_generator/level_check.h"
#include "tools/gamedata_generator/manifest.h"
#include "tools/gamedata_generator/stated_check.h"
#include "tools/gamedata_generator/stated_values.h"
#include "tools/tool_arguments.h"

namespace {

void WriteFile(const std::filesystem::path& path, const void* data, size_t size)
{
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.close();
        if (!out) {
            std::filesystem::remove(temporary);
            throw std::runtime_error("cannot write " + temporary.string());
        }
    }
    std::filesystem::rename(temporary, path);
}

template <typename Bytes>
bool SameBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return old.size() == bytes.size() && std::equal(old.begin(), old.end(), reinterpret_cast<const char*>(bytes.data()));
}

}  // namespace

int main(int argc, char** argv)
{
    int exitCode = 0;
    const std::optional<ToolArguments> arguments = ToolArguments_Parse(
        argc, argv, "generate_gamedata", "[--] MANIFEST STATED_VALUES FONT_FILE CONTAINER HEADER [SOUND_FOLDER...]",
        "Builds the game's stand-in container CONTAINER and its index header HEADER from MANIFEST, after checking\n"
        "it against STATED_VALUES; fonts are rasterised from FONT_FILE; the streamed sounds go into each SOUND_FOLDER.\n",
        5, 1000, &exitCode);
    if (!arguments.has_value()) return exitCode;
    std::vector<const char*> operands;
    for (const std::string& operand : arguments->operands) operands.push_back(operand.c_str());
    const int count = static_cast<int>(operands.size()) + 1;
    operands.insert(operands.begin(), "generate_gamedata");
    const char* const* args = operands.data();
    try {
        const GameManifest manifest = Manifest_Load(args[1]);
        const std::vector<std::string> unstated = StatedValues_Mismatches(StatedValues_ReadAll(args[2]), manifest);
        if (!unstated.empty()) {
            for (const std::string& line : unstated) std::fprintf(stderr, "generate_gamedata: %s\n", line.c_str());
            std::fprintf(stderr, "generate_gamedata: the manifest differs from %zu stated value(s); nothing written\n",
                         unstated.size());
            return 1;
        }
        const std::vector<std::string> unplayable = LevelCheck_Manifest(manifest);
        if (!unplayable.empty()) {
            for (const std::string& line : unplayable) std::fprintf(stderr, "generate_gamedata: %s\n", line.c_str());
            std::fprintf(stderr, "generate_gamedata: %zu level layout problem(s); nothing written\n", unplayable.size());
            return 1;
        }
        const GameDataFiles files = GameData_Build(manifest, args[3]);
        const std::vector<std::string> mismatches = GameData_StatedMismatches(manifest, files.container);
        if (!mismatches.empty()) {
            for (const std::string& line : mismatches) std::fprintf(stderr, "generate_gamedata: %s\n", line.c_str());
            std::fprintf(stderr, "generate_gamedata: the built data differs from %zu manifest value(s); nothing written\n",
                         mismatches.size());
            return 1;
        }
        WriteFile(args[4], files.container.data(), files.container.size());
        const std::string header = GameData_AssetHeader(manifest);
        if (!SameBytes(args[5], header)) WriteFile(args[5], header.data(), header.size());
        for (int folder = 6; folder < count; ++folder) {
            std::filesystem::create_directories(args[folder]);
            for (const auto& [name, bytes] : files.streamed) {
                const std::filesystem::path path = std::filesystem::path(args[folder]) / name;
                if (!SameBytes(path, bytes)) WriteFile(path, bytes.data(), bytes.size());
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "generate_gamedata: %s\n", e.what());
        return 1;
    }
    return 0;
}
