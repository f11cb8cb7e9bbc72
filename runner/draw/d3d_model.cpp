/*
 * Keeps models as lists of drawing commands, reads and writes them as text, and draws them through
 * cached recordings. Commands come from Model3D_AddCommand or Model3D_LoadText. The first
 * Model3D_Draw with a texture replays them through the GR_3D calls into a recorder, which is kept
 * with the model under that texture handle; later draws reuse it and only the offset changes.
 * Replay and Model_IsIntegerValue must agree on which value slots hold integers, since saving and
 * loading depend on the second and drawing on the first.
 */
#include "runner/draw/d3d_model.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runner/graphics/draw_state.h"
#include "runner/graphics/texture_table.h"

namespace {

// The position is the model's index; a null entry is a free slot. Models sit behind pointers, so
// growing the vector does not move them.
std::vector<std::unique_ptr<Model3D>> g_Models;

constexpr int kVersion = 100;
// Vertex kinds 2..9: which of (colour, texture, normal) each carries.
struct VertexShape {
    bool normal, texture, colour;
};
// Indexed by type - 2, whose bits mean colour (1), texture (2) and normal (4). Type 7 gives 5:
// normal and colour.
constexpr VertexShape kVertexShapes[8] = {
    {false, false, false}, {false, false, true}, {false, true, false}, {false, true, true},
    {true, false, false},  {true, false, true},  {true, true, false},  {true, true, true},
};

// A line: skip any run of NUL, CR and LF, take up to the next one.
bool NextLine(const char*& at, const char* end, std::string& line)
{
    while (at < end && (*at == '\0' || *at == '\r' || *at == '\n')) ++at;
    // Runs of separators are skipped first, so a returned line is never empty: "100", CR, LF, LF,
    // "3" reads as "100" and then "3".
    if (at >= end) return false;
    const char* start = at;
    while (at < end && *at != '\0' && *at != '\r' && *at != '\n') ++at;
    line.assign(start, at);
    return true;
}

// A whole decimal integer in range, nothing but blanks around it.
bool ParseInt(const std::string& text, long low, long high, long& out)
{
    char* end = nullptr;
    // strtol reports overflow only through errno and never clears it, so an older error would
    // otherwise reject a good number.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno != 0 || v < low || v > high) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return false;
    out = v;
    return true;
}

// The primitive kind is stored as a float. Rounding turns 3.6 into 4; infinities, NaN and anything
// from a million up become 0, which keeps the caller's cast to int in range.
float Kind(const ModelValue& v)
{
    const float f = v.f;
    return std::isfinite(f) && std::fabs(f) < 1e6f ? std::round(f) : 0.0f;
}

// Issues one command as a GR_3D call. tookDrawColour is only ever raised, never lowered, so after
// a run of commands it tells whether one of them came without a colour of its own.
void Replay(const ModelCommand& c, int64_t texture, bool& tookDrawColour)
{
    const auto f = [&](int i) { return c.values[static_cast<size_t>(i)].f; };
    const auto n = [&](int i) { return c.values[static_cast<size_t>(i)].i; };
    if (c.type >= 2 && c.type <= 9) {
        const VertexShape s = kVertexShapes[c.type - 2];
        if (!s.colour) tookDrawColour = true;
        // Walks past the position and then each part present. For type 9 the normal is at 3 to 5,
        // texture at 6 and 7, colour at 8 and alpha at 9; for type 5 the colour is at 5.
        int at = 3;
        float nx = 0, ny = 0, nz = 0, u = 0, v = 0;
        if (s.normal) nx = f(at), ny = f(at + 1), nz = f(at + 2), at += 3;
        if (s.texture) u = f(at), v = f(at + 1), at += 2;
        if (!s.colour) {
            if (s.normal && s.texture) GR_3D_VertexNormalTexture(f(0), f(1), f(2), nx, ny, nz, u, v);
            else if (s.normal) GR_3D_VertexNormal(f(0), f(1), f(2), nx, ny, nz);
            else if (s.texture) GR_3D_VertexTexture(f(0), f(1), f(2), u, v);
            else GR_3D_Vertex(f(0), f(1), f(2));
            return;
        }
        const auto colour = static_cast<uint32_t>(n(at));
        const float alpha = f(at + 1);
        if (s.normal && s.texture) GR_3D_VertexNormalTextureColour(f(0), f(1), f(2), nx, ny, nz, u, v, colour, alpha);
        else if (s.normal) GR_3D_VertexNormalColour(f(0), f(1), f(2), nx, ny, nz, colour, alpha);
        else if (s.texture) GR_3D_VertexTextureColour(f(0), f(1), f(2), u, v, colour, alpha);
        else GR_3D_VertexColour(f(0), f(1), f(2), colour, alpha);
        return;
    }
    if (c.type >= 10) tookDrawColour = true;
    switch (c.type) {
    case 0: GR_3D_PrimitiveBegin(static_cast<int>(Kind(c.values[0])), texture); break;
    case 1: GR_3D_PrimitiveEnd(); break;
    case 10: GR_3D_DrawBlock(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7)); break;
    // Only the low byte of the closed flag counts, so 256 reads as open.
    case 11: GR_3D_DrawCylinder(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), (n(8) & 0xFF) != 0, n(9)); break;
    case 12: GR_3D_DrawCone(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), (n(8) & 0xFF) != 0, n(9)); break;
    case 13: GR_3D_DrawEllipsoid(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), n(8)); break;
    case 14: GR_3D_DrawWall(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7)); break;
    case 15: GR_3D_DrawFloor(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7)); break;
    default: break;
    }
}

