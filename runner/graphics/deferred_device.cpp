/*
 * Sits between the renderer and a real graphics device, and m_device decides the path a call
 * takes. While it is null, the setters and small texture calls record into the m_ members, a few
 * queries answer without the GPU, and the rest go through Ensure. Ensure is the one place that
 * sets m_device: it replays the records through GiveKept, and later calls are plain forwards. A
 * failed attempt latches m_failed; from then on calls that need the GPU return null, 0, false,
 * defaults or do nothing, while the setters go on recording.
 */
#include "runner/graphics/deferred_device.h"

#include <algorithm>
#include <cstring>

namespace {

// Gives the index into m_transforms and m_transformSet, or -1 for a kind that is not kept.
int TransformSlot(uint32_t kind)
{
    return kind == D3DTS_VIEW ? 0 : kind == D3DTS_PROJECTION ? 1 : kind == D3DTS_WORLD ? 2 : -1;
}

// The inverse of TransformSlot: entry n must be the kind that TransformSlot maps to n, or GiveKept
// would replay a matrix under the wrong kind.
constexpr uint32_t kTransformKinds[3] = {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_WORLD};

}  // namespace

DeferredDevice::DeferredDevice(Owner owner) : m_owner(std::move(owner)) {}

DeferredDevice::~DeferredDevice() = default;

// Makes the device at most once. After a failure m_failed returns null at once, so the owner's
// make is not run again for each later draw.
GraphicsDevice* DeferredDevice::Ensure()
{
    if (m_device != nullptr || m_failed) return m_device.get();
    std::unique_ptr<GraphicsDevice> device = m_owner.make ? m_owner.make() : nullptr;
    if (device == nullptr) {
        m_failed = true;
        return nullptr;
    }
    // Replays straight into the new device while m_device is still null. m_device must be set
    // before made runs, so that calls the callback makes on this object are forwarded and a nested
    // Ensure returns the device instead of making another.
    GiveKept(*device);
    m_device = std::move(device);
    // From here the real device owns the textures. Dropping the entries also drops their pixel
    // copies.
    m_textures = {};
    if (m_owner.made) m_owner.made(*m_device);
    return m_device.get();
}

// Sends the last value of each thing that was set and leaves the rest at the device's own
// defaults. States go out in index order, not in the order the calls came.
void DeferredDevice::GiveKept(GraphicsDevice& device)
{
    // Textures first, in their order, so the ids match and the bindings below find them.
    for (const KeptTexture& kept : m_textures) {
        const GpuTexture id = kept.compressed ? device.CreateCompressedTexture(kept.width, kept.height)
                                              : device.CreateTexture(kept.width, kept.height, kept.renderTarget);
        if (id == 0) continue;
        // A released texture is still created so that it uses up its number. With textures 1, 2
        // and 3 kept and 2 released, the third must still come out as 3, because callers already
        // hold that id.
        if (kept.released) {
            device.ReleaseTexture(id);
        } else if (!kept.pixels.empty()) {
            // The kept copy is the whole image with no padding between rows, so the pitch is the
            // texture's width. A texture never written has no pixels and skips the upload.
            device.WriteTexture(id, 0, 0, kept.width, kept.height, kept.pixels.data(), kept.width);
        }
    }
    for (uint32_t state = 0; state < m_renderStates.size(); ++state) {
        if (m_renderStates[state].set) device.SetRenderState(state, m_renderStates[state].value);
    }
    for (uint32_t stage = 0; stage < kStages; ++stage) {
        for (uint32_t type = 0; type < kStageTypes; ++type) {
            if (m_samplerStates[stage][type].set) device.SetSamplerState(stage, type, m_samplerStates[stage][type].value);
            if (m_stageStates[stage][type].set) device.SetTextureStageState(stage, type, m_stageStates[stage][type].value);
        }
        if (m_bound[stage].set) device.SetTexture(stage, m_bound[stage].value);
    }
    // A light's definition and its switch are recorded apart, so a light that was only switched on
    // gets just the LightEnable call.
    for (uint32_t light = 0; light < DEVICE_LIGHTS; ++light) {
        if (m_lightSet[light]) device.SetLight(light, m_lights[light]);
        if (m_lightOn[light].set) device.LightEnable(light, m_lightOn[light].value != 0);
    }
    for (int slot = 0; slot < 3; ++slot) {
        if (m_transformSet[slot]) device.SetTransform(kTransformKinds[slot], m_transforms[slot].data());
    }
    if (m_viewportSet) device.SetViewport(m_viewport);
    if (m_standIn != 0) device.SetBackBufferStandIn(m_standIn);
}

