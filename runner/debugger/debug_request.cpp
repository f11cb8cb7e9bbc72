/*
 * Decodes a debugger request from a flat byte block, low byte first, and prepares watch
 * expressions for running. The readers all advance one shared cursor through Take, and a read past
 * the end makes every later read fail too, so callers may chain reads and test once.
 * Debug_ReadExpression checks each patch site against the code it belongs to.
 * Debug_FixUpExpression then writes ids at those sites without checking again, so it must only get
 * an expression whose reading returned true.
 */
#include "runner/debugger/debug_request.h"

#include <cstring>

#include "runner/script/function_table.h"
#include "runner/script/variable_registry.h"

namespace {

// The push whose operand indexes the expression's own strings.
constexpr uint32_t kWatchStringPush = 0xC0070000u;

// No bounds check here: the offset must already have passed WordInside. memcpy avoids a misaligned
// or aliasing access to the byte vector.
uint32_t LoadWord(const std::vector<uint8_t>& code, size_t at)
{
    uint32_t word = 0;
    std::memcpy(&word, code.data() + at, 4);
    return word;
}
void StoreWord(std::vector<uint8_t>& code, size_t at, uint32_t word) { std::memcpy(code.data() + at, &word, 4); }

// A site's word at offset + delta lies wholly inside the code, on a word boundary.
bool WordInside(const std::vector<uint8_t>& code, uint32_t offset, int delta)
{
    // Summed in 64 bits, because offset 0xFFFFFFFC plus 4 would wrap to 0 in 32 bits and pass.
    // With 12 bytes of code and delta 4, offset 4 gives 8 and fits, while offset 8 gives 12 and is
    // refused.
    const int64_t at = int64_t{offset} + delta;
    return at >= 0 && (at & 3) == 0 && at + 4 <= static_cast<int64_t>(code.size());
}

}  // namespace

bool DebugRequest::Take(size_t count, const uint8_t*& at)
{
    // Compared by subtraction, since m_at + count could overflow; this relies on m_at never
    // passing m_size, which Take preserves.
    if (!m_ok || count > m_size - m_at) {
        m_ok = false;
        return false;
    }
    at = m_bytes + m_at;
    m_at += count;
    return true;
}

bool DebugRequest::U32(uint32_t& out)
{
    const uint8_t* at = nullptr;
    if (!Take(4, at)) return false;
    // Widened before shifting, as a top byte of 0x80 or more would overflow a signed int. Bytes 01
    // 02 00 00 give 513.
    out = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
          static_cast<uint32_t>(at[3]) << 24;
    return true;
}

bool DebugRequest::S32(int32_t& out)
{
    uint32_t word = 0;
    if (!U32(word)) return false;
    out = static_cast<int32_t>(word);
    return true;
}

bool DebugRequest::U64(uint64_t& out)
{
    uint32_t low = 0;
    uint32_t high = 0;
    if (!U32(low) || !U32(high)) return false;
    out = uint64_t{high} << 32 | low;
    return true;
}

bool DebugRequest::F64(double& out)
{
    uint64_t bits = 0;
    if (!U64(bits)) return false;
    std::memcpy(&out, &bits, 8);
    return true;
}

bool DebugRequest::Text(std::string& out)
{
    uint32_t length = 0;
    const uint8_t* at = nullptr;
    if (!U32(length) || !Take(length, at)) return false;
    const auto* text = reinterpret_cast<const char*>(at);
    // Cuts the text at its first NUL, though the cursor has moved past the full length.
    out.assign(text, strnlen(text, length));
    return true;
}

bool DebugRequest::Bytes(uint32_t count, std::vector<uint8_t>& out)
{
    const uint8_t* at = nullptr;
    if (!Take(count, at)) return false;
    out.assign(at, at + count);
    return true;
}

bool DebugRequest::Count(uint32_t& out, uint32_t itemBytes)
{
    if (!U32(out)) return false;
    // Bounds a loop count by the bytes left before anyone loops on it: with 20 left and 8 per
    // item, 3 is refused. An itemBytes of 0 skips the test.
    if (itemBytes != 0 && out > Remaining() / itemBytes) {
        m_ok = false;
        return false;
    }
    return true;
}

bool DebugRequest::Skip(size_t count)
{
    const uint8_t* at = nullptr;
    return Take(count, at);
}

bool Debug_ReadExpression(DebugRequest& r, DebugExpression& out)
{
    // Clears old contents; a failed read can still leave out partly filled.
    out = DebugExpression{};
    uint32_t codeLength = 0;
    if (!r.Text(out.name) || !r.U32(codeLength) || !r.Bytes(codeLength, out.code)) return false;
    uint32_t groups = 0;
    // A group is at least its name's length word and its site count.
    if (!r.Count(groups, 8)) return false;
    for (uint32_t g = 0; g < groups; ++g) {
        std::string name;
        uint32_t sites = 0;
        if (!r.Text(name) || !r.Count(sites, 8)) return false;
        for (uint32_t s = 0; s < sites; ++s) {
            DebugExpression::VariableSite site{name, 0, 0};
            if (!r.U32(site.scope) || !r.U32(site.offset)) return false;
            // A bad site returns false without marking the request as failed, so the result itself
            // must be tested. The operand to patch is the word after the offset.
            if (site.scope > 3 || !WordInside(out.code, site.offset, 4)) return false;
            out.variables.push_back(std::move(site));
        }
    }
    if (!r.Count(groups, 8)) return false;
    for (uint32_t g = 0; g < groups; ++g) {
        std::string name;
        uint32_t sites = 0;
        if (!r.Text(name) || !r.Count(sites, 4)) return false;
        for (uint32_t s = 0; s < sites; ++s) {
            DebugExpression::FunctionSite site{name, 0};
            if (!r.U32(site.offset) || !WordInside(out.code, site.offset, 4)) return false;
            out.functions.push_back(std::move(site));
        }
    }
    uint32_t strings = 0;
    if (!r.Count(strings, 4)) return false;
    for (uint32_t i = 0; i < strings; ++i) {
        std::string text;
        if (!r.Text(text)) return false;
        out.strings.push_back(std::move(text));
    }
    uint32_t stringSites = 0;
    if (!r.Count(stringSites, 4)) return false;
    for (uint32_t i = 0; i < stringSites; ++i) {
        uint32_t offset = 0;
        // The site is the operand; the push's word is the one before it.
        if (!r.U32(offset) || !WordInside(out.code, offset, -4) || !WordInside(out.code, offset, 0)) return false;
        out.stringSites.push_back(offset);
    }
    return true;
}

void Debug_FixUpExpression(DebugExpression& e)
{
    for (const DebugExpression::VariableSite& site : e.variables) {
        const int id = Code_Variable_Find(site.name.c_str(), static_cast<int>(site.scope));
        const uint32_t word = LoadWord(e.code, site.offset + 4);
        // Keeps the word's top four bits and replaces the low 28 with the id: 0xA0000000 with id 5
        // becomes 0xA0000005.
        StoreWord(e.code, site.offset + 4, (word & 0xF0000000u) | (static_cast<uint32_t>(id) & 0x0FFFFFFFu));
    }
    for (const DebugExpression::FunctionSite& site : e.functions) {
        // Preset so that a lookup that leaves id alone stores 0xFFFFFFFF.
        int id = -1;
        Function_Find(site.name.c_str(), &id);
        StoreWord(e.code, site.offset + 4, static_cast<uint32_t>(id));
    }
    // Rewrites only the instruction word; the operand at offset keeps its index into the
    // expression's strings.
    for (uint32_t offset : e.stringSites) StoreWord(e.code, offset - 4, kWatchStringPush);
}