DeviceTexture* DeviceTextureOf(int64_t handle)
{
    if (handle == TEXTURE_HANDLE_NONE) return nullptr;
    // Values 0 to 16384 are slot numbers themselves; others are looked up as handles.
    const int slot = handle >= 0 && handle <= 16384 ? static_cast<int>(handle) : GR_Texture_FromHandle(handle);
    return GR_Texture_Exists(slot) ? GR_Texture_Get(slot) : nullptr;
}

}  // namespace

// Lists the slots Replay reads as integers: the colour of vertex types, and the closed flag and
// steps of round shapes.
bool Model_IsIntegerValue(int type, int slot)
{
    switch (type) {
    case 3: return slot == 3;
    case 5: return slot == 5;
    case 7: return slot == 6;
    case 9: return slot == 8;
    case 11:
    case 12: return slot == 8 || slot == 9;
    case 13: return slot == 8;
    default: return false;
    }
}

int Model3D_Create()
{
    for (size_t i = 0; i < g_Models.size(); ++i) {
        if (g_Models[i] == nullptr) {
            g_Models[i] = std::make_unique<Model3D>();
            return static_cast<int>(i);
        }
    }
    g_Models.push_back(std::make_unique<Model3D>());
    return static_cast<int>(g_Models.size() - 1);
}

Model3D* Model3D_Get(int index)
{
    return index >= 0 && static_cast<size_t>(index) < g_Models.size() ? g_Models[static_cast<size_t>(index)].get() : nullptr;
}

// Empties the slot without erasing it, so other models keep their indices and Model3D_Create can
// reuse this one.
void Model3D_Destroy(int index)
{
    if (Model3D_Get(index) != nullptr) g_Models[static_cast<size_t>(index)].reset();
}

void Model3D_Clear(Model3D& model)
{
    model.commands.clear();
    // Recordings were made from the old commands and must go with them.
    model.recordings.clear();
}

void Model3D_FreeAll() { g_Models.clear(); }

void Model3D_AddCommand(Model3D& model, const ModelCommand& command) { model.commands.push_back(command); }

std::string Model3D_SaveText(const Model3D& model, bool bufferVariant)
{
    std::string out = std::to_string(kVersion) + "\n" + std::to_string(model.commands.size()) + "\n";
    // Room for the longest float: 39 digits, sign, point, four decimals and the leading space make
    // 46 characters.
    char field[64];
    for (const ModelCommand& c : model.commands) {
        out += std::to_string(c.type);
        for (int slot = 0; slot < 10; ++slot) {
            const ModelValue& v = c.values[static_cast<size_t>(slot)];
            const double d = Model_IsIntegerValue(c.type, slot) ? static_cast<double>(v.i) : static_cast<double>(v.f);
            std::snprintf(field, sizeof field, bufferVariant ? " %.4f" : " %10.4f", d);
            out += field;
        }
        out += "\n";
    }
    return out;
}