DeviceCaps DeferredDevice::GetDeviceCaps() const
{
    // The answers are the driver's: asking for them makes the device.
    GraphicsDevice* device = const_cast<DeferredDevice*>(this)->Ensure();
    return device != nullptr ? device->GetDeviceCaps() : DeviceCaps{};
}

// Asking for the size does not make the device. An owner without a width function gives 0.
int DeferredDevice::BackBufferWidth() const
{
    if (m_device != nullptr) return m_device->BackBufferWidth();
    return m_owner.width ? m_owner.width() : 0;
}

int DeferredDevice::BackBufferHeight() const
{
    if (m_device != nullptr) return m_device->BackBufferHeight();
    return m_owner.height ? m_owner.height() : 0;
}

void DeferredDevice::SetMultisample(int samples)
{
    // Only a reset applies it, and a reset makes the device anyway.
    if (GraphicsDevice* device = Ensure()) device->SetMultisample(samples);
}

// Makes the device first if needed, then resets it to the given size. False covers both a device
// that cannot be made and a reset that fails.
bool DeferredDevice::Reset(int width, int height)
{
    GraphicsDevice* device = Ensure();
    return device != nullptr && device->Reset(width, height);
}

// A scene alone does not make the device: without one, beginning and ending both report success,
// even after a failed attempt.
bool DeferredDevice::BeginScene() { return m_device == nullptr || m_device->BeginScene(); }

bool DeferredDevice::EndScene() { return m_device == nullptr || m_device->EndScene(); }

bool DeferredDevice::Present()
{
    GraphicsDevice* device = Ensure();
    return device != nullptr && device->Present();
}

void DeferredDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil)
{
    if (GraphicsDevice* device = Ensure()) device->Clear(flags, colour, z, stencil);
}

void DeferredDevice::SetViewport(const DeviceViewport& viewport)
{
    if (m_device != nullptr) return m_device->SetViewport(viewport);
    m_viewport = viewport;
    m_viewportSet = true;
}

void DeferredDevice::SetTransform(uint32_t kind, const float* m)
{
    if (m_device != nullptr) return m_device->SetTransform(kind, m);
    const int slot = TransformSlot(kind);
    // Other kinds and a null matrix are dropped here. The 16 floats are copied, so the caller may
    // reuse its array after the call.
    if (slot < 0 || m == nullptr) return;
    std::memcpy(m_transforms[static_cast<size_t>(slot)].data(), m, sizeof(float) * 16);
    m_transformSet[static_cast<size_t>(slot)] = true;
}

void DeferredDevice::SetRenderState(uint32_t state, uint32_t value)
{
    if (m_device != nullptr) return m_device->SetRenderState(state, value);
    // States numbered 256 and up are not kept. Setting a state again overwrites the earlier value.
    if (state < m_renderStates.size()) m_renderStates[state] = {value, true};
}

void DeferredDevice::SetSamplerState(uint32_t stage, uint32_t type, uint32_t value)
{
    if (m_device != nullptr) return m_device->SetSamplerState(stage, type, value);
    if (stage < kStages && type < kStageTypes) m_samplerStates[stage][type] = {value, true};
}

void DeferredDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value)
{
    if (m_device != nullptr) return m_device->SetTextureStageState(stage, type, value);
    if (stage < kStages && type < kStageTypes) m_stageStates[stage][type] = {value, true};
}

void DeferredDevice::SetTexture(uint32_t stage, GpuTexture texture)
{
    if (m_device != nullptr) return m_device->SetTexture(stage, texture);
    if (stage < kStages) m_bound[stage] = {texture, true};
}

void DeferredDevice::SetLight(uint32_t index, const DeviceLight& light)
{
    if (m_device != nullptr) return m_device->SetLight(index, light);
    // The low three bits pick the slot, so before the device exists index 9 lands on light 1.
    // LightEnable wraps the same way, which keeps a light's definition and switch together.
    m_lights[index & 7] = light;
    m_lightSet[index & 7] = true;
}

