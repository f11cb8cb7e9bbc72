/*
 * Sits between the engine's own numbering of render and sampler states and the Direct3D device.
 * Setters change a shadow copy in g_RenderStateManager and mark what differs from the values last
 * sent; Flush then passes the marked ones through the Apply functions, which translate them and
 * call the device. Beside the manager, g_Wishes remembers requested settings such as fog, hidden
 * and repeat, because the state derived from them can depend on the 3-D mode, the projection or
 * the device. GR_D3D_RestoreStates rebuilds the states from those wishes and sends everything
 * again.
 */
#include "runner/graphics/render_state.h"

#include <cstring>

#include "runner/core/console.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/graphics_device.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/vertex_batch.h"

CRenderStateManager g_RenderStateManager;

namespace {

// Render states travel as 32-bit integers, so a float is passed by its bits: 1.0 becomes
// 0x3F800000. The memcpy does this without breaking the aliasing rules.
uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Indexed by engine state id, in the same order as kRenderTranslations, and holding engine values
// before translation. A missing entry would shift the later ones and leave a 0 at the end without
// a compile error.
constexpr uint32_t kRenderDefaults[RENDER_STATE_COUNT] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, 0 /* fog start 0.0 */, 0x3F800000u /* fog end 1.0 */,
    0, 0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6,
};
// The values of one stage; Reset repeats them for each stage.
constexpr uint32_t kSamplerDefaults[SAMPLER_STATES] = {1, 1, 0, 0, 1, 0, 0x41800000u /* 16.0 */, 0, 16, 2};

// The Direct3D render state each engine state goes to (0: none) and how its
// value is translated.
enum Translate { AsStored, FillMode, ShadeMode, Blend, Cull, Compare, FogMode, Mask15, StencilOp };
struct RenderTranslation {
    uint32_t state;
    Translate translate;
};
// Row n belongs to engine state n, so a row inserted or dropped would send the later states to the
// wrong place. The manager still stores and stacks the states with a 0 row, but they never reach
// the device.
constexpr RenderTranslation kRenderTranslations[RENDER_STATE_COUNT] = {
    {0, AsStored},
    {d3drs::ZENABLE, AsStored},
    {d3drs::FILLMODE, FillMode},
    {d3drs::SHADEMODE, ShadeMode},
    {d3drs::ZWRITEENABLE, AsStored},
    {d3drs::ALPHATESTENABLE, AsStored},
    {d3drs::SRCBLEND, Blend},
    {d3drs::DESTBLEND, Blend},
    {d3drs::CULLMODE, Cull},
    {d3drs::ZFUNC, Compare},
    {d3drs::ALPHAREF, AsStored},
    {d3drs::ALPHAFUNC, Compare},
    {d3drs::ALPHABLENDENABLE, AsStored},
    {d3drs::FOGENABLE, AsStored},
    {0, AsStored},
    {d3drs::FOGCOLOR, AsStored},
    {d3drs::FOGTABLEMODE, FogMode},
    {d3drs::FOGSTART, AsStored},
    {d3drs::FOGEND, AsStored},
    {0, AsStored},
    {d3drs::RANGEFOGENABLE, AsStored},
    {d3drs::LIGHTING, AsStored},
    {0, AsStored},
    {d3drs::FOGVERTEXMODE, FogMode},
    {d3drs::COLORWRITEENABLE, Mask15},
    {d3drs::STENCILENABLE, AsStored},
    {d3drs::STENCILFAIL, StencilOp},
    {d3drs::STENCILZFAIL, StencilOp},
    {d3drs::STENCILPASS, StencilOp},
    {d3drs::STENCILFUNC, Compare},
    {d3drs::STENCILREF, AsStored},
    {d3drs::STENCILMASK, AsStored},
    {d3drs::STENCILWRITEMASK, AsStored},
    {0, AsStored},
    {0, AsStored},
    {0, AsStored},
};