// The model is cleared first and filled only at the end, so a failed load leaves it empty, not
// half read.
bool Model3D_LoadText(Model3D& model, const char* text, size_t length)
{
    Model3D_Clear(model);
    if (text == nullptr) return false;
    const char* at = text;
    const char* end = text + length;
    std::string line;
    long version = 0, count = 0;
    // The text comparison is stricter than ParseInt, which would also accept blanks around the
    // number.
    if (!NextLine(at, end, line) || line != "100" || !ParseInt(line, kVersion, kVersion, version)) return false;
    // Each command takes a line of at least two characters, which bounds the count.
    if (!NextLine(at, end, line) || !ParseInt(line, 0, static_cast<long>(length / 2), count)) return false;
    std::vector<ModelCommand> commands;
    commands.reserve(static_cast<size_t>(count));
    // Values a line leaves out keep the previous line's.
    int type = 0;
    float values[10] = {};
    for (long n = 0; n < count; ++n) {
        if (!NextLine(at, end, line)) return false;
        const int read = std::sscanf(line.c_str(), "%d %f %f %f %f %f %f %f %f %f %f", &type, &values[0], &values[1], &values[2],
                                     &values[3], &values[4], &values[5], &values[6], &values[7], &values[8], &values[9]);
        if (read < 1 || type < 0 || type >= MODEL_COMMAND_TYPES) return false;
        ModelCommand c;
        c.type = type;
        for (int slot = 0; slot < 10; ++slot) {
            const float v = values[slot];
            // sscanf accepts "nan" and "inf" as floats, so they are refused here.
            if (!std::isfinite(v)) return false;
            if (Model_IsIntegerValue(type, slot)) {
                // A colour word runs to 2^32 - 1; steps and closed are small.
                if (v <= -2147483649.0f || v >= 4294967296.0f) return false;
                // Going through 64 bits keeps the bit pattern of large colours: 4278190080 becomes
                // -16777216, both 0xFF000000.
                c.values[static_cast<size_t>(slot)].i = static_cast<int32_t>(static_cast<int64_t>(v));
            } else {
                c.values[static_cast<size_t>(slot)].f = v;
            }
        }
        commands.push_back(c);
    }
    model.commands = std::move(commands);
    return true;
}

void Model3D_Draw(Model3D& model, float x, float y, float z, int64_t texture)
{
    const uint32_t colour = GR_3D_DrawColourMark();
    for (size_t i = 0; i < model.recordings.size(); ++i) {
        GraphicsRecorder& r = *model.recordings[i];
        if (r.textureHandle != texture) continue;
        // A slot number can come to mean another texture, so its device texture is compared as
        // well; for other handles an equal handle is enough.
        const bool isId = texture >= 0 && texture <= 16384;
        if (!isId || DeviceTextureOf(texture) == r.texture) {
            if (r.colourMark != 1 && r.colourMark != colour) GraphicsRecorder_Recolour(r, colour);
            GraphicsRecorder_Draw(r, x, y, z);
            return;
        }
        // The slot holds another texture now: record again.
        model.recordings.erase(model.recordings.begin() + static_cast<std::ptrdiff_t>(i));
        // Stops at once because erasing shifted the indices, and there is at most one recording
        // per handle.
        break;
    }
    auto recording = std::make_unique<GraphicsRecorder>();
    recording->textureHandle = texture;
    recording->colourMark = colour;
    recording->texture = DeviceTextureOf(texture);
    GraphicsRecorder* r = recording.get();
    model.recordings.push_back(std::move(recording));
    // Until the recorder is unset, the GR_3D calls made by Replay go into it; left set, it would
    // also catch later drawing. The offset is not recorded, so one recording serves every
    // position.
    GR_3D_SetActiveRecorder(r);
    bool tookDrawColour = false;
    for (const ModelCommand& c : model.commands) Replay(c, texture, tookDrawColour);
    GR_3D_SetActiveRecorder(nullptr);
    if (!tookDrawColour) r->colourMark = 0;
    GraphicsRecorder_Draw(*r, x, y, z);
}
