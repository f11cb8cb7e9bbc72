#pragma once
// Surfaces: off-screen render-target textures the game draws into and then
// draws, saves, copies or reads back, known by a surface id. Here are the
// surface table, the four target slots, the surface target stack (what
// setting a target on slot 0 saves and resetting restores: viewport, view
// and the slots) and the application surface the room is drawn into and
// that is presented to the window at the frame's end. Ids are handles: an
// unknown or freed id finds nothing and every operation refuses it. Main
// thread only.

#include <cstdint>
#include <vector>

class TBitmap;

struct CSurface {
    int id = -1;
    int texture = -1;  // texture slot id; -1 while being re-created
    int width = 0;
    int height = 0;
};

// The application surface's id while there is none.
inline constexpr int APP_SURFACE_NONE = static_cast<int>(0xFEEEDEADu);

CSurface* GR_Surface_Find(int id);
bool GR_Surface_Exists(int id);
// The ids of the surface table, in its order (by id).
std::vector<int> GR_Surface_Ids();
// A new surface (id < 0) or a new texture for an existing record; the id, or -1.
int GR_Surface_Create(int width, int height, int id);
int GR_Surface_CreateSpecial(int width, int height, int id, int kind);
CSurface* GR_Surface_FreeTexture(int id);
// The application surface is freed only when forced.
// Whether the surface is a target of a saved frame, which it must not be freed as.
bool GR_Surface_IsSavedTarget(int id);
// Frees the surface, the application surface only when forced; a surface
// that is a saved target stays as it is (false).
bool GR_Surface_Free(int id, bool force);
bool GR_Surface_Resize(int id, int width, int height);
int GR_Surface_GetWidth(int id);
int GR_Surface_GetHeight(int id);
int GR_Surface_GetTexture(int id);

enum class SurfaceTargetResult {
    Set,
    Refused,
    StackFull,  // the device's target stack is full; the caller reports it
};
// slot 0..3; slot 0 saves the current target, viewport and view first.
SurfaceTargetResult GR_Surface_SetTargetExt(int slot, int id);
bool GR_Surface_SetTarget(int id);
bool GR_Surface_ResetTarget();
// The surface on a target slot, -1 for none.
int GR_Surface_TargetOf(int slot);
// Saved frames on the surface target stack.
int GR_Surface_StackDepth();

// Angles in degrees; colours script colours; alpha 0..1.
bool GR_Surface_Draw(int id, float x, float y);
bool GR_Surface_DrawExt(int id, float x, float y, float xScale, float yScale, float angle, uint32_t colour, float alpha);
bool GR_Surface_DrawStretched(int id, float x, float y, float width, float height, uint32_t colour, float alpha);
bool GR_Surface_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, uint32_t colour, float alpha);
bool GR_Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xScale,
                            float yScale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                            uint32_t colour4, float alpha);
bool GR_Surface_DrawTiled(int id, float x, float y, float xScale, float yScale, bool tileAcross, bool tileDown,
                          float regionX, float regionY, float regionWidth, float regionHeight, uint32_t colour, float alpha);

// A new w x h bitmap (format kind 7) of the surface at (x, y); the part
// outside the surface stays transparent black. Null without the surface.
TBitmap* GR_Surface_GrabBitmap(int id, int x, int y, int width, int height);
// A w x h pixel block (0xAARRGGBB, MemoryManager_Alloc) of the surface at
// (x, y), 0 outside it; null without the surface.
uint32_t* GR_Surface_ReadPixels(int id, int x, int y, int width, int height);
// Copies the source rectangle into dest at (x, y), drawing into dest with the
// GPU state saved around the copy; false when either surface is missing.
bool GR_Surface_Copy(int dest, int x, int y, int source, int sx, int sy, int width, int height);

void GR_Surface_FreeAll();
// Forgets every surface without freeing its texture (the texture table is
// being emptied as a whole).
void GR_Surface_ClearTable();
void GR_Surface_SetDepthEnabled(bool on);
bool GR_Surface_GetDepthEnabled();

// The application surface.
int GR_AppSurface_Id();
void GR_AppSurface_SetEnabled(bool on);
bool GR_AppSurface_GetEnabled();
void GR_AppSurface_SetDrawEnabled(bool on);
bool GR_AppSurface_GetDrawEnabled();
void GR_AppSurface_SetKeepAspect(bool on);
bool GR_AppSurface_GetKeepAspect();
// A resize the renderer applies at its next frame.
void GR_AppSurface_RequestResize(int width, int height);
// The frame's set-up: makes, re-makes, resizes or frees the application
// surface as its flags say; the window's back-buffer size is the size of a
// disabled surface and the first size of an enabled one.
void GR_AppSurface_Prepare(int backBufferWidth, int backBufferHeight);
int GR_AppSurface_Width();
int GR_AppSurface_Height();
// Draws a surface into the rectangle, letterboxed when asked, with the
// states that would blend or cull it switched off on the device meanwhile.
void GR_AppSurface_DrawLetterboxed(int id, float x, float y, float width, float height, bool keepAspect, bool resetStates);
// Whether presenting the application surface puts exactly its pixels into
// the whole back buffer: it is drawn, its size is the back buffer's, and the
// drawing writes every channel with the device's own program.
bool GR_AppSurface_PresentIsCopy(int backBufferWidth, int backBufferHeight);
// Lets the device keep the application surface's pixels in the back buffer
// for the frame when allowed and the present would be a copy; else ends that.
void GR_AppSurface_ChooseStandIn(int backBufferWidth, int backBufferHeight, bool allowed);
// Whether the back buffer already holds exactly what presenting would put
// there (the device keeps the surface's pixels in it, and the present is a copy).
bool GR_AppSurface_AlreadyPresented(int backBufferWidth, int backBufferHeight);
// Presents the application surface into the whole back buffer when it is
// enabled and its drawing is on; nothing to draw when the back buffer
// already holds its pixels.
void GR_AppSurface_Present(int backBufferWidth, int backBufferHeight);

// Back to the start state (no surfaces, empty stack, application surface
// enabled with none made).
void GR_Surface_Reset();