// Values outside a kind's range fall back to one fixed Direct3D value instead of reaching the
// device: an unknown comparison becomes 8 (always), an unknown stencil operation 1 (keep), an
// unknown blend factor 1 (zero).
uint32_t TranslateValue(Translate kind, uint32_t v)
{
    switch (kind) {
    case FillMode: return v == 1 ? 1u : v == 2 ? 2u : 3u;
    case ShadeMode: return v == 1 ? 1u : 2u;
    case Blend: return v >= 2 && v <= 17 ? v : 1u;
    // Engine cull values lie one below Direct3D's: 0 becomes 1 (none), 1 becomes 2 and 2 becomes
    // 3. Anything higher also means no culling.
    case Cull: return v == 1 ? 2u : v == 2 ? 3u : 1u;
    case Compare: return v >= 1 && v <= 7 ? v : 8u;
    case FogMode: return v <= 2 ? v : 3u;
    case Mask15: return v & 15u;
    case StencilOp: return v >= 2 && v <= 8 ? v : 1u;
    case AsStored: break;
    }
    return v;
}

// What was asked for, which can differ from the state in force: hidden may be true while depth
// testing is off outside 3-D mode, and the fog distances stay unscaled here.
struct Wishes {
    bool interpolation[SAMPLER_STAGES];
    bool repeat[SAMPLER_STAGES];
    bool perspective;
    bool hidden;
    bool fogEnable;
    uint32_t fogColour;
    float fogStart;
    float fogEnd;
};
Wishes g_Wishes;
// Not part of the wishes, so a Reset of the manager leaves it alone.
bool g_InterpolationOption = false;

void ResetWishes()
{
    for (int i = 0; i < SAMPLER_STAGES; ++i) {
        g_Wishes.interpolation[i] = true;
        g_Wishes.repeat[i] = false;
    }
    g_Wishes.perspective = true;
    g_Wishes.hidden = true;
    g_Wishes.fogEnable = false;
    g_Wishes.fogColour = 0;
    g_Wishes.fogStart = 0.0f;
    g_Wishes.fogEnd = 1.0f;
}

}  // namespace

// Nothing is sent here. Both copies take the defaults, and since the device may hold something
// else, every state is marked so that a Flush right after sends the full set. Saved stack entries
// are dropped.
void CRenderStateManager::Reset()
{
    for (int i = 0; i < RENDER_STATE_COUNT; ++i) m_render[i] = m_sentRender[i] = kRenderDefaults[i];
    for (int i = 0; i < SAMPLER_COUNT; ++i) m_sampler[i] = m_sentSampler[i] = kSamplerDefaults[i % SAMPLER_STATES];
    // One bit per state, which needs RENDER_STATE_COUNT below 64; a shift by 64 is undefined.
    m_renderDirty = (uint64_t{1} << RENDER_STATE_COUNT) - 1;
    m_samplerDirty[0] = ~uint64_t{0};
    // The second word holds the sampler bits from 64 on, so this form needs a SAMPLER_COUNT from
    // 64 to 127.
    m_samplerDirty[1] = (uint64_t{1} << (SAMPLER_COUNT - 64)) - 1;
    m_anyPending = true;
    m_depth = 0;
    ResetWishes();
}

// Has to follow each change of the dirty words by a setter, or the flag would no longer match
// them.
void CRenderStateManager::Recompute() { m_anyPending = m_renderDirty != 0 || m_samplerDirty[0] != 0 || m_samplerDirty[1] != 0; }

void CRenderStateManager::SetRenderState(int id, uint32_t value)
{
    if (id < 0 || id >= RENDER_STATE_COUNT || m_render[id] == value) return;
    const uint64_t bit = uint64_t{1} << id;
    // Compares with the value last sent, not the previous one. If lighting was sent as 0, then set
    // to 1 and back to 0 before a flush, its bit is cleared again and the device gets no call.
    if (value != m_sentRender[id]) m_renderDirty |= bit;
    else m_renderDirty &= ~bit;
    m_render[id] = value;
    Recompute();
}

