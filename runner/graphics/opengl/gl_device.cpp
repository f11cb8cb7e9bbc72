#include "runner/graphics/opengl/gl_device.h"


#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gl_functions.h"
#include "platform/gl_window.h"
#include "platform/headless.h"
#include "runner/core/console.h"
#include "runner/graphics/shader_translate.h"

// The device keeps the Direct3D 9 view of the state (render, sampler and
// stage values by their Direct3D numbers) and turns it into GL state:
// blending, depth, stencil, culling and colour writes map to GL directly;
// the fixed-function texture stage, alpha test and fog are done by one
// generated GLSL program per combination of the states that change its code
// (the rest are uniforms). Programs are made on first use and kept.
// Lighting is per vertex, as the original's fixed-function pipeline lights:
// in world space, ambient plus each enabled light's Lambert term on the
// vertex colour, point lights cut at their range and attenuated.
//
// Two conventions of the original device are kept here, in the vertex
// shader, so no caller sees GL's: pixel centres lie on integer coordinates
// (GL's lie on halves: the position moves half a pixel right and down), and
// a render target's rows run from the top. GL stores a framebuffer bottom-up,
// so drawing into a texture flips y in clip space (and with it the winding
// that culling sees); the back buffer is the only bottom-up surface, turned
// over when it is read or copied.
//
// Frames in flight: the driver queues drawing and returns at once (the
// software renderer rasterises on its own threads, and an offscreen swap
// waits for nothing), so each frame's end gets a fence, at its present or,
// for a frame not presented, when the next one begins. Before frame N + 2
// begins, frame N's fence is waited on: at most two frames are queued, the
// memory they hold stays bounded, and a frame counted is one drawn.
//
// Vertices drawn from memory are appended to one streaming buffer, aligned to
// their stride so a draw starts at a whole vertex. The buffer is a ring of
// regions; each gets a fence when appending leaves it, and appending enters
// a region only once its fence passed, so writing never waits on the driver
// nor the driver on it. Each frame begins in the next region, so a region
// is written again four frames later, long drawn. The driver keeps the whole
// buffer resident, so the ring starts small and is made again with regions
// twice as large (up to the most one draw streams) when a frame's vertices
// or a single draw outgrow a region: a few times in a game's life, and its
// size follows the largest frames drawn. Where the driver has
// buffer storage the buffer stays mapped and vertices are copied straight in;
// elsewhere each draw's range is mapped unsynchronised, as the fences
// already proved it idle.
// Quads take four vertices each and one fixed index buffer that makes the
// two triangles of each from them.
//
// Blending in the normal mode (source alpha, one minus source alpha) of a
// draw whose every fragment has alpha exactly 1 writes the source unchanged,
// so such a draw is made with blending off: the software renderer then
// neither reads nor mixes the target's pixels. Whether a fragment's alpha is
// 1 follows from the vertices' alphas and from the texels the draw can
// sample; each texture keeps, per block of texels, whether every texel
// written there is opaque.
//
// The stand-in: a render target whose whole pixels are copied onto the back
// buffer at the frame's end may keep them in the back buffer instead. The
// software renderer cannot sample or copy a texture that queued drawing
// writes without first finishing all of that drawing, while drawing into the
// back buffer never waits and overlaps the next frame's work. So while the
// stand-in "is held", m_target stays the logical target (the stand-in) and
// drawing goes physically to framebuffer 0, whose rows run bottom-up as the
// back buffer's always do; Physical() is the target every GL-level choice
// follows. Its pixels go into its texture (the copy-out, rows turned over)
// before anything reads the texture, writes it, samples it, draws into the
// back buffer as itself, or wants depth or stencil: the stand-in's own depth
// buffer is never attached while held, its clears wait as usual. The hold
// starts on a clear of the whole stand-in's colour, or on the first draw into
// it after it became the target (copying its texture in); it needs a back
// buffer of the stand-in's size that is plain RGBA8 and survives a swap.
//
// Multisampling: the window's own buffer has the samples its context was
// made with, which only a new context could change. So a back buffer of
// several samples per pixel is a framebuffer of the device's own, drawn into
// as the back buffer and resolved into the window's at each present; being
// the device's, it keeps its pixels over a swap. GL reads, and turns rows
// over, only in single-sampled pixels: what is read or copied out of it is
// first resolved into a single-sampled framebuffer of its size, and what is
// copied into it with its rows turned goes through that framebuffer too.
// A render target made while the back buffer is multisampled is drawn with
// the same samples, in a framebuffer of its own beside its texture: drawing
// goes into the samples, and they are resolved into the texture when
// something reads, samples or copies it, or writes part of it. What is
// written into the texture goes back into the samples before the next draw.

