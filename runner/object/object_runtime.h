#pragma once
// The public face of the instances, objects and events subsystem.

#include "runner/object/builtin_variables.h"
#include "runner/object/code.h"
#include "runner/object/compiled_game_link.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/instance.h"
#include "runner/object/instance_iterator.h"
#include "runner/object/object.h"
#include "runner/object/object_base.h"
#include "runner/object/timeline.h"
#include "runner/object/variable_access.h"
#include "runner/object/with_iterator.h"

// Connects the variable registry and the built-in function table to the
// built-in variable table, the global object and the script table, and the
// container loader's chunk walk to the asset tables and the options.
void Object_InstallLinks();