void DeferredDevice::LightEnable(uint32_t index, bool enable)
{
    if (m_device != nullptr) return m_device->LightEnable(index, enable);
    m_lightOn[index & 7] = {enable ? 1u : 0u, true};
}

void DeferredDevice::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride,
                                     uint32_t fvf)
{
    // With no device to be had the draw is dropped silently; the other draw calls behave the same.
    if (GraphicsDevice* device = Ensure()) device->DrawPrimitiveUP(type, primitiveCount, vertices, stride, fvf);
}

void DeferredDevice::DrawPrimitiveLayout(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride,
                                         const std::vector<VertexAttributeLayout>& layout)
{
    if (GraphicsDevice* device = Ensure()) device->DrawPrimitiveLayout(type, primitiveCount, vertices, stride, layout);
}

void DeferredDevice::DrawQuadsUP(uint32_t quadCount, const void* vertices, uint32_t stride, uint32_t fvf, bool otherDiagonal)
{
    if (GraphicsDevice* device = Ensure()) device->DrawQuadsUP(quadCount, vertices, stride, fvf, otherDiagonal);
}

void DeferredDevice::DrawSpritesUP(uint32_t count, const DeviceSprite* sprites)
{
    if (GraphicsDevice* device = Ensure()) device->DrawSpritesUP(count, sprites);
}

void DeferredDevice::DrawPageSpritesUP(uint32_t count, const DevicePageSprite* sprites)
{
    if (GraphicsDevice* device = Ensure()) device->DrawPageSpritesUP(count, sprites);
}

// Returns the id the real device will give later: the list's size after the push, so the first
// texture is 1. A side below 1 gives 0 and takes no number. For a 2048 side Ensure replays the
// kept textures first, so the new one is numbered after them.
GpuTexture DeferredDevice::CreateTexture(int width, int height, bool renderTarget)
{
    if (m_device == nullptr && !m_failed && width <= kSureSide && height <= kSureSide) {
        if (width < 1 || height < 1) return 0;
        KeptTexture kept;
        kept.width = width;
        kept.height = height;
        kept.renderTarget = renderTarget;
        m_textures.push_back(std::move(kept));
        return static_cast<GpuTexture>(m_textures.size());
    }
    // Whether a larger side fits is the device's to say.
    GraphicsDevice* device = Ensure();
    return device != nullptr ? device->CreateTexture(width, height, renderTarget) : 0;
}

GpuTexture DeferredDevice::CreateCompressedTexture(int width, int height)
{
    if (m_device == nullptr && !m_failed && width <= kSureSide && height <= kSureSide) {
        // The size test above is the one CreateTexture makes, so this call records an entry and
        // does not make the device; id - 1 is then the entry just pushed.
        const GpuTexture id = CreateTexture(width, height, false);
        if (id != 0) m_textures[id - 1].compressed = true;
        return id;
    }
    GraphicsDevice* device = Ensure();
    return device != nullptr ? device->CreateCompressedTexture(width, height) : 0;
}

GpuTexture DeferredDevice::CreateTextureWithPixels(int width, int height, bool compressed, const uint32_t* pixels)
{
    // Kept as any other texture until the device is made; passed on after.
    if (m_device == nullptr) return GraphicsDevice::CreateTextureWithPixels(width, height, compressed, pixels);
    return m_device->CreateTextureWithPixels(width, height, compressed, pixels);
}

void DeferredDevice::ReleaseTexture(GpuTexture texture)
{
    if (m_device != nullptr) return m_device->ReleaseTexture(texture);
    if (texture == 0 || texture > m_textures.size()) return;
    KeptTexture& kept = m_textures[texture - 1];
    // The entry stays in the list, since removing it would shift the ids of the textures after it.
    kept.released = true;
    kept.pixels = {};
    // Clears the uses of the id, so that the replay does not designate or bind a released texture.
    // A stage that held it keeps its set mark and is sent texture 0.
    if (m_standIn == texture) m_standIn = 0;
    for (KeptValue& bound : m_bound) {
        if (bound.value == texture) bound.value = 0;
    }
}

