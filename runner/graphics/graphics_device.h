#pragma once
// The graphics device: the operations the drawing layer calls on the GPU, in
// the terms the layer was written against (render, sampler and texture-stage
// states by their Direct3D 9 numbers and values, row-vector matrices, colours
// 0xAARRGGBB, vertices in FVF layouts, a back buffer whose rows run from the
// top). Two back ends implement it: OpenGL 3.3 through the main window
// (graphics/opengl) and a recording device that keeps every call for tests
// of what reaches the GPU (graphics/recording). The portable code includes
// this header only; nothing here names a GL type.
//
// One device exists at a time, installed by the window and device start-up
// (display.h) and reached with GR_Device(). Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A texture or render target the device made; 0 is none (for a render
// target slot: the back buffer).
using GpuTexture = uint32_t;

// Direct3D 9 render states the layer sends (D3DRENDERSTATETYPE values).
namespace d3drs {
inline constexpr uint32_t ZENABLE = 7, FILLMODE = 8, SHADEMODE = 9, ZWRITEENABLE = 14, ALPHATESTENABLE = 15,
                          SRCBLEND = 19, DESTBLEND = 20, CULLMODE = 22, ZFUNC = 23, ALPHAREF = 24, ALPHAFUNC = 25,
                          ALPHABLENDENABLE = 27, FOGENABLE = 28, FOGCOLOR = 34, FOGTABLEMODE = 35, FOGSTART = 36,
                          FOGEND = 37, FOGDENSITY = 38, RANGEFOGENABLE = 48, STENCILENABLE = 52, STENCILFAIL = 53, STENCILZFAIL = 54,
                          STENCILPASS = 55, STENCILFUNC = 56, STENCILREF = 57, STENCILMASK = 58,
                          STENCILWRITEMASK = 59, LIGHTING = 137, FOGVERTEXMODE = 140, NORMALIZENORMALS = 143,
                          COLORWRITEENABLE = 168, AMBIENT = 139;
}  // namespace d3drs

// Sampler states and their values.
namespace d3dsamp {
inline constexpr uint32_t ADDRESSU = 1, ADDRESSV = 2, MAGFILTER = 5, MINFILTER = 6;
inline constexpr uint32_t TEXF_POINT = 1, TEXF_LINEAR = 2;
inline constexpr uint32_t TADDRESS_WRAP = 1, TADDRESS_CLAMP = 3;
}  // namespace d3dsamp

// Texture-stage states and the operations and arguments used.
namespace d3dtss {
inline constexpr uint32_t COLOROP = 1, COLORARG1 = 2, COLORARG2 = 3, ALPHAOP = 4, ALPHAARG1 = 5, ALPHAARG2 = 6;
inline constexpr uint32_t TOP_SELECTARG1 = 2, TOP_MODULATE = 4;
inline constexpr uint32_t TA_DIFFUSE = 0, TA_TEXTURE = 2;
}  // namespace d3dtss

// Transform kinds of SetTransform.
inline constexpr uint32_t D3DTS_VIEW = 2;
inline constexpr uint32_t D3DTS_PROJECTION = 3;
inline constexpr uint32_t D3DTS_WORLD = 256;

// Clear flags.
inline constexpr uint32_t D3DCLEAR_TARGET = 1;
inline constexpr uint32_t D3DCLEAR_ZBUFFER = 2;
inline constexpr uint32_t D3DCLEAR_STENCIL = 4;

// Primitive types.
inline constexpr uint32_t D3DPT_POINTLIST = 1, D3DPT_LINELIST = 2, D3DPT_LINESTRIP = 3, D3DPT_TRIANGLELIST = 4,
                          D3DPT_TRIANGLESTRIP = 5, D3DPT_TRIANGLEFAN = 6;

// FVF bits the vertex layouts are made of.
inline constexpr uint32_t D3DFVF_XYZ = 0x2, D3DFVF_XYZRHW = 0x4, D3DFVF_NORMAL = 0x10, D3DFVF_DIFFUSE = 0x40,
                          D3DFVF_TEX1 = 0x100;

// A program made from the game's shader texts; 0 is none (the device's own
// fixed-function drawing).
using GpuProgram = uint32_t;

