// Drawing a system's particles and the shape textures. Shape particles are
// written as sprite records (one each: centre, half size, turn, colour)
// straight into the vertex batch, a whole run of one texture and one blend
// mode per allocation, so a system of one shape costs one draw call; the
// device makes the quads of them. Sprite
// particles and shapes replaced by embedded images go through the ordinary
// sprite and page-entry drawing.

#include <cmath>

#include "runner/asset/sprite.h"
#include "runner/draw/sprite_draw.h"
#include "runner/graphics/builtin_images.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/graphics_device.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/tpage_draw.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/particle/particle.h"
#include "runner/particle/particle_workers.h"

namespace {

DeviceTexture* g_ShapeTextures[PARTICLE_SHAPE_COUNT] = {};
// Whether the shape textures are made, and while which set of the device's
// textures: they are made when a system first has particles to draw, not at
// start-up, so a game without shape particles never pays for them, and made
// again once every texture has gone with a device.
bool g_ShapeTexturesMade = false;
uint32_t g_ShapeTexturesFreedCount = 0;

void MakeShapeTextures()
{
    for (int shape = 0; shape < PARTICLE_SHAPE_COUNT; ++shape) {
        g_ShapeTextures[shape] = GR_BuiltinImages_CreateTexture(shape + 1);
    }
    g_ShapeTexturesMade = true;
    g_ShapeTexturesFreedCount = GR_D3D_AllTexturesFreedCount();
}
const TPageEntry* g_ShapeImages[PARTICLE_SHAPE_COUNT] = {};

constexpr const char* kShapeNames[PARTICLE_SHAPE_COUNT] = {
    "pt_shape_pixel",  "pt_shape_disk",  "pt_shape_square", "pt_shape_line",      "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring",  "pt_shape_sphere", "pt_shape_flare",     "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow",
};

constexpr float kDegToRad = 0.017453292f;

uint32_t VertexColour(int32_t colour, float alpha)
{
    const float a = alpha * 255.0f;
    uint32_t byte = 0;
    if (a >= 256.0f) byte = 255;
    else if (a >= 0.0f) byte = static_cast<uint32_t>(a);
    const auto c = static_cast<uint32_t>(colour);
    return byte << 24 | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
}

// Sprite records handed out by the batch, a run at a time.
class SpriteWriter {
public:
    explicit SpriteWriter(int32_t remaining) : m_remaining(remaining) {}
    ~SpriteWriter() { Close(); }
    SpriteWriter(const SpriteWriter&) = delete;
    SpriteWriter& operator=(const SpriteWriter&) = delete;

    // Room for up to `wanted` (at least 1) next sprites of this texture;
    // `got` tells how many, all to be written.
    DeviceSprite* Next(DeviceTexture* texture, int32_t wanted, int32_t& got)
    {
        if (m_left == 0 || texture != m_texture) {
            Close();
            const int most = GR_Batch_MaxVerts();
            const int sprites = m_remaining < most ? static_cast<int>(m_remaining) : most;
            m_out = static_cast<DeviceSprite*>(GR_Batch_AllocVerts(PRIM_SPRITELIST, texture, BATCH_FORMAT_TEXTURED, sprites));
            m_left = sprites;
            m_texture = texture;
        }
        got = wanted < m_left ? wanted : m_left;
        m_left -= got;
        m_remaining -= got;
        DeviceSprite* out = m_out;
        m_out += got;
        return out;
    }
    // Gives back what was not written; needed before any state changes.
    void Close()
    {
        if (m_left > 0) GR_Batch_ReturnVerts(m_left);
        m_left = 0;
    }
    // A particle that takes no sprite.
    void Skip() { --m_remaining; }

private:
    int32_t m_remaining;
    int m_left = 0;
    DeviceSprite* m_out = nullptr;
    DeviceTexture* m_texture = nullptr;
};

void WriteSprite(DeviceSprite* out, float cx, float cy, float hw, float hh, float angle, float z, uint32_t colour)
{
    float c = 1.0f, s = 0.0f;
    if (std::fabs(angle) >= 0.0001f) {
        const float r = angle * kDegToRad;
        c = std::cos(r);
        s = std::sin(r);
    }
    *out = DeviceSprite{cx, cy, z, hw, hh, c, s, colour};
}

// What drawing a shape particle takes from its type and system, copied out
// so the loop over a run keeps them in registers.
struct ShapeLook {
    float systemX, systemY, z;
    float xscale, yscale;
    float angWiggle, sizeWiggle;
    bool relative;
};

// The sprite record of shape particle n.
inline void WriteShape(DeviceSprite* out, const ParticleStore& s, size_t n, const ShapeLook& look)
{
    const int64_t age = s.age[n], seed = s.seed[n];
    float angle = s.orientation[n];
    if (look.relative) angle += s.direction[n];
    if (look.angWiggle != 0.0f) angle += look.angWiggle * Particle_Tri(static_cast<float>((age + 2 * seed) % 16) * 0.25f);
    float size = s.size[n];
    if (look.sizeWiggle != 0.0f) size += look.sizeWiggle * Particle_Tri(static_cast<float>((seed + age) % 16) * 0.25f);
    const float x = s.x[n] + look.systemX, y = s.y[n] + look.systemY;
    WriteSprite(out, std::trunc(x), std::trunc(y), 32.0f * (look.xscale * size), 32.0f * (look.yscale * size), angle, look.z,
                VertexColour(s.colour[n], s.alpha[n]));
}

}  // namespace

