#pragma once
// The text built-ins: the draw font and alignment, string measuring and the
// draw_text family. Also the bodies of font_get_texture and font_get_uvs,
// which the texture group registers.

struct RValue;
class CInstance;

void Graphics_RegisterTextFunctions();
void F_FontGetTexture(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FontGetUvs(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