// Before the device exists this follows its own checks: an unknown or released id, null pixels or
// a rectangle reaching outside the texture gives false and changes nothing.
bool DeferredDevice::WriteTexture(GpuTexture texture, int x, int y, int w, int h, const uint32_t* pixels, int pitch)
{
    if (m_device != nullptr) return m_device->WriteTexture(texture, x, y, w, h, pixels, pitch);
    if (texture == 0 || texture > m_textures.size() || m_textures[texture - 1].released) return false;
    KeptTexture& kept = m_textures[texture - 1];
    // The sums are made in 64 bits because x + w can overflow an int, as with x = 2147483647 and w
    // = 1, and a wrapped sum would pass the test.
    if (pixels == nullptr || x < 0 || y < 0 || w < 0 || h < 0 || int64_t{x} + w > kept.width ||
        int64_t{y} + h > kept.height) {
        return false;
    }
    // An empty rectangle succeeds without allocating, so the texture still counts as never
    // written.
    if (w == 0 || h == 0) return true;
    // The first write allocates the full image, zero-filled; places no write reaches are later
    // uploaded as 0.
    if (kept.pixels.empty()) kept.pixels.assign(static_cast<size_t>(kept.width) * static_cast<size_t>(kept.height), 0);
    for (int row = 0; row < h; ++row) {
        // The pitch counts pixels, not bytes. In a texture 64 wide, a write at x = 3, y = 2 puts
        // its first row at index 2 * 64 + 3 = 131.
        const uint32_t* from = pixels + static_cast<size_t>(row) * static_cast<size_t>(pitch);
        std::copy(from, from + w, kept.pixels.begin() + static_cast<std::ptrdiff_t>((y + row) * kept.width + x));
    }
    return true;
}

bool DeferredDevice::ReadPixels(GpuTexture source, int x, int y, int w, int h, uint32_t* out)
{
    GraphicsDevice* device = Ensure();
    return device != nullptr && device->ReadPixels(source, x, y, w, h, out);
}

bool DeferredDevice::CopyRect(GpuTexture destination, int x, int y, GpuTexture source, int sx, int sy, int w, int h)
{
    GraphicsDevice* device = Ensure();
    return device != nullptr && device->CopyRect(destination, x, y, source, sx, sy, w, h);
}

// Targets are not recorded, so this makes the device even when texture is 0.
bool DeferredDevice::SetRenderTarget(uint32_t slot, GpuTexture texture)
{
    GraphicsDevice* device = Ensure();
    return device != nullptr && device->SetRenderTarget(slot, texture);
}

// Designating is no reason to make the device: nothing is drawn yet.
void DeferredDevice::SetBackBufferStandIn(GpuTexture texture)
{
    if (m_device != nullptr) return m_device->SetBackBufferStandIn(texture);
    m_standIn = texture;
}

bool DeferredDevice::BackBufferHoldsStandIn() const { return m_device != nullptr && m_device->BackBufferHoldsStandIn(); }
bool DeferredDevice::HoldBackBufferStandIn() { return m_device != nullptr && m_device->HoldBackBufferStandIn(); }

ProgramBuild DeferredDevice::CreateProgram(const std::string& vertex, const std::string& fragment,
                                           const std::vector<std::pair<std::string, uint32_t>>& attributes)
{
    GraphicsDevice* device = Ensure();
    if (device != nullptr) return device->CreateProgram(vertex, fragment, attributes);
    // Reports the missing device in the form of a failed build, so callers can read the reason
    // from log.
    ProgramBuild failed;
    failed.failedStage = 0;
    failed.log = "no graphics device";
    return failed;
}

void DeferredDevice::ReleaseProgram(GpuProgram program)
{
    if (m_device != nullptr) m_device->ReleaseProgram(program);
}

// Before the device is made no program exists, so the only program there is
// to use is none, the device's start state.
void DeferredDevice::SetProgram(GpuProgram program)
{
    if (m_device != nullptr) m_device->SetProgram(program);
}

void DeferredDevice::SetProgramUniform(GpuProgram program, const ProgramUniform& uniform, int count, const void* values)
{
    // Values sent before the device exists are dropped, not kept: there is no program yet for them
    // to belong to.
    if (m_device != nullptr) m_device->SetProgramUniform(program, uniform, count, values);
}
