/*
 * Keeps a graphics device entirely in memory: calls made on it are appended to one ordered log,
 * and the part of their effect that plain pixel arrays can model is then applied. Record makes the
 * log entry and Find turns a handle into an image, with 0 standing for the back buffer. The stage
 * bindings, render target slots and texture map are shared by the setters, Clear and
 * ReleaseTexture, so a released texture has to leave all of them. A refused operation is logged as
 * well, except a texture of an invalid size. Draws copy their vertices and leave the pixels alone.
 */
#include "runner/graphics/recording/recording_device.h"
#include "runner/graphics/uniform_declarations.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

RecordingDevice::RecordingDevice(int width, int height, DeviceCaps caps) : m_caps(caps)
{
    m_backBuffer.width = width;
    m_backBuffer.height = height;
    m_backBuffer.renderTarget = true;
    m_backBuffer.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
}

// Both fog kinds are on, so GR_D3D_GetFogKind answers table fog here; reaching the vertex fog path
// takes caps with fogTable off. The 4 targets match the size of m_slots, which SetRenderTarget
// indexes after checking the slot against this cap.
DeviceCaps RecordingDevice::DefaultCaps()
{
    DeviceCaps caps;
    caps.maxTextureWidth = 8192;
    caps.maxTextureHeight = 8192;
    caps.simultaneousRenderTargets = 4;
    caps.fogTable = true;
    caps.fogVertex = true;
    caps.vertexShaderVersion = 0xFFFE0300;
    caps.pixelShaderVersion = 0xFFFF0300;
    return caps;
}

// Returns copies, so the result stays valid after more calls are recorded or the log is cleared.
std::vector<RecordedCall> RecordingDevice::CallsOf(RecordedKind kind) const
{
    std::vector<RecordedCall> out;
    for (const RecordedCall& call : m_calls) {
        if (call.kind == kind) out.push_back(call);
    }
    return out;
}

GpuTexture RecordingDevice::BoundTexture(uint32_t stage) const { return stage < 16 ? m_bound[stage] : 0; }

// The returned reference lets the caller add a matrix, vertices or values to the stored entry. It
// holds only until the next Record, because growing the vector may move the entries.
RecordedCall& RecordingDevice::Record(RecordedKind kind, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    RecordedCall call;
    call.kind = kind;
    call.a = a;
    call.b = b;
    call.c = c;
    call.d = d;
    m_calls.push_back(std::move(call));
    return m_calls.back();
}

// Null means an unknown or released handle. Callers for which 0 does not mean the back buffer must
// test for it before they ask.
RecordingDevice::Image* RecordingDevice::Find(GpuTexture texture)
{
    if (texture == 0) return &m_backBuffer;
    auto it = m_textures.find(texture);
    return it == m_textures.end() ? nullptr : &it->second;
}

// The back buffer comes back zeroed even at an unchanged size, and all target slots are unbound.
// Textures with their pixels, stage bindings, lights and the bound program survive.
bool RecordingDevice::Reset(int width, int height)
{
    Record(RecordedKind::Reset, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    m_backBuffer.width = width;
    m_backBuffer.height = height;
    m_backBuffer.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    m_target = 0;
    for (GpuTexture& slot : m_slots) slot = 0;
    return true;
}

bool RecordingDevice::BeginScene()
{
    Record(RecordedKind::BeginScene);
    return true;
}

bool RecordingDevice::EndScene()
{
    Record(RecordedKind::EndScene);
    return true;
}

bool RecordingDevice::Present()
{
    Record(RecordedKind::Present);
    return true;
}

// The depth value is not logged. A clear fills the whole image, whatever viewport was last
// recorded.
void RecordingDevice::Clear(uint32_t flags, uint32_t colour, float, uint32_t stencil)
{
    Record(RecordedKind::Clear, flags, colour, stencil);
    // Depth and stencil have no memory here, so a clear without the target flag ends as a log
    // entry.
    if ((flags & D3DCLEAR_TARGET) == 0) return;
    if (Image* target = Find(m_target)) std::fill(target->pixels.begin(), target->pixels.end(), colour);
    // Further targets are cleared with the first, beside a texture only.
    if (m_target == 0) return;
    for (GpuTexture slot : m_slots) {
        // A 0 in slots 1 to 3 means no target, so it is tested first; Find would turn it into the
        // back buffer.
        if (Image* target = slot != 0 ? Find(slot) : nullptr) std::fill(target->pixels.begin(), target->pixels.end(), colour);
    }
}

// Looks in the texture map alone, so 0 gives an empty result; the back buffer is read with
// ReadPixels and source 0.
std::vector<uint32_t> RecordingDevice::Pixels(GpuTexture texture) const
{
    auto it = m_textures.find(texture);
    return it == m_textures.end() ? std::vector<uint32_t>{} : it->second.pixels;
}

// Negative values keep their bits in the unsigned fields: an x of -1 is logged as 0xFFFFFFFF and
// must be cast back to int to compare.
void RecordingDevice::SetViewport(const DeviceViewport& viewport)
{
    Record(RecordedKind::SetViewport, static_cast<uint32_t>(viewport.x), static_cast<uint32_t>(viewport.y),
           static_cast<uint32_t>(viewport.width), static_cast<uint32_t>(viewport.height));
}

// Copies 16 floats, so m must point at a full 4x4 matrix.
void RecordingDevice::SetTransform(uint32_t kind, const float* m)
{
    RecordedCall& call = Record(RecordedKind::SetTransform, kind);
    std::memcpy(call.matrix, m, sizeof call.matrix);
}

void RecordingDevice::SetRenderState(uint32_t state, uint32_t value) { Record(RecordedKind::SetRenderState, state, value); }

void RecordingDevice::SetSamplerState(uint32_t stage, uint32_t type, uint32_t value)
{
    Record(RecordedKind::SetSamplerState, stage, type, value);
}

void RecordingDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value)
{
    Record(RecordedKind::SetTextureStageState, stage, type, value);
}

