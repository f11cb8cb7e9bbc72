#pragma once
// The path built-ins: read the arguments, call the path or its table, set
// the result. A missing path never faults: queries answer their "missing"
// value and changes do nothing.

// Adds the path family to the built-in function table, in its fixed order.
void Path_RegisterFunctions();

class CInstance;
struct RValue;
// draw_path (path, x, y, absolute), registered with the drawing built-ins.
void F_DrawPath(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
