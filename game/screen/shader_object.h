#pragma once
// oShader, a full-screen post effect no room places: while the global
// `shader` is on, each post-draw copies the application surface into a
// 1024 x 1024 surface (made again when lost) and draws two passes over the
// picture, the underwater distortion (shUnderWater, reading that copy as
// "texWater") and the light rays (shGodRays), both timed by `seconds`. With
// the visual details off it turns `shader` off and removes itself at once.
// The runner's own drawing of the application surface stays off from its
// creation on.
//
// The passes cover the window from its top-left corner over view 0's size,
// wherever the view stands in the room: post-draw coordinates are window
// pixels, and the picture is always drawn there.

#include "runner/object/compiled_game_link.h"

namespace game {

void Shader_Create(CInstance* self, CInstance* other);
void Shader_Step(CInstance* self, CInstance* other);
void Shader_PostDraw(CInstance* self, CInstance* other);

}  // namespace game
