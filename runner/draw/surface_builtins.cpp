/*
 * Puts the surface functions of the script language on top of the GR_Surface layer: creating,
 * resizing, targeting, drawing, saving, reading and copying. A built-in unpacks its RValue
 * arguments by position, checks what it must and forwards plain numbers; scripts hold surfaces as
 * integer ids, and no surface state is kept here. The drawing, saving and pixel-reading built-ins
 * first pass through SurfaceArg, so a missing surface is reported in one place and the rest of the
 * call is skipped. The table at the end ties script names to these functions, and
 * Graphics_RegisterSurfaceFunctions adds it to the function table.
 */
#include "runner/draw/surface_builtins.h"

#include <utility>

#include "runner/core/memory_manager.h"
#include "runner/debugger/debugger.h"
#include "runner/graphics/draw_state.h"
#include "runner/graphics/png_writer.h"
#include "runner/graphics/surface.h"
#include "runner/room/room.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/vm_error.h"

namespace {

// Largest side surface_resize accepts, inclusive: 8192 passes and 8193 is refused.
constexpr int kMaxSurfaceSize = 8192;

// The signature the function table stores. The two instances and the argument count are unnamed,
// so a body can use only result and args; one that does not write result leaves it as the caller
// set it.
#define BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int, RValue* args)

// One-letter readers keep the long draw calls legible. The index is the script argument's
// position, counted from 0.
int I(RValue* a, int i) { return Code_GetArgInt32(a, i); }
float F(RValue* a, int i) { return Code_GetArgFloat(a, i); }
// Colours go through the signed reader and are reinterpreted, so an argument of -1 becomes
// 0xFFFFFFFF.
uint32_t C(RValue* a, int i) { return static_cast<uint32_t>(Code_GetArgInt32(a, i)); }
void SetReal(RValue& result, double d) { result = RValue_MakeReal(d); }

// The surface the first argument names, or null after the report every
// drawing and saving built-in gives for a missing one.
const CSurface* SurfaceArg(RValue* args, int i)
{
    // Callers use the pointer only within the same built-in call and hand s->id on, so none is
    // kept past a later surface_free.
    const CSurface* surface = GR_Surface_Find(I(args, i));
    if (surface == nullptr) Runtime_Error("Trying to use non-existing surface.", false);
    return surface;
}

// With no current room both sides are 0, which gives the tiled draws below an area of no size.
float RoomWidth() { return Run_Room != nullptr ? static_cast<float>(Run_Room->m_width) : 0.0f; }
float RoomHeight() { return Run_Room != nullptr ? static_cast<float>(Run_Room->m_height) : 0.0f; }

// Common path of surface_create and surface_create_special. Result is written only when both size
// checks pass.
void CreateChecked(RValue& result, int width, int height, int kind)
{
    // Zero is tested first, so a size of 0 by -5 gets this message and not the one about negative
    // sides.
    if (width == 0 || height == 0) {
        VM_RuntimeError("Can't create a surface with either a width or height of 0");
        return;
    }
    // A negative side is no more a surface than 0 is.
    if (width < 0 || height < 0) {
        VM_RuntimeError("Can't create a surface with a negative width or height");
        return;
    }
    // surface_create passes a kind of -1 to ask for the plain creation; a kind of 0 or more goes
    // to the special one.
    const int id = kind < 0 ? GR_Surface_Create(width, height, -1) : GR_Surface_CreateSpecial(width, height, -1, kind);
    // A negative id means the creation failed. It is not logged, but it is still handed to the
    // script, which can test for it.
    if (id >= 0) Debug_AddTag(DEBUG_TAG_GRAPHICS, "Create %ix%i surface (id %i)", width, height, id);
    SetReal(result, id);
}

BUILTIN(F_SurfaceCreate) { CreateChecked(result, I(args, 0), I(args, 1), -1); }
BUILTIN(F_SurfaceCreateSpecial) { CreateChecked(result, I(args, 0), I(args, 1), I(args, 2)); }
BUILTIN(F_SurfaceCreateExt)
{
    (void)args;
    // The name stays registered with its three arguments, so a script that calls it gets this
    // message and the id -1.
    Runtime_Error("surface_create_ext() not supported", false);
    SetReal(result, -1);
}

BUILTIN(F_SurfaceResize)
{
    const int id = I(args, 0), width = I(args, 1), height = I(args, 2);
    // The size is checked before the id, so a bad size is reported whatever surface is named, the
    // application surface included.
    if (width < 1 || width > kMaxSurfaceSize || height < 1 || height > kMaxSurfaceSize) {
        Runtime_Error("Invalid surface dimensions", false);
        return;
    }
    // The application surface's id, also before its first draw creates it:
    // the size waits for the next draw stage.
    if (id == GR_AppSurface_Id()) {
        GR_AppSurface_RequestResize(width, height);
        // Here 1 says that the request was taken, not that the new size is already in effect.
        SetReal(result, 1);
        return;
    }
    // This check has to follow the application surface's branch: placed earlier, it would refuse
    // that surface before its first draw has created it.
    if (!GR_Surface_Exists(id)) {
        Runtime_Error("Surface does not exist", false);
        return;
    }
    // The resize can still fail after these checks. The script then gets 0 and nothing is logged.
    const bool resized = GR_Surface_Resize(id, width, height);
    if (resized) Debug_AddTag(DEBUG_TAG_GRAPHICS, "Resize surface to %ix%i (id %i)", width, height, id);
    SetReal(result, resized ? 1 : 0);
}

BUILTIN(F_SurfaceExists) { SetReal(result, GR_Surface_Exists(I(args, 0)) ? 1 : 0); }
BUILTIN(F_SurfaceFree)
{
    (void)result;
    const int id = I(args, 0);
    // A surface the target stack still refers to is not freed; the script has to unwind the stack
    // with surface_reset_target first.
    if (GR_Surface_IsSavedTarget(id)) {
        Runtime_Error("Cannot free this surface - call surface_reset_target before calling surface_free\n", false);
        return;
    }
    // Only the log line depends on these tests. The free request below is passed on for the
    // application surface and for unknown ids too.
    if (GR_Surface_Exists(id) && id != GR_AppSurface_Id()) Debug_AddTag(DEBUG_TAG_GRAPHICS, "Free surface (id %i)", id);
    GR_Surface_Free(id, false);
}
// There is no existence check in the two size getters: what the lookup answers for a missing id
// reaches the script as it is.
BUILTIN(F_SurfaceGetWidth) { SetReal(result, GR_Surface_GetWidth(I(args, 0))); }
BUILTIN(F_SurfaceGetHeight) { SetReal(result, GR_Surface_GetHeight(I(args, 0))); }
BUILTIN(F_SurfaceGetTexture)
{
    // A surface without a texture answers the number -1; otherwise the answer is a pointer-kind
    // value.
    const int texture = GR_Surface_GetTexture(I(args, 0));
    if (texture < 0) {
        SetReal(result, -1);
        return;
    }
    // The old value is released before its kind is overwritten, because the kind is what tells the
    // release what is held.
    RValue_Release(&result);
    result.kind = KIND_PTR;
    result.flags = 0;
    // The field carries the texture number itself, not an address: texture 12 is stored as the
    // pointer value 12 and must not be dereferenced.
    result.ptr = reinterpret_cast<void*>(static_cast<intptr_t>(texture));
}

// Reduces the layer's result to success or failure. A full stack is also reported; other failures
// give false without a message here.
bool SetTarget(int slot, int id)
{
    const SurfaceTargetResult set = GR_Surface_SetTargetExt(slot, id);
    if (set == SurfaceTargetResult::StackFull) {
        Show_Error("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().", false);
    }
    return set == SurfaceTargetResult::Set;
}

// The plain form is the extended one with slot 0.
BUILTIN(F_SurfaceSetTarget) { SetReal(result, SetTarget(0, I(args, 0)) ? 1 : 0); }
BUILTIN(F_SurfaceSetTargetExt) { SetReal(result, SetTarget(I(args, 0), I(args, 1)) ? 1 : 0); }
BUILTIN(F_SurfaceResetTarget)
{
    (void)args;
    SetReal(result, GR_Surface_ResetTarget() ? 1.0 : 0.0);
}
BUILTIN(F_SurfaceDepthDisable)
{
    (void)result;
    // Scripts speak of disabling while the stored state is enabling, so the value is inverted here
    // and again in the getter: surface_depth_disable(true) stores false, and
    // surface_get_depth_disable then answers 1.
    GR_Surface_SetDepthEnabled(!Code_GetArgBool(args, 0));
}
BUILTIN(F_SurfaceGetDepthDisable)
{
    (void)args;
    SetReal(result, GR_Surface_GetDepthEnabled() ? 0 : 1);
}

BUILTIN(F_DrawSurface)
{
    (void)result;
    // The remaining arguments are read only once the surface is found; the other drawing built-ins
    // follow the same order.
    if (const CSurface* s = SurfaceArg(args, 0)) GR_Surface_Draw(s->id, F(args, 1), F(args, 2));
}
BUILTIN(F_DrawSurfaceExt)
{
    (void)result;
    if (const CSurface* s = SurfaceArg(args, 0)) {
        // Argument 6 needs the integer reader: a float has 24 significant bits and could round a
        // packed 32-bit value.
        GR_Surface_DrawExt(s->id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6), F(args, 7));
    }
}
BUILTIN(F_DrawSurfaceStretched)
{
    (void)result;
    if (const CSurface* s = SurfaceArg(args, 0)) {
        // The forms without colour and alpha arguments fill in white, which leaves the surface's
        // colours unchanged, and the current draw alpha.
        GR_Surface_DrawStretched(s->id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), 0xFFFFFF, GR_Draw_GetAlpha());
    }
}
BUILTIN(F_DrawSurfaceStretchedExt)
{
    (void)result;
    if (const CSurface* s = SurfaceArg(args, 0)) {
        GR_Surface_DrawStretched(s->id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5), F(args, 6));
    }
}
BUILTIN(F_DrawSurfacePart)
{
    (void)result;
    if (const CSurface* s = SurfaceArg(args, 0)) {
        GR_Surface_DrawPart(s->id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), 1.0f, 1.0f,
                            0xFFFFFF, GR_Draw_GetAlpha());
    }
}
BUILTIN(F_DrawSurfacePartExt)
{
    (void)result;
    if (const CSurface* s = SurfaceArg(args, 0)) {
        GR_Surface_DrawPart(s->id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                            F(args, 8), C(args, 9), F(args, 10));
    }
}
BUILTIN(F_DrawSurfaceGeneral)
{
    (void)result;
    if (const CSurface* s = SurfaceArg(args, 0)) {
        // Arguments 10 to 13 are four separate colours and 14 is the alpha.
        GR_Surface_DrawGeneral(s->id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                               F(args, 8), F(args, 9), C(args, 10), C(args, 11), C(args, 12), C(args, 13), F(args, 14));
    }
}
BUILTIN(F_DrawSurfaceTiled)
{
    (void)result;
    if (const CSurface* s = SurfaceArg(args, 0)) {
        // The tiles cover the room from 0, 0 to its full size in both directions, whatever part of
        // it is in view.
        GR_Surface_DrawTiled(s->id, F(args, 1), F(args, 2), 1.0f, 1.0f, true, true, 0.0f, 0.0f, RoomWidth(), RoomHeight(),
                             0xFFFFFF, GR_Draw_GetAlpha());
    }
}
BUILTIN(F_DrawSurfaceTiledExt)
{
    (void)result;
    if (const CSurface* s = SurfaceArg(args, 0)) {
        GR_Surface_DrawTiled(s->id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), true, true, 0.0f, 0.0f, RoomWidth(),
                             RoomHeight(), C(args, 5), F(args, 6));
    }
}