namespace {

// Drawing into a texture flips y, which turns GL's choice between two rows
// for a primitive lying exactly on a row boundary; a y nudge of 1/128 pixel
// gives texture targets the choice the back buffer makes.
constexpr float kTieBias = 1.0f / 64.0f;
constexpr GLuint kPosition = VERTEX_ATTRIB_POSITION, kColour = VERTEX_ATTRIB_COLOUR, kTexCoord = VERTEX_ATTRIB_TEXCOORD,
                 kNormal = VERTEX_ATTRIB_NORMAL;
// The most one draw streams, and the stream ring's regions: each holds a
// frame's vertices, growing to hold the largest frame up to a bound. Frame
// N + 2 begins once N is drawn, so two regions take frames in turn without
// waiting: the one written next was N's. While every frame is drawn before
// the next begins, one region takes them all.
constexpr size_t kStreamBytes = 4u << 20;
constexpr size_t kStreamRegions = 2;
constexpr size_t kFirstRegionBytes = 128u << 10;
// With room to start a draw at a whole vertex of any stride up to 4 KiB.
constexpr size_t kMostRegionBytes = (16u << 20) + 4096;
// Frames queued at most: frame N + kFramesInFlight starts once N is drawn.
constexpr uint64_t kFramesInFlight = 2;
// The compatibility profile's switch between point sprites and the older
// point rule, and its range of sizes for points not smoothed (neither is in
// the core profile's header).
constexpr GLenum kPointSprite = 0x8861;
constexpr GLenum kAliasedPointSizeRange = 0x846D;
// Quads per indexed draw: their vertices are numbered by 16 bits.
constexpr uint32_t kQuadsPerDraw = 65536 / 4;
constexpr int kStages = 8;

// A depth and stencil clear not yet made, over a rectangle in GL's rows.
struct DepthClear {
    GLint x = 0, y = 0;
    GLsizei width = 0, height = 0;
    GLbitfield mask = 0;
    float z = 1.0f;
    GLint stencil = 0;
};

// The side of a texture's opacity blocks, in texels.
constexpr int kOpacityBlock = 8;
// GL_EXT_texture_compression_s3tc's DXT5 format.
constexpr GLenum kCompressedRgbaDxt5 = 0x83F3;

struct Texture {
    GLuint texture = 0;
    GLuint framebuffer = 0;
    GLuint depthStencil = 0;
    int width = 0;
    int height = 0;
    // A render target's depth and stencil buffer is attached only while
    // drawing tests depth or stencil: with none attached the software
    // renderer neither clears nor carries it. Clears made meanwhile wait here.
    bool depthAttached = false;
    std::vector<DepthClear> pendingClears;
    // A single-sampled target's depth and stencil storage is made when first
    // attached: a target that never tests depth costs the driver none.
    bool depthOnAttach = false;
    bool HasDepth() const { return depthStencil != 0 || depthOnAttach; }
    // A render target made without pixels and not written since: it holds
    // the driver's blank (zeros on the software renderer, undefined in GL).
    bool blank = false;
    // Per block of kOpacityBlock texels square, row by row: 1 when every
    // texel of it is known to have alpha 255. A render target's blocks stay 0.
    std::vector<uint8_t> opaque;
    int blocksAcross = 0;
    int clearBlocks = 0;  // blocks not known opaque
    // Kept block-compressed: no framebuffer can read it, GetTexImage does.
    bool compressed = false;
    // A multisampled render target: drawing goes into msFramebuffer (its
    // samples, and depthStencil with as many) and reaches the texture when resolved.
    GLuint msFramebuffer = 0, msColour = 0;
    int samples = 0;
    bool drawnUnresolved = false;  // the samples hold drawing the texture lacks
    bool textureAhead = false;     // the texture was written since the samples took it
    // The framebuffer drawing into it reaches.
    GLuint Drawing() const { return msFramebuffer != 0 ? msFramebuffer : framebuffer; }
};

// What a draw's vertices say about its fragments.
struct VertexScan {
    bool white = true;        // every colour opaque white
    bool alphaOpaque = true;  // every colour's alpha 255
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;  // the texture coordinates' bounds
};

// The states that change the program's code.
struct ProgramKey {
    bool textured = false;
    bool colourSelect = false;  // stage 0 colour: the texture alone
    bool alphaSelect = false;
    uint32_t alphaFunc = 0;     // 0: no alpha test; else the comparison 1..8
    uint32_t fog = 0;           // 0 off, 1 table (depth), 2 vertex (eye distance)
    uint32_t fogMode = 0;       // 1 exp, 2 exp squared, 3 linear
    bool flat = false;
    bool lit = false;      // lighting on
    bool normals = false;  // the vertices carry normals (without, lights add nothing)
    // Every vertex opaque white and no lighting: multiplying by the colour
    // changes nothing, so the colour is neither interpolated nor read, which
    // the software renderer pays for at every pixel.
    bool white = false;
    uint32_t Bits() const
    {
        return (textured ? 1u : 0u) | (colourSelect ? 2u : 0u) | (alphaSelect ? 4u : 0u) | (alphaFunc << 3) |
               (fog << 7) | (flat ? 0x200u : 0u) | (fogMode << 10) | (lit ? 0x1000u : 0u) | (normals ? 0x2000u : 0u) |
               (white ? 0x4000u : 0u);
    }
};

struct Program {
    GLuint program = 0;
    GLint matrix = -1, worldView = -1, placement = -1, alphaRef = -1, fogColour = -1, fogRange = -1, sampler = -1;
    GLint world = -1, ambient = -1, lightColour = -1, lightPosition = -1, lightDirection = -1, lightAttenuation = -1;
    GLint viewport = -1;  // the sprite programs'
};

// A program of the game's shaders and the uniforms its wrapper adds.
struct UserProgram {
    GLuint program = 0;
    GLint placement = -1, alphaTest = -1;
};

// The shape of a uniform type; false for a type the setters do not serve.
bool UniformShape(GLenum type, ProgramUniform& u)
{
    struct Shape {
        GLenum type;
        int columns, rows;
        bool integer, sampler;
    };
    constexpr Shape kShapes[] = {
        {GL_FLOAT, 1, 1, false, false},      {GL_FLOAT_VEC2, 2, 1, false, false}, {GL_FLOAT_VEC3, 3, 1, false, false},
        {GL_FLOAT_VEC4, 4, 1, false, false}, {GL_INT, 1, 1, true, false},         {GL_INT_VEC2, 2, 1, true, false},
        {GL_INT_VEC3, 3, 1, true, false},    {GL_INT_VEC4, 4, 1, true, false},    {GL_BOOL, 1, 1, true, false},
        {GL_BOOL_VEC2, 2, 1, true, false},   {GL_BOOL_VEC3, 3, 1, true, false},   {GL_BOOL_VEC4, 4, 1, true, false},
        {GL_FLOAT_MAT2, 2, 2, false, false}, {GL_FLOAT_MAT3, 3, 3, false, false}, {GL_FLOAT_MAT4, 4, 4, false, false},
        {GL_SAMPLER_2D, 1, 1, true, true},   {GL_SAMPLER_CUBE, 1, 1, true, true}, {GL_SAMPLER_2D_SHADOW, 1, 1, true, true},
    };
    for (const Shape& s : kShapes) {
        if (s.type == type) {
            u.columns = s.columns;
            u.rows = s.rows;
            u.integer = s.integer;
            u.sampler = s.sampler;
            return true;
        }
    }
    return false;
}

const char* kCompare[] = {"false", "false", "a < r", "a == r", "a <= r", "a > r", "a != r", "a >= r", "true"};

std::string VertexSource(const ProgramKey& key)
{
    std::string s = "#version 330 core\n";
    s += "layout(location = 0) in vec3 a_position;\nlayout(location = 1) in vec4 a_colour;\n"
         "layout(location = 2) in vec2 a_uv;\n";
    s += "uniform mat4 u_matrix;\nuniform mat4 u_worldView;\n";
    if (key.lit) {
        // Colour: rgb, a 1 when enabled. Position: xyz, w the range.
        // Direction: xyz the way the light travels, w 1 for a point light.
        // Attenuation: constant, linear, quadratic.
        s += "layout(location = 3) in vec3 a_normal;\nuniform mat4 u_world;\nuniform vec4 u_ambient;\n"
             "uniform vec4 u_lightColour[8];\nuniform vec4 u_lightPosition[8];\nuniform vec4 u_lightDirection[8];\n"
             "uniform vec4 u_lightAttenuation[8];\n";
    }
    // x, y: half a pixel of the viewport in clip units; z: 1, or -1 into a texture.
    // w: the row-tie nudge into a texture, in clip units.
    s += "uniform vec4 u_placement;\n";
    if (!key.white) s += key.flat ? "flat out vec4 v_colour;\n" : "out vec4 v_colour;\n";
    s += "out vec2 v_uv;\nout float v_fogDepth;\n";
    s += "void main() {\n  vec4 p = u_matrix * vec4(a_position, 1.0);\n";
    if (key.fog == 1) s += "  v_fogDepth = u_matrix[2][3] == 0.0 && u_matrix[3][3] != 0.0 ? p.z / p.w : p.w;\n";
    else if (key.fog == 2) s += "  v_fogDepth = (u_worldView * vec4(a_position, 1.0)).z;\n";
    else s += "  v_fogDepth = 0.0;\n";
    s += "  p.x += u_placement.x * p.w;\n  p.y -= u_placement.y * p.w;\n  p.y *= u_placement.z;\n  p.y += u_placement.w * p.w;\n"
         "  p.z = 2.0 * p.z - p.w;\n  gl_Position = p;\n  v_uv = a_uv;\n";
    if (!key.white) s += "  v_colour = a_colour;\n";
    if (key.lit) {
        s += "  vec3 lit = u_ambient.rgb;\n";
        if (key.normals) {
            s += "  vec3 wp = (u_world * vec4(a_position, 1.0)).xyz;\n"
                 "  vec3 n = transpose(inverse(mat3(u_world))) * a_normal;\n"
                 "  n = dot(n, n) > 0.0 ? normalize(n) : n;\n"
                 "  for (int i = 0; i < 8; ++i) {\n"
                 "    if (u_lightColour[i].a == 0.0) continue;\n"
                 "    vec3 l = -u_lightDirection[i].xyz;\n    float k = 1.0;\n"
                 "    if (u_lightDirection[i].w > 0.5) {\n"
                 "      vec3 d = u_lightPosition[i].xyz - wp;\n      float r = length(d);\n"
                 "      if (r > u_lightPosition[i].w) continue;\n"
                 "      l = r > 0.0 ? d / r : vec3(0.0);\n"
                 "      vec3 a = u_lightAttenuation[i].xyz;\n"
                 "      k = 1.0 / max(a.x + a.y * r + a.z * r * r, 1e-6);\n"
                 "    }\n"
                 "    lit += a_colour.rgb * u_lightColour[i].rgb * max(dot(n, l), 0.0) * k;\n"
                 "  }\n";
        }
        s += "  v_colour = vec4(clamp(lit, 0.0, 1.0), a_colour.a);\n";
    }
    s += "}\n";
    return s;
}

// The alpha test of a fragment's `alpha` against u_alphaRef (0: none).
std::string AlphaTest(uint32_t alphaFunc)
{
    if (alphaFunc == 0) return {};
    return std::string("  float a = floor(alpha * 255.0 + 0.5);\n  float r = u_alphaRef;\n") + "  if (!(" +
           kCompare[std::min<uint32_t>(alphaFunc, 8)] + ")) discard;\n";
}

std::string FragmentSource(const ProgramKey& key)
{
    std::string s = "#version 330 core\n";
    if (key.white) s += "const vec4 v_colour = vec4(1.0);\n";
    else s += key.flat ? "flat in vec4 v_colour;\n" : "in vec4 v_colour;\n";
    s += "in vec2 v_uv;\nin float v_fogDepth;\nuniform sampler2D u_texture;\nuniform float u_alphaRef;\n"
         "uniform vec4 u_fogColour;\nuniform vec4 u_fogRange;\nout vec4 o_colour;\n";
    s += "void main() {\n";
    // A stage without a texture reads opaque white, so untextured drawing
    // shows the vertex colours.
    s += key.textured ? "  vec4 t = texture(u_texture, v_uv);\n" : "  vec4 t = vec4(1.0);\n";
    s += key.colourSelect ? "  vec3 rgb = t.rgb;\n" : "  vec3 rgb = t.rgb * v_colour.rgb;\n";
    s += key.alphaSelect ? "  float alpha = t.a;\n" : "  float alpha = t.a * v_colour.a;\n";
    s += AlphaTest(key.alphaFunc);
    if (key.fog != 0) {
        // The fog factor of the original's three formulas; u_fogRange.z is the density.
        if (key.fogMode == 1) s += "  float f = clamp(exp(-v_fogDepth * u_fogRange.z), 0.0, 1.0);\n";
        else if (key.fogMode == 2) s += "  float f = clamp(exp(-pow(v_fogDepth * u_fogRange.z, 2.0)), 0.0, 1.0);\n";
        else s += "  float f = clamp((u_fogRange.y - v_fogDepth) / max(u_fogRange.y - u_fogRange.x, 1e-6), 0.0, 1.0);\n";
        s += "  rgb = mix(u_fogColour.rgb, rgb, f);\n";
    }
    s += "  o_colour = vec4(rgb, alpha);\n}\n";
    return s;
}

// A point's inputs are set up once per point and read by every block of its
// pixels, so the point programs pack what they pass into as few vectors as
// they can: the colour's four bytes as two whole numbers below 65,536
// (exact as floats), or as one unsigned integer.
constexpr const char* kColourBytes = "uvec4 colourBytes() { return uvec4(a_colour * 255.0 + 0.5); }\n";
// The colour from its bytes as the vertex fetch makes it from them.
constexpr const char* kColourFromBytes =
    "vec4 colourOf(uvec4 c) { return vec4(c) * (1.0 / 255.0); }\n"
    "vec4 colourOfPairs(vec2 p) { uvec2 u = uvec2(p); return colourOf(uvec4(u.x & 255u, u.x >> 8, u.y & 255u, u.y >> 8)); }\n"
    "vec4 colourOfWord(uint w) { return colourOf(uvec4(w & 255u, (w >> 8) & 255u, (w >> 16) & 255u, w >> 24)); }\n";

// The pieces both point programs share. The vertex head: the placement of
// a corner as the fixed-function program places a vertex (`turned` works
// out `at`, the corner before the transform) and its window position.
std::string PointPlacement(const char* turned)
{
    return std::string("vec4 place(float dx, float dy) {\n") + turned +
           "  vec4 p = u_matrix * vec4(at, a_position.z, 1.0);\n"
           "  p.x += u_placement.x * p.w;\n  p.y -= u_placement.y * p.w;\n  p.y *= u_placement.z;\n  p.y += u_placement.w * p.w;\n"
           "  p.z = 2.0 * p.z - p.w;\n  return p;\n}\n"
           "vec2 window(vec4 p) { return (p.xy / p.w * 0.5 + 0.5) * u_viewport.zw + u_viewport.xy; }\n";
}

// The pixel box [first, end) cut to the viewport, and the side and start of
// the square of its larger side, moved inside the viewport where the box is
// at its edge.
constexpr const char* kBoxCutToViewport =
    "  vec2 top = u_viewport.xy + u_viewport.zw;\n"
    "  first = clamp(first, u_viewport.xy, top);\n"
    "  end = clamp(end, first, top);\n"
    "  vec2 count = end - first;\n"
    "  float side = max(max(count.x, count.y), 1.0);\n"
    "  vec2 start = min(first, top - side);\n";

// The square around the quad's window bounds lo and hi, from its first
// corner p0 and the determinant det of its edges. The pixels whose centres
// lie in the bounds (and those within 1/128 pixel of them, which the
// renderer's snapping of the quad's corners may give it; the fragment
// program keeps the quad's own) make a box, cut to the viewport. The square
// is the box's larger side, moved inside the viewport where the box is at
// its edge, on pixel boundaries: a point of whole size whose centre lies on
// a pixel boundary or a pixel centre covers exactly the pixels of its square
// whether the renderer rasterizes points as sprite squares or by the older
// rule of a box of whole pixels around the centre's pixel.
const std::string kPointSquare =
    std::string("  vec2 first = ceil(lo - (0.5 + 1.0 / 128.0)), end = floor(hi - (0.5 - 1.0 / 128.0)) + 1.0;\n") +
    kBoxCutToViewport +
    "  gl_PointSize = side;\n"
    // A box with no pixels, or a quad of no size: one pixel in the middle
    // whose fragment is discarded. Kept inside the clip volume, since a
    // single clipped vertex sends the whole run of points around it
    // through the software renderer's clipping pipeline, which costs
    // the main thread more per point than all the rest of its work.
    "  bool shown = det != 0.0 && all(greaterThan(count, vec2(0.0)));\n"
    "  gl_Position = shown ? vec4((start + side * 0.5 - u_viewport.xy) / u_viewport.zw * 2.0 - 1.0, p0.z / p0.w, 1.0)"
    " : vec4(0.0, 0.0, 0.0, 1.0);\n";

// The fragment head: `clip`, the viewport is smaller than the target, so
// the pixels beyond it are cut (a wide point is not clipped to the viewport
// as the quad is; one that covers the whole target has no pixels beyond it).
std::string PointFragmentHead(const std::string& inputs, bool clip)
{
    std::string s = "#version 330 core\n" + inputs +
                    "uniform sampler2D u_texture;\nuniform float u_alphaRef;\nuniform vec4 u_viewport;\nout vec4 o_colour;\n"
                    "void main() {\n";
    if (clip) {
        s += "  if (any(lessThan(gl_FragCoord.xy, u_viewport.xy)) || any(greaterThanEqual(gl_FragCoord.xy, u_viewport.xy + "
             "u_viewport.zw))) discard;\n";
    }
    return s;
}

// The fragment tail: a pixel centre on the left or top edge is the quad's,
// one on the right or bottom edge is not; then the texture modulated by the
// colour, and the alpha test.
std::string PointFragmentTail(const char* mapped, uint32_t alphaFunc)
{
    std::string s = "  if (uv.x < 0.0 || uv.x >= 1.0 || uv.y < 0.0 || uv.y >= 1.0) discard;\n";
    s += mapped;
    s += "  vec4 t = texture(u_texture, uv);\n"
         "  vec3 rgb = t.rgb * v_colour.rgb;\n  float alpha = t.a * v_colour.a;\n";
    s += AlphaTest(alphaFunc);
    s += "  o_colour = vec4(rgb, alpha);\n}\n";
    return s;
}

// Sprites as points: each vertex is a whole sprite, which the vertex program
// turns into its quad's four corners exactly as the fixed-function program
// places a quad's vertices, then into a point square covering them. The
// fragment program takes the texture coordinates of each pixel from the
// quad's corners (a 2-D drawing is affine, so they are a linear function of
// the window position) and discards the pixels outside the quad, so what is
// drawn is the quad: the software renderer shades one vertex and sets up
// one primitive per sprite instead of four and two. A point is dropped
// whole when its centre is outside the viewport, so the centre of one that
// reaches into the viewport is moved inside and the square grown by as
// much; one wholly outside is not drawn. `page`: each sprite shows a
// rectangle of the texture, its corners' coordinates in a fifth attribute.
std::string SpriteVertexSource(bool page)
{
    return std::string("#version 330 core\n") +
           (page ? "layout(location = 4) in vec4 a_rect;\nflat out vec4 v_rect;\n" : "") +
           "layout(location = 0) in vec3 a_position;\nlayout(location = 1) in vec4 a_colour;\n"
           "layout(location = 2) in vec2 a_half;\nlayout(location = 3) in vec2 a_turn;\n"
           "uniform mat4 u_matrix;\nuniform vec4 u_placement;\nuniform vec4 u_viewport;\n"
           // v_place: the first corner's window position, then the colour's bytes in pairs.
           "flat out vec4 v_place;\nflat out vec4 v_inverse;\n" + kColourBytes +
           PointPlacement("  vec2 at = vec2(a_position.x + dx * a_turn.x + dy * a_turn.y, a_position.y - dx * a_turn.y + dy * a_turn.x);\n") +
           "void main() {\n" +
           (page ? "  v_rect = a_rect;\n" : "") +
           "  vec4 p0 = place(-a_half.x, -a_half.y);\n"
           "  vec2 w0 = window(p0), w1 = window(place(a_half.x, -a_half.y));\n"
           "  vec2 w2 = window(place(a_half.x, a_half.y)), w3 = window(place(-a_half.x, a_half.y));\n"
           "  vec2 e1 = w1 - w0, e3 = w3 - w0;\n"
           "  float det = e1.x * e3.y - e1.y * e3.x;\n"
           "  uvec4 c = colourBytes();\n"
           "  v_place = vec4(w0, vec2(c.r | c.g << 8, c.b | c.a << 8));\n"
           "  v_inverse = det != 0.0 ? vec4(e3.y, -e3.x, -e1.y, e1.x) / det : vec4(0.0);\n"
           "  vec2 lo = min(min(w0, w1), min(w2, w3)), hi = max(max(w0, w1), max(w2, w3));\n" +
           kPointSquare +
           "  if (!shown) { gl_PointSize = 1.0; v_place.xy = vec2(-1e9); v_inverse = vec4(1.0, 0.0, 0.0, 1.0); }\n"
           "}\n";
}

std::string SpriteFragmentSource(uint32_t alphaFunc, bool clip, bool page)
{
    std::string s = PointFragmentHead(std::string(page ? "flat in vec4 v_rect;\n" : "") +
                                          "flat in vec4 v_place;\nflat in vec4 v_inverse;\n" + kColourFromBytes,
                                      clip);
    s += "  vec4 v_colour = colourOfPairs(v_place.zw);\n"
         "  vec2 d = gl_FragCoord.xy - v_place.xy;\n"
         "  vec2 uv = vec2(dot(v_inverse.xy, d), dot(v_inverse.zw, d));\n";
    return s + PointFragmentTail(page ? "  uv = v_rect.xy + uv * (v_rect.zw - v_rect.xy);\n" : "", alphaFunc);
}

// Upright sprites of the plain records (no turn, drawn through a transform
// that neither turns nor shears): the quad's corners are two, its inverse
// two scales, so the vertex program places two corners and the fragment
// program reads one vector fewer. Every value is the one the general
// program computes (its other terms are exact zeros), so the pixels are too.
std::string UprightSpriteVertexSource()
{
    return std::string("#version 330 core\n") +
           "layout(location = 0) in vec3 a_position;\nlayout(location = 1) in vec4 a_colour;\n"
           "layout(location = 2) in vec2 a_half;\n"
           "uniform mat4 u_matrix;\nuniform vec4 u_placement;\nuniform vec4 u_viewport;\n"
           "flat out vec4 v_colour;\nflat out vec4 v_map;\n" +
           PointPlacement("  vec2 at = vec2(a_position.x + dx, a_position.y + dy);\n") +
           "void main() {\n"
           "  vec4 p0 = place(-a_half.x, -a_half.y);\n"
           "  vec2 w0 = window(p0), w2 = window(place(a_half.x, a_half.y));\n"
           "  vec2 e1 = vec2(w2.x - w0.x, 0.0), e3 = vec2(0.0, w2.y - w0.y);\n"
           "  float det = e1.x * e3.y - e1.y * e3.x;\n"
           "  v_colour = a_colour;\n"
           "  vec4 inverse = det != 0.0 ? vec4(e3.y, -e3.x, -e1.y, e1.x) / det : vec4(0.0);\n"
           "  v_map = vec4(w0, inverse.x, inverse.w);\n"
           "  vec2 lo = min(w0, w2), hi = max(w0, w2);\n" +
           kPointSquare +
           "  if (!shown) { gl_PointSize = 1.0; v_map = vec4(-1e9, -1e9, 1.0, 1.0); }\n"
           "}\n";
}

std::string UprightSpriteFragmentSource(uint32_t alphaFunc, bool clip)
{
    std::string s = PointFragmentHead("flat in vec4 v_colour;\nflat in vec4 v_map;\n", clip);
    s += "  vec2 uv = (gl_FragCoord.xy - v_map.xy) * v_map.zw;\n";
    return s + PointFragmentTail("", alphaFunc);
}

// Upright sprites whose point is the quad itself. A point of the quad's
// size at its centre is not quite the quad: the renderer snaps the point's
// centre and size to its 1/256 pixel where the quad's corners are snapped,
// and at some fractions of a pixel the two take a column or row apart. So
// the vertex program works out which pixels the quad covers (its corners
// snapped as the renderer snaps them, a pixel centre on a low edge the
// quad's and one on a high edge not, along both axes in both kinds of
// target) and places the point square on the pixel boundaries around them,
// where no pixel centre lies for the point's own snapping and fill rule to
// decide. Without `cut` the quad is a square in whole pixels whose centre
// is inside the viewport (and all of it, where the viewport is smaller than
// the target): the point is its pixel box. With `cut` the box is first cut
// to the viewport, the square is the box's larger side, moved inside the
// viewport where the box is at its edge (a point whose centre is outside it
// is dropped whole), and the fragments outside the box (v_box) are dropped;
// a box with no pixels leaves a one-pixel point with none. The texture
// coordinate is an affine function of the window position wherever the quad
// starts in its pixel box: v_map holds its scale and offset, a page
// sprite's rectangle folded in.
std::string SquareSpriteVertexSource(bool page, bool cut)
{
    std::string s = std::string("#version 330 core\n") + (page ? "layout(location = 4) in vec4 a_rect;\n" : "") +
                    "layout(location = 0) in vec3 a_position;\nlayout(location = 1) in vec4 a_colour;\n"
                    "layout(location = 2) in vec2 a_half;\n"
                    "uniform mat4 u_matrix;\nuniform vec4 u_placement;\nuniform vec4 u_viewport;\n"
                    "flat out vec4 v_map;\n" +
                    // Cut: the colour's bytes and the box's corners (biased, two to a word) in v_pack.
                    (cut ? std::string("flat out uvec4 v_pack;\n") + kColourBytes : std::string("flat out vec4 v_colour;\n")) +
                    PointPlacement("  vec2 at = vec2(a_position.x + dx, a_position.y + dy);\n") +
                    // The first pixel whose centre is at or past an edge at this window position.
                    "vec2 firstIn(vec2 w) { return ceil(floor(w * 256.0 + 0.5) / 256.0 - 0.5); }\n"
                    "void main() {\n"
                    "  vec4 p0 = place(-a_half.x, -a_half.y);\n"
                    "  vec2 w0 = window(p0), w2 = window(place(a_half.x, a_half.y));\n"
                    "  vec2 first = firstIn(min(w0, w2)), end = firstIn(max(w0, w2));\n";
    if (cut) {
        s += kBoxCutToViewport;
        s += "  uvec4 c = colourBytes(), box = uvec4(vec4(first, end) + 32768.0);\n"
             "  v_pack = uvec4(c.r | c.g << 8 | c.b << 16 | c.a << 24, box.x | box.y << 16, box.z | box.w << 16, 0u);\n";
    } else {
        s += "  float side = end.x - first.x;\n  vec2 start = first;\n";
    }
    s += "  gl_PointSize = side;\n"
         "  gl_Position = vec4((start + side * 0.5 - u_viewport.xy) / u_viewport.zw * 2.0 - 1.0, p0.z / p0.w, 1.0);\n";
    if (!cut) s += "  v_colour = a_colour;\n";
    s += page ? "  vec2 base = a_rect.xy, span = a_rect.zw - a_rect.xy;\n" : "  vec2 base = vec2(0.0), span = vec2(1.0);\n";
    s += "  vec2 scale = span / (w2 - w0);\n"
         "  v_map = vec4(scale, base - w0 * scale);\n"
         "}\n";
    return s;
}

// `white`: every record's colour is opaque white, and the texel is taken as it is.
std::string SquareSpriteFragmentSource(uint32_t alphaFunc, bool cut, bool white)
{
    std::string s = std::string("#version 330 core\n") + (white || cut ? "" : "flat in vec4 v_colour;\n") + "flat in vec4 v_map;\n" +
                    (cut ? std::string("flat in uvec4 v_pack;\n") + kColourFromBytes : std::string()) +
                    "uniform sampler2D u_texture;\nuniform float u_alphaRef;\nout vec4 o_colour;\nvoid main() {\n";
    if (cut) {
        s += "  vec4 v_box = vec4(uvec4(v_pack.y & 65535u, v_pack.y >> 16, v_pack.z & 65535u, v_pack.z >> 16)) - 32768.0;\n"
             "  if (any(lessThan(gl_FragCoord.xy, v_box.xy)) || any(greaterThanEqual(gl_FragCoord.xy, v_box.zw))) discard;\n";
        if (!white) s += "  vec4 v_colour = colourOfWord(v_pack.x);\n";
    }
    s += "  vec4 t = texture(u_texture, gl_FragCoord.xy * v_map.xy + v_map.zw);\n"
         "  vec3 rgb = t.rgb;\n  float alpha = t.a;\n";
    if (!white) s += "  rgb *= v_colour.rgb;\n  alpha *= v_colour.a;\n";
    s += AlphaTest(alphaFunc);
    s += "  o_colour = vec4(rgb, alpha);\n}\n";
    return s;
}

GLenum BlendFactor(uint32_t value)
{
    switch (value) {
    case 1: return GL_ZERO;
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    case 14: return GL_CONSTANT_COLOR;
    case 15: return GL_ONE_MINUS_CONSTANT_COLOR;
    case 16: return GL_SRC1_COLOR;
    case 17: return GL_ONE_MINUS_SRC1_COLOR;
    default: return GL_ONE;
    }
}

GLenum GlCompare(uint32_t value)
{
    constexpr GLenum kFuncs[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return value <= 8 ? kFuncs[value] : GL_ALWAYS;
}

GLenum StencilOperation(uint32_t value)
{
    constexpr GLenum kOps[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return value <= 8 ? kOps[value] : GL_KEEP;
}

GLenum Primitive(uint32_t type, uint32_t count, GLsizei& vertices)
{
    switch (type) {
    case D3DPT_LINELIST: vertices = static_cast<GLsizei>(count * 2); return GL_LINES;
    case D3DPT_LINESTRIP: vertices = static_cast<GLsizei>(count + 1); return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: vertices = static_cast<GLsizei>(count * 3); return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: vertices = static_cast<GLsizei>(count + 2); return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: vertices = static_cast<GLsizei>(count + 2); return GL_TRIANGLE_FAN;
    default: vertices = static_cast<GLsizei>(count); return GL_POINTS;
    }
}

// The colours and texture coordinates of count vertices laid out by the FVF
// code; a format without colours reads opaque white.
VertexScan ScanVertices(const void* vertices, size_t count, uint32_t stride, uint32_t fvf)
{
    VertexScan scan;
    const auto* base = static_cast<const uint8_t*>(vertices);
    size_t at = (fvf & D3DFVF_NORMAL) != 0 ? 24 : 12;
    if ((fvf & D3DFVF_DIFFUSE) != 0) {
        uint32_t all = 0xFFFFFFFFu;
        const uint8_t* p = base + at;
        for (size_t i = 0; i < count; ++i, p += stride) {
            uint32_t colour = 0;
            std::memcpy(&colour, p, 4);
            all &= colour;
        }
        scan.white = all == 0xFFFFFFFFu;
        scan.alphaOpaque = (all >> 24) == 0xFFu;
        at += 4;
    }
    if ((fvf & D3DFVF_TEX1) != 0 && count > 0) {
        const uint8_t* p = base + at;
        float uv[2];
        std::memcpy(uv, p, 8);
        float u0 = uv[0], u1 = uv[0], v0 = uv[1], v1 = uv[1];
        for (size_t i = 1; i < count; ++i) {
            p += stride;
            std::memcpy(uv, p, 8);
            u0 = std::min(u0, uv[0]);
            u1 = std::max(u1, uv[0]);
            v0 = std::min(v0, uv[1]);
            v1 = std::max(v1, uv[1]);
        }
        scan.u0 = u0, scan.u1 = u1, scan.v0 = v0, scan.v1 = v1;
    }
    return scan;
}

// Whether every texel a sampler can read for coordinates within [c0, c1]
// lies in [first, last] of a side of size texels: nearest and linear
// filtering both read within one texel of the coordinates' span. Clamping
// keeps the span on the texture; wrapping leaves it whole only inside.
bool TexelSpan(float c0, float c1, int size, bool clamp, int& first, int& last)
{
    // Far outside (or NaN) only a wholly opaque texture answers.
    if (!(c0 >= -1024.0f && c1 <= 1024.0f)) return false;
    first = static_cast<int>(std::floor(c0 * static_cast<float>(size))) - 1;
    last = static_cast<int>(std::ceil(c1 * static_cast<float>(size)));
    if (clamp) {
        first = std::clamp(first, 0, size - 1);
        last = std::clamp(last, 0, size - 1);
        return true;
    }
    return first >= 0 && last < size;
}

void Multiply(const float* a, const float* b, float* out)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = sum;
        }
    }
}

class GlDevice final : public GraphicsDevice {
public:
    GlDevice(GlWindow& window) : m_window(window), gl(window.Gl()) {}
    ~GlDevice() override;
    bool Start(std::string* error);

    DeviceCaps GetDeviceCaps() const override { return m_caps; }
    int BackBufferWidth() const override
    {
        return m_ms.framebuffer != 0 ? m_ms.width : m_deep.framebuffer != 0 ? m_deep.width : m_window.DrawableSize().width;
    }
    int BackBufferHeight() const override
    {
        return m_ms.framebuffer != 0 ? m_ms.height : m_deep.framebuffer != 0 ? m_deep.height : m_window.DrawableSize().height;
    }
    bool Reset(int width, int height) override;
    void SetMultisample(int samples) override { m_wantedSamples = samples; }
    bool BeginScene() override;
    bool EndScene() override
    {
        m_frameUnfenced = true;
        return true;
    }
    bool Present() override;
    void Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;
    void SetViewport(const DeviceViewport& viewport) override;
    void SetTransform(uint32_t kind, const float* m) override;
    void SetRenderState(uint32_t state, uint32_t value) override;
    void SetSamplerState(uint32_t stage, uint32_t type, uint32_t value) override;
    void SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
    void SetTexture(uint32_t stage, GpuTexture texture) override;
    void SetLight(uint32_t index, const DeviceLight& light) override { m_lights[index & 7] = light; }
    void LightEnable(uint32_t index, bool enable) override { m_lightOn[index & 7] = enable; }
    void DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride,
                         uint32_t fvf) override;
    void DrawPrimitiveLayout(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride,
                             const std::vector<VertexAttributeLayout>& layout) override;
    void DrawQuadsUP(uint32_t quadCount, const void* vertices, uint32_t stride, uint32_t fvf, bool otherDiagonal) override;
    void DrawSpritesUP(uint32_t count, const DeviceSprite* sprites) override;
    void DrawPageSpritesUP(uint32_t count, const DevicePageSprite* sprites) override;
    GpuTexture CreateTexture(int width, int height, bool renderTarget) override;
    GpuTexture CreateCompressedTexture(int width, int height) override;
    GpuTexture CreateTextureWithPixels(int width, int height, bool compressed, const uint32_t* pixels) override;
    void ReleaseTexture(GpuTexture texture) override;
    bool WriteTexture(GpuTexture texture, int x, int y, int w, int h, const uint32_t* pixels, int pitch) override;
    bool ReadPixels(GpuTexture source, int x, int y, int w, int h, uint32_t* out) override;
    bool CopyRect(GpuTexture destination, int x, int y, GpuTexture source, int sx, int sy, int w, int h) override;
    bool SetRenderTarget(uint32_t slot, GpuTexture texture) override;
    void SetBackBufferStandIn(GpuTexture texture) override;
    bool BackBufferHoldsStandIn() const override { return m_standInHeld; }
    bool HoldBackBufferStandIn() override;
    ProgramBuild CreateProgram(const std::string& vertex, const std::string& fragment,
                               const std::vector<std::pair<std::string, uint32_t>>& attributes) override;
    void ReleaseProgram(GpuProgram program) override;
    void SetProgram(GpuProgram program) override { m_userProgram = m_userPrograms.count(program) != 0 ? program : 0; }
    void SetProgramUniform(GpuProgram program, const ProgramUniform& uniform, int count, const void* values) override;
    DeviceFrameFences FrameFences() const override
    {
        return DeviceFrameFences{m_framesFenced,         m_framesDrawn, m_fenceWaits, m_regionBytes * m_regions,
                                 m_streamMapped != nullptr, m_regions};
    }

