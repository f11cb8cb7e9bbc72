#pragma once
// The render-state cache: every fixed-function state of the drawing layer
// passes through one CRenderStateManager. Setting a state only records it;
// Flush (run by GraphicsFlush after each batch) sends to the device exactly
// the states whose wanted value differs from what the device last received.
// While anything is pending the batch opens no append, so a batch is always
// drawn with the states it was built under. Values are 32-bit words; a float
// state holds a float's bits. Also here: the small setters behind the
// draw_set_*, d3d_set_* and texture_set_* built-ins and the restore of the
// device-wide defaults after the device starts or is reset. Main thread only.

#include <cstdint>

inline constexpr int RENDER_STATE_COUNT = 36;
inline constexpr int SAMPLER_STAGES = 8;
inline constexpr int SAMPLER_STATES = 10;
inline constexpr int SAMPLER_COUNT = SAMPLER_STAGES * SAMPLER_STATES;
inline constexpr int STATE_STACK_DEPTH = 32;

enum RenderStateId : int {
    RS_ZENABLE = 1,
    RS_FILLMODE = 2,
    RS_SHADEMODE = 3,
    RS_ZWRITEENABLE = 4,
    RS_ALPHATESTENABLE = 5,
    RS_SRCBLEND = 6,
    RS_DESTBLEND = 7,
    RS_CULLMODE = 8,
    RS_ZFUNC = 9,
    RS_ALPHAREF = 10,
    RS_ALPHAFUNC = 11,
    RS_ALPHABLENDENABLE = 12,
    RS_FOGENABLE = 13,
    RS_FOGCOLOR = 15,
    RS_FOGTABLEMODE = 16,
    RS_FOGSTART = 17,
    RS_FOGEND = 18,
    RS_RANGEFOGENABLE = 20,
    RS_LIGHTING = 21,
    RS_FOGVERTEXMODE = 23,
    RS_COLORWRITEENABLE = 24,
    RS_STENCILENABLE = 25,
    RS_STENCILFAIL = 26,
    RS_STENCILZFAIL = 27,
    RS_STENCILPASS = 28,
    RS_STENCILFUNC = 29,
    RS_STENCILREF = 30,
    RS_STENCILMASK = 31,
    RS_STENCILWRITEMASK = 32,
    RS_SEPARATEALPHABLENDENABLE = 33,
    RS_SRCBLENDALPHA = 34,
    RS_DESTBLENDALPHA = 35,
};

enum SamplerStateId : int {
    SS_MAGFILTER = 0,
    SS_MINFILTER = 1,
    SS_CLAMPU = 2,
    SS_CLAMPV = 3,
    SS_MIPFILTER = 4,
    SS_MINMIP = 5,
    SS_MAXMIP = 6,
    SS_MIPBIAS = 7,
    SS_MAXANISOTROPY = 8,
    SS_MIPENABLE = 9,
};

class CRenderStateManager {
public:
    void Reset();
    void SetRenderState(int id, uint32_t value);
    void SetSamplerState(int stage, int state, uint32_t value);
    uint32_t GetRenderState(int id) const;
    uint32_t GetSamplerState(int stage, int state) const;
    bool AnyPending() const { return m_anyPending; }
    void Flush();
    void FlushAll();
    void PushStates();
    void PopStates();
    int StackDepth() const { return m_depth; }
    // The current render values 1..35 into out[0..34] (the debugger's
    // block of 35 words); returns 35.
    int WriteRenderStates(uint32_t* out) const;

private:
    struct Entry {
        uint32_t render[RENDER_STATE_COUNT];
        uint32_t sampler[SAMPLER_COUNT];
    };
    void Recompute();

    uint64_t m_renderDirty = 0;
    uint64_t m_samplerDirty[2] = {};
    uint32_t m_sentRender[RENDER_STATE_COUNT] = {};
    uint32_t m_sentSampler[SAMPLER_COUNT] = {};
    uint32_t m_render[RENDER_STATE_COUNT] = {};
    uint32_t m_sampler[SAMPLER_COUNT] = {};
    bool m_anyPending = false;
    Entry m_stack[STATE_STACK_DEPTH] = {};
    int m_depth = 0;
};

extern CRenderStateManager g_RenderStateManager;

// The translations to the device's own states; ids without one send nothing.
void GR_D3D_ApplyRenderState(int id, uint32_t value);
void GR_D3D_ApplySamplerState(int stage, int state, uint32_t value);

// State setters.
void GR_D3D_SetBlendMode(int mode);
void GR_D3D_SetBlendModeExt(uint32_t source, uint32_t destination);
void GR_D3D_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha);
void GR_D3D_SetAlphaTest(bool on);
bool GR_D3D_GetAlphaTest();
void GR_D3D_SetAlphaTestRef(uint32_t value);
uint32_t GR_D3D_GetAlphaTestRef();
void GR_D3D_SetCulling(bool on);
void GR_D3D_SetLighting(bool on);
void GR_D3D_SetShading(bool smooth);
void GR_D3D_SetZWriteEnable(bool on);
void GR_D3D_SetHidden(bool on);
void GR_D3D_SetPerspective(bool on);
bool GR_D3D_GetPerspective();
bool GR_D3D_GetHidden();
// colour: script colour 0xBBGGRR; start and end are 16-bit integers.
void GR_D3D_SetFog(bool enable, uint32_t colour, int16_t start, int16_t end);
void GR_D3D_UpdateFogRange();
// 1 table fog, 2 vertex fog, 0 none.
int GR_D3D_GetFogKind();
void GR_Texture_SetInterpolation(bool on);
void GR_Texture_SetInterpolationExt(int stage, bool on);
bool GR_Texture_GetInterpolation();
void GR_Texture_SetRepeat(bool on);
void GR_Texture_SetRepeatExt(int stage, bool on);
bool GR_Texture_GetRepeat();
void GR_Texture_SetBlending(bool on);
void GR_D3D_RestoreStates();

// The game's texture-interpolation option (the device start's flag 8),
// which the restore applies.
void GR_D3D_SetInterpolationOption(bool on);
bool GR_D3D_GetInterpolationOption();
