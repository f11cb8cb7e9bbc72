/*
 * Turns a shader text of an older GLSL dialect into a 3.30 core one in a single pass over its
 * characters. The pass copies blanks, comments, numbers and punctuation, and compares identifiers
 * with keywords and the tables below to drop, swap or keep them. The result is gathered in body
 * first, because the lines written ahead of it depend on it: a standard uniform is declared if
 * body uses it without declaring it, and the fragment output follows from the colour names seen.
 * Last comes a new main that calls the renamed one.
 */
#include "runner/graphics/shader_translate.h"

#include <cctype>

namespace {

struct Rename {
    const char* from;
    const char* to;
};

// The texture look-ups of the older dialects. Renamed after the user
// identifiers below, so a texture2D call never meets a variable named texture.
constexpr Rename kFunctions[] = {
    {"texture2D", "texture"},
    {"texture2DProj", "textureProj"},
    {"texture2DLod", "textureLod"},
    {"texture2DProjLod", "textureProjLod"},
    {"texture2DLodEXT", "textureLod"},
    {"texture2DProjLodEXT", "textureProjLod"},
    {"texture2DGradEXT", "textureGrad"},
    {"textureCube", "texture"},
    {"textureCubeLod", "textureLod"},
    {"textureCubeLodEXT", "textureLod"},
    {"shadow2D", "texture"},
    {"gl_FragColor", "zb_FragColor"},
    {"gl_FragData", "zb_FragData"},
    {"main", "zb_main"},
};

// Words 3.30 reserves that the older dialects leave to the program.
constexpr const char* kReserved[] = {"texture", "sample", "flat", "smooth", "noperspective", "layout", "centroid",
                                     "patch", "subroutine", "uint", "uvec2", "uvec3", "uvec4", "isampler2D",
                                     "usampler2D", "sampler2DArray", "samplerBuffer"};

constexpr const char* kPrecision[] = {"lowp", "mediump", "highp"};

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool IsIdent(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

bool IsReserved(std::string_view word)
{
    for (const char* r : kReserved) {
        if (word == r) return true;
    }
    return false;
}

// The directive name of a preprocessor line starting at i ('#').
std::string_view Directive(std::string_view s, size_t i)
{
    size_t j = i + 1;
    while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
    size_t k = j;
    while (k < s.size() && IsIdent(s[k])) ++k;
    return s.substr(j, k - j);
}

size_t LineEnd(std::string_view s, size_t i)
{
    const size_t end = s.find('\n', i);
    return end == std::string_view::npos ? s.size() : end;
}

// The standard names a shader may use without declaring them (the tool that
// wrote the texts usually puts these lines at their head).
struct Standard {
    const char* name;
    const char* declaration;
    bool fragmentOnly;
};
constexpr Standard kStandard[] = {
    {"gm_Matrices", "uniform mat4 gm_Matrices[5];\n", false},
    {"gm_LightingEnabled", "uniform bool gm_LightingEnabled;\n", false},
    {"gm_AmbientColour", "uniform vec4 gm_AmbientColour;\n", false},
    {"gm_Lights_Direction", "uniform vec4 gm_Lights_Direction[8];\n", false},
    {"gm_Lights_PosRange", "uniform vec4 gm_Lights_PosRange[8];\n", false},
    {"gm_Lights_Colour", "uniform vec4 gm_Lights_Colour[8];\n", false},
    {"gm_BaseTexture", "uniform sampler2D gm_BaseTexture;\n", false},
};
// The first five names index gm_Matrices, 0 to 4, and MATRICES_MAX is its declared size. They are
// written ahead of the shader's text, so the same guarded block inside the text is skipped by its
// #ifndef.
constexpr const char* kMatrixNames =
    "#ifndef MATRIX_VIEW\n#define MATRIX_VIEW 0\n#define MATRIX_PROJECTION 1\n#define MATRIX_WORLD 2\n"
    "#define MATRIX_WORLD_VIEW 3\n#define MATRIX_WORLD_VIEW_PROJECTION 4\n#define MATRICES_MAX 5\n"
    "#define MAX_VS_LIGHTS 8\n#endif\n";

// Looks at the characters on both sides of a hit, so gm_Lights_Pos is not found inside
// gm_Lights_PosRange. After a rejected hit the search goes on one character later.
bool HasWord(std::string_view s, std::string_view word)
{
    for (size_t at = s.find(word); at != std::string_view::npos; at = s.find(word, at + 1)) {
        const bool before = at == 0 || !IsIdent(s[at - 1]);
        const bool after = at + word.size() >= s.size() || !IsIdent(s[at + word.size()]);
        if (before && after) return true;
    }
    return false;
}

// Whether a "uniform <type> name" declaration stands in the text.
bool Declared(std::string_view s, std::string_view name)
{
    // Takes everything from uniform to the next semicolon, so arrays and lists such as "uniform
    // vec4 a, gm_AmbientColour;" are recognised. A name missed here would be declared twice, which
    // GLSL rejects.
    for (size_t at = s.find("uniform"); at != std::string_view::npos; at = s.find("uniform", at + 1)) {
        const size_t end = s.find(';', at);
        const std::string_view declaration = s.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (HasWord(declaration, name)) return true;
    }
    return false;
}

}  // namespace

// The text has to define main, since the added main calls zb_main. Replacements go straight into
// body and are not scanned again: texture2D becomes texture and stays so, while a variable called
// texture becomes zb_texture.
std::string Shader_TranslateGlsl(std::string_view s, ShaderStage stage)
{
    std::string body;
    body.reserve(s.size() + 256);
    bool fragColour = false, fragData = false;
    bool lineStart = true;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\n') {
            body += c;
            lineStart = true;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            body += c;
            ++i;
            continue;
        }
        if (lineStart && c == '#') {
            const std::string_view directive = Directive(s, i);
            const size_t end = LineEnd(s, i);
            // GLSL wants #version ahead of everything but comments and blanks, and the result
            // starts with its own, so the text's line has to go.
            if (directive == "version" ||
                (directive == "extension" && s.substr(i, end - i).find("GL_OES_standard_derivatives") != std::string_view::npos)) {
                i = end;  // the newline stays, so line numbers hold
                continue;
            }
            // Other directives go through the renaming (a #define may name texture2D).
            lineStart = false;
            body += c;
            ++i;
            continue;
        }
        lineStart = false;
        // Comments are copied whole, so a gl_FragColor mentioned in one is neither renamed nor
        // counted as a use of the output.
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            const size_t end = LineEnd(s, i);
            body.append(s.substr(i, end - i));
            i = end;
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const size_t close = s.find("*/", i + 2);
            const size_t end = close == std::string_view::npos ? s.size() : close + 2;
            body.append(s.substr(i, end - i));
            i = end;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) != 0 || (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])) != 0)) {
            // A number with its suffixes (1e5, 2.0f, 0x1Fu) is one token.
            size_t j = i;
            // A sign belongs to the number only straight after e or E: 1e-5 is taken whole, while
            // 2.0-x stops at the minus.
            while (j < s.size() && (IsIdent(s[j]) || s[j] == '.' ||
                                    ((s[j] == '+' || s[j] == '-') && (s[j - 1] == 'e' || s[j - 1] == 'E'))))
                ++j;
            body.append(s.substr(i, j - i));
            i = j;
            continue;
        }
        // A dot before a letter also lands here, so the field after it is read as an identifier. A
        // field with a reserved name is thus renamed alike at its declaration and its uses.
        if (!IsIdentStart(c)) {
            body += c;
            ++i;
            continue;
        }
        size_t j = i;
        while (j < s.size() && IsIdent(s[j])) ++j;
        const std::string_view word = s.substr(i, j - i);
        i = j;
        if (word == "precision") {
            // A default-precision statement: gone, up to its semicolon.
            const size_t semicolon = s.find(';', i);
            // Without a semicolon the rest of the text is dropped.
            i = semicolon == std::string_view::npos ? s.size() : semicolon + 1;
            continue;
        }
        bool dropped = false;
        for (const char* p : kPrecision) dropped = dropped || word == p;
        if (dropped) continue;
        if (word == "attribute") {
            body += "in";
            continue;
        }
        if (word == "varying") {
            body += stage == ShaderStage::Vertex ? "out" : "in";
            continue;
        }
        if (IsReserved(word)) {
            body += "zb_";
            body.append(word);
            continue;
        }
        const char* renamed = nullptr;
        for (const Rename& r : kFunctions) {
            if (word == r.from) renamed = r.to;
        }
        if (renamed == nullptr) {
            body.append(word);
            continue;
        }
        fragColour = fragColour || word == "gl_FragColor";
        fragData = fragData || word == "gl_FragData";
        body += renamed;
    }

    std::string out = "#version 330 core\n";
    out += kMatrixNames;
    for (const Standard& standard : kStandard) {
        if (standard.fragmentOnly && stage != ShaderStage::Fragment) continue;
        if (HasWord(body, standard.name) && !Declared(body, standard.name)) out += standard.declaration;
    }
    if (stage == ShaderStage::Fragment) {
        // Both outputs would sit at location 0, so only one is declared, and the array wins when
        // both names occur. Its four elements take locations 0 to 3.
        if (fragData) out += "layout(location = 0) out vec4 zb_FragData[4];\n";
        else if (fragColour) out += "layout(location = 0) out vec4 zb_FragColor;\n";
    }
    out += body;
    // Ends a last line that has no newline; a closing // comment would otherwise swallow the first
    // line of the wrapper.
    out += "\n";
    // The offsets are multiplied by p.w to cancel the later division by w, so they shift near and
    // far points alike. The half pixel goes in before the flip by z and the nudge after it, so the
    // flip does not reverse the nudge. For depth, z = 0.25 with w = 1 gives 2 * 0.25 - 1 = -0.5.
    if (stage == ShaderStage::Vertex) {
        // x, y: half a pixel of the viewport in clip units; z: 1, or -1 into a
        // texture; w: the row-tie nudge into a texture. Depth goes from the
        // device's 0..1 to GL's -1..1.
        out += "uniform vec4 zb_placement;\n"
               "void main() {\n  zb_main();\n  vec4 p = gl_Position;\n"
               "  p.x += zb_placement.x * p.w;\n  p.y -= zb_placement.y * p.w;\n  p.y *= zb_placement.z;\n"
               "  p.y += zb_placement.w * p.w;\n  p.z = 2.0 * p.z - p.w;\n  gl_Position = p;\n}\n";
    } else {
        // x: the comparison 0..8 (0 and 8: always pass); y: the reference 0..255.
        out += "uniform vec2 zb_alphaTest;\nvoid main() {\n  zb_main();\n";
        const char* colour = fragData ? "zb_FragData[0]" : fragColour ? "zb_FragColor" : nullptr;
        if (colour != nullptr) {
            // Alpha is rounded to a whole number before it is compared with r: 0.5 becomes
            // floor(127.5 + 0.5) = 128. Each branch discards what fails comparison f: with f = 5
            // and r = 0, alpha 0 goes and alpha 1 stays.
            out += std::string("  float a = floor(") + colour + ".a * 255.0 + 0.5);\n";
            out += "  int f = int(zb_alphaTest.x);\n  float r = zb_alphaTest.y;\n"
                   "  if (f == 1 || (f == 2 && !(a < r)) || (f == 3 && a != r) || (f == 4 && !(a <= r)) ||\n"
                   "      (f == 5 && !(a > r)) || (f == 6 && a == r) || (f == 7 && !(a >= r))) discard;\n";
        }
        out += "}\n";
    }
    return out;
}