private:
    // Closes the frame now ending with a fence.
    void FenceFrame();
    // Waits until every frame up to this one is drawn.
    void WaitFramesDrawn(uint64_t frame);
    // Waits until the fence has passed, then deletes it.
    void WaitFence(GLsync& fence);
    // Makes the stream ring of regions of that size (mapped for good where
    // the driver can), in place of the one before; false when it cannot be made.
    bool MakeStream(size_t regionBytes);
    // Fences the region appending is in and moves to the start of the next, once idle.
    void EnterNextRegion();
    // At a frame's start: the ring takes its second region when the last
    // frame is still queued.
    void TakeSecondRegionIfQueued();
    // The region size for frames of `frameBytes`, larger than the present one.
    size_t RegionFor(size_t frameBytes) const;
    // Where bytes at a whole stride go in the ring (SIZE_MAX: nowhere), a
    // region being entered waited on first.
    size_t StreamPlace(size_t bytes, uint32_t stride);
    void Use(GLuint program)
    {
        if (program == m_inUse) return;
        gl.UseProgram(program);
        m_inUse = program;
    }
    void ApplyDefaults();
    void ApplyBlend();
    // Takes off the errors earlier calls left (at most 16 flags), so that a
    // check after the next calls sees theirs alone.
    void ForgetErrors()
    {
        for (int i = 0; i < 16 && gl.GetError() != GL_NO_ERROR; ++i) {
        }
    }
    // The colour channels written, as the render state asks.
    void ApplyColourWrite()
    {
        const uint32_t write = State(d3drs::COLORWRITEENABLE);
        gl.ColorMask((write & 1) != 0, (write & 2) != 0, (write & 4) != 0, (write & 8) != 0);
    }
    // Sets GL's blending for the next draw: off when the states blend
    // normally and every fragment is known to be opaque.
    void BlendFor(bool opaque);
    // Whether every fragment of a fixed-function draw with these vertices
    // has alpha 1.
    bool FragmentsOpaque(const VertexScan& scan, bool textured) const;
    // Whether every texel of stage 0's texture the coordinates' bounds can reach is opaque.
    bool TexelsOpaque(const VertexScan& scan) const;
    // Whether blending would be switched off for a draw whose fragments are all opaque.
    bool BlendsOnlyTranslucent() const;
    // Which quads of a draw blended as a whole have every fragment opaque
    // (1) or not (0), into m_quadOpaque; false when none is known opaque.
    bool OpaqueQuads(uint32_t quadCount, const uint8_t* vertices, uint32_t stride, uint32_t fvf);
    std::vector<uint8_t> m_quadOpaque;
    static void MarkOpacity(Texture& t, int x, int y, int w, int h, const uint32_t* pixels, int pitch);
    void ApplyDepth();
    void ApplyStencil();
    void ApplyCull();
    void ApplyViewport();
    void ApplySampler(int stage);
    // Selects the fixed-function program for the current states; false when it does not build.
    // white: every vertex of the draw is opaque white.
    bool UseFixedFunction(uint32_t fvf, bool white);
    // The game's program when one is set, else the fixed-function one; false when none builds.
    bool UseProgramFor(uint32_t fvf, bool white = false);
    // Streams the vertices and draws them with the program in use, laid out
    // by the FVF code or, when given, by a format's layout.
    // count vertices; with quads (1, or 2 split across the other diagonal),
    // four to a quad, drawn through the quad indices.
    void Stream(GLenum mode, GLsizei count, const void* vertices, uint32_t stride, uint32_t fvf,
                const std::vector<VertexAttributeLayout>* layout, int quads = 0);
    // Binds the framebuffer a texture is read through (GL_READ_FRAMEBUFFER,
    // its samples resolved first) or drawn in (GL_FRAMEBUFFER, GL_DRAW_FRAMEBUFFER).
    void BindFramebufferOf(GLenum target, GpuTexture texture);
    Texture* FindMutable(GpuTexture texture)
    {
        auto it = m_textures.find(texture);
        return it == m_textures.end() ? nullptr : &it->second;
    }
    // A multisampled target's drawing into its texture, and its texture's writes back into its samples.
    void Resolve(Texture& t);
    void Refill(Texture& t);
    // Before a draw or clear: the textures it samples resolved, the targets'
    // samples made current, and the targets marked as drawn.
    void MultisampleBeforeDraw(bool samples);
    // Before and after writing part of a texture other than by drawing.
    void BeforeTextureWrite(GpuTexture texture);
    void AfterTextureWrite(GpuTexture texture);
    // Copies the whole of one framebuffer into another, the blit free of the colour mask.
    void BlitWhole(GLuint from, GLuint to, int width, int height);
    // The sprite program for an alpha test (0 none), made on first use; null when it cannot be made.
    // The point programs: the general one, the upright one, and the two of
    // the upright squares (SquareSpriteVertexSource).
    enum class PointKind { General, Upright, Square, SquareCut };
    // white: the records' colours are all opaque white (the square programs then leave them out).
    const Program* SpriteProgram(uint32_t alphaFunc, bool clip, bool page, PointKind kind, bool white = false);
    // How an upright record's point can be its quad's pixel box. 0: not (too
    // large); 1: cut to the box; 2: as the box itself, with no cut (a square
    // in whole pixels whose centre is well inside the viewport, and all of
    // it where the viewport is smaller than the target).
    struct SquareMeasure {
        float width, height, scaleX, scaleY, moveX, moveY, largest;
        bool clip;
    };
    SquareMeasure MeasureSquares(float z, bool clip) const;
    // Each record's kind of point (0: neither square program, 1: the cut
    // square, 2: the plain square) into classes[0, count).
    static void SquareClasses(uint32_t count, const uint8_t* records, size_t stride, const SquareMeasure& measure,
                              uint8_t* classes);
    std::vector<uint8_t> m_squareClasses;
    // Whether the sprites can be drawn as points in the present state: no
    // game program, fog, lighting, culling, outlines or multisampling, the
    // stage modulating a texture, a 2-D transform and sprites small enough
    // for the points.
    // Records are stride bytes apart, each starting with its DeviceSprite.
    // `upright`: whether every sprite and the transform are upright.
    bool SpritesAsPoints(uint32_t count, const uint8_t* records, size_t stride, bool& upright);
    // Draws sprite records as points; false when the state takes the quads.
    bool DrawSpritePoints(uint32_t count, const void* records, size_t stride, bool page);
    bool DepthWanted() const { return State(d3drs::ZENABLE) != 0 || State(d3drs::STENCILENABLE) != 0; }
    // Attaches the bound target's depth and stencil buffer, making the clears that waited.
    void AttachDepth();
    void ClearRect(GLbitfield mask, GLint x, GLint y, GLsizei width, GLsizei height);
    void UploadLights(const Program& program);
    // The vertex placement uniform: the half-pixel shift, the y flip into a
    // texture and the tie nudge of a render target.
    void SetPlacement(GLint location, float halfX, float halfY);
    // Attaches the textures of slots 1..3 to the bound target's framebuffer
    // (or detaches them: attach false) and selects the buffers drawn into.
    void AttachSlots(bool attach);
    void DrawBuffers(bool allSlots);
    const Program* ProgramFor(const ProgramKey& key);
    // The device's own drawing programs: compiled and linked, 0 when either
    // stage fails (a compile failure is reported on the debug console).
    GLuint BuildOwnProgram(const std::string& vertexSource, const std::string& fragmentSource);
    void Clean();
    uint32_t State(uint32_t state) const { return state < m_states.size() ? m_states[state] : 0; }
    const Texture* Find(GpuTexture texture) const
    {
        auto it = m_textures.find(texture);
        return it == m_textures.end() ? nullptr : &it->second;
    }
    int TargetHeight() const
    {
        const Texture* t = Find(Physical());
        return t != nullptr ? t->height : BackBufferHeight();
    }
    // The framebuffer drawing reaches: the back buffer for the held stand-in.
    GpuTexture Physical() const { return m_standInHeld && m_target == m_standIn ? 0 : m_target; }
    // Whether draws go to a multisampled buffer now, where points by the
    // older rule are rasterized as circles.
    bool DrawingMultisampled() const;
    // Whether the stand-in, the target now, may hold its pixels in the back buffer.
    bool StandInQualifies() const;
    // Starts the hold, the stand-in being the target; copyIn: its texture's
    // pixels are put into the back buffer first.
    void HoldStandIn(bool copyIn);
    // Ends the hold, copying the pixels into the stand-in's texture.
    void ReleaseStandIn();
    // Before a draw: ends or starts the hold as the draw needs.
    void StandInBeforeDraw();
    // Blits the whole of a w x h render target's framebuffer to or from the back buffer, rows turned over.
    void BlitTurned(GLuint from, GLuint to, int width, int height);
    // The framebuffer the back buffer is drawn in: the window's (0), the
    // multisampled one, or the one made when drawing first needed its depth.
    GLuint BackFramebuffer() const { return m_ms.framebuffer != 0 ? m_ms.framebuffer : m_deep.framebuffer; }
    // The window's drawable carries no depth or stencil: a software renderer
    // then drops what a later opaque draw covers wholly, as the application
    // surface's copy covers the frame. The first draw into the back buffer
    // that tests depth or stencil moves it into a framebuffer of its own that
    // has them, the pixels drawn so far and the clears that waited with it,
    // and the present copies it into the window from then on.
    void GiveBackBufferDepth();
    void FreeDepthBackBuffer();
    // The framebuffer the back buffer's pixels are read from: the window's,
    // or the multisampled one's resolved into its single-sampled twin now.
    GLuint ReadableBackBuffer();
    // Blits a rectangle of a single-sampled framebuffer into the back
    // buffer, rows turned over when the destination's y run the other way.
    void BlitIntoBackBuffer(GLuint from, GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1);
    // The sample counts the driver draws a colour buffer with, as caps bits.
    uint32_t ProbeMultisampleLevels();
    // Makes (samples > 1) or drops the multisampled back buffer at that size; false when it cannot be made.
    bool MakeMultisampleBuffer(int samples, int width, int height);
    void FreeMultisampleBuffer();
    GpuTexture NewTexture(int width, int height, bool renderTarget, bool compressed, const uint32_t* pixels = nullptr);
    // Gives a render target samples like the back buffer's; false when the driver cannot.
    bool MakeTargetSamples(Texture& t, int samples);
    void DeleteObjects(Texture& t);
    // The whole of a compressed texture's level 0 as 32-bit pixels, rows top to bottom.
    std::vector<uint32_t> CompressedPixels(const Texture& t);

    GlWindow& m_window;
    const GlFunctions& gl;
    DeviceCaps m_caps;
    bool m_s3tc = false;  // the driver keeps textures in the DXT formats
    bool m_bufferStorage = false;  // the driver makes buffers that stay mapped while drawn from
    std::array<uint32_t, 256> m_states{};
    std::array<std::array<uint32_t, 16>, kStages> m_samplerStates{};
    std::array<std::array<uint32_t, 16>, kStages> m_stageStates{};
    std::array<GpuTexture, kStages> m_bound{};
    std::array<GLuint, kStages> m_samplers{};
    // The parameters last given each sampler object (0: none yet).
    std::array<std::array<GLint, 4>, kStages> m_samplerSent{};
    std::unordered_map<GpuTexture, Texture> m_textures;
    GpuTexture m_nextTexture = 1;
    GpuTexture m_target = 0;
    // The further render targets of slots 1..3 (index 0 unused).
    std::array<GpuTexture, 4> m_slots{};
    GLuint m_readFramebuffer = 0;
    DeviceViewport m_viewport;
    float m_world[16], m_view[16], m_projection[16];
    float m_combined[16], m_worldView[16];
    bool m_matricesDirty = true;
    // Brings m_combined (world x view x projection) up to date with the transforms.
    void RefreshCombined()
    {
        if (!m_matricesDirty) return;
        Multiply(m_world, m_view, m_worldView);
        Multiply(m_worldView, m_projection, m_combined);
        m_matricesDirty = false;
    }
    std::unordered_map<uint32_t, Program> m_programs;
    const Program* m_program = nullptr;
    std::unordered_map<GpuProgram, UserProgram> m_userPrograms;
    GpuProgram m_nextProgram = 1;
    GpuProgram m_userProgram = 0;
    GLuint m_inUse = 0;
    GLuint m_vertexArray = 0;
    GLuint m_stream = 0;
    GLuint m_quadIndices = 0;
    size_t m_streamOffset = 0;
    size_t m_streamRegion = 0;
    size_t m_regionBytes = 0;
    // What this frame streamed, alignment included.
    size_t m_frameStreamed = 0;
    size_t m_lastFrameStreamed = 0;
    // The ring mapped for good (null: each draw maps its range).
    uint8_t* m_streamMapped = nullptr;
    // A region's fence, set when appending left it; null when idle.
    std::array<GLsync, kStreamRegions> m_regionFences{};
    // The ring's regions: one while every frame is drawn before the next
    // begins (where presenting waits for the frame, as a window on a
    // software renderer does, a second would only hold memory); two from
    // the first frame found undrawn then.
    size_t m_regions = 1;
    // The frames' fences, by frame number modulo the frames in flight.
    std::array<GLsync, kFramesInFlight> m_frameFences{};
    float m_largestPoint = 1.0f;
    // The context draws points by the older rule when point sprites are off
    // (a compatibility profile): the sprite records' points, squares of
    // whole pixels, are drawn so, and every other point as a sprite.
    bool m_olderPointRule = false;
    uint64_t m_framesFenced = 0;
    uint64_t m_framesDrawn = 0;
    uint64_t m_fenceWaits = 0;
    // A scene ended since the last frame's fence.
    bool m_frameUnfenced = false;
    uint32_t m_layoutFvf = 0;
    uint32_t m_layoutStride = 0;
    // Lights outlive a reset: their owner does not send them again.
    std::array<DeviceLight, DEVICE_LIGHTS> m_lights{};
    std::array<bool, DEVICE_LIGHTS> m_lightOn{};
    uint32_t m_ambient = 0;
    // GL's blending as last set: -1 unknown.
    int m_blendOn = -1;
    GpuTexture m_standIn = 0;
    bool m_standInHeld = false;
    // The stand-in was made the target and nothing was drawn into it since.
    bool m_standInMayStart = false;
    // While held: the stand-in's texture still holds the pixels the back
    // buffer does (the hold copied them in and nothing was drawn since), so
    // ending the hold copies nothing.
    bool m_standInTextureCurrent = false;
    bool m_backBufferKept = false;
    // The multisampled back buffer (framebuffer 0: none) and its single-sampled twin.
    struct MultisampleBuffer {
        GLuint framebuffer = 0, colour = 0, depthStencil = 0;
        GLuint resolved = 0, resolvedColour = 0;
        int width = 0, height = 0, samples = 0;
    };
    MultisampleBuffer m_ms;
    struct DepthBackBuffer {
        GLuint framebuffer = 0, colour = 0, depthStencil = 0;
        int width = 0, height = 0;
    };
    DepthBackBuffer m_deep;
    // Depth and stencil clears of the back buffer made while it has none.
    std::vector<DepthClear> m_backDepthClears;
    int m_wantedSamples = 0;
    // How many render targets are multisampled: none, and drawing need not look.
    int m_multisampledTargets = 0;
};

GlDevice::~GlDevice() { Clean(); }

void GlDevice::Clean()
{
    if (!m_window.MakeCurrent()) return;
    for (auto& [id, program] : m_programs) gl.DeleteProgram(program.program);
    m_programs.clear();
    for (auto& [id, program] : m_userPrograms) gl.DeleteProgram(program.program);
    m_userPrograms.clear();
    for (auto& [id, texture] : m_textures) DeleteObjects(texture);
    m_textures.clear();
    if (m_readFramebuffer != 0) gl.DeleteFramebuffers(1, &m_readFramebuffer);
    FreeMultisampleBuffer();
    FreeDepthBackBuffer();
    gl.DeleteSamplers(kStages, m_samplers.data());
    for (GLsync& fence : m_frameFences) {
        if (fence != nullptr) gl.DeleteSync(fence);
        fence = nullptr;
    }
    for (GLsync& fence : m_regionFences) {
        if (fence != nullptr) gl.DeleteSync(fence);
        fence = nullptr;
    }
    if (m_stream != 0) gl.DeleteBuffers(1, &m_stream);
    m_streamMapped = nullptr;
    if (m_quadIndices != 0) gl.DeleteBuffers(1, &m_quadIndices);
    if (m_vertexArray != 0) gl.DeleteVertexArrays(1, &m_vertexArray);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // The renderer's threads finish their queued work before the context can go.
    gl.Finish();
}

bool GlDevice::Start(std::string* error)
{
    std::string missing;
    if (!m_window.MakeCurrent()) {
        if (error != nullptr) *error = "the window's context cannot be made current";
        return false;
    }
    ForgetErrors();
    GLint size = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    GLint buffers = 1;
    gl.GetIntegerv(GL_MAX_DRAW_BUFFERS, &buffers);
    m_caps.maxTextureWidth = size;
    m_caps.maxTextureHeight = size;
    m_caps.simultaneousRenderTargets = std::clamp(buffers, 1, 4);
    GLfloat pointSizes[2] = {1.0f, 1.0f};
    gl.GetFloatv(GL_POINT_SIZE_RANGE, pointSizes);
    m_largestPoint = pointSizes[1];
    GLint profile = 0;
    gl.GetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    m_olderPointRule = (profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) != 0;
    if (m_olderPointRule) {
        gl.Enable(kPointSprite);
        // Points that are not smoothed keep to the aliased range there.
        GLfloat aliased[2] = {1.0f, 1.0f};
        gl.GetFloatv(kAliasedPointSizeRange, aliased);
        m_largestPoint = std::min(m_largestPoint, aliased[1]);
    }
    m_caps.fogTable = true;
    m_caps.fogVertex = true;
    for (GLenum name : {GL_VENDOR, GL_RENDERER}) {
        const auto* text = reinterpret_cast<const char*>(gl.GetString(name));
        if (text == nullptr) continue;
        if (!m_caps.description.empty()) m_caps.description += ' ';
        m_caps.description += text;
    }
    GLint extensions = 0;
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (GLint i = 0; i < extensions; ++i) {
        const auto* name = reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name != nullptr && std::strcmp(name, "GL_EXT_texture_compression_s3tc") == 0) m_s3tc = true;
        if (name != nullptr && std::strcmp(name, "GL_ARB_buffer_storage") == 0) m_bufferStorage = gl.BufferStorage != nullptr;
    }
    // Programmable stages of shader model 3 at least.
    m_caps.vertexShaderVersion = 0xFFFE0300;
    m_caps.pixelShaderVersion = 0xFFFF0300;
    m_caps.multisampleLevels = ProbeMultisampleLevels();

    gl.GenVertexArrays(1, &m_vertexArray);
    gl.BindVertexArray(m_vertexArray);
    if (!MakeStream(kFirstRegionBytes)) {
        if (error != nullptr) *error = "the context cannot make the vertex stream";
        return false;
    }
    {
        // Bound to the vertex array for good: every quad draw reads it. The
        // second half splits the quads across the other diagonal.
        std::vector<uint16_t> indices(size_t{kQuadsPerDraw} * 12);
        for (uint32_t q = 0; q < kQuadsPerDraw; ++q) {
            const auto base = static_cast<uint16_t>(q * 4);
            const auto b1 = static_cast<uint16_t>(base + 1), b2 = static_cast<uint16_t>(base + 2), b3 = static_cast<uint16_t>(base + 3);
            const uint16_t quad[6] = {base, b1, b2, b2, b3, base};
            const uint16_t across[6] = {base, b1, b3, b1, b2, b3};
            std::copy(quad, quad + 6, indices.begin() + static_cast<std::ptrdiff_t>(q) * 6);
            std::copy(across, across + 6, indices.begin() + static_cast<std::ptrdiff_t>(kQuadsPerDraw + q) * 6);
        }
        gl.GenBuffers(1, &m_quadIndices);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_quadIndices);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
                      GL_STATIC_DRAW);
    }
    m_backBufferKept = m_window.KeepsBackBuffer();
    gl.GenSamplers(kStages, m_samplers.data());
    m_samplerSent = {};
    gl.GenFramebuffers(1, &m_readFramebuffer);
    for (int i = 0; i < kStages; ++i) gl.BindSampler(static_cast<GLuint>(i), m_samplers[static_cast<size_t>(i)]);
    ApplyDefaults();
    if (gl.GetError() != GL_NO_ERROR) {
        if (error != nullptr) *error = "the context refused the device's start-up state";
        return false;
    }
    // The plain program is made once to learn that the driver takes the
    // device's programs, and let go: every program is made on its first use,
    // so the driver keeps only those a game draws with (a room drawn straight
    // into the back buffer never draws the application surface).
    const Program* check = ProgramFor(ProgramKey{});
    if (check == nullptr) {
        if (error != nullptr) *error = "the drawing program does not compile";
        return false;
    }
    Use(0);
    gl.DeleteProgram(check->program);
    m_programs.erase(ProgramKey{}.Bits());
    return true;
}