void RecordingDevice::SetLight(uint32_t index, const DeviceLight& light)
{
    Record(RecordedKind::SetLight, index, light.type);
    // The mask wraps the index while the log keeps it as given: light 9 is stored in entry 1,
    // where Light(9) finds it too.
    m_lights[index & 7] = light;
}

void RecordingDevice::LightEnable(uint32_t index, bool enable) { Record(RecordedKind::LightEnable, index, enable ? 1 : 0); }

// A stage of 16 or more is logged but not tracked, and the handle is not checked against the live
// textures.
void RecordingDevice::SetTexture(uint32_t stage, GpuTexture texture)
{
    Record(RecordedKind::SetTexture, stage, texture);
    if (stage < 16) m_bound[stage] = texture;
}

void RecordingDevice::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride,
                                      uint32_t fvf)
{
    RecordedCall& call = Record(RecordedKind::Draw, type, primitiveCount, stride, fvf);
    // The device is given primitives, not vertices, so the count is derived from the type: 10
    // triangles take 30 vertices as a list and 12 as a strip or fan. Types without a case count
    // one vertex per primitive.
    uint32_t vertexCount = primitiveCount;
    switch (type) {
    case D3DPT_LINELIST: vertexCount = primitiveCount * 2; break;
    case D3DPT_LINESTRIP: vertexCount = primitiveCount + 1; break;
    case D3DPT_TRIANGLELIST: vertexCount = primitiveCount * 3; break;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: vertexCount = primitiveCount + 2; break;
    default: break;
    }
    const auto* bytes = static_cast<const uint8_t*>(vertices);
    // The caller's memory must hold all the derived vertices: a strip of 2 triangles at stride 36
    // copies 4 * 36 = 144 bytes. A strip of 0 triangles still reads 2 vertices.
    call.vertices.assign(bytes, bytes + static_cast<size_t>(vertexCount) * stride);
}

void RecordingDevice::DrawPrimitiveLayout(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride,
                                          const std::vector<VertexAttributeLayout>& layout)
{
    // Recorded as a draw of FVF code 0; the copy of the vertices is the same.
    DrawPrimitiveUP(type, primitiveCount, vertices, stride, 0);
    m_calls.back().d = 0;
    // The name sets this draw apart from a plain one with FVF code 0. Only the number of
    // attributes is kept, not the layout itself.
    m_calls.back().name = "layout of " + std::to_string(layout.size());
}

GpuTexture RecordingDevice::CreateTexture(int width, int height, bool renderTarget)
{
    // A refused size returns before anything is logged and uses up no id. The ids start at 1, so 0
    // is free to mean failure.
    if (width < 1 || height < 1 || width > m_caps.maxTextureWidth || height > m_caps.maxTextureHeight) return 0;
    const GpuTexture id = m_nextTexture++;
    Record(RecordedKind::CreateTexture, id, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
           renderTarget ? 1u : 0u);
    Image& image = m_textures[id];
    image.width = width;
    image.height = height;
    image.renderTarget = renderTarget;
    image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return id;
}

// Unbinds the texture everywhere before erasing it, so no binding is left naming a missing image.
void RecordingDevice::ReleaseTexture(GpuTexture texture)
{
    Record(RecordedKind::ReleaseTexture, texture);
    for (GpuTexture& bound : m_bound) {
        if (bound == texture) bound = 0;
    }
    // Losing the texture in slot 0 sends later clears to the back buffer; slots 1 to 3 keep their
    // other textures.
    if (m_target == texture) m_target = 0;
    for (GpuTexture& slot : m_slots) {
        if (slot == texture) slot = 0;
    }
    m_textures.erase(texture);
}

