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
#include "tools/tool_arguments.h"

namespace {

// Turns one or two command-line operands into a container file. main parses the arguments, has the
// complete container built in memory and only then lets WriteFile touch the disk, so a failed
// build leaves an existing output as it was. Failures arrive by two routes, a false return with a
// message from WriteFile and exceptions caught in main, and both end as a message on stderr and
// exit code 1.
constexpr const char* kDefaultGameName = "Zorbit";

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    std::filesystem::path temporary = path;
    // Appends to the file name without a separator, so out/game.bin becomes out/game.bin.tmp: the
    // same directory, which suits the rename below.
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // Checked after close because buffered bytes may be written only there; a failed open,
        // write or flush leaves the stream in a failed state.
        if (!out) {
            error = "cannot write " + temporary.string();
            // The error_code overload keeps a failed removal from throwing and hiding the message
            // already set.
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
    int exitCode = 0;
    const std::optional<ToolArguments> arguments =
        ToolArguments_Parse(argc, argv, "write_container", "[--] OUTPUT [GAME_NAME]",
                            "Writes the placeholder game-data container to OUTPUT (the game named \"Zorbit\" unless GAME_NAME is given).\n",
                            1, 2, &exitCode);
    if (!arguments.has_value()) return exitCode;
    const std::string output = arguments->operands[0];
    const std::string gameName = arguments->operands.size() == 2 ? arguments->operands[1] : kDefaultGameName;
    try {
        const std::vector<uint8_t> bytes = BuildPlaceholderContainer(gameName);
        std::string error;
        if (!WriteFile(output, bytes, error)) {
            std::fprintf(stderr, "write_container: %s\n", error.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "write_container: %s\n", e.what());
        return 1;
    }
    return 0;
}
