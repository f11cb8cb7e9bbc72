// Writes the placeholder game-data container:
//   write_container OUTPUT [GAME_NAME]
// The file is written beside OUTPUT under a temporary name and renamed into
// place, so an interrupted build never leaves a truncated container behind.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/container_writer/placeholder_container.h"

namespace {

constexpr const char* kDefaultGameName = "Zorbit";

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            error = "cannot write " + temporary.string();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code renameError;
    std::filesystem::rename(temporary, path, renameError);
    if (renameError) {
        error = "cannot rename " + temporary.string() + " to " + path.string() + ": " + renameError.message();
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUTPUT [GAME_NAME]\n", argc > 0 ? argv[0] : "write_container");
        return 2;
    }
    const std::string gameName = argc == 3 ? argv[2] : kDefaultGameName;
    try {
        const std::vector<uint8_t> bytes = BuildPlaceholderContainer(gameName);
        std::string error;
        if (!WriteFile(argv[1], bytes, error)) {
            std::fprintf(stderr, "write_container: %s\n", error.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "write_container: %s\n", e.what());
        return 1;
    }
    return 0;
}
