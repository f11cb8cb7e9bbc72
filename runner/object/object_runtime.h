#pragma once
// The public face of the instances, objects and events subsystem.

#include "runner/object/builtin_variables.h"
#include "runner/object/code.h"
#include "runner/object/compiled_game_link.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/instance.h"
#include "runner/object/instance_iterator.h"
#include "runner/object/object.h"
#include "runner/script/object_base.h"
#include "runner/object/timeline.h"
#include "runner/object/variable_access.h"
#include "runner/object/with_iterator.h"