// The original device's state after creation or a reset.
void GlDevice::ApplyDefaults()
{
    m_states.fill(0);
    m_states[d3drs::ZENABLE] = 1;
    m_states[d3drs::FILLMODE] = 3;
    m_states[d3drs::SHADEMODE] = 2;
    m_states[d3drs::ZWRITEENABLE] = 1;
    m_states[d3drs::SRCBLEND] = 2;
    m_states[d3drs::DESTBLEND] = 1;
    m_states[d3drs::CULLMODE] = 3;
    m_states[d3drs::ZFUNC] = 4;
    m_states[d3drs::ALPHAFUNC] = 8;
    m_states[d3drs::STENCILFAIL] = 1;
    m_states[d3drs::STENCILZFAIL] = 1;
    m_states[d3drs::STENCILPASS] = 1;
    m_states[d3drs::STENCILFUNC] = 8;
    m_states[d3drs::STENCILMASK] = 0xFFFFFFFFu;
    m_states[d3drs::STENCILWRITEMASK] = 0xFFFFFFFFu;
    m_states[d3drs::LIGHTING] = 1;
    m_states[d3drs::COLORWRITEENABLE] = 15;
    m_states[d3drs::FOGEND] = 0x3F800000u;
    m_states[d3drs::FOGDENSITY] = 0x3F800000u;
    for (auto& sampler : m_samplerStates) {
        sampler.fill(0);
        sampler[d3dsamp::ADDRESSU] = d3dsamp::TADDRESS_WRAP;
        sampler[d3dsamp::ADDRESSV] = d3dsamp::TADDRESS_WRAP;
        sampler[d3dsamp::MAGFILTER] = d3dsamp::TEXF_POINT;
        sampler[d3dsamp::MINFILTER] = d3dsamp::TEXF_POINT;
    }
    for (auto& stage : m_stageStates) {
        stage.fill(0);
        stage[d3dtss::COLOROP] = d3dtss::TOP_MODULATE;
        stage[d3dtss::COLORARG1] = d3dtss::TA_TEXTURE;
        stage[d3dtss::ALPHAOP] = d3dtss::TOP_SELECTARG1;
        stage[d3dtss::ALPHAARG1] = d3dtss::TA_TEXTURE;
    }
    m_bound.fill(0);
    for (int i = 0; i < 16; ++i) {
        m_world[i] = m_view[i] = m_projection[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    m_matricesDirty = true;
    if (m_target != 0) AttachSlots(false);
    m_target = 0;
    m_slots.fill(0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, BackFramebuffer());
    gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    gl.FrontFace(GL_CCW);
    gl.Disable(GL_SCISSOR_TEST);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (int i = 0; i < kStages; ++i) ApplySampler(i);
    ApplyBlend();
    ApplyDepth();
    ApplyStencil();
    ApplyCull();
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    m_viewport = DeviceViewport{0, 0, BackBufferWidth(), BackBufferHeight(), 0.0f, 1.0f};
    ApplyViewport();
}

bool GlDevice::Reset(int width, int height)
{
    // The window owns the size of its drawable; the device only forgets
    // what a reset makes the original device forget, and makes its
    // multisampled back buffer at the size given.
    if (!m_window.MakeCurrent()) return false;
    ReleaseStandIn();
    m_standInMayStart = false;
    // A reset makes the back buffer's depth and stencil anew: made again when next tested.
    FreeDepthBackBuffer();
    m_backDepthClears.clear();
    bool made = true;
    if (m_wantedSamples > 1 && (m_caps.multisampleLevels & static_cast<uint32_t>(m_wantedSamples)) != 0) {
        if (m_ms.samples != m_wantedSamples || m_ms.width != width || m_ms.height != height) {
            made = MakeMultisampleBuffer(m_wantedSamples, width, height);
        }
    } else {
        FreeMultisampleBuffer();
    }
    m_backBufferKept = m_ms.framebuffer != 0 || m_window.KeepsBackBuffer();
    ApplyDefaults();
    return made;
}

bool GlDevice::Present()
{
    // A back buffer drawn outside the window's own (multisampled, or given
    // depth) is copied into the window.
    const bool multisampled = m_ms.framebuffer != 0;
    if (multisampled || m_deep.framebuffer != 0) {
        const PixelSize window = m_window.DrawableSize();
        const int width = multisampled ? m_ms.width : m_deep.width;
        const int height = multisampled ? m_ms.height : m_deep.height;
        const bool same = window.width == width && window.height == height;
        gl.Disable(GL_SCISSOR_TEST);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // A window resized since the last reset shows the frame scaled, from
        // the multisampled buffer resolved.
        const GLuint from = !multisampled ? m_deep.framebuffer : same ? m_ms.framebuffer : ReadableBackBuffer();
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, from);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.BlitFramebuffer(0, 0, width, height, 0, 0, window.width, window.height, GL_COLOR_BUFFER_BIT,
                           same ? GL_NEAREST : GL_LINEAR);
        ApplyColourWrite();
        BindFramebufferOf(GL_FRAMEBUFFER, Physical());
    }
    m_window.Swap();
    FenceFrame();
    return true;
}

bool GlDevice::BeginScene()
{
    if (m_frameUnfenced) FenceFrame();
    // This frame is m_framesFenced + 1: the one kFramesInFlight before it must be drawn.
    if (m_framesFenced + 1 > kFramesInFlight) WaitFramesDrawn(m_framesFenced + 1 - kFramesInFlight);
    if (m_regions < kStreamRegions && m_framesFenced > m_framesDrawn) TakeSecondRegionIfQueued();
    if (m_streamOffset != m_streamRegion * m_regionBytes) EnterNextRegion();
    m_lastFrameStreamed = m_frameStreamed;
    m_frameStreamed = 0;
    return true;
}

void GlDevice::TakeSecondRegionIfQueued()
{
    // Asked without waiting or submitting: the last frame was submitted when fenced.
    const GLsync last = m_frameFences[m_framesFenced % kFramesInFlight];
    const GLenum status = last != nullptr ? gl.ClientWaitSync(last, 0, 0) : GL_ALREADY_SIGNALED;
    if (status == GL_ALREADY_SIGNALED || status == GL_CONDITION_SATISFIED) return;
    // Made again at the same region size; without the memory, as it was.
    m_regions = kStreamRegions;
    if (!MakeStream(m_regionBytes)) {
        m_regions = 1;
        MakeStream(m_regionBytes);
    }
}

void GlDevice::FenceFrame()
{
    const uint64_t frame = ++m_framesFenced;
    m_frameUnfenced = false;
    // Frames that never began a scene: the slot's older frame is waited on here.
    if (frame > kFramesInFlight) WaitFramesDrawn(frame - kFramesInFlight);
    m_frameFences[frame % kFramesInFlight] = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // An offscreen swap submits nothing: the frame's work goes to the driver now.
    gl.Flush();
}

void GlDevice::WaitFramesDrawn(uint64_t frame)
{
    frame = std::min(frame, m_framesFenced);
    while (m_framesDrawn < frame) {
        ++m_framesDrawn;
        WaitFence(m_frameFences[m_framesDrawn % kFramesInFlight]);
    }
}

void GlDevice::WaitFence(GLsync& fence)
{
    if (fence == nullptr) return;
    ++m_fenceWaits;
    // The first wait also submits whatever is queued before the fence.
    GLbitfield flags = GL_SYNC_FLUSH_COMMANDS_BIT;
    while (gl.ClientWaitSync(fence, flags, 1000000000u) == GL_TIMEOUT_EXPIRED) flags = 0;
    gl.DeleteSync(fence);
    fence = nullptr;
}

bool GlDevice::MakeStream(size_t regionBytes)
{
    const size_t bytes = regionBytes * m_regions;
    ForgetErrors();
    // The old ring's storage lives on while draws queued before still read it.
    if (m_stream != 0) gl.DeleteBuffers(1, &m_stream);
    m_streamMapped = nullptr;
    for (GLsync& fence : m_regionFences) {
        if (fence != nullptr) gl.DeleteSync(fence);
        fence = nullptr;
    }
    m_regionBytes = regionBytes;
    m_streamRegion = 0;
    m_streamOffset = 0;
    // The vertex layout points into the buffer bound when it was set.
    m_layoutFvf = 0;
    m_layoutStride = 0;
    gl.GenBuffers(1, &m_stream);
    gl.BindBuffer(GL_ARRAY_BUFFER, m_stream);
    if (m_bufferStorage) {
        const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        gl.BufferStorage(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, flags);
        if (gl.GetError() == GL_NO_ERROR) {
            m_streamMapped = static_cast<uint8_t*>(gl.MapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), flags));
        }
        if (m_streamMapped != nullptr) return true;
        // Storage once made is immutable: a plain buffer takes its place.
        gl.DeleteBuffers(1, &m_stream);
        gl.GenBuffers(1, &m_stream);
        gl.BindBuffer(GL_ARRAY_BUFFER, m_stream);
    }
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
    return gl.GetError() == GL_NO_ERROR;
}

size_t GlDevice::RegionFor(size_t frameBytes) const
{
    // In whole 64 KiB with a sixteenth to spare: grown by what frames need,
    // not doubled, the regions stay near the largest frame's size (the
    // driver keeps them resident).
    constexpr size_t kGrain = size_t{64} << 10;
    const size_t bytes = (frameBytes + frameBytes / 16 + kGrain - 1) / kGrain * kGrain;
    return std::min(std::max(bytes, m_regionBytes + kGrain), kMostRegionBytes);
}

void GlDevice::EnterNextRegion()
{
    // The draws that read the next region before have finished once its fence passed.
    m_regionFences[m_streamRegion] = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    m_streamRegion = (m_streamRegion + 1) % m_regions;
    WaitFence(m_regionFences[m_streamRegion]);
    m_streamOffset = m_streamRegion * m_regionBytes;
}

size_t GlDevice::StreamPlace(size_t bytes, uint32_t stride)
{
    size_t offset = (m_streamOffset + stride - 1) / stride * stride;
    if (offset + bytes <= (m_streamRegion + 1) * m_regionBytes) return offset;
    // A frame whose vertices outgrow its region: regions that hold the frame
    // so far and this draw, or the whole last frame when that was larger (a
    // frame as large as the last then needs no more), until they are as
    // large as they get.
    if (m_regionBytes < kMostRegionBytes) {
        const size_t before = m_regionBytes;
        const size_t grown = RegionFor(std::max(m_frameStreamed + bytes + stride, m_lastFrameStreamed));
        // Without the memory for more, the ring goes on as it was.
        if (!MakeStream(std::min(grown, kMostRegionBytes)) && !MakeStream(before)) return SIZE_MAX;
    } else {
        EnterNextRegion();
    }
    offset = (m_streamOffset + stride - 1) / stride * stride;
    // A region holds a whole draw at any stride the driver takes.
    return offset + bytes <= (m_streamRegion + 1) * m_regionBytes ? offset : SIZE_MAX;
}

uint32_t GlDevice::ProbeMultisampleLevels()
{
    GLint most = 0;
    gl.GetIntegerv(GL_MAX_SAMPLES, &most);
    uint32_t levels = 0;
    GLuint probe = 0;
    gl.GenRenderbuffers(1, &probe);
    gl.BindRenderbuffer(GL_RENDERBUFFER, probe);
    for (int samples : {2, 4, 8, 16}) {
        if (samples > most) break;
        // A driver may round a count up to one it has: only an exact one counts.
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, 1, 1);
        GLint made = 0;
        gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &made);
        if (gl.GetError() == GL_NO_ERROR && made == samples) levels |= static_cast<uint32_t>(samples);
    }
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.DeleteRenderbuffers(1, &probe);
    return levels;
}

bool GlDevice::MakeMultisampleBuffer(int samples, int width, int height)
{
    FreeMultisampleBuffer();
    if (width < 1 || height < 1) return false;
    ForgetErrors();
    MultisampleBuffer ms;
    ms.width = width;
    ms.height = height;
    ms.samples = samples;
    gl.GenRenderbuffers(1, &ms.colour);
    gl.BindRenderbuffer(GL_RENDERBUFFER, ms.colour);
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    gl.GenRenderbuffers(1, &ms.depthStencil);
    gl.BindRenderbuffer(GL_RENDERBUFFER, ms.depthStencil);
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
    gl.GenRenderbuffers(1, &ms.resolvedColour);
    gl.BindRenderbuffer(GL_RENDERBUFFER, ms.resolvedColour);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.GenFramebuffers(1, &ms.framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, ms.framebuffer);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, ms.colour);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, ms.depthStencil);
    bool ok = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.GenFramebuffers(1, &ms.resolved);
    gl.BindFramebuffer(GL_FRAMEBUFFER, ms.resolved);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, ms.resolvedColour);
    ok = ok && gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && gl.GetError() == GL_NO_ERROR;
    m_ms = ms;
    if (!ok) {
        DebugConsole->Output("Cannot make a %dx%d back buffer of %d samples; drawing with one\n", width, height, samples);
        FreeMultisampleBuffer();
        return false;
    }
    // Its first pixels are the cleared ones a new window shows.
    gl.BindFramebuffer(GL_FRAMEBUFFER, ms.framebuffer);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.DepthMask(GL_TRUE);
    gl.StencilMask(0xFFFFFFFFu);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.ClearDepth(1.0);
    gl.ClearStencil(0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return true;
}

void GlDevice::FreeMultisampleBuffer()
{
    if (m_ms.framebuffer == 0 && m_ms.resolved == 0) return;
    GLint bound = 0;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    if (bound != 0 && (static_cast<GLuint>(bound) == m_ms.framebuffer || static_cast<GLuint>(bound) == m_ms.resolved))
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    const GLuint framebuffers[2] = {m_ms.framebuffer, m_ms.resolved};
    const GLuint renderbuffers[3] = {m_ms.colour, m_ms.depthStencil, m_ms.resolvedColour};
    gl.DeleteFramebuffers(2, framebuffers);
    gl.DeleteRenderbuffers(3, renderbuffers);
    m_ms = MultisampleBuffer{};
}

void GlDevice::GiveBackBufferDepth()
{
    if (m_ms.framebuffer != 0 || m_deep.framebuffer != 0) return;
    const PixelSize size = m_window.DrawableSize();
    if (size.width < 1 || size.height < 1) return;
    ForgetErrors();
    DepthBackBuffer deep;
    deep.width = size.width;
    deep.height = size.height;
    gl.GenRenderbuffers(1, &deep.colour);
    gl.BindRenderbuffer(GL_RENDERBUFFER, deep.colour);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, deep.width, deep.height);
    gl.GenRenderbuffers(1, &deep.depthStencil);
    gl.BindRenderbuffer(GL_RENDERBUFFER, deep.depthStencil);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, deep.width, deep.height);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.GenFramebuffers(1, &deep.framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, deep.framebuffer);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, deep.colour);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, deep.depthStencil);
    const bool ok = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && gl.GetError() == GL_NO_ERROR;
    m_deep = deep;
    if (!ok) {
        DebugConsole->Output("Cannot give the %dx%d back buffer depth and stencil\n", deep.width, deep.height);
        FreeDepthBackBuffer();
        BindFramebufferOf(GL_FRAMEBUFFER, Physical());
        return;
    }
    // The window's pixels so far, then depth and stencil as the clears made them.
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, deep.framebuffer);
    gl.BlitFramebuffer(0, 0, deep.width, deep.height, 0, 0, deep.width, deep.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.BindFramebuffer(GL_FRAMEBUFFER, deep.framebuffer);
    // Untouched depth reads as far and stencil as 0, as a cleared one does.
    gl.DepthMask(GL_TRUE);
    gl.StencilMask(0xFFFFFFFFu);
    gl.ClearDepth(1.0);
    gl.ClearStencil(0);
    gl.Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    for (const DepthClear& c : m_backDepthClears) {
        gl.ClearDepth(c.z);
        gl.ClearStencil(c.stencil);
        ClearRect(c.mask, c.x, c.y, c.width, c.height);
    }
    m_backDepthClears.clear();
    m_backBufferKept = true;
    ApplyColourWrite();
    gl.DepthMask(State(d3drs::ZWRITEENABLE) != 0 ? GL_TRUE : GL_FALSE);
    gl.StencilMask(State(d3drs::STENCILWRITEMASK));
    BindFramebufferOf(GL_FRAMEBUFFER, Physical());
    ApplyViewport();
}

void GlDevice::FreeDepthBackBuffer()
{
    if (m_deep.framebuffer == 0 && m_deep.colour == 0) return;
    GLint bound = 0;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    if (bound != 0 && static_cast<GLuint>(bound) == m_deep.framebuffer) gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &m_deep.framebuffer);
    const GLuint renderbuffers[2] = {m_deep.colour, m_deep.depthStencil};
    gl.DeleteRenderbuffers(2, renderbuffers);
    m_deep = DepthBackBuffer{};
    m_backBufferKept = m_ms.framebuffer != 0 || m_window.KeepsBackBuffer();
}

GLuint GlDevice::ReadableBackBuffer()
{
    if (m_ms.framebuffer == 0) return m_deep.framebuffer;
    // A blit honours the scissor and, on some drivers, the colour mask.
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_ms.framebuffer);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_ms.resolved);
    gl.BlitFramebuffer(0, 0, m_ms.width, m_ms.height, 0, 0, m_ms.width, m_ms.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    ApplyColourWrite();
    return m_ms.resolved;
}

void GlDevice::BlitIntoBackBuffer(GLuint from, GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1,
                                  GLint dy1)
{
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, from);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_ms.framebuffer != 0 ? m_ms.resolved : m_deep.framebuffer);
    gl.BlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (m_ms.framebuffer != 0) {
        // Into every sample, the rectangle as it lies: a multisampled blit cannot turn rows.
        const GLint x0 = std::min(dx0, dx1), x1 = std::max(dx0, dx1), y0 = std::min(dy0, dy1), y1 = std::max(dy0, dy1);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_ms.resolved);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_ms.framebuffer);
        gl.BlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    ApplyColourWrite();
}

void GlDevice::ApplyBlend()
{
    m_blendOn = -1;
    BlendFor(false);
    gl.BlendFunc(BlendFactor(State(d3drs::SRCBLEND)), BlendFactor(State(d3drs::DESTBLEND)));
}

bool GlDevice::BlendsOnlyTranslucent() const
{
    constexpr uint32_t kSourceAlpha = 5, kInverseSourceAlpha = 6;
    return State(d3drs::ALPHABLENDENABLE) != 0 && State(d3drs::SRCBLEND) == kSourceAlpha &&
           State(d3drs::DESTBLEND) == kInverseSourceAlpha;
}

void GlDevice::BlendFor(bool opaque)
{
    bool on = State(d3drs::ALPHABLENDENABLE) != 0;
    if (on && opaque && BlendsOnlyTranslucent()) on = false;
    if (static_cast<int>(on) == m_blendOn) return;
    if (on) gl.Enable(GL_BLEND);
    else gl.Disable(GL_BLEND);
    m_blendOn = on ? 1 : 0;
}