void CRenderStateManager::SetSamplerState(int stage, int state, uint32_t value)
{
    if (stage < 0 || stage >= SAMPLER_STAGES || state < 0 || state >= SAMPLER_STATES) return;
    const int index = stage * SAMPLER_STATES + state;
    if (m_sampler[index] == value) return;
    // Sampler states are numbered through all stages and split over two 64-bit words: index 70 is
    // bit 6 of word 1.
    const uint64_t bit = uint64_t{1} << (index % 64);
    if (value != m_sentSampler[index]) m_samplerDirty[index / 64] |= bit;
    else m_samplerDirty[index / 64] &= ~bit;
    m_sampler[index] = value;
    Recompute();
}

// Gives the engine value, whether or not it has been sent. A bad id gives 0, which looks the same
// as a stored 0.
uint32_t CRenderStateManager::GetRenderState(int id) const
{
    return id >= 0 && id < RENDER_STATE_COUNT ? m_render[id] : 0;
}

uint32_t CRenderStateManager::GetSamplerState(int stage, int state) const
{
    if (stage < 0 || stage >= SAMPLER_STAGES || state < 0 || state >= SAMPLER_STATES) return 0;
    return m_sampler[stage * SAMPLER_STATES + state];
}

// Sends marked states in ascending id order. They count as sent even when the Apply function finds
// no device, so a device that appears later needs FlushAll.
void CRenderStateManager::Flush()
{
    for (int id = 0; id < RENDER_STATE_COUNT; ++id) {
        if ((m_renderDirty & (uint64_t{1} << id)) == 0) continue;
        GR_D3D_ApplyRenderState(id, m_render[id]);
        m_sentRender[id] = m_render[id];
    }
    m_renderDirty = 0;
    for (int index = 0; index < SAMPLER_COUNT; ++index) {
        if ((m_samplerDirty[index / 64] & (uint64_t{1} << (index % 64))) == 0) continue;
        GR_D3D_ApplySamplerState(index / SAMPLER_STATES, index % SAMPLER_STATES, m_sampler[index]);
        m_sentSampler[index] = m_sampler[index];
    }
    m_samplerDirty[0] = m_samplerDirty[1] = 0;
    m_anyPending = false;
}

// For a device whose states may no longer match the record of what was sent: every state is marked
// first, so the comparison with the sent values plays no part.
void CRenderStateManager::FlushAll()
{
    m_renderDirty = (uint64_t{1} << RENDER_STATE_COUNT) - 1;
    m_samplerDirty[0] = ~uint64_t{0};
    m_samplerDirty[1] = (uint64_t{1} << (SAMPLER_COUNT - 64)) - 1;
    Flush();
}

// Saves the wanted values, including those not flushed yet, but not the wishes. On a full stack
// nothing is saved and the depth stays as it is.
void CRenderStateManager::PushStates()
{
    if (m_depth >= STATE_STACK_DEPTH) {
        if (DebugConsole != nullptr) DebugConsole->Output("GPU state stack has run out of space\n");
        return;
    }
    std::memcpy(m_stack[m_depth].render, m_render, sizeof m_render);
    std::memcpy(m_stack[m_depth].sampler, m_sampler, sizeof m_sampler);
    ++m_depth;
}

void CRenderStateManager::PopStates()
{
    if (m_depth == 0) {
        if (DebugConsole != nullptr) DebugConsole->Output("Attempting to drop below bottom of GPU state stack\n");
    } else {
        --m_depth;
    }
    const Entry entry = m_stack[m_depth];
    // Restoring through the setters marks only what differs from the values last sent; the device
    // sees the change at the next flush.
    for (int id = 0; id < RENDER_STATE_COUNT; ++id) SetRenderState(id, entry.render[id]);
    for (int index = 0; index < SAMPLER_COUNT; ++index) {
        SetSamplerState(index / SAMPLER_STATES, index % SAMPLER_STATES, entry.sampler[index]);
    }
}

// State 0 is left out, so out[0] is state 1 and out must hold RENDER_STATE_COUNT - 1 values. They
// are engine values, not translated ones.
int CRenderStateManager::WriteRenderStates(uint32_t* out) const
{
    for (int id = 1; id < RENDER_STATE_COUNT; ++id) out[id - 1] = m_render[id];
    return RENDER_STATE_COUNT - 1;
}