// The pitch counts pixels, not bytes: for a 2x2 block out of an image 8 wide it is 8, and the
// second row is read from pixels + 8. A rectangle partly outside is refused whole, never clipped,
// and the back buffer cannot be written this way.
bool RecordingDevice::WriteTexture(GpuTexture texture, int x, int y, int w, int h, const uint32_t* pixels, int pitch)
{
    Record(RecordedKind::WriteTexture, texture, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    Image* image = texture == 0 ? nullptr : Find(texture);
    if (image == nullptr || x < 0 || y < 0 || w < 0 || h < 0 || x + w > image->width || y + h > image->height) return false;
    for (int r = 0; r < h; ++r) {
        std::memcpy(&image->pixels[static_cast<size_t>(y + r) * static_cast<size_t>(image->width) + static_cast<size_t>(x)],
                    pixels + static_cast<size_t>(r) * static_cast<size_t>(pitch), static_cast<size_t>(w) * 4);
    }
    return true;
}

// Rows are packed in out without a gap, so it must hold w * h values. Source 0 reads the back
// buffer.
bool RecordingDevice::ReadPixels(GpuTexture source, int x, int y, int w, int h, uint32_t* out)
{
    Record(RecordedKind::ReadPixels, source, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    Image* image = Find(source);
    if (image == nullptr || x < 0 || y < 0 || w < 0 || h < 0 || x + w > image->width || y + h > image->height) return false;
    for (int r = 0; r < h; ++r) {
        std::memcpy(out + static_cast<size_t>(r) * static_cast<size_t>(w),
                    &image->pixels[static_cast<size_t>(y + r) * static_cast<size_t>(image->width) + static_cast<size_t>(x)],
                    static_cast<size_t>(w) * 4);
    }
    return true;
}

bool RecordingDevice::CopyRect(GpuTexture destination, int x, int y, GpuTexture source, int sx, int sy, int w, int h)
{
    Record(RecordedKind::CopyRect, destination, source, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    Image* from = Find(source);
    Image* to = Find(destination);
    if (from == nullptr || to == nullptr || w < 0 || h < 0) return false;
    if (sx < 0 || sy < 0 || sx + w > from->width || sy + h > from->height) return false;
    if (x < 0 || y < 0 || x + w > to->width || y + h > to->height) return false;
    // The temporary block lets source and destination overlap in one image. Moving three pixels of
    // the row 1 2 3 4 one to the right gives 1 1 2 3; copied in place from left to right it would
    // give 1 1 1 1.
    std::vector<uint32_t> block(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) block[static_cast<size_t>(r * w + c)] = from->pixels[static_cast<size_t>((sy + r) * from->width + sx + c)];
    }
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) to->pixels[static_cast<size_t>((y + r) * to->width + x + c)] = block[static_cast<size_t>(r * w + c)];
    }
    return true;
}

// A refused call leaves the slot's earlier binding as it was.
bool RecordingDevice::SetRenderTarget(uint32_t slot, GpuTexture texture)
{
    Record(RecordedKind::SetRenderTarget, slot, texture);
    if (slot >= static_cast<uint32_t>(m_caps.simultaneousRenderTargets)) return false;
    if (texture != 0) {
        Image* image = Find(texture);
        if (image == nullptr || !image->renderTarget) return false;
    }
    if (slot == 0) m_target = texture;
    else m_slots[slot] = texture;
    return true;
}


ProgramBuild RecordingDevice::CreateProgram(const std::string& vertex, const std::string& fragment,
                                            const std::vector<std::pair<std::string, uint32_t>>& attributes)
{
    Record(RecordedKind::CreateProgram, static_cast<uint32_t>(attributes.size()));
    ProgramBuild build;
    if (vertex.find("#error") != std::string::npos || fragment.find("#error") != std::string::npos) {
        // When both texts hold the marker the vertex stage is blamed: 0 is the vertex stage, 1 the
        // fragment stage. A failed build takes no program id.
        build.failedStage = vertex.find("#error") != std::string::npos ? 0 : 1;
        build.log = "#error in the text";
        return build;
    }
    GR_ScanUniformDeclarations(vertex, build.uniforms);
    GR_ScanUniformDeclarations(fragment, build.uniforms);
    build.program = m_nextProgram++;
    return build;
}

// Programs have no stored object, so nothing is freed, and BoundProgram keeps its answer until the
// next SetProgram.
void RecordingDevice::ReleaseProgram(GpuProgram program) { Record(RecordedKind::ReleaseProgram, program); }

void RecordingDevice::SetProgram(GpuProgram program)
{
    Record(RecordedKind::SetProgram, program);
    m_program = program;
}

void RecordingDevice::SetProgramUniform(GpuProgram program, const ProgramUniform& uniform, int count, const void* values)
{
    RecordedCall& call = Record(RecordedKind::SetProgramUniform, program, static_cast<uint32_t>(uniform.location),
                                static_cast<uint32_t>(count));
    call.name = uniform.name;
    // A 4x4 matrix uniform with a count of 2 reads 2 * 16 = 32 values. A negative count reads
    // none, though the log keeps it as given.
    const size_t n = static_cast<size_t>(std::max(count, 0)) * static_cast<size_t>(uniform.columns * uniform.rows);
    for (size_t i = 0; i < n; ++i) {
        // The integer flag decides how the caller's memory is read. Integers become floats, which
        // are exact up to 2^24.
        call.values.push_back(uniform.integer ? static_cast<float>(static_cast<const int32_t*>(values)[i])
                                              : static_cast<const float*>(values)[i]);
    }
}