bool GlDevice::FragmentsOpaque(const VertexScan& scan, bool textured) const
{
    // The game's programs choose their own alpha; the fixed-function one
    // takes the texel's alpha, times the vertex's unless the stage selects the texel.
    if (m_userProgram != 0) return false;
    const bool alphaSelect = m_stageStates[0][d3dtss::ALPHAOP] == d3dtss::TOP_SELECTARG1;
    if (!alphaSelect && !scan.alphaOpaque) return false;
    // Without a texture the stage reads opaque white.
    return !textured || TexelsOpaque(scan);
}

bool GlDevice::TexelsOpaque(const VertexScan& scan) const
{
    const Texture* t = Find(m_bound[0]);
    if (t == nullptr || t->opaque.empty()) return false;
    if (t->clearBlocks == 0) return true;
    const auto& sampler = m_samplerStates[0];
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!TexelSpan(scan.u0, scan.u1, t->width, sampler[d3dsamp::ADDRESSU] == d3dsamp::TADDRESS_CLAMP, x0, x1)) return false;
    if (!TexelSpan(scan.v0, scan.v1, t->height, sampler[d3dsamp::ADDRESSV] == d3dsamp::TADDRESS_CLAMP, y0, y1)) return false;
    for (int by = y0 / kOpacityBlock; by <= y1 / kOpacityBlock; ++by) {
        const uint8_t* row = t->opaque.data() + static_cast<size_t>(by) * static_cast<size_t>(t->blocksAcross);
        for (int bx = x0 / kOpacityBlock; bx <= x1 / kOpacityBlock; ++bx) {
            if (row[bx] == 0) return false;
        }
    }
    return true;
}

bool GlDevice::OpaqueQuads(uint32_t quadCount, const uint8_t* vertices, uint32_t stride, uint32_t fvf)
{
    // Background tiles and sprites batched with translucent ones: those drawn
    // upright on the pixel grid from opaque texels need no blending. Texels
    // are read by the nearest filter only, within one texel's reach of no
    // other: every pixel centre a quad covers lies a margin inside its edges,
    // so each reads a texel of the rectangle its coordinates span.
    if (m_userProgram != 0 || !BlendsOnlyTranslucent() || (fvf & D3DFVF_TEX1) == 0 || m_bound[0] == 0) return false;
    const Texture* t = Find(m_bound[0]);
    if (t == nullptr || t->opaque.empty() || t->clearBlocks == t->blocksAcross * ((t->height + kOpacityBlock - 1) / kOpacityBlock))
        return false;
    const auto& sampler = m_samplerStates[0];
    if (sampler[d3dsamp::MAGFILTER] == d3dsamp::TEXF_LINEAR || sampler[d3dsamp::MINFILTER] == d3dsamp::TEXF_LINEAR) return false;
    if (m_viewport.width <= 0 || m_viewport.height <= 0) return false;
    RefreshCombined();
    // A 2-D transform: w the same everywhere.
    const float* m = m_combined;
    if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || !(m[15] > 0.0f)) return false;
    const bool alphaSelect = m_stageStates[0][d3dtss::ALPHAOP] == d3dtss::TOP_SELECTARG1;
    const size_t colourAt = (fvf & D3DFVF_NORMAL) != 0 ? 24 : 12;
    const bool coloured = (fvf & D3DFVF_DIFFUSE) != 0;
    const size_t uvAt = colourAt + (coloured ? 4 : 0);
    // Pixels from the viewport's corner (either way down), pixel centres
    // falling on whole numbers: the placement moves every edge by half a
    // pixel, and the row-tie nudge by less than a hundredth of one more.
    const float toX = static_cast<float>(m_viewport.width) / (2.0f * m[15]);
    const float toY = static_cast<float>(m_viewport.height) / (2.0f * m[15]);
    const float halfWidth = static_cast<float>(m_viewport.width) / 2.0f;
    const float halfHeight = static_cast<float>(m_viewport.height) / 2.0f;
    constexpr float kMargin = 1.0f / 32.0f;
    // Magnified at most this much, a margin's worth of texture coordinate
    // stays far above the rounding of their interpolation.
    constexpr float kMostPixelsPerTexel = 16.0f;
    const auto offGrid = [](float edge) {
        const float f = edge - std::floor(edge);
        return f >= kMargin && f <= 1.0f - kMargin;
    };
    m_quadOpaque.assign(quadCount, 0);
    bool any = false;
    for (uint32_t q = 0; q < quadCount; ++q) {
        const uint8_t* quad = vertices + size_t{q} * 4 * stride;
        float px[4], py[4], u[4], v[4];
        bool alphaOpaque = true;
        for (int i = 0; i < 4; ++i) {
            const uint8_t* vertex = quad + static_cast<size_t>(i) * stride;
            float position[3];
            std::memcpy(position, vertex, sizeof(position));
            px[i] = (position[0] * m[0] + position[1] * m[4] + position[2] * m[8] + m[12]) * toX + halfWidth;
            py[i] = (position[0] * m[1] + position[1] * m[5] + position[2] * m[9] + m[13]) * toY + halfHeight;
            if (coloured) {
                uint32_t colour = 0;
                std::memcpy(&colour, vertex + colourAt, 4);
                alphaOpaque &= (colour >> 24) == 0xFFu;
            }
            float uv[2];
            std::memcpy(uv, vertex + uvAt, sizeof(uv));
            u[i] = uv[0];
            v[i] = uv[1];
        }
        if (!alphaSelect && !alphaOpaque) continue;
        // Upright: two columns and two rows of corners, u following the
        // columns and v the rows.
        const float x0 = std::min({px[0], px[1], px[2], px[3]}), x1 = std::max({px[0], px[1], px[2], px[3]});
        const float y0 = std::min({py[0], py[1], py[2], py[3]}), y1 = std::max({py[0], py[1], py[2], py[3]});
        bool upright = x1 - x0 >= 1.0f && y1 - y0 >= 1.0f;
        float ua = 0.0f, ub = 0.0f, va = 0.0f, vb = 0.0f;
        for (int i = 0; i < 4 && upright; ++i) {
            const bool left = px[i] == x0, top = py[i] == y0;
            upright = (left || px[i] == x1) && (top || py[i] == y1);
            if (i == 0) {
                (left ? ua : ub) = u[i];
                (top ? va : vb) = v[i];
                continue;
            }
            for (int j = 0; j < i && upright; ++j) {
                if ((px[j] == x0) == left && u[j] != u[i]) upright = false;
                if ((py[j] == y0) == top && v[j] != v[i]) upright = false;
            }
            (left ? ua : ub) = u[i];
            (top ? va : vb) = v[i];
        }
        if (!upright || !offGrid(x0) || !offGrid(x1) || !offGrid(y0) || !offGrid(y1)) continue;
        const float tw = static_cast<float>(t->width), th = static_cast<float>(t->height);
        const float s0 = std::min(ua, ub) * tw, s1 = std::max(ua, ub) * tw;
        const float t0 = std::min(va, vb) * th, t1 = std::max(va, vb) * th;
        if (!(s1 - s0 >= 1.0f && t1 - t0 >= 1.0f)) continue;
        if ((x1 - x0) > kMostPixelsPerTexel * (s1 - s0) || (y1 - y0) > kMostPixelsPerTexel * (t1 - t0)) continue;
        // The texels read: whole ones inside the texture, so no wrap or clamp decides.
        if (!(s0 >= 0.0f && t0 >= 0.0f && s1 <= tw && t1 <= th)) continue;
        const int first = static_cast<int>(std::floor(s0)), last = static_cast<int>(std::ceil(s1)) - 1;
        const int top = static_cast<int>(std::floor(t0)), bottom = static_cast<int>(std::ceil(t1)) - 1;
        bool opaque = true;
        for (int by = top / kOpacityBlock; by <= bottom / kOpacityBlock && opaque; ++by) {
            const uint8_t* row = t->opaque.data() + static_cast<size_t>(by) * static_cast<size_t>(t->blocksAcross);
            for (int bx = first / kOpacityBlock; bx <= last / kOpacityBlock; ++bx) {
                if (row[bx] == 0) {
                    opaque = false;
                    break;
                }
            }
        }
        m_quadOpaque[q] = opaque ? 1 : 0;
        any |= opaque;
    }
    return any;
}

void GlDevice::MarkOpacity(Texture& t, int x, int y, int w, int h, const uint32_t* pixels, int pitch)
{
    // A block wholly written is opaque when its texels are; one written in
    // part stays opaque only if it was and the written texels are.
    const int bx0 = x / kOpacityBlock, bx1 = (x + w - 1) / kOpacityBlock;
    const int by0 = y / kOpacityBlock, by1 = (y + h - 1) / kOpacityBlock;
    for (int by = by0; by <= by1; ++by) {
        const int top = std::max(y, by * kOpacityBlock), bottom = std::min(y + h, (by + 1) * kOpacityBlock);
        const int blockBottom = std::min(t.height, (by + 1) * kOpacityBlock);
        for (int bx = bx0; bx <= bx1; ++bx) {
            const int left = std::max(x, bx * kOpacityBlock), right = std::min(x + w, (bx + 1) * kOpacityBlock);
            const int blockRight = std::min(t.width, (bx + 1) * kOpacityBlock);
            const bool whole = top == by * kOpacityBlock && bottom == blockBottom && left == bx * kOpacityBlock && right == blockRight;
            uint8_t& block = t.opaque[static_cast<size_t>(by) * static_cast<size_t>(t.blocksAcross) + static_cast<size_t>(bx)];
            bool opaque = whole || block != 0;
            for (int r = top; r < bottom && opaque; ++r) {
                const uint32_t* line = pixels + static_cast<size_t>(r - y) * static_cast<size_t>(pitch) + (left - x);
                for (int c = 0; c < right - left; ++c) {
                    if ((line[c] >> 24) != 0xFFu) {
                        opaque = false;
                        break;
                    }
                }
            }
            const uint8_t now = opaque ? 1 : 0;
            t.clearBlocks += static_cast<int>(block) - static_cast<int>(now);
            block = now;
        }
    }
}

void GlDevice::ApplyDepth()
{
    // The original device ignores the z function and writes when the test is off.
    if (State(d3drs::ZENABLE) != 0) gl.Enable(GL_DEPTH_TEST);
    else gl.Disable(GL_DEPTH_TEST);
    gl.DepthFunc(GlCompare(State(d3drs::ZFUNC)));
    gl.DepthMask(State(d3drs::ZWRITEENABLE) != 0 ? GL_TRUE : GL_FALSE);
}

void GlDevice::ApplyStencil()
{
    if (State(d3drs::STENCILENABLE) != 0) gl.Enable(GL_STENCIL_TEST);
    else gl.Disable(GL_STENCIL_TEST);
    gl.StencilFunc(GlCompare(State(d3drs::STENCILFUNC)), static_cast<GLint>(State(d3drs::STENCILREF)),
                   State(d3drs::STENCILMASK));
    gl.StencilOp(StencilOperation(State(d3drs::STENCILFAIL)), StencilOperation(State(d3drs::STENCILZFAIL)),
                 StencilOperation(State(d3drs::STENCILPASS)));
    gl.StencilMask(State(d3drs::STENCILWRITEMASK));
}

void GlDevice::ApplyCull()
{
    // The original names the winding as seen on the screen, and so does GL in
    // its window coordinates (front: counter-clockwise); drawing into a
    // texture flips y, which turns the winding GL sees.
    const uint32_t mode = State(d3drs::CULLMODE);
    if (mode != 2 && mode != 3) {
        gl.Disable(GL_CULL_FACE);
        return;
    }
    gl.Enable(GL_CULL_FACE);
    const bool cullScreenClockwise = mode == 2;
    const bool flipped = Physical() != 0;
    gl.CullFace(cullScreenClockwise != flipped ? GL_BACK : GL_FRONT);
}

void GlDevice::ApplyViewport()
{
    const int y = Physical() != 0 ? m_viewport.y : TargetHeight() - m_viewport.y - m_viewport.height;
    gl.Viewport(m_viewport.x, y, m_viewport.width, m_viewport.height);
    gl.DepthRange(m_viewport.minZ, m_viewport.maxZ);
}

void GlDevice::ApplySampler(int stage)
{
    const auto& s = m_samplerStates[static_cast<size_t>(stage)];
    const GLuint sampler = m_samplers[static_cast<size_t>(stage)];
    const std::array<GLint, 4> wanted = {
        s[d3dsamp::MAGFILTER] == d3dsamp::TEXF_LINEAR ? GL_LINEAR : GL_NEAREST,
        s[d3dsamp::MINFILTER] == d3dsamp::TEXF_LINEAR ? GL_LINEAR : GL_NEAREST,
        s[d3dsamp::ADDRESSU] == d3dsamp::TADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT,
        s[d3dsamp::ADDRESSV] == d3dsamp::TADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT,
    };
    static constexpr GLenum kNames[4] = {GL_TEXTURE_MAG_FILTER, GL_TEXTURE_MIN_FILTER, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T};
    // Only this device sets its sampler objects, so what it sent is what they
    // hold: the states sent again each step cost no driver call.
    std::array<GLint, 4>& sent = m_samplerSent[static_cast<size_t>(stage)];
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (sent[i] == wanted[i]) continue;
        gl.SamplerParameteri(sampler, kNames[i], wanted[i]);
        sent[i] = wanted[i];
    }
}

void GlDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil)
{
    // The original clears the whole viewport whatever the write masks say.
    GLbitfield mask = 0;
    if ((flags & D3DCLEAR_TARGET) != 0) mask |= GL_COLOR_BUFFER_BIT;
    if ((flags & D3DCLEAR_ZBUFFER) != 0) mask |= GL_DEPTH_BUFFER_BIT;
    if ((flags & D3DCLEAR_STENCIL) != 0) mask |= GL_STENCIL_BUFFER_BIT;
    if (mask == 0) return;
    if (m_standInHeld && m_target == 0) ReleaseStandIn();
    if (m_target != 0 && m_target == m_standIn && !m_standInHeld && (mask & GL_COLOR_BUFFER_BIT) != 0 && !DepthWanted()) {
        // A clear of all its colour: the back buffer's old pixels need not be copied in.
        const Texture* t = Find(m_target);
        if (t != nullptr && m_viewport.x <= 0 && m_viewport.y <= 0 && m_viewport.x + m_viewport.width >= t->width &&
            m_viewport.y + m_viewport.height >= t->height && StandInQualifies())
            HoldStandIn(false);
    }
    if (m_standInHeld && m_target == m_standIn) m_standInTextureCurrent = false;
    gl.ClearColor(static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                  static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>(colour >> 24) / 255.0f);
    gl.ClearDepth(z);
    gl.ClearStencil(static_cast<GLint>(stencil));
    // In the rows of the logical target's own depth buffer.
    const int y = m_target != 0 ? m_viewport.y : TargetHeight() - m_viewport.y - m_viewport.height;
    auto found = m_textures.find(m_target);
    Texture* target = m_target != 0 && found != m_textures.end() ? &found->second : nullptr;
    const GLbitfield depthBits = mask & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (target != nullptr && target->HasDepth() && !target->depthAttached && depthBits != 0) {
        // A clear of the whole target makes every earlier one of the same buffers moot.
        const bool whole = m_viewport.x <= 0 && m_viewport.y <= 0 && m_viewport.x + m_viewport.width >= target->width &&
                           m_viewport.y + m_viewport.height >= target->height;
        if (whole) std::erase_if(target->pendingClears, [&](const DepthClear& c) { return (c.mask & ~depthBits) == 0; });
        target->pendingClears.push_back(DepthClear{m_viewport.x, y, m_viewport.width, m_viewport.height, depthBits, z,
                                                   static_cast<GLint>(stencil)});
        // Kept short: past a few, they are made at once.
        if (target->pendingClears.size() > 8) AttachDepth();
        mask &= ~depthBits;
        if (mask == 0) return;
    } else if (m_target == 0 && m_ms.framebuffer == 0 && m_deep.framebuffer == 0 && depthBits != 0) {
        const bool whole = m_viewport.x <= 0 && y <= 0 && m_viewport.x + m_viewport.width >= BackBufferWidth() &&
                           y + m_viewport.height >= BackBufferHeight();
        if (whole) std::erase_if(m_backDepthClears, [&](const DepthClear& c) { return (c.mask & ~depthBits) == 0; });
        m_backDepthClears.push_back(DepthClear{m_viewport.x, y, m_viewport.width, m_viewport.height, depthBits, z,
                                               static_cast<GLint>(stencil)});
        if (m_backDepthClears.size() > 8) {
            GiveBackBufferDepth();
        } else {
            mask &= ~depthBits;
            if (mask == 0) return;
        }
    }
    const int drawnY = Physical() != 0 ? m_viewport.y : TargetHeight() - m_viewport.y - m_viewport.height;
    if ((mask & GL_COLOR_BUFFER_BIT) != 0) MultisampleBeforeDraw(false);
    ClearRect(mask, m_viewport.x, drawnY, m_viewport.width, m_viewport.height);
}

void GlDevice::AttachDepth()
{
    auto found = m_textures.find(m_target);
    if (m_target == 0 || found == m_textures.end()) return;
    Texture& t = found->second;
    if (!t.HasDepth() || t.depthAttached) return;
    // Depth and stencil are drawn in the stand-in's own framebuffer only.
    if (Physical() == 0) ReleaseStandIn();
    if (t.depthStencil == 0) {
        gl.GenRenderbuffers(1, &t.depthStencil);
        gl.BindRenderbuffer(GL_RENDERBUFFER, t.depthStencil);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, t.width, t.height);
        gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
        t.depthOnAttach = false;
    }
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depthStencil);
    t.depthAttached = true;
    for (const DepthClear& c : t.pendingClears) {
        gl.ClearDepth(c.z);
        gl.ClearStencil(c.stencil);
        ClearRect(c.mask, c.x, c.y, c.width, c.height);
    }
    t.pendingClears.clear();
}

void GlDevice::ClearRect(GLbitfield mask, GLint x, GLint y, GLsizei width, GLsizei height)
{
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(x, y, width, height);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.DepthMask(GL_TRUE);
    gl.StencilMask(0xFFFFFFFFu);
    // A clear reaches every bound target, not only the one drawing writes.
    if ((mask & GL_COLOR_BUFFER_BIT) != 0) DrawBuffers(true);
    gl.Clear(mask);
    if ((mask & GL_COLOR_BUFFER_BIT) != 0) DrawBuffers(false);
    gl.Disable(GL_SCISSOR_TEST);
    ApplyColourWrite();
    gl.DepthMask(State(d3drs::ZWRITEENABLE) != 0 ? GL_TRUE : GL_FALSE);
    gl.StencilMask(State(d3drs::STENCILWRITEMASK));
}

void GlDevice::SetViewport(const DeviceViewport& viewport)
{
    m_viewport = viewport;
    ApplyViewport();
}

void GlDevice::SetTransform(uint32_t kind, const float* m)
{
    float* slot = kind == D3DTS_VIEW ? m_view : kind == D3DTS_PROJECTION ? m_projection : kind == D3DTS_WORLD ? m_world : nullptr;
    if (slot == nullptr) return;
    std::memcpy(slot, m, sizeof(float) * 16);
    m_matricesDirty = true;
}

void GlDevice::SetRenderState(uint32_t state, uint32_t value)
{
    if (state >= m_states.size()) return;
    m_states[state] = value;
    if (state == d3drs::AMBIENT) m_ambient = value;
    switch (state) {
    case d3drs::ALPHABLENDENABLE:
    case d3drs::SRCBLEND:
    case d3drs::DESTBLEND: ApplyBlend(); break;
    case d3drs::ZENABLE:
    case d3drs::ZFUNC:
    case d3drs::ZWRITEENABLE: ApplyDepth(); break;
    case d3drs::STENCILENABLE:
    case d3drs::STENCILFAIL:
    case d3drs::STENCILZFAIL:
    case d3drs::STENCILPASS:
    case d3drs::STENCILFUNC:
    case d3drs::STENCILREF:
    case d3drs::STENCILMASK:
    case d3drs::STENCILWRITEMASK: ApplyStencil(); break;
    case d3drs::CULLMODE: ApplyCull(); break;
    case d3drs::COLORWRITEENABLE:
        gl.ColorMask((value & 1) != 0, (value & 2) != 0, (value & 4) != 0, (value & 8) != 0);
        break;
    case d3drs::FILLMODE: gl.PolygonMode(GL_FRONT_AND_BACK, value == 1 ? GL_POINT : value == 2 ? GL_LINE : GL_FILL); break;
    default: break;  // read by the program at the next draw
    }
}