// Goes straight to the device and leaves the manager's sent copy untouched, so a direct call can
// put the two out of step.
void GR_D3D_ApplyRenderState(int id, uint32_t value)
{
    GraphicsDevice* device = GR_Device();
    if (device == nullptr || id < 0 || id >= RENDER_STATE_COUNT) return;
    const RenderTranslation& t = kRenderTranslations[id];
    if (t.state == 0) return;
    device->SetRenderState(t.state, TranslateValue(t.translate, value));
}

// Only the filters and the two address modes are forwarded; the other sampler states are dropped
// here. A filter value other than 1 means point sampling.
void GR_D3D_ApplySamplerState(int stage, int state, uint32_t value)
{
    GraphicsDevice* device = GR_Device();
    if (device == nullptr || stage < 0 || stage >= SAMPLER_STAGES) return;
    const auto s = static_cast<uint32_t>(stage);
    switch (state) {
    case SS_MAGFILTER: device->SetSamplerState(s, d3dsamp::MAGFILTER, value == 1 ? d3dsamp::TEXF_LINEAR : d3dsamp::TEXF_POINT); break;
    case SS_MINFILTER: device->SetSamplerState(s, d3dsamp::MINFILTER, value == 1 ? d3dsamp::TEXF_LINEAR : d3dsamp::TEXF_POINT); break;
    case SS_CLAMPU: device->SetSamplerState(s, d3dsamp::ADDRESSU, value != 0 ? d3dsamp::TADDRESS_CLAMP : d3dsamp::TADDRESS_WRAP); break;
    case SS_CLAMPV: device->SetSamplerState(s, d3dsamp::ADDRESSV, value != 0 ? d3dsamp::TADDRESS_CLAMP : d3dsamp::TADDRESS_WRAP); break;
    default: break;
    }
}

// The pairs are Direct3D blend factors, which TranslateValue passes on unchanged. The default 5, 6
// is source alpha with its inverse; mode 1 adds to the target; mode 3 only darkens, multiplying
// the target by the inverse source colour.
void GR_D3D_SetBlendMode(int mode)
{
    switch (mode) {
    case 1: GR_D3D_SetBlendModeExt(5, 2); break;
    case 2: GR_D3D_SetBlendModeExt(5, 4); break;
    case 3: GR_D3D_SetBlendModeExt(1, 4); break;
    default: GR_D3D_SetBlendModeExt(5, 6); break;
    }
}

// Alpha gets the same factors as colour, so the stored pairs stay equal.
void GR_D3D_SetBlendModeExt(uint32_t source, uint32_t destination)
{
    g_RenderStateManager.SetRenderState(RS_SRCBLEND, source);
    g_RenderStateManager.SetRenderState(RS_SRCBLENDALPHA, source);
    g_RenderStateManager.SetRenderState(RS_DESTBLEND, destination);
    g_RenderStateManager.SetRenderState(RS_DESTBLENDALPHA, destination);
}

// Packs the channels in Direct3D's bit order: red and alpha alone give 1 + 8 = 9.
void GR_D3D_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha)
{
    g_RenderStateManager.SetRenderState(RS_COLORWRITEENABLE, (red ? 1u : 0u) | (green ? 2u : 0u) | (blue ? 4u : 0u) | (alpha ? 8u : 0u));
}

// Without a device the request is dropped, while the neighbouring setters store theirs regardless.
void GR_D3D_SetAlphaTest(bool on)
{
    if (GR_Device() != nullptr) g_RenderStateManager.SetRenderState(RS_ALPHATESTENABLE, on ? 1 : 0);
}