// Writes a rectangle of the surface as a PNG in the save area.
void SavePart(const CSurface* surface, const char* fileName, int x, int y, int width, int height)
{
    // Without a file name nothing is read or written, and no message is given.
    if (fileName == nullptr) return;
    // The block belongs to this function, which must give it back with MemoryManager_Free. Null
    // means there is nothing to write.
    uint32_t* pixels = GR_Surface_ReadPixels(surface->id, x, y, width, height);
    if (pixels == nullptr) return;
    // Device order (B, G, R, A in memory) to the file's R, G, B, A.
    auto* bytes = reinterpret_cast<uint8_t*>(pixels);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Exchanges bytes 0 and 2 of each four-byte pixel in place, so 10 20 30 FF becomes 30 20 10
    // FF; green and alpha stay where they are.
    for (size_t i = 0; i < count; ++i) std::swap(bytes[i * 4], bytes[i * 4 + 2]);
    write_png_file(fileName, bytes, width, height);
    // Freed only after the write, since bytes points into the same block.
    MemoryManager_Free(pixels);
}

BUILTIN(F_SurfaceSave)
{
    (void)result;
    const CSurface* s = SurfaceArg(args, 0);
    if (s == nullptr) return;
    // The local must outlive the call below, which works on the pointer that get() returns.
    const ArgText name = Code_GetArgString(args, 1);
    SavePart(s, name.get(), 0, 0, s->width, s->height);
}
BUILTIN(F_SurfaceSavePart)
{
    (void)result;
    const CSurface* s = SurfaceArg(args, 0);
    if (s == nullptr) return;
    const ArgText name = Code_GetArgString(args, 1);
    SavePart(s, name.get(), I(args, 2), I(args, 3), I(args, 4), I(args, 5));
}

