// Builds the game's stand-in container and its index header from the manifest:
//   generate_gamedata MANIFEST CONTAINER HEADER
// Each file is written under a temporary name and renamed into place; the
// header is left untouched when its text has not changed, so the code that
// includes it is not rebuilt for nothing.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/gamedata_generator/game_container.h"
#include "tools/gamedata_generator/manifest.h"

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

bool SameText(const std::filesystem::path& path, const std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return old == text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s MANIFEST CONTAINER HEADER\n", argc > 0 ? argv[0] : "generate_gamedata");
        return 2;
    }
    try {
        const GameManifest manifest = Manifest_Load(argv[1]);
        const std::vector<uint8_t> container = GameData_BuildContainer(manifest);
        WriteFile(argv[2], container.data(), container.size());
        const std::string header = GameData_AssetHeader(manifest);
        if (!SameText(argv[3], header)) WriteFile(argv[3], header.data(), header.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "generate_gamedata: %s\n", e.what());
        return 1;
    }
    return 0;
}