// Where a program reads each part of a vertex; attribute names are bound to
// these locations by name before the program links.
inline constexpr uint32_t VERTEX_ATTRIB_POSITION = 0, VERTEX_ATTRIB_COLOUR = 1, VERTEX_ATTRIB_TEXCOORD = 2,
                          VERTEX_ATTRIB_NORMAL = 3;

// One uniform of a linked program: columns x rows values per element
// (rows 1: a scalar or vector; rows = columns: a matrix), elements > 1 for an
// array. Samplers and booleans are integer.
struct ProgramUniform {
    std::string name;  // without an array's "[0]"
    int location = -1;
    int columns = 1;
    int rows = 1;
    int elements = 1;
    bool integer = false;
    bool sampler = false;
};

// One attribute of a vertex layout that is not an FVF code: components
// floats, or a 0xAARRGGBB colour word read as four normalised components, or
// four unsigned bytes, at offset bytes into each vertex.
struct VertexAttributeLayout {
    enum Kind : uint8_t { Float, Colour, UByte4 };
    uint32_t location = 0;
    Kind kind = Float;
    int components = 1;
    uint32_t offset = 0;
};

struct ProgramBuild {
    GpuProgram program = 0;
    int failedStage = -1;  // 0 vertex, 1 fragment (and linking); -1 none
    std::string log;       // the compiler's or linker's messages
    std::vector<ProgramUniform> uniforms;
};

// One light of the fixed-function lighting (a Direct3D 9 light record):
// type 1 point, 3 directional; colours red, green, blue, alpha.
inline constexpr uint32_t DEVICE_LIGHT_POINT = 1, DEVICE_LIGHT_DIRECTIONAL = 3;
inline constexpr int DEVICE_LIGHTS = 8;
struct DeviceLight {
    uint32_t type = DEVICE_LIGHT_DIRECTIONAL;
    float diffuse[4] = {};
    float position[3] = {};
    float direction[3] = {};  // the way the light travels
    float range = 0.0f;
    float attenuation0 = 0.0f, attenuation1 = 0.0f, attenuation2 = 0.0f;
};

struct DeviceCaps {
    int maxTextureWidth = 0;  // 0: unknown
    int maxTextureHeight = 0;
    int simultaneousRenderTargets = 1;
    bool fogTable = false;
    bool fogVertex = false;
    uint32_t vertexShaderVersion = 0;
    uint32_t pixelShaderVersion = 0;
    std::string description;  // the adapter's name, as its driver gives it
    // The sample counts (2, 4, 8, 16) the back buffer can be drawn with, each
    // the bit of its own value.
    uint32_t multisampleLevels = 0;
};

struct DeviceViewport {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    float minZ = 0.0f;
    float maxZ = 1.0f;
};

// The frames a device closed with a fence (at each present, or at the start
// of the next frame for one not presented), and how many of them it knows
// were drawn. A device whose work is queued keeps at most two frames in
// flight: before frame N + 2 starts it waits until frame N is drawn.
struct DeviceFrameFences {
    uint64_t fenced = 0;
    uint64_t drawn = 0;
    // Waits on fences not yet passed when asked (frame ends and stream
    // regions about to be written again).
    uint64_t waits = 0;
    // The bytes of the ring vertices stream through (it grows with the
    // largest frames), and whether it stays mapped.
    uint64_t streamBytes = 0;
    bool streamMapped = false;
    // The regions the ring is parted in (two, or one while each frame is
    // drawn before the next begins); each holds a whole frame.
    uint64_t streamRegions = 0;
};

// A textured rectangle drawn from one record, as particles are: its centre
// and depth, half its width and height, the cosine and sine of its
// counter-clockwise turn on screen, and one colour (0xAARRGGBB). Drawn it is
// the quad whose corners, top-left first and on around, are the centre plus
// (dx cos + dy sin, -dx sin + dy cos) for (dx, dy) = (-w, -h), (w, -h),
// (w, h), (-w, h), with texture coordinates (0, 0), (1, 0), (1, 1), (0, 1).
struct DeviceSprite {
    float x, y, z;
    float halfWidth, halfHeight;
    float cosine, sine;
    uint32_t colour;
};
static_assert(sizeof(DeviceSprite) == 32);