// The pixel as 0xAABBGGRR, 0 when it cannot be read; nullopt-like false for a missing surface.
bool PixelOf(RValue* args, uint32_t& pixel)
{
    const CSurface* s = SurfaceArg(args, 0);
    if (s == nullptr) return false;
    pixel = 0;
    const int x = I(args, 1), y = I(args, 2);
    // A position outside the surface counts as read, with pixel 0. On a surface 64 wide, x = 63 is
    // the last column.
    if (x < 0 || y < 0 || x >= s->width || y >= s->height) return true;
    uint32_t* block = GR_Surface_ReadPixels(s->id, x, y, 1, 1);
    if (block == nullptr) return true;
    const uint32_t argb = block[0];
    MemoryManager_Free(block);
    // Alpha and green keep their places while red and blue trade theirs: 0xFF112233 becomes
    // 0xFF332211.
    pixel = (argb & 0xFF00FF00u) | ((argb & 0xFF) << 16) | ((argb >> 16) & 0xFF);
    return true;
}

BUILTIN(F_SurfaceGetPixelExt)
{
    uint32_t pixel = 0;
    // A double holds every 32-bit value exactly, so a pixel with its top bit set reaches the
    // script as a positive number.
    if (PixelOf(args, pixel)) SetReal(result, pixel);
}
BUILTIN(F_SurfaceGetPixel)
{
    uint32_t pixel = 0;
    // Drops the alpha byte: 0xFF332211 is returned as 0x332211.
    if (PixelOf(args, pixel)) SetReal(result, pixel & 0xFFFFFFu);
}

