#pragma once
// The null graphics device, chosen with "-nographics": a device without a GPU
// for runs whose pictures nobody looks at (tests of a game's logic, batch and
// server runs). The drawing layer works as on the GL device -- every draw
// event runs, vertex batches are built and sent here, states, transforms,
// textures, targets and programs are set -- but no draw is rasterised, and no
// GL driver is loaded or context made.
//
// Textures and the back buffer keep real pixels in memory: what the
// processor writes (the texture pages sprite masks are read from) reads back
// exactly, and clears and copies act on it. A target drawn into no longer
// holds true pixels, so reading it (or anything copied from it) fails as a
// read the device cannot give does, rather than answering pixels that were
// never drawn; clearing it whole makes it readable again. Programs all link,
// their uniforms read from the texts' declarations.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "runner/graphics/graphics_device.h"

// What a null device was sent: frames presented, draw calls and the
// primitives they held (a quad or a sprite counts two triangles).
struct NullDeviceCounts {
    uint64_t presents = 0;
    uint64_t draws = 0;
    uint64_t primitives = 0;
};

class NullDevice final : public GraphicsDevice {
public:
    NullDevice(int width, int height);
    // Logs what it was sent, so a run's log shows that it drew.
    ~NullDevice() override;
    static DeviceCaps Caps();

    const NullDeviceCounts& Counts() const { return m_counts; }

    DeviceCaps GetDeviceCaps() const override { return Caps(); }
    int BackBufferWidth() const override { return m_backBuffer.width; }
    int BackBufferHeight() const override { return m_backBuffer.height; }
    bool Reset(int width, int height) override;
    bool BeginScene() override { return true; }
    bool EndScene() override { return true; }
    bool Present() override;
    void Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;
    void SetViewport(const DeviceViewport& viewport) override { m_viewport = viewport; }
    void SetTransform(uint32_t, const float*) override {}
    void SetRenderState(uint32_t, uint32_t) override {}
    void SetSamplerState(uint32_t, uint32_t, uint32_t) override {}
    void SetTextureStageState(uint32_t, uint32_t, uint32_t) override {}
    void SetTexture(uint32_t, GpuTexture) override {}
    void SetLight(uint32_t, const DeviceLight&) override {}
    void LightEnable(uint32_t, bool) override {}
    void DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride,
                         uint32_t fvf) override;
    void DrawPrimitiveLayout(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride,
                             const std::vector<VertexAttributeLayout>& layout) override;
    void DrawQuadsUP(uint32_t quadCount, const void* vertices, uint32_t stride, uint32_t fvf, bool otherDiagonal) override;
    void DrawSpritesUP(uint32_t count, const DeviceSprite* sprites) override;
    void DrawPageSpritesUP(uint32_t count, const DevicePageSprite* sprites) override;
    GpuTexture CreateTexture(int width, int height, bool renderTarget) override;
    // The pixels copied in once, with no clear before them.
    GpuTexture CreateTextureWithPixels(int width, int height, bool compressed, const uint32_t* pixels) override;
    void ReleaseTexture(GpuTexture texture) override;
    bool WriteTexture(GpuTexture texture, int x, int y, int w, int h, const uint32_t* pixels, int pitch) override;
    bool ReadPixels(GpuTexture source, int x, int y, int w, int h, uint32_t* out) override;
    bool CopyRect(GpuTexture destination, int x, int y, GpuTexture source, int sx, int sy, int w, int h) override;
    bool SetRenderTarget(uint32_t slot, GpuTexture texture) override;
    ProgramBuild CreateProgram(const std::string& vertex, const std::string& fragment,
                               const std::vector<std::pair<std::string, uint32_t>>& attributes) override;
    void ReleaseProgram(GpuProgram) override {}
    void SetProgram(GpuProgram) override {}
    void SetProgramUniform(GpuProgram, const ProgramUniform&, int, const void*) override {}

private:
    struct Image {
        int width = 0;
        int height = 0;
        bool renderTarget = false;
        bool drawn = false;  // drawn into since last cleared whole: its pixels are not true
        std::vector<uint32_t> pixels;
    };
    static constexpr int kSlots = 4;

    Image* Find(GpuTexture texture);
    // A draw of primitives into the bound targets.
    void Drawn(uint64_t primitives);

    Image m_backBuffer;
    std::unordered_map<GpuTexture, Image> m_textures;
    GpuTexture m_nextTexture = 1;
    GpuTexture m_slots[kSlots] = {};  // slot 0: 0 is the back buffer
    DeviceViewport m_viewport;
    GpuProgram m_nextProgram = 1;
    NullDeviceCounts m_counts;
};