bool GR_D3D_GetAlphaTest() { return g_RenderStateManager.GetRenderState(RS_ALPHATESTENABLE) != 0; }
void GR_D3D_SetAlphaTestRef(uint32_t value) { g_RenderStateManager.SetRenderState(RS_ALPHAREF, value); }
uint32_t GR_D3D_GetAlphaTestRef() { return g_RenderStateManager.GetRenderState(RS_ALPHAREF); }
// On stores 2, which TranslateValue turns into Direct3D's 3, culling counter-clockwise faces.
void GR_D3D_SetCulling(bool on) { g_RenderStateManager.SetRenderState(RS_CULLMODE, on ? 2 : 0); }
void GR_D3D_SetLighting(bool on) { g_RenderStateManager.SetRenderState(RS_LIGHTING, on ? 1 : 0); }
void GR_D3D_SetShading(bool smooth) { g_RenderStateManager.SetRenderState(RS_SHADEMODE, smooth ? 2 : 1); }
void GR_D3D_SetZWriteEnable(bool on) { g_RenderStateManager.SetRenderState(RS_ZWRITEENABLE, on ? 1 : 0); }

// The wish is kept even outside 3-D mode, where depth testing stays off; GR_D3D_RestoreStates
// combines it with the mode again.
void GR_D3D_SetHidden(bool on)
{
    g_Wishes.hidden = on;
    g_RenderStateManager.SetRenderState(RS_ZENABLE, GR_D3D_Get3DMode() && on ? 1 : 0);
}

bool GR_D3D_GetHidden() { return g_Wishes.hidden; }
void GR_D3D_SetPerspective(bool on) { g_Wishes.perspective = on; }
bool GR_D3D_GetPerspective() { return g_Wishes.perspective; }

// Answers 1 for table fog, 2 for vertex fog and 0 for neither or no device. Table fog wins when
// both are offered.
int GR_D3D_GetFogKind()
{
    GraphicsDevice* device = GR_Device();
    if (device == nullptr) return 0;
    const DeviceCaps caps = device->GetDeviceCaps();
    return caps.fogTable ? 1 : caps.fogVertex ? 2 : 0;
}

void GR_D3D_SetFog(bool enable, uint32_t colour, int16_t start, int16_t end)
{
    g_Wishes.fogEnable = enable;
    // Swaps the lowest and third bytes and makes the colour opaque, since the device wants red in
    // the third byte: 0x0000FF becomes 0xFFFF0000.
    g_Wishes.fogColour = 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    g_Wishes.fogStart = static_cast<float>(start);
    g_Wishes.fogEnd = static_cast<float>(end);
    // A device without fog takes the same way out as a request to turn it off. The wish is then
    // off too, but colour and distances are kept.
    const int kind = enable ? GR_D3D_GetFogKind() : 0;
    if (kind == 0) {
        g_Wishes.fogEnable = false;
        g_RenderStateManager.SetRenderState(RS_FOGENABLE, 0);
        return;
    }
    g_RenderStateManager.SetRenderState(RS_FOGENABLE, 1);
    if (kind == 1) {
        g_RenderStateManager.SetRenderState(RS_FOGTABLEMODE, 3);
    } else {
        g_RenderStateManager.SetRenderState(RS_FOGVERTEXMODE, 3);
        g_RenderStateManager.SetRenderState(RS_RANGEFOGENABLE, 1);
    }
    g_RenderStateManager.SetRenderState(RS_FOGCOLOR, g_Wishes.fogColour);
    // Reads the distances stored in the wishes above, so it has to come after them.
    GR_D3D_UpdateFogRange();
}

// Must run again whenever the projection or its z range changes. In an orthographic view the
// distances become fractions of the z range: with near 0 and far 1000, a start of 250 is sent as
// 0.25. Otherwise they are sent as given. The near and far planes must differ, as their distance
// is the divisor.
void GR_D3D_UpdateFogRange()
{
    float zNear = 1.0f, zFar = 32000.0f;
    GR_D3D_GetZRange(zNear, zFar);
    if (GR_D3D_IsOrthographic()) {
        const double range = static_cast<double>(zFar) - static_cast<double>(zNear);
        g_RenderStateManager.SetRenderState(RS_FOGSTART, FloatBits(static_cast<float>((g_Wishes.fogStart - static_cast<double>(zNear)) / range)));
        g_RenderStateManager.SetRenderState(RS_FOGEND, FloatBits(static_cast<float>((g_Wishes.fogEnd - static_cast<double>(zNear)) / range)));
    } else {
        g_RenderStateManager.SetRenderState(RS_FOGSTART, FloatBits(g_Wishes.fogStart));
        g_RenderStateManager.SetRenderState(RS_FOGEND, FloatBits(g_Wishes.fogEnd));
    }
}