void Copy(int dest, int x, int y, int source, int sx, int sy, int width, int height)
{
    // Both ids must exist before anything is copied; either one missing gives the same report.
    if (!GR_Surface_Exists(dest) || !GR_Surface_Exists(source)) {
        Runtime_Error("Trying to use non-existing surface.", false);
        return;
    }
    GR_Surface_Copy(dest, x, y, source, sx, sy, width, height);
}

BUILTIN(F_SurfaceCopy)
{
    (void)result;
    const int source = I(args, 3);
    // The source's size is fetched before Copy has checked the source. For a missing one the
    // numbers go unused, as Copy returns after its report.
    Copy(I(args, 0), I(args, 1), I(args, 2), source, 0, 0, GR_Surface_GetWidth(source), GR_Surface_GetHeight(source));
}
BUILTIN(F_SurfaceCopyPart)
{
    (void)result;
    Copy(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5), I(args, 6), I(args, 7));
}

// The first number is the argument count and has to cover the highest index the body reads:
// draw_surface_general reads 0 to 14 and is listed with 15.
constexpr FunctionRegistration kSurfaceBuiltins[] = {
    {"surface_create", F_SurfaceCreate, 2, 1},
    {"surface_create_ext", F_SurfaceCreateExt, 3, 1},
    {"surface_create_special", F_SurfaceCreateSpecial, 3, 1},
    {"surface_resize", F_SurfaceResize, 3, 1},
    {"surface_free", F_SurfaceFree, 1, 1},
    {"surface_exists", F_SurfaceExists, 1, 1},
    {"surface_get_width", F_SurfaceGetWidth, 1, 1},
    {"surface_get_height", F_SurfaceGetHeight, 1, 1},
    {"surface_get_texture", F_SurfaceGetTexture, 1, 1},
    {"surface_set_target", F_SurfaceSetTarget, 1, 1},
    {"surface_set_target_ext", F_SurfaceSetTargetExt, 2, 1},
    {"surface_reset_target", F_SurfaceResetTarget, 0, 1},
    {"surface_depth_disable", F_SurfaceDepthDisable, 1, 1},
    {"surface_get_depth_disable", F_SurfaceGetDepthDisable, 0, 1},
    {"draw_surface", F_DrawSurface, 3, 1},
    {"draw_surface_ext", F_DrawSurfaceExt, 8, 1},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5, 1},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7, 1},
    {"draw_surface_part", F_DrawSurfacePart, 7, 1},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11, 1},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15, 1},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3, 1},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7, 1},
    {"surface_save", F_SurfaceSave, 2, 1},
    {"surface_save_part", F_SurfaceSavePart, 6, 1},
    {"surface_getpixel", F_SurfaceGetPixel, 3, 1},
    {"surface_getpixel_ext", F_SurfaceGetPixelExt, 3, 1},
    {"surface_copy", F_SurfaceCopy, 4, 1},
    {"surface_copy_part", F_SurfaceCopyPart, 8, 1},
};

}  // namespace

void Graphics_RegisterSurfaceFunctions() { FunctionTable_AddAll(kSurfaceBuiltins); }

#undef BUILTIN