void GlDevice::SetSamplerState(uint32_t stage, uint32_t type, uint32_t value)
{
    if (stage >= kStages || type >= 16) return;
    m_samplerStates[stage][type] = value;
    ApplySampler(static_cast<int>(stage));
}

void GlDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value)
{
    if (stage >= kStages || type >= 16) return;
    m_stageStates[stage][type] = value;
}

void GlDevice::SetTexture(uint32_t stage, GpuTexture texture)
{
    if (stage >= kStages) return;
    const Texture* t = Find(texture);
    m_bound[stage] = t != nullptr ? texture : 0;
    gl.ActiveTexture(GL_TEXTURE0 + stage);
    gl.BindTexture(GL_TEXTURE_2D, t != nullptr ? t->texture : 0);
    gl.ActiveTexture(GL_TEXTURE0);
}

GLuint GlDevice::BuildOwnProgram(const std::string& vertexSource, const std::string& fragmentSource)
{
    auto compile = [&](GLenum kind, const std::string& source) -> GLuint {
        const GLuint shader = gl.CreateShader(kind);
        const char* text = source.c_str();
        gl.ShaderSource(shader, 1, &text, nullptr);
        gl.CompileShader(shader);
        GLint ok = 0;
        gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (ok == 0) {
            char log[2048] = {};
            gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
            if (DebugConsole != nullptr) DebugConsole->Output("The drawing program does not compile: %s\n", log);
            gl.DeleteShader(shader);
            return 0;
        }
        return shader;
    };
    const GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource);
    if (vertex == 0 || fragment == 0) {
        if (vertex != 0) gl.DeleteShader(vertex);
        if (fragment != 0) gl.DeleteShader(fragment);
        return 0;
    }
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    gl.LinkProgram(program);
    gl.DeleteShader(vertex);
    gl.DeleteShader(fragment);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        char log[2048] = {};
        gl.GetProgramInfoLog(program, sizeof log, nullptr, log);
        if (DebugConsole != nullptr) DebugConsole->Output("The drawing program does not link: %s\n", log);
        gl.DeleteProgram(program);
        return 0;
    }
    return program;
}

const Program* GlDevice::ProgramFor(const ProgramKey& key)
{
    const uint32_t bits = key.Bits();
    if (auto it = m_programs.find(bits); it != m_programs.end()) return it->second.program != 0 ? &it->second : nullptr;
    Program& made = m_programs[bits];
    const GLuint program = BuildOwnProgram(VertexSource(key), FragmentSource(key));
    if (program == 0) return nullptr;
    made.program = program;
    made.matrix = gl.GetUniformLocation(program, "u_matrix");
    made.worldView = gl.GetUniformLocation(program, "u_worldView");
    made.placement = gl.GetUniformLocation(program, "u_placement");
    made.alphaRef = gl.GetUniformLocation(program, "u_alphaRef");
    made.fogColour = gl.GetUniformLocation(program, "u_fogColour");
    made.fogRange = gl.GetUniformLocation(program, "u_fogRange");
    made.sampler = gl.GetUniformLocation(program, "u_texture");
    made.world = gl.GetUniformLocation(program, "u_world");
    made.ambient = gl.GetUniformLocation(program, "u_ambient");
    made.lightColour = gl.GetUniformLocation(program, "u_lightColour");
    made.lightPosition = gl.GetUniformLocation(program, "u_lightPosition");
    made.lightDirection = gl.GetUniformLocation(program, "u_lightDirection");
    made.lightAttenuation = gl.GetUniformLocation(program, "u_lightAttenuation");
    Use(program);
    gl.Uniform1i(made.sampler, 0);
    m_program = nullptr;
    return &made;
}

void GlDevice::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride, uint32_t fvf)
{
    if (primitiveCount == 0 || vertices == nullptr || stride == 0 || (fvf & D3DFVF_XYZ) == 0) return;
    GLsizei count = 0;
    const GLenum mode = Primitive(type, primitiveCount, count);
    const size_t bytes = static_cast<size_t>(count) * stride;
    if (bytes > kStreamBytes) return;
    const VertexScan scan = ScanVertices(vertices, static_cast<size_t>(count), stride, fvf);
    if (!UseProgramFor(fvf, scan.white)) return;
    BlendFor(FragmentsOpaque(scan, (fvf & D3DFVF_TEX1) != 0 && m_bound[0] != 0));
    Stream(mode, count, vertices, stride, fvf, nullptr);
}

void GlDevice::DrawPrimitiveLayout(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride,
                                   const std::vector<VertexAttributeLayout>& layout)
{
    if (primitiveCount == 0 || vertices == nullptr || stride == 0) return;
    GLsizei count = 0;
    const GLenum mode = Primitive(type, primitiveCount, count);
    if (static_cast<size_t>(count) * stride > kStreamBytes) return;
    // The fixed-function drawing takes what the layout has of its parts.
    uint32_t fvf = D3DFVF_XYZ;
    for (const VertexAttributeLayout& a : layout) {
        if (a.location == kColour) fvf |= D3DFVF_DIFFUSE;
        if (a.location == kTexCoord) fvf |= D3DFVF_TEX1;
        if (a.location == kNormal) fvf |= D3DFVF_NORMAL;
    }
    if (!UseProgramFor(fvf)) return;
    BlendFor(false);
    Stream(mode, count, vertices, stride, 0, &layout);
}

void GlDevice::DrawQuadsUP(uint32_t quadCount, const void* vertices, uint32_t stride, uint32_t fvf, bool otherDiagonal)
{
    if (quadCount == 0 || vertices == nullptr || stride == 0 || (fvf & D3DFVF_XYZ) == 0) return;
    if (size_t{std::min(quadCount, kQuadsPerDraw)} * 4 * stride > kStreamBytes) return;
    const VertexScan scan = ScanVertices(vertices, size_t{quadCount} * 4, stride, fvf);
    if (!UseProgramFor(fvf, scan.white)) return;
    const bool opaque = FragmentsOpaque(scan, (fvf & D3DFVF_TEX1) != 0 && m_bound[0] != 0);
    const auto* at = static_cast<const uint8_t*>(vertices);
    if (!opaque && quadCount > 1 && quadCount <= kQuadsPerDraw && OpaqueQuads(quadCount, at, stride, fvf)) {
        // In order, runs of opaque quads unblended between the blended ones,
        // unless there are so many runs that the draws would cost more.
        constexpr int kMostRuns = 8;
        int runs = 1;
        for (uint32_t q = 1; q < quadCount; ++q) runs += m_quadOpaque[q] != m_quadOpaque[q - 1] ? 1 : 0;
        if (runs <= kMostRuns) {
            uint32_t start = 0;
            for (uint32_t q = 1; q <= quadCount; ++q) {
                if (q < quadCount && m_quadOpaque[q] == m_quadOpaque[start]) continue;
                BlendFor(m_quadOpaque[start] != 0);
                Stream(GL_TRIANGLES, static_cast<GLsizei>((q - start) * 4), at + size_t{start} * 4 * stride, stride, fvf, nullptr,
                       otherDiagonal ? 2 : 1);
                start = q;
            }
            return;
        }
    }
    BlendFor(opaque);
    while (quadCount > 0) {
        const uint32_t n = std::min(quadCount, kQuadsPerDraw);
        Stream(GL_TRIANGLES, static_cast<GLsizei>(n * 4), at, stride, fvf, nullptr, otherDiagonal ? 2 : 1);
        at += size_t{n} * 4 * stride;
        quadCount -= n;
    }
}

const Program* GlDevice::SpriteProgram(uint32_t alphaFunc, bool clip, bool page, PointKind kind, bool white)
{
    // One program per way the target's rows run: the software renderer keeps
    // gl_FragCoord's row order with the program, so one program drawing into a
    // texture and then the window with no other between reads its rows upside down.
    const bool flipped = Physical() != 0;
    white = white && (kind == PointKind::Square || kind == PointKind::SquareCut);
    const uint32_t bits = 0x80000000u | (white ? 0x4000u : 0u) | static_cast<uint32_t>(kind) << 12 | (flipped ? 0x800u : 0u) |
                          (page ? 0x200u : 0u) | (clip ? 0x100u : 0u) | alphaFunc;
    if (auto it = m_programs.find(bits); it != m_programs.end()) return it->second.program != 0 ? &it->second : nullptr;
    Program& made = m_programs[bits];
    GLuint program = 0;
    switch (kind) {
    case PointKind::General: program = BuildOwnProgram(SpriteVertexSource(page), SpriteFragmentSource(alphaFunc, clip, page)); break;
    case PointKind::Upright: program = BuildOwnProgram(UprightSpriteVertexSource(), UprightSpriteFragmentSource(alphaFunc, clip)); break;
    case PointKind::Square:
    case PointKind::SquareCut:
        program = BuildOwnProgram(SquareSpriteVertexSource(page, kind == PointKind::SquareCut),
                                  SquareSpriteFragmentSource(alphaFunc, kind == PointKind::SquareCut, white));
        break;
    }
    // A program that cannot be made stays recorded as none: the quads are drawn instead.
    if (program == 0) return nullptr;
    made.program = program;
    made.matrix = gl.GetUniformLocation(program, "u_matrix");
    made.placement = gl.GetUniformLocation(program, "u_placement");
    made.viewport = gl.GetUniformLocation(program, "u_viewport");
    made.alphaRef = gl.GetUniformLocation(program, "u_alphaRef");
    made.sampler = gl.GetUniformLocation(program, "u_texture");
    Use(program);
    gl.Uniform1i(made.sampler, 0);
    return &made;
}

bool GlDevice::SpritesAsPoints(uint32_t count, const uint8_t* records, size_t stride, bool& upright)
{
    if (m_userProgram != 0 || m_bound[0] == 0 || State(d3drs::FOGENABLE) != 0 || State(d3drs::LIGHTING) != 0) return false;
    // Points are neither culled by their winding nor drawn as outlines.
    const uint32_t cull = State(d3drs::CULLMODE);
    if (cull == 2 || cull == 3 || State(d3drs::FILLMODE) != 3) return false;
    const auto& stage = m_stageStates[0];
    if (stage[d3dtss::COLOROP] == d3dtss::TOP_SELECTARG1 || stage[d3dtss::ALPHAOP] == d3dtss::TOP_SELECTARG1) return false;
    const GpuTexture physical = Physical();
    const Texture* target = physical != 0 ? Find(physical) : nullptr;
    // A point's pixels are whole pixels: a multisampled target takes the quads.
    if (physical == 0 ? m_ms.framebuffer != 0 && m_ms.samples > 1 : target == nullptr || target->samples > 1) return false;
    if (m_viewport.width <= 0 || m_viewport.height <= 0) return false;
    RefreshCombined();
    // Row vectors: w must not vary over the screen, nor depth across a sprite.
    const float* m = m_combined;
    if (m[3] != 0.0f || m[7] != 0.0f || m[2] != 0.0f || m[6] != 0.0f) return false;
    const auto* first = reinterpret_cast<const DeviceSprite*>(records);
    const float w = first->z * m[11] + m[15];
    if (!(w > 0.0f)) return false;
    // Every record at the first one's depth (so at its w too); the loop has
    // no exit, which lets the compiler keep it in vector registers.
    float largest = 0.0f;
    bool turned = false, level = true;
    for (uint32_t i = 0; i < count; ++i) {
        const auto* sprite = reinterpret_cast<const DeviceSprite*>(records + i * stride);
        level &= sprite->z == first->z;
        const float across = std::fabs(sprite->halfWidth), down = std::fabs(sprite->halfHeight);
        largest = across > largest ? across : largest;
        largest = down > largest ? down : largest;
        turned |= sprite->cosine != 1.0f || sprite->sine != 0.0f;
    }
    if (!level) return false;
    upright = !turned && m[1] == 0.0f && m[4] == 0.0f;
    const float across = (std::fabs(m[0]) + std::fabs(m[4])) / w * static_cast<float>(m_viewport.width) * 0.5f;
    const float down = (std::fabs(m[1]) + std::fabs(m[5])) / w * static_cast<float>(m_viewport.height) * 0.5f;
    // The square of a turned sprite is up to 1.42 times its side, and one whose
    // centre is moved into the viewport up to twice that.
    const float side = 2.0f * 1.4143f * largest * std::max(across, down);
    return std::isfinite(side) && 2.0f * side + 2.0f <= m_largestPoint;
}

void GlDevice::DrawSpritesUP(uint32_t count, const DeviceSprite* sprites)
{
    if (count == 0 || sprites == nullptr) return;
    if (!DrawSpritePoints(count, sprites, sizeof(DeviceSprite), false)) GraphicsDevice::DrawSpritesUP(count, sprites);
}

void GlDevice::DrawPageSpritesUP(uint32_t count, const DevicePageSprite* sprites)
{
    if (count == 0 || sprites == nullptr) return;
    if (!DrawSpritePoints(count, sprites, sizeof(DevicePageSprite), true)) GraphicsDevice::DrawPageSpritesUP(count, sprites);
}

GlDevice::SquareMeasure GlDevice::MeasureSquares(float z, bool clip) const
{
    // Row vectors, upright: x' = x m0 + z m8 + m12 and y' = y m5 + z m9 + m13,
    // over w, which is the same for every record of the batch (SpritesAsPoints).
    const float* m = m_combined;
    const float w = z * m[11] + m[15];
    SquareMeasure q;
    q.width = static_cast<float>(m_viewport.width);
    q.height = static_cast<float>(m_viewport.height);
    q.scaleX = m[0] / w;
    q.scaleY = m[5] / w;
    q.moveX = (z * m[8] + m[12]) / w;
    q.moveY = (z * m[9] + m[13]) / w;
    q.clip = clip;
    // The cut square is moved inside the viewport, so it must fit there.
    q.largest = std::min({m_largestPoint, q.width, q.height}) - 2.0f;
    return q;
}

void GlDevice::SquareClasses(uint32_t count, const uint8_t* records, size_t stride, const SquareMeasure& q, uint8_t* classes)
{
    // One pass with no branch or call per record (tens of thousands a frame
    // for particles and glyphs). Rounding by adding and taking away 2^23
    // picks the nearest whole number, ties to even; only sizes within
    // 1/1024 of a whole number count, where every rounding agrees.
    const float edgeX = 1.0f - 4.0f / q.width, edgeY = 1.0f - 4.0f / q.height;
    constexpr float kRound = 8388608.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const auto& sprite = *reinterpret_cast<const DeviceSprite*>(records + i * stride);
        // Across and down in pixels.
        const float hx = std::fabs(sprite.halfWidth * q.scaleX), hy = std::fabs(sprite.halfHeight * q.scaleY);
        const float across = hx * q.width, down = hy * q.height;
        const float larger = across < down ? down : across;
        const bool fits = larger <= q.largest;
        const float whole = across < kRound ? (across + kRound) - kRound : across;
        const bool square = whole >= 1.0f && std::fabs(across - whole) <= 1.0f / 1024.0f && std::fabs(down - whole) <= 1.0f / 1024.0f;
        // The centre, or the whole box where the viewport is cut, two pixels
        // inside the viewport: past the half pixel placement and the pixel box.
        const float cx = std::fabs(sprite.x * q.scaleX + q.moveX), cy = std::fabs(sprite.y * q.scaleY + q.moveY);
        const float reachX = q.clip ? cx + hx : cx, reachY = q.clip ? cy + hy : cy;
        const bool inside = reachX <= edgeX && reachY <= edgeY;
        classes[i] = static_cast<uint8_t>(static_cast<int>(fits) * (1 + static_cast<int>(square & inside)));
    }
}

bool GlDevice::DrawSpritePoints(uint32_t count, const void* records, size_t stride, bool page)
{
    const auto* bytes = static_cast<const uint8_t*>(records);
    bool upright = false;
    if (!SpritesAsPoints(count, bytes, stride, upright)) return false;
    const uint32_t alphaFunc = State(d3drs::ALPHATESTENABLE) != 0 && State(d3drs::ALPHAFUNC) != 8
                                   ? std::clamp<uint32_t>(State(d3drs::ALPHAFUNC), 1, 8)
                                   : 0;
    // Fragments only come inside the target, so a viewport over all of it cuts nothing.
    const Texture* physical = Find(Physical());
    const int targetWidth = physical != nullptr ? physical->width : BackBufferWidth();
    const int y = Physical() != 0 ? m_viewport.y : TargetHeight() - m_viewport.y - m_viewport.height;
    const bool clip = m_viewport.x > 0 || y > 0 || m_viewport.x + m_viewport.width < targetWidth ||
                      y + m_viewport.height < TargetHeight();
    // Records that cannot be drawn as their pixel boxes: upright sprites
    // take the upright program, page sprites and turned ones the general one.
    const PointKind other = upright && !page ? PointKind::Upright : PointKind::General;
    const Program* fallback = SpriteProgram(alphaFunc, clip, page, other);
    if (fallback == nullptr) return false;
    if (m_standIn != 0) StandInBeforeDraw();
    if (m_target != 0 && DepthWanted()) AttachDepth();
    if (Physical() == 0 && DepthWanted()) GiveBackBufferDepth();
    MultisampleBeforeDraw(true);
    const float halfX = 1.0f / static_cast<float>(m_viewport.width), halfY = 1.0f / static_cast<float>(m_viewport.height);
    const Program* current = nullptr;
    auto use = [&](const Program* program) {
        if (program == current) return;
        current = program;
        Use(program->program);
        gl.UniformMatrix4fv(program->matrix, 1, GL_FALSE, m_combined);
        SetPlacement(program->placement, halfX, halfY);
        gl.Uniform4f(program->viewport, static_cast<float>(m_viewport.x), static_cast<float>(y), static_cast<float>(m_viewport.width),
                     static_cast<float>(m_viewport.height));
        if (alphaFunc != 0) gl.Uniform1f(program->alphaRef, static_cast<float>(State(d3drs::ALPHAREF) & 0xFF));
    };
    // The fixed-function drawing sets its program and matrices again.
    m_program = nullptr;
    static const std::vector<VertexAttributeLayout> kLayout = {
        {kPosition, VertexAttributeLayout::Float, 3, offsetof(DeviceSprite, x)},
        {kColour, VertexAttributeLayout::Colour, 4, offsetof(DeviceSprite, colour)},
        {kTexCoord, VertexAttributeLayout::Float, 2, offsetof(DeviceSprite, halfWidth)},
        {kNormal, VertexAttributeLayout::Float, 2, offsetof(DeviceSprite, cosine)},
    };
    static const std::vector<VertexAttributeLayout> kPageLayout = [] {
        std::vector<VertexAttributeLayout> layout = kLayout;
        layout.push_back({4, VertexAttributeLayout::Float, 4, offsetof(DevicePageSprite, u0)});
        return layout;
    }();
    gl.Enable(GL_PROGRAM_POINT_SIZE);
    // A box of whole pixels costs the software renderer less than a sprite
    // of the same pixels.
    const bool olderRule = m_olderPointRule && !DrawingMultisampled();
    if (olderRule) gl.Disable(kPointSprite);
    const uint32_t perDraw = static_cast<uint32_t>(kStreamBytes / stride);
    auto record = [&](uint32_t i) -> const DeviceSprite& { return *reinterpret_cast<const DeviceSprite*>(bytes + i * stride); };
    const SquareMeasure measure = MeasureSquares(record(0).z, clip);
    const uint8_t* classes = nullptr;
    if (upright) {
        if (m_squareClasses.size() < count) m_squareClasses.resize(count);
        SquareClasses(count, bytes, stride, measure, m_squareClasses.data());
        classes = m_squareClasses.data();
    }
    for (uint32_t done = 0; done < count;) {
        // The longest run of records one program draws: squares (with the
        // cut when any needs it) or the others; with their colours and the
        // bounds of their texture coordinates, for blending as the quads do.
        const uint32_t most = std::min(count - done, perDraw);
        uint32_t n = most;
        int least = 0;
        if (classes != nullptr) {
            const uint8_t* run = classes + done;
            least = run[0];
            const bool square = least != 0;
            for (n = 1; n < most && (run[n] != 0) == square; ++n) least = std::min<int>(least, run[n]);
        }
        const bool square = least != 0;
        uint32_t colours = 0xFFFFFFFFu;
        VertexScan scan;
        scan.u0 = scan.v0 = 1.0f;
        scan.u1 = scan.v1 = 0.0f;
        for (uint32_t i = 0; i < n; ++i) colours &= record(done + i).colour;
        if (page) {
            for (uint32_t i = 0; i < n; ++i) {
                const auto& rect = *reinterpret_cast<const DevicePageSprite*>(bytes + (done + i) * stride);
                scan.u0 = std::min({scan.u0, rect.u0, rect.u1});
                scan.u1 = std::max({scan.u1, rect.u0, rect.u1});
                scan.v0 = std::min({scan.v0, rect.v0, rect.v1});
                scan.v1 = std::max({scan.v1, rect.v0, rect.v1});
            }
        }
        if (!page) scan.u0 = scan.v0 = 0.0f, scan.u1 = scan.v1 = 1.0f;
        scan.white = colours == 0xFFFFFFFFu;
        scan.alphaOpaque = colours >> 24 == 0xFFu;
        const Program* program = fallback;
        if (square) {
            program = SpriteProgram(alphaFunc, false, page, least == 2 ? PointKind::Square : PointKind::SquareCut, scan.white);
            if (program == nullptr) program = fallback;
        }
        use(program);
        BlendFor(FragmentsOpaque(scan, true));
        Stream(GL_POINTS, static_cast<GLsizei>(n), bytes + done * stride, static_cast<uint32_t>(stride), 0, page ? &kPageLayout : &kLayout);
        done += n;
    }
    // Other points are one pixel, the size the programs that do not set one
    // get, and sprites.
    gl.Disable(GL_PROGRAM_POINT_SIZE);
    if (olderRule) gl.Enable(kPointSprite);
    return true;
}