// A sprite that shows a rectangle of its texture (a frame on a texture page,
// a glyph of a font): drawn as the DeviceSprite is, with the corners' texture
// coordinates (u0, v0), (u1, v0), (u1, v1), (u0, v1) in place of the unit
// square's.
struct DevicePageSprite {
    DeviceSprite sprite;
    float u0, v0, u1, v1;
};
static_assert(sizeof(DevicePageSprite) == 48);

class GraphicsDevice {
public:
    virtual ~GraphicsDevice() = default;

    virtual DeviceCaps GetDeviceCaps() const = 0;
    // A side up to which the device surely makes textures, known without
    // asking its capabilities (0: none); a deferred device is made by the
    // asking.
    virtual int SureTextureSide() const { return 0; }
    // The back buffer's size in pixels.
    virtual int BackBufferWidth() const = 0;
    virtual int BackBufferHeight() const = 0;
    // Resizes the back buffer; the device forgets its states, as after a
    // Direct3D reset (the caller sends them again).
    virtual bool Reset(int width, int height) = 0;
    // The samples per pixel the back buffer is drawn with from the next
    // Reset on (0 or 1: one; otherwise one of the levels of the caps).
    virtual void SetMultisample(int samples) { (void)samples; }

    // Starts a frame: on a queued device, first waits until the frame
    // before the last is drawn.
    virtual bool BeginScene() = 0;
    virtual bool EndScene() = 0;
    virtual bool Present() = 0;
    // flags: D3DCLEAR_*; colour 0xAARRGGBB.
    virtual void Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) = 0;

    virtual void SetViewport(const DeviceViewport& viewport) = 0;
    // m: 16 floats, row-major, for row vectors (p' = p x M).
    virtual void SetTransform(uint32_t kind, const float* m) = 0;
    virtual void SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual void SetSamplerState(uint32_t stage, uint32_t type, uint32_t value) = 0;
    virtual void SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
    virtual void SetTexture(uint32_t stage, GpuTexture texture) = 0;
    // The fixed-function lights (index 0..7), lit when render state LIGHTING
    // is on: ambient (render state AMBIENT) plus each enabled light's diffuse
    // term on the vertex colour; the material is the one the lights' owner
    // sets (ambient white, diffuse from the vertex colour, no emission).
    virtual void SetLight(uint32_t index, const DeviceLight& light) = 0;
    virtual void LightEnable(uint32_t index, bool enable) = 0;
    // Draws primitiveCount primitives from vertices in memory, stride bytes
    // apart, laid out as the FVF code says.
    virtual void DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride,
                                 uint32_t fvf) = 0;
    // The same for vertices of a game's vertex format; without a program the
    // fixed-function drawing reads position, colour and the texture
    // coordinate from their locations.
    virtual void DrawPrimitiveLayout(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride,
                                     const std::vector<VertexAttributeLayout>& layout) = 0;
    // Draws quadCount quads from vertices in memory, four per quad with the
    // corners in order around it, each as the triangles (0, 1, 2) and
    // (2, 3, 0), or split across the other diagonal as (0, 1, 3) and
    // (1, 2, 3). A device without indexed drawing sends them as that
    // triangle list.
    virtual void DrawQuadsUP(uint32_t quadCount, const void* vertices, uint32_t stride, uint32_t fvf, bool otherDiagonal);
    // Draws count sprites with the texture of stage 0, in order, as the
    // quads they describe (position, colour and texture coordinates); a
    // device that cannot draw them otherwise sends those quads.
    virtual void DrawSpritesUP(uint32_t count, const DeviceSprite* sprites);
    // The same for sprites that show a rectangle of the texture.
    virtual void DrawPageSpritesUP(uint32_t count, const DevicePageSprite* sprites);

    // A width x height 32-bit texture (contents undefined), or a render
    // target of that size with its own depth and stencil; 0 on failure.
    virtual GpuTexture CreateTexture(int width, int height, bool renderTarget) = 0;
    // A texture the device keeps block-compressed (four colours and an alpha
    // ramp per 4 x 4 texels, the DXT5 format), written and read as 32-bit
    // pixels like any other; a plain one on a device without the format.
    virtual GpuTexture CreateCompressedTexture(int width, int height) { return CreateTexture(width, height, false); }
    // A texture made with its pixels (0xAARRGGBB, rows top to bottom, width
    // apart), block-compressed when asked as CreateCompressedTexture makes
    // it; 0 on failure. A device that can gives the pixels with the storage
    // rather than clearing it first and writing them after.
    virtual GpuTexture CreateTextureWithPixels(int width, int height, bool compressed, const uint32_t* pixels);
    virtual void ReleaseTexture(GpuTexture texture) = 0;
    // Writes w x h pixels (0xAARRGGBB, rows top to bottom, pitch pixels
    // apart) at (x, y) of the texture; the rectangle must lie inside it.
    virtual bool WriteTexture(GpuTexture texture, int x, int y, int w, int h, const uint32_t* pixels, int pitch) = 0;
    // Reads w x h pixels at (x, y) of a texture or render target, or of the
    // back buffer for 0, into out (rows top to bottom, w pixels apart); the
    // rectangle must lie inside the source.
    virtual bool ReadPixels(GpuTexture source, int x, int y, int w, int h, uint32_t* out) = 0;
    // Copies a rectangle between textures (0: the back buffer), unscaled.
    virtual bool CopyRect(GpuTexture destination, int x, int y, GpuTexture source, int sx, int sy, int w, int h) = 0;
    // Binds a render target to a slot (0 in slot 0: the back buffer); slot 0
    // also takes the target's depth and stencil and the viewport becomes the
    // whole target, as on the original device. Slots 1..3 are further
    // targets beside a texture in slot 0: a clear clears every bound slot,
    // while fixed-function drawing writes slot 0 only.
    virtual bool SetRenderTarget(uint32_t slot, GpuTexture texture) = 0;
    // Designates the render target whose pixels the device may keep in the
    // back buffer instead of its texture (0: none), for one that is drawn
    // each frame and then copied whole onto the back buffer: while its
    // pixels are there, drawing into it draws into the back buffer and the
    // copy is already made. The device moves them into the texture as soon
    // as anything needs the texture or draws into the back buffer itself, so
    // no caller sees a difference; designating another or none moves them
    // too. A device without the means ignores it.
    virtual void SetBackBufferStandIn(GpuTexture) {}
    // Whether the back buffer now holds exactly the designated target's
    // pixels (which are not in its texture).
    virtual bool BackBufferHoldsStandIn() const { return false; }
    // The copy of the designated target onto the whole back buffer, made by
    // starting the hold when nothing was drawn into the target this frame:
    // its pixels go into the back buffer, where the next frames find them
    // while nothing disturbs them. False, changing nothing, when the back
    // buffer is not the target now or the target cannot stand in.
    virtual bool HoldBackBufferStandIn() { return false; }

    // Programs: texts in the device's shading language (GLSL 3.30 core), the
    // attribute names with the locations they read.
    virtual ProgramBuild CreateProgram(const std::string& vertex, const std::string& fragment,
                                       const std::vector<std::pair<std::string, uint32_t>>& attributes) = 0;
    virtual void ReleaseProgram(GpuProgram program) = 0;
    // The program later draws use; 0: the fixed-function drawing.
    virtual void SetProgram(GpuProgram program) = 0;
    // Sets count elements of a program's uniform, shaped as the uniform
    // says: count x columns x rows floats, or int32 for an integer uniform.
    virtual void SetProgramUniform(GpuProgram program, const ProgramUniform& uniform, int count, const void* values) = 0;

    // How far the device's frames have been drawn; zeros for a device that
    // draws (or records) at once.
    virtual DeviceFrameFences FrameFences() const { return {}; }
};

// The installed device, or null before the device start-up and after shutdown.
GraphicsDevice* GR_Device();
// Installs a device (null removes it); the previous one is destroyed.
void GR_Device_Install(std::unique_ptr<GraphicsDevice> device);
