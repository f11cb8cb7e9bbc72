/*
 * Finds uniform declarations in shader text by plain search, without parsing the rest of the
 * language. Each declaration is cut into words, its type is looked up in a fixed table of shapes,
 * and a record is appended for a name the caller's list does not hold yet.
 */
#include "runner/graphics/uniform_declarations.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Shape of a GLSL type name: columns, rows, integer, sampler; false if unknown.
bool TypeShape(const std::string& type, ProgramUniform& u)
{
    struct Shape {
        const char* name;
        int columns, rows;
        bool integer, sampler;
    };
    constexpr Shape kShapes[] = {
        {"float", 1, 1, false, false}, {"vec2", 2, 1, false, false}, {"vec3", 3, 1, false, false},
        {"vec4", 4, 1, false, false},  {"int", 1, 1, true, false},   {"ivec2", 2, 1, true, false},
        {"ivec3", 3, 1, true, false},  {"ivec4", 4, 1, true, false}, {"bool", 1, 1, true, false},
        {"mat2", 2, 2, false, false},  {"mat3", 3, 3, false, false}, {"mat4", 4, 4, false, false},
        {"sampler2D", 1, 1, true, true}, {"samplerCube", 1, 1, true, true},
    };
    for (const Shape& s : kShapes) {
        if (type == s.name) {
            u.columns = s.columns;
            u.rows = s.rows;
            u.integer = s.integer;
            u.sampler = s.sampler;
            return true;
        }
    }
    return false;
}

}  // namespace

// Passing the same list for a second shader text continues its locations, and a uniform that both
// texts declare keeps its first record.
void GR_ScanUniformDeclarations(const std::string& text, std::vector<ProgramUniform>& out)
{
    size_t at = 0;
    while ((at = text.find("uniform ", at)) != std::string::npos) {
        at += 8;
        const size_t end = text.find(';', at);
        if (end == std::string::npos) break;
        std::string declaration = text.substr(at, end - at);
        std::vector<std::string> words;
        std::string word;
        // The added space pushes out the last word; splitting at brackets too turns "vec4
        // lights[8]" into vec4, lights and 8.
        for (char c : declaration + " ") {
            if (c == ' ' || c == '\t' || c == '\n' || c == '[' || c == ']') {
                if (!word.empty()) words.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        ProgramUniform u;
        size_t first = 0;
        while (first < words.size() && (words[first] == "lowp" || words[first] == "mediump" || words[first] == "highp")) ++first;
        if (words.size() < first + 2 || !TypeShape(words[first], u)) continue;
        u.name = words[first + 1];
        // atoi gives 0 for a size that is not a number, such as a named constant, and the count is
        // then 1.
        if (words.size() > first + 2) u.elements = std::max(1, std::atoi(words[first + 2].c_str()));
        bool known = false;
        for (const ProgramUniform& o : out) known = known || o.name == u.name;
        if (known) continue;
        // The location is the record's index in the list, so an array takes one whatever its size:
        // after a vec4[8] at 0 the next new name gets 1.
        u.location = static_cast<int>(out.size());
        out.push_back(u);
    }
}