bool GlDevice::UseProgramFor(uint32_t fvf, bool white)
{
    if (m_standIn != 0) StandInBeforeDraw();
    if (m_target != 0 && DepthWanted()) AttachDepth();
    if (Physical() == 0 && DepthWanted()) GiveBackBufferDepth();
    MultisampleBeforeDraw(true);
    const UserProgram* user = nullptr;
    if (m_userProgram != 0) {
        auto it = m_userPrograms.find(m_userProgram);
        if (it != m_userPrograms.end()) user = &it->second;
    }
    const float halfX = m_viewport.width > 0 ? 1.0f / static_cast<float>(m_viewport.width) : 0.0f;
    const float halfY = m_viewport.height > 0 ? 1.0f / static_cast<float>(m_viewport.height) : 0.0f;
    if (user != nullptr) {
        Use(user->program);
        m_program = nullptr;
        SetPlacement(user->placement, halfX, halfY);
        const bool test = State(d3drs::ALPHATESTENABLE) != 0;
        gl.Uniform2f(user->alphaTest, test ? static_cast<float>(std::min<uint32_t>(State(d3drs::ALPHAFUNC), 8)) : 0.0f,
                     static_cast<float>(State(d3drs::ALPHAREF) & 0xFF));
        return true;
    }
    return UseFixedFunction(fvf, white);
}

bool GlDevice::UseFixedFunction(uint32_t fvf, bool white)
{
    ProgramKey key;
    key.textured = (fvf & D3DFVF_TEX1) != 0 && m_bound[0] != 0;
    const auto& stage = m_stageStates[0];
    key.colourSelect = stage[d3dtss::COLOROP] == d3dtss::TOP_SELECTARG1;
    key.alphaSelect = stage[d3dtss::ALPHAOP] == d3dtss::TOP_SELECTARG1;
    if (State(d3drs::ALPHATESTENABLE) != 0 && State(d3drs::ALPHAFUNC) != 8) key.alphaFunc = std::clamp<uint32_t>(State(d3drs::ALPHAFUNC), 1, 8);
    if (State(d3drs::FOGENABLE) != 0) {
        // Table fog when a table mode is set, else vertex fog when a vertex mode is.
        const uint32_t table = State(d3drs::FOGTABLEMODE), vertex = State(d3drs::FOGVERTEXMODE);
        if (table >= 1 && table <= 3) {
            key.fog = 1;
            key.fogMode = table;
        } else if (vertex >= 1 && vertex <= 3) {
            key.fog = 2;
            key.fogMode = vertex;
        }
    }
    key.flat = State(d3drs::SHADEMODE) == 1;
    key.lit = State(d3drs::LIGHTING) != 0;
    key.normals = key.lit && (fvf & D3DFVF_NORMAL) != 0;
    key.white = white && !key.lit;
    const Program* program = ProgramFor(key);
    if (program == nullptr) return false;
    if (program != m_program) {
        Use(program->program);
        m_program = program;
        m_matricesDirty = true;
    }
    RefreshCombined();
    // Set per draw: one program is shared by many draws whose matrices differ.
    gl.UniformMatrix4fv(program->matrix, 1, GL_FALSE, m_combined);
    if (key.fog == 2) gl.UniformMatrix4fv(program->worldView, 1, GL_FALSE, m_worldView);
    const float halfX = m_viewport.width > 0 ? 1.0f / static_cast<float>(m_viewport.width) : 0.0f;
    const float halfY = m_viewport.height > 0 ? 1.0f / static_cast<float>(m_viewport.height) : 0.0f;
    SetPlacement(program->placement, halfX, halfY);
    if (key.lit) UploadLights(*program);
    if (key.alphaFunc != 0) gl.Uniform1f(program->alphaRef, static_cast<float>(State(d3drs::ALPHAREF) & 0xFF));
    if (key.fog != 0) {
        const uint32_t c = State(d3drs::FOGCOLOR);
        gl.Uniform4f(program->fogColour, static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                     static_cast<float>(c & 0xFF) / 255.0f, 1.0f);
        float start = 0.0f, end = 1.0f;
        const uint32_t startBits = State(d3drs::FOGSTART), endBits = State(d3drs::FOGEND);
        std::memcpy(&start, &startBits, 4);
        std::memcpy(&end, &endBits, 4);
        float density = 1.0f;
        const uint32_t densityBits = State(d3drs::FOGDENSITY);
        std::memcpy(&density, &densityBits, 4);
        gl.Uniform4f(program->fogRange, start, end, density, 0.0f);
    }
    return true;
}

void GlDevice::SetPlacement(GLint location, float halfX, float halfY)
{
    // The held stand-in is drawn unflipped, nudged the same way down its
    // picture as its texture would be (screen down is clip y down there), so
    // edges through pixel centres fall as they would in the texture.
    const bool flipped = Physical() != 0;
    const float nudge = m_target == 0 ? 0.0f : flipped ? kTieBias * halfY : -kTieBias * halfY;
    gl.Uniform4f(location, halfX, halfY, flipped ? -1.0f : 1.0f, nudge);
}

void GlDevice::UploadLights(const Program& program)
{
    const uint32_t a = m_ambient;
    gl.Uniform4f(program.ambient, static_cast<float>((a >> 16) & 0xFF) / 255.0f, static_cast<float>((a >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(a & 0xFF) / 255.0f, static_cast<float>(a >> 24) / 255.0f);
    gl.UniformMatrix4fv(program.world, 1, GL_FALSE, m_world);
    float colour[DEVICE_LIGHTS * 4], position[DEVICE_LIGHTS * 4], direction[DEVICE_LIGHTS * 4], attenuation[DEVICE_LIGHTS * 4];
    for (int i = 0; i < DEVICE_LIGHTS; ++i) {
        const DeviceLight& l = m_lights[static_cast<size_t>(i)];
        const bool point = l.type == DEVICE_LIGHT_POINT;
        const bool on = m_lightOn[static_cast<size_t>(i)] && (point || l.type == DEVICE_LIGHT_DIRECTIONAL);
        float* c = colour + i * 4;
        float* p = position + i * 4;
        float* d = direction + i * 4;
        float* k = attenuation + i * 4;
        c[0] = l.diffuse[0], c[1] = l.diffuse[1], c[2] = l.diffuse[2], c[3] = on ? 1.0f : 0.0f;
        p[0] = l.position[0], p[1] = l.position[1], p[2] = l.position[2], p[3] = l.range;
        d[0] = l.direction[0], d[1] = l.direction[1], d[2] = l.direction[2], d[3] = point ? 1.0f : 0.0f;
        k[0] = l.attenuation0, k[1] = l.attenuation1, k[2] = l.attenuation2, k[3] = 0.0f;
    }
    gl.Uniform4fv(program.lightColour, DEVICE_LIGHTS, colour);
    gl.Uniform4fv(program.lightPosition, DEVICE_LIGHTS, position);
    gl.Uniform4fv(program.lightDirection, DEVICE_LIGHTS, direction);
    gl.Uniform4fv(program.lightAttenuation, DEVICE_LIGHTS, attenuation);
}

void GlDevice::Stream(GLenum mode, GLsizei count, const void* vertices, uint32_t stride, uint32_t fvf,
                      const std::vector<VertexAttributeLayout>* layout, int quads)
{
    const size_t bytes = static_cast<size_t>(count) * stride;

    // Append at a whole vertex, so the draw can start there with the layout at 0.
    const size_t offset = StreamPlace(bytes, stride);
    if (offset == SIZE_MAX) return;
    if (m_streamMapped != nullptr) {
        std::memcpy(m_streamMapped + offset, vertices, bytes);
    } else {
        void* range = gl.MapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes),
                                        GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
        if (range != nullptr) {
            std::memcpy(range, vertices, bytes);
            gl.UnmapBuffer(GL_ARRAY_BUFFER);
        } else {
            gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), vertices);
        }
    }
    m_streamOffset = offset + bytes;
    m_frameStreamed += bytes + stride;
    if (layout != nullptr) {
        // A game's format: set in full each draw; the next FVF draw sets its own.
        m_layoutFvf = 0;
        m_layoutStride = 0;
        for (GLuint location = 0; location <= 4; ++location) {
            const VertexAttributeLayout* found = nullptr;
            for (const VertexAttributeLayout& a : *layout) {
                if (a.location == location) found = &a;
            }
            if (found == nullptr) {
                gl.DisableVertexAttribArray(location);
                if (location == kColour) gl.VertexAttrib4f(location, 1.0f, 1.0f, 1.0f, 1.0f);
                else gl.VertexAttrib4f(location, 0.0f, 0.0f, location == kNormal ? 1.0f : 0.0f, 1.0f);
                continue;
            }
            gl.EnableVertexAttribArray(location);
            const void* at = reinterpret_cast<const void*>(static_cast<uintptr_t>(found->offset));
            switch (found->kind) {
            case VertexAttributeLayout::Colour:
                gl.VertexAttribPointer(location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(stride), at);
                break;
            case VertexAttributeLayout::UByte4:
                gl.VertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, GL_FALSE, static_cast<GLsizei>(stride), at);
                break;
            default:
                gl.VertexAttribPointer(location, found->components, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride), at);
                break;
            }
        }
    } else if (m_layoutFvf != fvf || m_layoutStride != stride) {
        m_layoutFvf = fvf;
        m_layoutStride = stride;
        gl.DisableVertexAttribArray(4);
        size_t at = 12;
        gl.EnableVertexAttribArray(kPosition);
        gl.VertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride), nullptr);
        if ((fvf & D3DFVF_NORMAL) != 0) {
            gl.EnableVertexAttribArray(kNormal);
            gl.VertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride), reinterpret_cast<const void*>(at));
            at += 12;
        } else {
            gl.DisableVertexAttribArray(kNormal);
            gl.VertexAttrib4f(kNormal, 0.0f, 0.0f, 1.0f, 0.0f);
        }
        if ((fvf & D3DFVF_DIFFUSE) != 0) {
            gl.EnableVertexAttribArray(kColour);
            gl.VertexAttribPointer(kColour, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(stride),
                                   reinterpret_cast<const void*>(at));
            at += 4;
        } else {
            gl.DisableVertexAttribArray(kColour);
            gl.VertexAttrib4f(kColour, 1.0f, 1.0f, 1.0f, 1.0f);
        }
        if ((fvf & D3DFVF_TEX1) != 0) {
            gl.EnableVertexAttribArray(kTexCoord);
            gl.VertexAttribPointer(kTexCoord, 2, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride), reinterpret_cast<const void*>(at));
        } else {
            gl.DisableVertexAttribArray(kTexCoord);
            gl.VertexAttrib4f(kTexCoord, 0.0f, 0.0f, 0.0f, 1.0f);
        }
    }
    if (quads != 0) {
        // The index range is given, so the driver need not scan the indices for it.
        const void* indices = quads == 2 ? reinterpret_cast<const void*>(size_t{kQuadsPerDraw} * 6 * sizeof(uint16_t)) : nullptr;
        gl.DrawRangeElementsBaseVertex(mode, 0, static_cast<GLuint>(count - 1), count / 4 * 6, GL_UNSIGNED_SHORT, indices,
                                       static_cast<GLint>(offset / stride));
    } else {
        gl.DrawArrays(mode, static_cast<GLint>(offset / stride), count);
    }

}

ProgramBuild GlDevice::CreateProgram(const std::string& vertex, const std::string& fragment,
                                     const std::vector<std::pair<std::string, uint32_t>>& attributes)
{
    ProgramBuild build;
    auto compile = [&](GLenum kind, const std::string& source, int stage) -> GLuint {
        const GLuint shader = gl.CreateShader(kind);
        const char* text = source.c_str();
        gl.ShaderSource(shader, 1, &text, nullptr);
        gl.CompileShader(shader);
        GLint ok = 0;
        gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (ok != 0) return shader;
        char log[4096] = {};
        gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
        build.failedStage = stage;
        build.log = log;
        gl.DeleteShader(shader);
        return 0;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex, 0);
    const GLuint fs = vs != 0 ? compile(GL_FRAGMENT_SHADER, fragment, 1) : 0;
    if (vs == 0 || fs == 0) {
        if (vs != 0) gl.DeleteShader(vs);
        return build;
    }
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    for (const auto& [name, location] : attributes) gl.BindAttribLocation(program, location, name.c_str());
    gl.LinkProgram(program);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        char log[4096] = {};
        gl.GetProgramInfoLog(program, sizeof log, nullptr, log);
        build.failedStage = 1;
        build.log = log;
        gl.DeleteProgram(program);
        return build;
    }
    GLint count = 0;
    gl.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl.GetActiveUniform(program, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
        ProgramUniform u;
        if (!UniformShape(type, u)) continue;
        u.name.assign(name, static_cast<size_t>(std::max(length, 0)));
        if (u.name.size() > 3 && u.name.compare(u.name.size() - 3, 3, "[0]") == 0) u.name.resize(u.name.size() - 3);
        if (u.name.compare(0, 3, "zb_") == 0) continue;  // the wrapper's own
        u.elements = std::max(size, 1);
        u.location = gl.GetUniformLocation(program, u.name.c_str());
        if (u.location < 0) continue;
        build.uniforms.push_back(u);
    }
    UserProgram made;
    made.program = program;
    made.placement = gl.GetUniformLocation(program, SHADER_PLACEMENT_UNIFORM);
    made.alphaTest = gl.GetUniformLocation(program, SHADER_ALPHA_TEST_UNIFORM);
    build.program = m_nextProgram++;
    m_userPrograms.emplace(build.program, made);
    return build;
}

void GlDevice::ReleaseProgram(GpuProgram program)
{
    auto it = m_userPrograms.find(program);
    if (it == m_userPrograms.end()) return;
    if (m_inUse == it->second.program) Use(0);
    gl.DeleteProgram(it->second.program);
    m_userPrograms.erase(it);
    if (m_userProgram == program) m_userProgram = 0;
}

void GlDevice::SetProgramUniform(GpuProgram program, const ProgramUniform& u, int count, const void* values)
{
    auto it = m_userPrograms.find(program);
    if (it == m_userPrograms.end() || count < 1 || values == nullptr || u.location < 0) return;
    Use(it->second.program);
    m_program = nullptr;
    const GLint at = u.location;
    const auto* f = static_cast<const GLfloat*>(values);
    const auto* n = static_cast<const GLint*>(values);
    if (u.rows > 1) {
        // Matrices come row by row for row vectors; read as GL's columns they are
        // the transpose that turns M x v in the shader into v x M.
        if (u.rows == 2) gl.UniformMatrix2fv(at, count, GL_FALSE, f);
        else if (u.rows == 3) gl.UniformMatrix3fv(at, count, GL_FALSE, f);
        else gl.UniformMatrix4fv(at, count, GL_FALSE, f);
        return;
    }
    switch (u.columns * (u.integer ? -1 : 1)) {
    case 1: gl.Uniform1fv(at, count, f); break;
    case 2: gl.Uniform2fv(at, count, f); break;
    case 3: gl.Uniform3fv(at, count, f); break;
    case 4: gl.Uniform4fv(at, count, f); break;
    case -1: gl.Uniform1iv(at, count, n); break;
    case -2: gl.Uniform2iv(at, count, n); break;
    case -3: gl.Uniform3iv(at, count, n); break;
    case -4: gl.Uniform4iv(at, count, n); break;
    default: break;
    }
}

GpuTexture GlDevice::CreateTexture(int width, int height, bool renderTarget)
{
    return NewTexture(width, height, renderTarget, false);
}

GpuTexture GlDevice::CreateCompressedTexture(int width, int height)
{
    return NewTexture(width, height, false, m_s3tc);
}

std::vector<uint32_t> GlDevice::CompressedPixels(const Texture& t)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(t.width) * static_cast<size_t>(t.height));
    gl.BindTexture(GL_TEXTURE_2D, t.texture);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    const Texture* bound = Find(m_bound[0]);
    gl.BindTexture(GL_TEXTURE_2D, bound != nullptr ? bound->texture : 0);
    return pixels;
}

GpuTexture GlDevice::CreateTextureWithPixels(int width, int height, bool compressed, const uint32_t* pixels)
{
    if (pixels == nullptr) return 0;
    return NewTexture(width, height, false, compressed && m_s3tc, pixels);
}

GpuTexture GlDevice::NewTexture(int width, int height, bool renderTarget, bool compressed, const uint32_t* pixels)
{
    if (width < 1 || height < 1 || width > m_caps.maxTextureWidth || height > m_caps.maxTextureHeight) return 0;
    Texture t;
    t.width = width;
    t.height = height;
    t.compressed = compressed;
    gl.GenTextures(1, &t.texture);
    gl.BindTexture(GL_TEXTURE_2D, t.texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Given pixels are the storage's first contents: the driver neither
    // clears it nor copies them in a second time.
    if (pixels != nullptr) gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.TexImage2D(GL_TEXTURE_2D, 0, compressed ? kCompressedRgbaDxt5 : GL_RGBA8, width, height, 0, GL_BGRA,
                  GL_UNSIGNED_BYTE, pixels);
    bool ok = gl.GetError() == GL_NO_ERROR;
    if (ok && renderTarget) {
        gl.GenFramebuffers(1, &t.framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
        ok = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (ok && !(m_ms.samples > 1 && MakeTargetSamples(t, m_ms.samples))) t.depthOnAttach = true;
        t.blank = pixels == nullptr;
        // A new depth buffer holds whatever memory it was given: 3-D drawn
        // before any clear reaches it would be tested against that. Its first
        // clear waits with the others until the buffer is attached.
        if (ok) t.pendingClears.push_back(DepthClear{0, 0, width, height, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, 1.0f, 0});
        BindFramebufferOf(GL_FRAMEBUFFER, Physical());
    }
    // Put back what stage 0 had bound.
    const Texture* bound = Find(m_bound[0]);
    gl.BindTexture(GL_TEXTURE_2D, bound != nullptr ? bound->texture : 0);
    if (!ok) {
        DeleteObjects(t);
        return 0;
    }
    if (!renderTarget) {
        // Its texels are unknown until written.
        t.blocksAcross = (width + kOpacityBlock - 1) / kOpacityBlock;
        t.clearBlocks = t.blocksAcross * ((height + kOpacityBlock - 1) / kOpacityBlock);
        t.opaque.assign(static_cast<size_t>(t.clearBlocks), 0);
        if (pixels != nullptr) MarkOpacity(t, 0, 0, width, height, pixels, width);
    }
    const GpuTexture id = m_nextTexture++;
    m_textures.emplace(id, t);
    return id;
}

bool GlDevice::MakeTargetSamples(Texture& t, int samples)
{
    ForgetErrors();
    gl.GenRenderbuffers(1, &t.msColour);
    gl.BindRenderbuffer(GL_RENDERBUFFER, t.msColour);
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, t.width, t.height);
    gl.GenRenderbuffers(1, &t.depthStencil);
    gl.BindRenderbuffer(GL_RENDERBUFFER, t.depthStencil);
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, t.width, t.height);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.GenFramebuffers(1, &t.msFramebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, t.msFramebuffer);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.msColour);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && gl.GetError() == GL_NO_ERROR) {
        t.samples = samples;
        ++m_multisampledTargets;
        return true;
    }
    DebugConsole->Output("Cannot make a %dx%d surface of %d samples; drawing it with one\n", t.width, t.height, samples);
    gl.BindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    gl.DeleteFramebuffers(1, &t.msFramebuffer);
    const GLuint renderbuffers[2] = {t.msColour, t.depthStencil};
    gl.DeleteRenderbuffers(2, renderbuffers);
    t.msFramebuffer = t.msColour = t.depthStencil = 0;
    return false;
}

