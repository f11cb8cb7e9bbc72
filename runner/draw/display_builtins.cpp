#include "runner/draw/display_builtins.h"

#include <iterator>

#include "runner/script/function_table.h"
#include "runner/object/run_commands.h"
#include "runner/script/arg_readers.h"

namespace {

void F_ScreenSave(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const ArgText name = Code_GetArgString(args, 0);
    Command_SaveScreenshot(name.get());
}

void F_ScreenSavePart(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const ArgText name = Code_GetArgString(args, 0);
    Command_SaveScreenshotPart(name.get(), Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2), Code_GetArgInt32(args, 3),
                               Code_GetArgInt32(args, 4));
}

constexpr FunctionRegistration kScreenBuiltins[] = {
    {"screen_save", F_ScreenSave, 1, 0},
    {"screen_save_part", F_ScreenSavePart, 5, 0},
};

}  // namespace

void Graphics_RegisterDisplayFunctions() { FunctionTable_AddAll(kScreenBuiltins); }

// Vector-graphics anti-aliasing: not built yet.
void Graphics_RegisterVectorAAFunctions() {}