void ParticleSystem_DrawIt(int32_t ps)
{
    const ParticleSystem* system = ParticleSystem_Get(ps);
    if (system == nullptr) return;
    const ParticleStore& s = system->particles;
    const int32_t count = s.Count();
    const float z = GR_GetDrawDepth();
    // Before the batch opens: making a texture binds it.
    if (count > 0 && (!g_ShapeTexturesMade || g_ShapeTexturesFreedCount != GR_D3D_AllTexturesFreedCount())) {
        MakeShapeTextures();
    }
    bool additive = false;
    SpriteWriter quads(count);
    int32_t cachedType = INT32_MIN;
    const ParticleType* t = nullptr;
    const CSprite* sprite = nullptr;
    for (int32_t k = 0; k < count; ++k) {
        const auto n = static_cast<size_t>(system->old_to_new ? k : count - 1 - k);
        if (s.life[n] <= 0) break;
        if (s.type[n] != cachedType) {
            cachedType = s.type[n];
            t = ParticleType_Get(cachedType);
            sprite = t != nullptr && Sprite_Exists(t->sprite) ? Sprite_Data(t->sprite) : nullptr;
        }
        if (t == nullptr) {
            quads.Skip();
            continue;
        }
        if (sprite == nullptr && (t->shape < 0 || t->shape >= PARTICLE_SHAPE_COUNT)) break;
        if (sprite != nullptr && sprite->m_frameCount <= 0) break;
        if (t->additive != additive) {
            quads.Close();
            additive = t->additive;
            GR_D3D_SetBlendMode(additive ? 1 : 0);
        }
        if (sprite == nullptr && g_ShapeImages[t->shape] == nullptr) {
            // This particle and the living ones of its type after it in the
            // drawing order, as far as the batch's allocation goes.
            const ShapeLook look{system->x, system->y, z, t->xscale, t->yscale, t->ang_wiggle, t->size_wiggle, t->ang_relative};
            const int32_t step = system->old_to_new ? 1 : -1;
            int32_t run = 1;
            for (size_t m = n + static_cast<size_t>(step); k + run < count && s.type[m] == cachedType && s.life[m] > 0;
                 m += static_cast<size_t>(step)) {
                ++run;
            }
            int32_t got = 0;
            DeviceSprite* out = quads.Next(g_ShapeTextures[t->shape], run, got);
            Particle_Parallel(static_cast<size_t>(got), [&](size_t from, size_t to) {
                for (size_t j = from; j < to; ++j) WriteShape(out + j, s, n + j * static_cast<size_t>(step), look);
            });
            k += got - 1;
            continue;
        }
        const int64_t age = s.age[n], seed = s.seed[n];
        float angle = s.orientation[n];
        if (t->ang_relative) angle += s.direction[n];
        if (t->ang_wiggle != 0.0f) angle += t->ang_wiggle * Particle_Tri(static_cast<float>((age + 2 * seed) % 16) * 0.25f);
        float size = s.size[n];
        if (t->size_wiggle != 0.0f) size += t->size_wiggle * Particle_Tri(static_cast<float>((seed + age) % 16) * 0.25f);
        const float x = s.x[n] + system->x, y = s.y[n] + system->y;
        const float xscale = t->xscale * size, yscale = t->yscale * size;
        quads.Close();
        quads.Skip();
        if (sprite != nullptr) {
            int64_t frame = s.frame_start[n];
            if (t->sprite_animate) {
                frame += t->sprite_stretch && s.life[n] > 0 ? sprite->m_frameCount * age / s.life[n] : age;
            }
            SpriteDraw(sprite, static_cast<int>(frame % sprite->m_frameCount), x, y, xscale, yscale, angle,
                       static_cast<uint32_t>(s.colour[n]), s.alpha[n]);
        } else {
            GR_TPage_DrawExt(g_ShapeImages[t->shape], 32.0f, 32.0f, x, y, xscale, yscale, angle * kDegToRad,
                             static_cast<uint32_t>(s.colour[n]), s.alpha[n]);
        }
    }
    quads.Close();
    GR_D3D_SetBlendMode(0);
    // The records are written: the store may be read for the next step while they are drawn.
    ParticleSystem_WorkAhead(ps);
}

void Particle_ResetShapeTextures()
{
    // Once a turn, after the window: the last turn's textures went with its
    // shutdown or with the device the new window replaced, so whatever the
    // table still names is gone and is not freed again. This turn's are made
    // when first drawn.
    for (DeviceTexture*& texture : g_ShapeTextures) texture = nullptr;
    g_ShapeTexturesMade = false;
}

void Particle_FindShapeTextures()
{
    for (int shape = 0; shape < PARTICLE_SHAPE_COUNT; ++shape) {
        const EmbeddedImage* image = GR_Texture_FindEmbeddedImage(kShapeNames[shape], false);
        g_ShapeImages[shape] = image != nullptr ? image->entry : nullptr;
    }
}

void Particle_Shutdown()
{
    Particle_ClearAll();
    for (DeviceTexture*& texture : g_ShapeTextures) {
        GR_D3D_FreeTexture(texture);
        texture = nullptr;
    }
    g_ShapeTexturesMade = false;
    // The embedded images belong to the game, which is going.
    for (const TPageEntry*& image : g_ShapeImages) image = nullptr;
}
