// The action library of games made with the visual event editor. So far
// action_inherited, through which an object's event runs its parent's
// version of the same event: the routine event_inherited runs.

#include "runner/maker/maker.h"
#include "runner/object/event_dispatch.h"
#include "runner/script/function_table.h"

namespace {

constexpr FunctionRegistration kActionBuiltins[] = {
    {"action_inherited", F_EventInherited, 0, 0},
};

}  // namespace

void InitActionFunctions() { FunctionTable_AddAll(kActionBuiltins); }