void GlDevice::DeleteObjects(Texture& t)
{
    if (t.framebuffer != 0) gl.DeleteFramebuffers(1, &t.framebuffer);
    if (t.msFramebuffer != 0) gl.DeleteFramebuffers(1, &t.msFramebuffer);
    if (t.depthStencil != 0) gl.DeleteRenderbuffers(1, &t.depthStencil);
    if (t.msColour != 0) gl.DeleteRenderbuffers(1, &t.msColour);
    gl.DeleteTextures(1, &t.texture);
    if (t.samples > 1) --m_multisampledTargets;
    t = Texture{};
}

void GlDevice::BlitWhole(GLuint from, GLuint to, int width, int height)
{
    GLint read = 0, draw = 0;
    gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, from);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    gl.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    ApplyColourWrite();
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
}

void GlDevice::Resolve(Texture& t)
{
    if (!t.drawnUnresolved) return;
    t.drawnUnresolved = false;
    BlitWhole(t.msFramebuffer, t.framebuffer, t.width, t.height);
}

void GlDevice::Refill(Texture& t)
{
    if (!t.textureAhead) return;
    t.textureAhead = false;
    BlitWhole(t.framebuffer, t.msFramebuffer, t.width, t.height);
}

void GlDevice::MultisampleBeforeDraw(bool sampling)
{
    // Every draw and colour clear comes here first: the targets it reaches are written.
    if (Texture* target = FindMutable(Physical()); target != nullptr) target->blank = false;
    for (size_t i = 1; i < m_slots.size(); ++i) {
        if (Texture* t = FindMutable(m_slots[i]); t != nullptr) t->blank = false;
    }
    if (m_multisampledTargets == 0) return;
    if (sampling) {
        for (GpuTexture bound : m_bound) {
            if (Texture* t = bound != 0 ? FindMutable(bound) : nullptr; t != nullptr) Resolve(*t);
        }
    }
    Texture* target = FindMutable(Physical());
    if (target == nullptr) return;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        Texture* t = i == 0 ? target : FindMutable(m_slots[i]);
        if (t == nullptr || t->samples < 2) continue;
        if (target->samples == t->samples) {
            Refill(*t);
            t->drawnUnresolved = true;
        } else {
            // Drawn as a further target of a single-sampled one: into its texture.
            Resolve(*t);
            t->textureAhead = true;
        }
    }
}

void GlDevice::BeforeTextureWrite(GpuTexture texture)
{
    // What was drawn around the part written is kept.
    if (Texture* t = FindMutable(texture); t != nullptr && t->samples > 1) Resolve(*t);
}

void GlDevice::AfterTextureWrite(GpuTexture texture)
{
    if (Texture* t = FindMutable(texture); t != nullptr) t->blank = false;
    if (Texture* t = FindMutable(texture); t != nullptr && t->samples > 1) {
        t->textureAhead = true;
        t->drawnUnresolved = false;
    }
}

void GlDevice::ReleaseTexture(GpuTexture texture)
{
    auto it = m_textures.find(texture);
    if (it == m_textures.end()) return;
    for (GpuTexture& bound : m_bound) {
        if (bound == texture) bound = 0;
    }
    for (size_t i = 1; i < m_slots.size(); ++i) {
        if (m_slots[i] == texture) {
            m_slots[i] = 0;
            AttachSlots(true);
        }
    }
    if (m_target == texture) {
        AttachSlots(false);
        m_target = 0;
        gl.BindFramebuffer(GL_FRAMEBUFFER, BackFramebuffer());
        ApplyCull();
    }
    if (texture == m_standIn) {
        // Its pixels go with it.
        m_standIn = 0;
        m_standInHeld = m_standInMayStart = false;
    }
    DeleteObjects(it->second);
    m_textures.erase(it);
}

bool GlDevice::WriteTexture(GpuTexture texture, int x, int y, int w, int h, const uint32_t* pixels, int pitch)
{
    auto found = m_textures.find(texture);
    Texture* t = found != m_textures.end() ? &found->second : nullptr;
    if (t == nullptr || pixels == nullptr || x < 0 || y < 0 || w < 0 || h < 0 || x + w > t->width || y + h > t->height) return false;
    if (w == 0 || h == 0) return true;
    if (m_standInHeld && texture == m_standIn) ReleaseStandIn();
    BeforeTextureWrite(texture);
    // Compressed texels change a whole block at a time: a rectangle that
    // does not cover whole blocks is written into the whole image.
    const auto blockEdge = [](int at, int end) { return at % 4 == 0 || at == end; };
    std::vector<uint32_t> whole;
    if (t->compressed && !(x % 4 == 0 && y % 4 == 0 && blockEdge(x + w, t->width) && blockEdge(y + h, t->height))) {
        whole = CompressedPixels(*t);
        for (int r = 0; r < h; ++r) {
            std::memcpy(&whole[static_cast<size_t>(y + r) * static_cast<size_t>(t->width) + static_cast<size_t>(x)],
                        pixels + static_cast<size_t>(r) * static_cast<size_t>(pitch), static_cast<size_t>(w) * 4);
        }
    }
    gl.BindTexture(GL_TEXTURE_2D, t->texture);
    if (whole.empty()) {
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, pitch);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    } else {
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t->width, t->height, GL_BGRA, GL_UNSIGNED_BYTE, whole.data());
    }
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const bool written = gl.GetError() == GL_NO_ERROR;
    if (written && !t->opaque.empty()) MarkOpacity(*t, x, y, w, h, pixels, pitch);
    if (written) AfterTextureWrite(texture);
    const Texture* bound = Find(m_bound[0]);
    gl.BindTexture(GL_TEXTURE_2D, bound != nullptr ? bound->texture : 0);
    return written;
}

bool GlDevice::DrawingMultisampled() const
{
    const Texture* target = Find(Physical());
    return target == nullptr ? m_ms.framebuffer != 0 : target->samples >= 2;
}

void GlDevice::BindFramebufferOf(GLenum target, GpuTexture texture)
{
    Texture* t = FindMutable(texture);
    if (t == nullptr) {
        gl.BindFramebuffer(target, BackFramebuffer());
    } else if (t->framebuffer != 0) {
        if (target == GL_READ_FRAMEBUFFER) Resolve(*t);
        gl.BindFramebuffer(target, target == GL_READ_FRAMEBUFFER ? t->framebuffer : t->Drawing());
    } else {
        // A plain texture is read through the spare framebuffer.
        gl.BindFramebuffer(target, m_readFramebuffer);
        gl.FramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texture, 0);
    }
}

bool GlDevice::ReadPixels(GpuTexture source, int x, int y, int w, int h, uint32_t* out)
{
    const Texture* t = source == 0 ? nullptr : Find(source);
    if (source != 0 && t == nullptr) return false;
    const int width = t != nullptr ? t->width : BackBufferWidth();
    const int height = t != nullptr ? t->height : BackBufferHeight();
    if (out == nullptr || x < 0 || y < 0 || w < 1 || h < 1 || x + w > width || y + h > height) return false;
    ForgetErrors();
    if (t != nullptr && t->compressed) {
        const std::vector<uint32_t> whole = CompressedPixels(*t);
        if (gl.GetError() != GL_NO_ERROR) return false;
        for (int r = 0; r < h; ++r) {
            std::memcpy(out + static_cast<size_t>(r) * static_cast<size_t>(w),
                        &whole[static_cast<size_t>(y + r) * static_cast<size_t>(t->width) + static_cast<size_t>(x)],
                        static_cast<size_t>(w) * 4);
        }
        return true;
    }
    // The held stand-in's pixels are read where they are, at the back buffer's
    // size. The back buffer itself is read as it is: while the stand-in is
    // held it holds what the frame's final copy would put there, and before
    // that copy a swap leaves its contents undefined anyway.
    const bool bottomUp = t == nullptr || (m_standInHeld && source == m_standIn);
    if (bottomUp) {
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, ReadableBackBuffer());
    } else {
        BindFramebufferOf(GL_READ_FRAMEBUFFER, source);
    }
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(x, bottomUp ? height - y - h : y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, out);
    // Resolving a multisampled back buffer moved the drawing binding too.
    BindFramebufferOf(GL_FRAMEBUFFER, Physical());
    if (gl.GetError() != GL_NO_ERROR) return false;
    if (bottomUp) {
        std::vector<uint32_t> row(static_cast<size_t>(w));
        for (int r = 0; r < h / 2; ++r) {
            uint32_t* a = out + static_cast<size_t>(r) * static_cast<size_t>(w);
            uint32_t* b = out + static_cast<size_t>(h - 1 - r) * static_cast<size_t>(w);
            std::memcpy(row.data(), a, static_cast<size_t>(w) * 4);
            std::memcpy(a, b, static_cast<size_t>(w) * 4);
            std::memcpy(b, row.data(), static_cast<size_t>(w) * 4);
        }
    }
    return true;
}

bool GlDevice::CopyRect(GpuTexture destination, int x, int y, GpuTexture source, int sx, int sy, int w, int h)
{
    const Texture* from = source == 0 ? nullptr : Find(source);
    const Texture* to = destination == 0 ? nullptr : Find(destination);
    if ((source != 0 && from == nullptr) || (destination != 0 && to == nullptr)) return false;
    if (to != nullptr && to->framebuffer == 0) return false;  // only render targets are drawn into
    const int fromHeight = from != nullptr ? from->height : BackBufferHeight();
    const int fromWidth = from != nullptr ? from->width : BackBufferWidth();
    const int toHeight = to != nullptr ? to->height : BackBufferHeight();
    const int toWidth = to != nullptr ? to->width : BackBufferWidth();
    if (w < 1 || h < 1 || sx < 0 || sy < 0 || sx + w > fromWidth || sy + h > fromHeight) return false;
    if (x < 0 || y < 0 || x + w > toWidth || y + h > toHeight) return false;
    if (from == nullptr && to == nullptr) return false;
    if (from != nullptr && from->compressed) {
        // No framebuffer reads it: its pixels go into the target texture.
        if (to == nullptr) return false;
        std::vector<uint32_t> part(static_cast<size_t>(w) * static_cast<size_t>(h));
        return ReadPixels(source, sx, sy, w, h, part.data()) && WriteTexture(destination, x, y, w, h, part.data(), w);
    }
    // Reading the back buffer needs no copy-out: while held it holds what the
    // frame's final copy would put there (and before that copy a swap leaves
    // its contents undefined).
    if (m_standInHeld && (source == m_standIn || destination == m_standIn || destination == 0)) ReleaseStandIn();
    // Rows as GL stores them: the back buffer's bottom-up, a texture's top-down.
    const int srcY0 = from == nullptr ? fromHeight - sy - h : sy;
    const int dstY0 = to == nullptr ? toHeight - y - h : y;
    const bool turn = (from == nullptr) != (to == nullptr);
    if (to == nullptr) {
        BindFramebufferOf(GL_READ_FRAMEBUFFER, source);
        GLint readFrom = 0;
        gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFrom);
        BlitIntoBackBuffer(static_cast<GLuint>(readFrom), sx, srcY0, sx + w, srcY0 + h, x, turn ? dstY0 + h : dstY0, x + w,
                           turn ? dstY0 : dstY0 + h);
    } else {
        if (from == nullptr) {
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, ReadableBackBuffer());
        } else {
            BindFramebufferOf(GL_READ_FRAMEBUFFER, source);
        }
        BeforeTextureWrite(destination);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, to->framebuffer);
        gl.BlitFramebuffer(sx, srcY0, sx + w, srcY0 + h, x, turn ? dstY0 + h : dstY0, x + w, turn ? dstY0 : dstY0 + h,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
        AfterTextureWrite(destination);
    }
    BindFramebufferOf(GL_FRAMEBUFFER, Physical());
    return gl.GetError() == GL_NO_ERROR;
}

bool GlDevice::SetRenderTarget(uint32_t slot, GpuTexture texture)
{
    if (slot >= static_cast<uint32_t>(m_caps.simultaneousRenderTargets)) return false;
    const Texture* t = texture == 0 ? nullptr : Find(texture);
    if (texture != 0 && (t == nullptr || t->framebuffer == 0)) return false;
    if (slot != 0) {
        // Further targets are drawn beside the stand-in in its own framebuffer.
        if (texture != 0 && Physical() == 0) ReleaseStandIn();
        m_slots[slot] = texture;
        AttachSlots(true);
        return true;
    }
    AttachSlots(false);
    m_target = texture;
    if (m_standInHeld && texture == m_standIn && !StandInQualifies()) ReleaseStandIn();
    m_standInMayStart = texture != 0 && texture == m_standIn && !m_standInHeld;
    gl.BindFramebuffer(GL_FRAMEBUFFER, t != nullptr && Physical() != 0 ? t->Drawing() : BackFramebuffer());
    if (t != nullptr && Physical() != 0 && t->depthAttached && !DepthWanted()) {
        // Detached until drawing tests depth or stencil again; the buffer keeps its contents.
        auto& bound = m_textures.find(texture)->second;
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        bound.depthAttached = false;
    }
    AttachSlots(true);
    m_viewport = DeviceViewport{0, 0, t != nullptr ? t->width : BackBufferWidth(), t != nullptr ? t->height : BackBufferHeight(),
                                0.0f, 1.0f};
    ApplyViewport();
    ApplyCull();
    return true;
}

void GlDevice::AttachSlots(bool attach)
{
    // The back buffer takes no further targets.
    if (Physical() == 0) return;
    const Texture* target = Find(Physical());
    const int samples = target != nullptr && target->msFramebuffer != 0 ? target->samples : 0;
    for (size_t i = 1; i < m_slots.size() && static_cast<int>(i) < m_caps.simultaneousRenderTargets; ++i) {
        const Texture* t = attach ? Find(m_slots[i]) : nullptr;
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        if (samples > 1) {
            // Beside a multisampled target only samples as many draw; a target
            // of another count is left out, as the device refuses mixed counts.
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER,
                                       t != nullptr && t->samples == samples ? t->msColour : 0);
        } else {
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, t != nullptr ? t->texture : 0, 0);
        }
    }
    DrawBuffers(false);
}

void GlDevice::DrawBuffers(bool allSlots)
{
    if (Physical() == 0) return;
    GLenum buffers[4] = {GL_COLOR_ATTACHMENT0, GL_NONE, GL_NONE, GL_NONE};
    GLsizei count = 1;
    for (size_t i = 1; i < m_slots.size() && static_cast<int>(i) < m_caps.simultaneousRenderTargets; ++i) {
        if (allSlots && Find(m_slots[i]) != nullptr) {
            buffers[i] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
            count = static_cast<GLsizei>(i + 1);
        }
    }
    gl.DrawBuffers(count, buffers);
}

void GlDevice::SetBackBufferStandIn(GpuTexture texture)
{
    const Texture* t = Find(texture);
    if (t == nullptr || t->framebuffer == 0) texture = 0;
    if (texture == m_standIn) return;
    ReleaseStandIn();
    m_standIn = texture;
    m_standInMayStart = false;
}

bool GlDevice::StandInQualifies() const
{
    const Texture* t = Find(m_standIn);
    if (t == nullptr || !m_backBufferKept || t->width != BackBufferWidth() || t->height != BackBufferHeight()) return false;
    for (size_t i = 1; i < m_slots.size(); ++i) {
        if (Find(m_slots[i]) != nullptr) return false;
    }
    return true;
}

void GlDevice::BlitTurned(GLuint from, GLuint to, int width, int height)
{
    // The back buffer is framebuffer 0 here, whichever holds it.
    if (to == 0) {
        BlitIntoBackBuffer(from, 0, 0, width, height, 0, height, width, 0);
        return;
    }
    if (from == 0) from = ReadableBackBuffer();
    // A blit honours the scissor and, on some drivers, the colour mask.
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, from);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    gl.BlitFramebuffer(0, 0, width, height, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    ApplyColourWrite();
}

void GlDevice::HoldStandIn(bool copyIn)
{
    auto found = m_textures.find(m_standIn);
    if (found == m_textures.end() || m_target != m_standIn) return;
    Texture& t = found->second;
    if (t.depthAttached) {
        // Kept with its contents for when the hold ends.
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        t.depthAttached = false;
    }
    if (copyIn && t.blank && t.samples <= 1 && m_ms.framebuffer == 0) {
        // Nothing to copy in: the back buffer is cleared to the blank a
        // software renderer gives a new target, which spares the driver the
        // copy's programs and buffers.
        gl.BindFramebuffer(GL_FRAMEBUFFER, BackFramebuffer());
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        ApplyColourWrite();
    } else if (copyIn) {
        if (t.samples > 1) Resolve(t);
        BlitTurned(t.framebuffer, 0, t.width, t.height);
    }
    m_standInTextureCurrent = copyIn;
    m_standInHeld = true;
    m_standInMayStart = false;
    gl.BindFramebuffer(GL_FRAMEBUFFER, BackFramebuffer());
    ApplyViewport();
    ApplyCull();
}

void GlDevice::ReleaseStandIn()
{
    if (!m_standInHeld) return;
    m_standInHeld = false;
    const Texture* t = Find(m_standIn);
    if (t == nullptr) return;
    if (!m_standInTextureCurrent) {
        BlitTurned(0, t->framebuffer, t->width, t->height);
        AfterTextureWrite(m_standIn);
    }
    BindFramebufferOf(GL_FRAMEBUFFER, Physical());
    if (m_target == m_standIn) {
        AttachSlots(true);
        ApplyViewport();
        ApplyCull();
    }
}

void GlDevice::StandInBeforeDraw()
{
    const bool sampled = std::find(m_bound.begin(), m_bound.end(), m_standIn) != m_bound.end();
    if (m_standInHeld) {
        // Drawing into the back buffer as itself, or sampling the stand-in, needs its pixels in its texture.
        if (m_target == 0 || sampled) ReleaseStandIn();
    } else if (m_standInMayStart && m_target == m_standIn) {
        m_standInMayStart = false;
        if (!sampled && !DepthWanted() && StandInQualifies()) HoldStandIn(true);
    }
    if (m_standInHeld && m_target == m_standIn) m_standInTextureCurrent = false;
}

bool GlDevice::HoldBackBufferStandIn()
{
    if (m_standIn == 0 || m_standInHeld || m_target != 0 || !StandInQualifies()) return false;
    const Texture* t = Find(m_standIn);
    // Its depth stays in its own framebuffer only while that is not drawn in.
    if (t->samples > 1 || t->depthAttached) return false;
    BlitTurned(t->framebuffer, 0, t->width, t->height);
    m_standInHeld = true;
    m_standInTextureCurrent = true;
    m_standInMayStart = false;
    gl.BindFramebuffer(GL_FRAMEBUFFER, BackFramebuffer());
    return true;
}

}  // namespace

std::unique_ptr<GraphicsDevice> GlDevice_Create(GlWindow& window, std::string* error)
{
    auto device = std::make_unique<GlDevice>(window);
    if (!device->Start(error)) return nullptr;
    return device;
}