void GR_Texture_SetInterpolation(bool on)
{
    for (int stage = 0; stage < SAMPLER_STAGES; ++stage) GR_Texture_SetInterpolationExt(stage, on);
}

void GR_Texture_SetInterpolationExt(int stage, bool on)
{
    if (stage < 0 || stage >= SAMPLER_STAGES) return;
    g_Wishes.interpolation[stage] = on;
    g_RenderStateManager.SetSamplerState(stage, SS_MAGFILTER, on ? 1 : 0);
    g_RenderStateManager.SetSamplerState(stage, SS_MINFILTER, on ? 1 : 0);
}

// Answers for stage 0 alone; other stages may differ after a call to the Ext form.
bool GR_Texture_GetInterpolation() { return g_Wishes.interpolation[0]; }

void GR_Texture_SetRepeat(bool on)
{
    for (int stage = 0; stage < SAMPLER_STAGES; ++stage) GR_Texture_SetRepeatExt(stage, on);
}

void GR_Texture_SetRepeatExt(int stage, bool on)
{
    if (stage < 0 || stage >= SAMPLER_STAGES) return;
    g_Wishes.repeat[stage] = on;
    // Repeat is the opposite of clamp, so on stores 0, which reaches the device as wrap
    // addressing.
    g_RenderStateManager.SetSamplerState(stage, SS_CLAMPU, on ? 0 : 1);
    g_RenderStateManager.SetSamplerState(stage, SS_CLAMPV, on ? 0 : 1);
}

bool GR_Texture_GetRepeat() { return g_Wishes.repeat[0]; }

void GR_Texture_SetBlending(bool on)
{
    // The stage mode is not one of the manager's states, so no dirty bit delays it; the flush has
    // to come before the change.
    GraphicsFlush();
    GR_D3D_SetTextureStageMode(on);
}

void GR_D3D_SetInterpolationOption(bool on) { g_InterpolationOption = on; }
bool GR_D3D_GetInterpolationOption() { return g_InterpolationOption; }

void GR_D3D_RestoreStates()
{
    GraphicsDevice* device = GR_Device();
    if (device == nullptr) return;
    // This state has no row in the translation table, so it is set on the device directly.
    device->SetRenderState(d3drs::NORMALIZENORMALS, 1);
    g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, 1);
    g_RenderStateManager.SetRenderState(RS_ZENABLE, GR_D3D_Get3DMode() && g_Wishes.hidden ? 1 : 0);
    // GR_D3D_SetFog expects the script's byte order, so the stored colour is swapped back first:
    // 0xFFFF0000 goes in as 0x0000FF and is stored as 0xFFFF0000 again. Without this, red and blue
    // would trade places at each restore.
    GR_D3D_SetFog(g_Wishes.fogEnable, ((g_Wishes.fogColour & 0xFF) << 16) | (g_Wishes.fogColour & 0xFF00) | ((g_Wishes.fogColour >> 16) & 0xFF),
                  static_cast<int16_t>(static_cast<int32_t>(g_Wishes.fogStart)), static_cast<int16_t>(static_cast<int32_t>(g_Wishes.fogEnd)));
    GR_D3D_SetTexture(0, nullptr);
    // Replaces the interpolation wish of every stage with the global option.
    GR_Texture_SetInterpolation(g_InterpolationOption);
    GraphicsFlush();
    GR_D3D_SetTextureStageMode(true);
    // Spreads the repeat setting of stage 0 to all stages, so settings made for single stages end
    // here.
    GR_Texture_SetRepeat(g_Wishes.repeat[0]);
    // Comes last so that it includes the states set above, and sends even those the manager
    // believes the device already has.
    g_RenderStateManager.FlushAll();
}
