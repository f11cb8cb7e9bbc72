/*
 * Supplies the GLSL text for the manifest's shaders: one vertex text shared by all records and a
 * fragment text picked by shader name through FragmentOf. PlaceholderShaders walks the manifest,
 * checks each text against the uniforms and samplers listed for it, and puts the record at the
 * manifest's index. PlaceholderShader_UniformFloats reads a uniform's size from the same text.
 * Both find declarations by plain text search, so a declaration needs single spaces and a
 * semicolon straight after its name.
 */
#include "tools/gamedata_generator/placeholder_shaders.h"

#include <stdexcept>
#include <string>

namespace {

constexpr const char* kVertex = R"(attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
void main()
{
    vec4 object_space_pos = vec4(in_Position.x, in_Position.y, in_Position.z, 1.0);
    gl_Position = gm_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * object_space_pos;
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
}
)";

// The angle factors 18 and 7 are whole numbers, so the pattern meets itself where atan jumps from
// pi to -pi. The two waves turn in opposite directions, the second at 0.7 of the speed.
constexpr const char* kGodRays = R"(varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform vec2 iResolution;
uniform float iGlobalTime;
// One source's rays: bright spokes around it that turn slowly.
float Rays(vec2 at, vec2 source, float speed)
{
    vec2 d = at - source;
    float angle = atan(d.y, d.x);
    float spokes = 0.5 + 0.5 * sin(angle * 18.0 + iGlobalTime * speed);
    spokes *= 0.5 + 0.5 * sin(angle * 7.0 - iGlobalTime * speed * 0.7);
    return spokes * clamp(1.0 - length(d) / iResolution.y, 0.0, 1.0);
}
void main()
{
    vec2 at = v_vTexcoord * iResolution;
    vec2 source = vec2(iResolution.x * 0.3, -iResolution.y * 0.2);
    vec2 mirrored = vec2(iResolution.x - source.x, source.y);
    float light = max(Rays(at, source, 0.6), Rays(at, mirrored, 0.6));
    float fade = 1.0 - v_vTexcoord.y;
    gl_FragColor = vec4(1.0, 1.0, 1.0, light * fade * 0.6) * v_vColour;
}
)";

// The sine and cosine stay within -1 and 1, so a sample moves at most three pixels on either axis.
// The max keeps the division defined when iResolution is zero.
constexpr const char* kUnderWater = R"(varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform vec3 iResolution;
uniform float iGlobalTime;
uniform sampler2D texWater;
void main()
{
    vec2 pixel = vec2(1.0) / max(iResolution.xy, vec2(1.0));
    vec2 wobble = vec2(sin(v_vTexcoord.y * 40.0 + iGlobalTime * 2.0), cos(v_vTexcoord.x * 30.0 + iGlobalTime * 1.5));
    gl_FragColor = v_vColour * texture2D(texWater, v_vTexcoord + wobble * pixel * 3.0);
}
)";

const char* FragmentOf(const std::string& name)
{
    if (name == "shGodRays") return kGodRays;
    if (name == "shUnderWater") return kUnderWater;
    return nullptr;
}

}  // namespace

std::vector<std::optional<ShaderRecord>> PlaceholderShaders(const GameManifest& manifest)
{
    std::vector<std::optional<ShaderRecord>> out;
    for (const ManifestShader& shader : manifest.shaders) {
        const char* fragment = FragmentOf(shader.name);
        if (fragment == nullptr) throw std::runtime_error("shader " + shader.name + ": no placeholder text for it");
        const std::string text = fragment;
        for (const std::vector<std::string>* names : {&shader.uniforms, &shader.samplers}) {
            for (const std::string& name : *names) {
                if (text.find(" " + name + ";") == std::string::npos) {
                    throw std::runtime_error("shader " + shader.name + ": its text does not declare " + name);
                }
            }
        }
        ShaderRecord record;
        record.name = shader.name;
        // Texts 1 and 2: the GLSL ES pair.
        record.texts[0] = kVertex;
        record.texts[1] = text;
        // Manifest order need not be index order. Indices 2 and 0 alone give three slots, with
        // slot 1 left empty.
        if (static_cast<size_t>(shader.index) >= out.size()) out.resize(static_cast<size_t>(shader.index) + 1);
        out[static_cast<size_t>(shader.index)] = std::move(record);
    }
    return out;
}

int PlaceholderShader_UniformFloats(const std::string& shader, const std::string& uniform)
{
    const char* text = FragmentOf(shader);
    if (text == nullptr) return 0;
    const std::string source = text;
    static const struct {
        const char* type;
        int floats;
    } kinds[] = {{"float", 1}, {"vec2", 2}, {"vec3", 3}, {"vec4", 4}};
    for (const auto& kind : kinds) {
        // The answer depends on the shader: iResolution gives 2 for shGodRays and 3 for
        // shUnderWater. A sampler matches none of the kinds and gives 0.
        if (source.find(std::string("uniform ") + kind.type + " " + uniform + ";") != std::string::npos) return kind.floats;
    }
    return 0;
}
