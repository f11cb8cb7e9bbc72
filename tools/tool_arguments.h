#pragma once
// The command line of the project's tools: "--help" (or "-h") prints the
// usage and the tool's description on standard output and ends with 0; an
// unknown option or a wrong number of operands prints the usage on standard
// error and ends with 2. Options come first; "--" ends them, so an operand
// may start with '-'.

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

struct ToolArguments {
    std::vector<std::string> operands;
};

// The operands, or the exit code the tool ends with at once.
inline std::optional<ToolArguments> ToolArguments_Parse(int argc, char** argv, const char* name, const char* usage,
                                                        const char* description, size_t minOperands, size_t maxOperands,
                                                        int* exitCode)
{
    ToolArguments result;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (options && std::strcmp(argument, "--") == 0) {
            options = false;
        } else if (options && (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)) {
            std::printf("usage: %s %s\n%s", name, usage, description);
            *exitCode = 0;
            return std::nullopt;
        } else if (options && argument[0] == '-' && argument[1] != '\0') {
            std::fprintf(stderr, "%s: unknown option \"%s\"\nusage: %s %s\n", name, argument, name, usage);
            *exitCode = 2;
            return std::nullopt;
        } else {
            result.operands.emplace_back(argument);
        }
    }
    if (result.operands.size() < minOperands || result.operands.size() > maxOperands) {
        std::fprintf(stderr, "usage: %s %s\n", name, usage);
        *exitCode = 2;
        return std::nullopt;
    }
    return result;
}
