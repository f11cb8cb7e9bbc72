#pragma once
// A graphics device made on first real need. A headless run installs it in
// place of the GL device: making a context loads the driver and is most of
// such a run's start-up, and a run may end without drawing anything. Until
// something needs the GPU (a draw, a clear, a read, a copy, a render target,
// a program, the device's capabilities, a texture larger than every GL 3.3
// device takes) it keeps the states, transforms, lights and bound textures
// sent to it and the textures made on it with their pixels, and answers the
// back buffer's size from its owner. Then it makes the real device, gives it
// what it kept, and passes every call on from there.
//
// Texture ids are the real device's: both number textures 1, 2, 3... in
// the order they are made, so the kept textures are made again in their
// order (a released one too, released again at once).

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "runner/graphics/graphics_device.h"

class DeferredDevice final : public GraphicsDevice {
public:
    struct Owner {
        // Makes the real device; null when it cannot (the owner reports why).
        std::function<std::unique_ptr<GraphicsDevice>()> make;
        // The back buffer's size before the device exists.
        std::function<int()> width;
        std::function<int()> height;
        // Runs once the real device has what was kept.
        std::function<void(GraphicsDevice&)> made;
    };
    // Every GL 3.3 device makes textures up to this side.
    static constexpr int kSureSide = 1024;

    explicit DeferredDevice(Owner owner);
    ~DeferredDevice() override;

    // The real device, made now if it is not yet (null when it cannot be).
    GraphicsDevice* Ensure();
    bool Made() const { return m_device != nullptr; }

    DeviceCaps GetDeviceCaps() const override;
    int BackBufferWidth() const override;
    int BackBufferHeight() const override;
    int SureTextureSide() const override { return kSureSide; }
    bool Reset(int width, int height) override;
    void SetMultisample(int samples) override;
    bool BeginScene() override;
    bool EndScene() override;
    bool Present() override;
    void Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;
    void SetViewport(const DeviceViewport& viewport) override;
    void SetTransform(uint32_t kind, const float* m) override;
    void SetRenderState(uint32_t state, uint32_t value) override;
    void SetSamplerState(uint32_t stage, uint32_t type, uint32_t value) override;
    void SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
    void SetTexture(uint32_t stage, GpuTexture texture) override;
    void SetLight(uint32_t index, const DeviceLight& light) override;
    void LightEnable(uint32_t index, bool enable) override;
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
    bool BackBufferHoldsStandIn() const override;
    bool HoldBackBufferStandIn() override;
    ProgramBuild CreateProgram(const std::string& vertex, const std::string& fragment,
                               const std::vector<std::pair<std::string, uint32_t>>& attributes) override;
    void ReleaseProgram(GpuProgram program) override;
    void SetProgram(GpuProgram program) override;
    void SetProgramUniform(GpuProgram program, const ProgramUniform& uniform, int count, const void* values) override;
    DeviceFrameFences FrameFences() const override { return m_device != nullptr ? m_device->FrameFences() : DeviceFrameFences{}; }

private:
    struct KeptTexture {
        int width = 0;
        int height = 0;
        bool renderTarget = false;
        bool compressed = false;
        bool released = false;
        std::vector<uint32_t> pixels;  // empty until written
    };
    // A state set before the device exists: sent when it is made.
    struct KeptValue {
        uint32_t value = 0;
        bool set = false;
    };
    static constexpr int kStages = 8;
    static constexpr int kStageTypes = 16;

    void GiveKept(GraphicsDevice& device);

    Owner m_owner;
    std::unique_ptr<GraphicsDevice> m_device;
    bool m_failed = false;
    std::vector<KeptTexture> m_textures;  // id - 1
    std::array<KeptValue, 256> m_renderStates{};
    std::array<std::array<KeptValue, kStageTypes>, kStages> m_samplerStates{};
    std::array<std::array<KeptValue, kStageTypes>, kStages> m_stageStates{};
    std::array<KeptValue, kStages> m_bound{};
    std::array<KeptValue, DEVICE_LIGHTS> m_lightOn{};
    std::array<DeviceLight, DEVICE_LIGHTS> m_lights{};
    std::array<bool, DEVICE_LIGHTS> m_lightSet{};
    // View, projection, world.
    std::array<std::array<float, 16>, 3> m_transforms{};
    std::array<bool, 3> m_transformSet{};
    DeviceViewport m_viewport;
    bool m_viewportSet = false;
    GpuTexture m_standIn = 0;
};
