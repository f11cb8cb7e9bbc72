#pragma once
// Reading a debugger request: every field through a bounds-checked cursor
// over the request's bytes, so a length or count that runs past the end
// fails the read (and every later one) instead of reading outside it. Counts
// are checked against the bytes left before anything is reserved for them.
// The compiled expressions of watches and breakpoint conditions are read and
// their fix-up sites checked here too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class DebugRequest {
public:
    DebugRequest(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}

    bool U32(uint32_t& out);
    bool S32(int32_t& out);
    bool U64(uint64_t& out);
    bool F64(double& out);
    // u32 length n, then n bytes that include the text's NUL (a missing NUL is
    // tolerated; the text ends at the first NUL either way).
    bool Text(std::string& out);
    bool Bytes(uint32_t count, std::vector<uint8_t>& out);
    // A count of items of at least itemBytes each that the rest can hold.
    bool Count(uint32_t& out, uint32_t itemBytes);
    bool Skip(size_t count);

    bool Ok() const { return m_ok; }
    size_t Offset() const { return m_at; }
    size_t Remaining() const { return m_ok ? m_size - m_at : 0; }

private:
    bool Take(size_t count, const uint8_t*& at);
    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_at = 0;
    bool m_ok = true;
};

// A watch or breakpoint condition as the development environment compiles it.
struct DebugExpression {
    struct VariableSite {
        std::string name;
        uint32_t scope;  // 0 global, 1 instance, 2 local, 3 any
        uint32_t offset;
    };
    struct FunctionSite {
        std::string name;
        uint32_t offset;
    };
    std::string name;
    std::vector<uint8_t> code;
    std::vector<VariableSite> variables;
    std::vector<FunctionSite> functions;
    std::vector<std::string> strings;
    std::vector<uint32_t> stringSites;
};

// Reads one expression block; false when it is cut short or a site lies
// outside the code (no site may name a word that is not wholly inside it).
bool Debug_ReadExpression(DebugRequest& request, DebugExpression& out);
// Writes the ids of the variables, the numbers of the functions and the
// string pushes into the code, as the names resolve in the running game.
void Debug_FixUpExpression(DebugExpression& expression);
