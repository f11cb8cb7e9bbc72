#pragma once
// The recording device: a graphics device without a GPU that keeps every
// call made on it, in order, for tests of what the drawing layer sends
// (which states, when a batch is drawn, which matrices). Textures and the back
// buffer hold real pixels in memory, so writes, reads, copies and clears of
// the target round-trip; draws are recorded with their vertices but not
// rasterised.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runner/graphics/graphics_device.h"

enum class RecordedKind {
    Reset,
    BeginScene,
    EndScene,
    Present,
    Clear,
    SetViewport,
    SetTransform,
    SetRenderState,
    SetSamplerState,
    SetTextureStageState,
    SetTexture,
    Draw,
    CreateTexture,
    ReleaseTexture,
    WriteTexture,
    ReadPixels,
    CopyRect,
    SetRenderTarget,
    CreateProgram,
    ReleaseProgram,
    SetProgram,
    SetProgramUniform,
    SetLight,
    LightEnable,
};

struct RecordedCall {
    RecordedKind kind;
    // The call's integer arguments in order (state, value; stage, type,
    // value; type, count, stride, fvf for a draw; flags, colour for a clear).
    uint32_t a = 0, b = 0, c = 0, d = 0;
    float matrix[16] = {};           // SetTransform
    std::vector<uint8_t> vertices;  // Draw: a copy of the vertices drawn
    // SetProgramUniform: the uniform's name and the values sent (ints as floats).
    std::string name;
    std::vector<float> values;
};

class RecordingDevice final : public GraphicsDevice {
public:
    RecordingDevice(int width, int height, DeviceCaps caps = DefaultCaps());
    static DeviceCaps DefaultCaps();

    std::vector<RecordedCall>& Calls() { return m_calls; }
    // The calls of one kind, in order.
    std::vector<RecordedCall> CallsOf(RecordedKind kind) const;
    void ClearCalls() { m_calls.clear(); }
    // The texture bound to a stage at the moment (0 none).
    GpuTexture BoundTexture(uint32_t stage) const;
    int LiveTextures() const { return static_cast<int>(m_textures.size()); }
    // The render target bound to a slot (0: none, or the back buffer in slot 0).
    GpuTexture RenderTarget(uint32_t slot) const { return slot == 0 ? m_target : slot < 4 ? m_slots[slot] : 0; }
    // A copy of a texture's pixels (0xAARRGGBB), empty for an unknown one.
    std::vector<uint32_t> Pixels(GpuTexture texture) const;

    DeviceCaps GetDeviceCaps() const override { return m_caps; }
    int BackBufferWidth() const override { return m_backBuffer.width; }
    int BackBufferHeight() const override { return m_backBuffer.height; }
    bool Reset(int width, int height) override;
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
    // The light last set on an index (a default record when none was).
    const DeviceLight& Light(uint32_t index) const { return m_lights[index & 7]; }
    void DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride,
                         uint32_t fvf) override;
    void DrawPrimitiveLayout(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride,
                             const std::vector<VertexAttributeLayout>& layout) override;
    GpuTexture CreateTexture(int width, int height, bool renderTarget) override;
    void ReleaseTexture(GpuTexture texture) override;
    bool WriteTexture(GpuTexture texture, int x, int y, int w, int h, const uint32_t* pixels, int pitch) override;
    bool ReadPixels(GpuTexture source, int x, int y, int w, int h, uint32_t* out) override;
    bool CopyRect(GpuTexture destination, int x, int y, GpuTexture source, int sx, int sy, int w, int h) override;
    bool SetRenderTarget(uint32_t slot, GpuTexture texture) override;
    // Every program links; its uniforms are read from the texts' plain
    // "uniform type name[n];" declarations. A text holding "#error" fails.
    ProgramBuild CreateProgram(const std::string& vertex, const std::string& fragment,
                               const std::vector<std::pair<std::string, uint32_t>>& attributes) override;
    void ReleaseProgram(GpuProgram program) override;
    void SetProgram(GpuProgram program) override;
    void SetProgramUniform(GpuProgram program, const ProgramUniform& uniform, int count, const void* values) override;
    GpuProgram BoundProgram() const { return m_program; }

private:
    struct Image {
        int width = 0;
        int height = 0;
        bool renderTarget = false;
        std::vector<uint32_t> pixels;
    };
    Image* Find(GpuTexture texture);
    RecordedCall& Record(RecordedKind kind, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0);

    DeviceCaps m_caps;
    Image m_backBuffer;
    std::map<GpuTexture, Image> m_textures;
    GpuTexture m_nextTexture = 1;
    GpuTexture m_target = 0;
    GpuTexture m_slots[4] = {};  // slots 1..3
    GpuTexture m_bound[16] = {};
    std::vector<RecordedCall> m_calls;
    GpuProgram m_nextProgram = 1;
    GpuProgram m_program = 0;
    DeviceLight m_lights[DEVICE_LIGHTS] = {};
};
