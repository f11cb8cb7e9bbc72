/*
 * Gives game scripts their functions for reading and changing whole layers, and enters them in the
 * function table. The usual path through a handler is to store a default result, check the
 * argument count, look up the layer and only then act, so an early return leaves the default for
 * the script. Plain field reads and writes are stamped out by macros over two templates, while the
 * handlers for lists, structure and instances walk the linked lists of the room and its layers.
 * The target room and the forced depth live in globals that outlast a call. Handlers that change
 * an instance's depth or activation also put it on a shared list of changed instances.
 */
#include "runner/room/layer_builtins.h"

#include <string>
#include <vector>

#include "runner/core/console.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/asset/object_table.h"
#include "runner/object/object.h"
#include "runner/room/layer_element_builtins.h"
#include "runner/room/layers.h"
#include "runner/room/room.h"
#include "runner/room/tilemap_builtins.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"

// The whole-layer built-ins. Every one acts on the target room; a layer
// argument is a name when it is a string, else an id, and is always looked
// up through the room's maps, so an id the game kept after the layer went
// finds nothing.

namespace {

// Gives each handler the one signature the function table takes. The two instance parameters stay
// unnamed because nothing here uses them, and the unused marks cover handlers that ignore the
// result or the arguments.
#define LAYER_BUILTIN(name) void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// The old content is released before it is overwritten, since result may already hold a value that
// owns something, such as a string. That also makes it fine to call this twice in one handler,
// first for the default and then for the answer.
void SetReal(RValue& result, double value)
{
    RValue_Release(&result);
    result = RValue_MakeReal(value);
}

// Lets the handlers collect ids in a vector of doubles and hand them over in one step as the
// script array.
void SetRealArray(RValue& result, const std::vector<double>& values) { RValue_SetRealArray(&result, values); }

// Sets the default, then checks the count; false (with the message) when wrong.
bool Begin(RValue& result, double fallback, int argc, int wanted, const char* countMessage)
{
    // The default goes in before the count is tested, so a call with the wrong count still returns
    // a defined value. The handlers count on this and simply return on later failures.
    SetReal(result, fallback);
    if (argc == wanted) return true;
    Show_Error(countMessage, false);
    return false;
}

// Returns a string by value, so a caller that passes on its c_str() must do so within the same
// full expression.
std::string WrongCount(const char* name) { return std::string(name) + "() - wrong number of arguments"; }

// ---- properties -------------------------------------------------------------------

template <auto Setter>
void LayerSetter(RValue& result, int argc, RValue* args, const char* name, const char* missing)
{
    // The temporary from WrongCount lives until the whole condition has been evaluated, which
    // covers its use inside Begin. Past this line both args[0] and args[1] are known to exist. The
    // -1 stored here is also the result of a successful set, so a script can't tell success from a
    // missing layer.
    if (!Begin(result, -1, argc, 2, WrongCount(name).c_str())) return;
    CLayer* layer = Layer_FromArgument(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) {
        // A null message means that a missing layer is passed over in silence. The text goes
        // through "%s" so that it is printed as it stands and not read as a format.
        if (missing != nullptr) DebugConsole->Output("%s", missing);
        return;
    }
    Setter(layer, args);
}

// The getter is a template argument, so each field gets its own instantiation and no function
// pointer is passed at run time. Its double result replaces the fallback only when the layer was
// found.
template <auto Getter>
void LayerGetter(RValue& result, int argc, RValue* args, const char* name, double fallback, const char* missing)
{
    if (!Begin(result, fallback, argc, 1, WrongCount(name).c_str())) return;
    CLayer* layer = Layer_FromArgument(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) {
        if (missing != nullptr) DebugConsole->Output("%s", missing);
        return;
    }
    SetReal(result, Getter(layer));
}

// The body sees the layer as "layer" and the argument array as "a", with the new value in a[1].
// The lambda captures nothing, so a body can use only these two and globals.
#define SETTER(fn, name, body, missing)                                                                 \
    LAYER_BUILTIN(fn)                                                                                   \
    {                                                                                                   \
        LayerSetter<[](CLayer* layer, RValue* a) { body; }>(result, argc, args, name, missing);         \
    }
// The expression is converted to double by the lambda's return type, so integer, float and boolean
// fields all come back to the script as reals.
#define GETTER(fn, name, fallback, expression, missing)                                                 \
    LAYER_BUILTIN(fn)                                                                                   \
    {                                                                                                   \
        LayerGetter<[](CLayer* layer) -> double { return expression; }>(result, argc, args, name, fallback, missing); \
    }

// These store the converted value with no range check: layer_x(layer, 12.5) puts 12.5 in m_xoffset
// and returns -1. Among the getters that follow, layer_exists has no field to read; its expression
// discards the layer and yields 1, so the fallback 0 is the answer for a missing layer. Script,
// shader and depth getters fall back to -1, the others to 0.
SETTER(F_LayerSetVisible, "layer_set_visible", layer->m_visible = Code_GetArgBool(a, 1),
       "layer_set_visible() - could not find specified layer in current room\n")
SETTER(F_LayerX, "layer_x", layer->m_xoffset = Code_GetArgFloat(a, 1), nullptr)
SETTER(F_LayerY, "layer_y", layer->m_yoffset = Code_GetArgFloat(a, 1), nullptr)
SETTER(F_LayerHSpeed, "layer_hspeed", layer->m_hspeed = Code_GetArgFloat(a, 1), nullptr)
SETTER(F_LayerVSpeed, "layer_vspeed", layer->m_vspeed = Code_GetArgFloat(a, 1), nullptr)
SETTER(F_LayerScriptBegin, "layer_script_begin", layer->m_beginScript = Code_GetArgInt32(a, 1), nullptr)
SETTER(F_LayerScriptEnd, "layer_script_end", layer->m_endScript = Code_GetArgInt32(a, 1), nullptr)
SETTER(F_LayerShader, "layer_shader", layer->m_shader = Code_GetArgInt32(a, 1), nullptr)

GETTER(F_LayerGetVisible, "layer_get_visible", 0, layer->m_visible ? 1 : 0,
       "layer_get_visible() - could not find specified layer in current room\n")
GETTER(F_LayerExists, "layer_exists", 0, (static_cast<void>(layer), 1), nullptr)
GETTER(F_LayerGetX, "layer_get_x", 0, layer->m_xoffset, nullptr)
GETTER(F_LayerGetY, "layer_get_y", 0, layer->m_yoffset, nullptr)
GETTER(F_LayerGetHSpeed, "layer_get_hspeed", 0, layer->m_hspeed, nullptr)
GETTER(F_LayerGetVSpeed, "layer_get_vspeed", 0, layer->m_vspeed, nullptr)
GETTER(F_LayerGetScriptBegin, "layer_get_script_begin", -1, layer->m_beginScript, nullptr)
GETTER(F_LayerGetScriptEnd, "layer_get_script_end", -1, layer->m_endScript, nullptr)
GETTER(F_LayerGetShader, "layer_get_shader", -1, layer->m_shader, nullptr)
GETTER(F_LayerGetDepth, "layer_get_depth", -1, layer->m_depth, "layer_get_depth() - layer not found in current room\n")

LAYER_BUILTIN(F_LayerGetName)
{
    // A missing layer leaves the real -1, while a layer that was found gives a string even when it
    // has no name. A script can therefore tell the two cases apart by the type of the result.
    if (!Begin(result, -1, argc, 1, "layer_get_name() - takes a layer name or ID")) return;
    CLayer* layer = Layer_FromArgument(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) return;
    // The result changes from a real to a string here, so the default is released before the
    // string is stored.
    RValue_Release(&result);
    RValue_SetString(&result, layer->m_hasName ? layer->m_name.c_str() : "");
}

// ---- ids and lists ---------------------------------------------------------------------

LAYER_BUILTIN(F_LayerGetId)
{
    if (!Begin(result, -1, argc, 1, "layer_get_id() - wrong number of arguments")) return;
    // The argument is read as text whatever its type, so unlike its neighbours this one does not
    // accept a layer id. The named local keeps the text alive while the lookup reads it.
    const ArgText name = Code_GetArgString(args, 0);
    CLayer* layer = Layer_FindByName(Layer_GetTargetRoom(), name.get());
    if (layer != nullptr) SetReal(result, layer->m_id);
}

// Returns an array in every case, which is why it does not go through Begin with its real default.
// With layers 1, 2 and 3 at depths 100, 200 and 100, asking for 100 gives [1, 3] and asking for
// 300 gives [-1].
LAYER_BUILTIN(F_LayerGetIdAtDepth)
{
    std::vector<double> ids;
    if (argc != 1) {
        Show_Error("layer_get_id_at_depth() - takes a single argument", false);
    } else if (CRoom* room = Layer_GetTargetRoom()) {
        const int32_t depth = Code_GetArgInt32(args, 0);
        // Dynamic layers are skipped, so a script asking by depth gets only the others, in the
        // order of the room's list.
        for (CLayer* l = room->m_layers.m_layers.m_first; l != nullptr; l = l->m_next) {
            if (!l->m_dynamic && l->m_depth == depth) ids.push_back(l->m_id);
        }
    }
    // A wrong count, no target room and no match all end here with an empty list and share the
    // answer [-1]. A script can read the first entry without testing the length.
    if (ids.empty()) ids.push_back(-1);
    SetRealArray(result, ids);
}

LAYER_BUILTIN(F_LayerGetAll)
{
    if (!Begin(result, -1, argc, 0, "layer_get_all() - doesn't take any arguments")) return;
    CRoom* room = Layer_GetTargetRoom();
    // With no room the result stays the real -1. A room whose layers are all dynamic gets past
    // this point and hands over an empty list instead.
    if (room == nullptr) return;
    std::vector<double> ids;
    for (CLayer* l = room->m_layers.m_layers.m_first; l != nullptr; l = l->m_next) {
        if (!l->m_dynamic) ids.push_back(l->m_id);
    }
    SetRealArray(result, ids);
}

LAYER_BUILTIN(F_LayerGetAllElements)
{
    if (!Begin(result, -1, argc, 1, "layer_get_all_elements() - takes one argument")) return;
    CLayer* layer = Layer_FromArgument(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) {
        DebugConsole->Output("layer_get_all_elements() - can't find specified layer\n");
        return;
    }
    std::vector<double> ids;
    // Elements of every kind are listed, in the layer's own order; a caller that wants one kind
    // has to check each id with layer_get_element_type.
    for (CLayerElementBase* e = layer->m_elements.m_first; e != nullptr; e = e->m_next) ids.push_back(e->m_id);
    SetRealArray(result, ids);
}

LAYER_BUILTIN(F_LayerGetElementLayer)
{
    if (!Begin(result, -1, argc, 1, "layer_get_element_layer() - takes a single parameter")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) {
        DebugConsole->Output("layer_get_element_layer() - room is invalid\n");
        return;
    }
    // Starts as null because the lookup reports the owning layer through this pointer. That lets
    // the code below tell an unknown element from one that was found without a layer.
    CLayer* layer = nullptr;
    if (Layer_GetElementById(room, Code_GetArgInt32(args, 0), &layer) == nullptr) {
        DebugConsole->Output("layer_get_element_layer() - can't find specified element\n");
    } else if (layer == nullptr) {
        DebugConsole->Output("layer_get_element_layer() - element is not on a valid layer\n");
    } else {
        SetReal(result, layer->m_id);
    }
}

LAYER_BUILTIN(F_LayerGetElementType)
{
    if (!Begin(result, -1, argc, 1, "layer_get_element_type() - takes a single parameter")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) {
        DebugConsole->Output("layer_get_element_type() - room is invalid\n");
        return;
    }
    // The owning layer is of no interest here, so null is passed for that output.
    CLayerElementBase* e = Layer_GetElementById(room, Code_GetArgInt32(args, 0), nullptr);
    if (e == nullptr) DebugConsole->Output("layer_get_element_type() - can't find specified element\n");
    else SetReal(result, e->m_type);
}

// ---- structure -------------------------------------------------------------------------

LAYER_BUILTIN(F_LayerCreate)
{
    // Begin is not used because more than one count is accepted: the depth alone, or the depth and
    // a name. Further arguments are ignored.
    SetReal(result, -1);
    if (argc == 0) {
        Show_Error("layer_create() - must have at least 1 argument", false);
        return;
    }
    // Declared outside the condition so that the text is still alive when Layer_Create reads it.
    // With one argument it stays default-constructed.
    ArgText name;
    if (argc >= 2) name = Code_GetArgString(args, 1);
    CLayer* layer = Layer_Create(Layer_GetTargetRoom(), Code_GetArgInt32(args, 0), name.get());
    if (layer == nullptr) {
        Show_Error("layer_create() - can't create layer", false);
        return;
    }
    SetReal(result, layer->m_id);
}

LAYER_BUILTIN(F_LayerDestroy)
{
    if (!Begin(result, -1, argc, 1, "layer_destroy() - wrong number of arguments")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FromArgument(room, args, 0);
    if (layer == nullptr) {
        DebugConsole->Output("layer_destroy() - layer not found in current room\n");
        return;
    }
    // The argument may have been a name, but removal goes by id, so the id is taken from the layer
    // that was found. The layer pointer must not be used after this call.
    Layer_Destroy(room, layer->m_id);
}

LAYER_BUILTIN(F_LayerDestroyInstances)
{
    if (!Begin(result, -1, argc, 1, "layer_destroy_instances() - takes one argument")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FromArgument(room, args, 0);
    if (layer == nullptr) {
        DebugConsole->Output("layer_destroy_instances() - can't find specified layer\n");
        return;
    }
    // Front to back; each destroy event may change the layer, so the walk
    // starts again from its first element.
    const int32_t id = layer->m_id;
    // The id was copied before the loop because the layer itself may be gone after a destroy
    // event; a pointer kept across rounds could dangle.
    for (;;) {
        // Looks the layer up afresh in each round and stops quietly if the last destroy event
        // removed it.
        layer = Layer_GetById(room, id);
        if (layer == nullptr) return;
        CLayerElementBase* e = layer->m_elements.m_first;
        while (e != nullptr && e->m_type != eLayerElementType_Instance) e = e->m_next;
        // The search steps over other kinds of element, so this is reached once no instance
        // element is left. Sprites, tiles and backgrounds stay on the layer.
        if (e == nullptr) return;
        Layer_RemoveElement(room, layer, e, true);
    }
}

LAYER_BUILTIN(F_LayerDepth)
{
    if (!Begin(result, -1, argc, 2, "layer_depth() - wrong number of parameters")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FromArgument(room, args, 0);
    if (layer == nullptr) {
        DebugConsole->Output("layer_depth() - can't find specified layer\n");
        return;
    }
    const int32_t depth = Code_GetArgInt32(args, 1);
    // Setting the depth a layer already has does no work, and no instance is put on the changed
    // list.
    if (layer->m_depth == depth) return;
    // The layer takes its new depth first, then the instances on it are brought into line. Each
    // instance carries its own copy in m_depth, which would otherwise keep the old value.
    Layer_SetDepth(room, layer, depth, false);
    for (CLayerElementBase* e = layer->m_elements.m_first; e != nullptr; e = e->m_next) {
        if (e->m_type != eLayerElementType_Instance) continue;
        CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_instance;
        // An element can hold just an instance id with no instance behind it, as
        // layer_add_instance makes for a room that is not running. There is nothing to update
        // then.
        if (instance == nullptr) continue;
        instance->m_depth = static_cast<float>(depth);
        // Queued after m_depth is written, so whoever works through the list finds the new depth.
        PointerList_AddUnique(Instance_DepthChangedList(), instance);
    }
}

LAYER_BUILTIN(F_LayerElementMove)
{
    if (!Begin(result, -1, argc, 2, "layer_element_move() - takes two parameters")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) {
        DebugConsole->Output("layer_element_move() - room is invalid\n");
        return;
    }
    CLayerElementBase* e = Layer_GetElementById(room, Code_GetArgInt32(args, 0), nullptr);
    if (e == nullptr) {
        DebugConsole->Output("layer_element_move() - can't find specified element\n");
        return;
    }
    // The target is looked up by id alone; unlike the first argument of layer_depth, a layer name
    // is not treated as a name here. Both lookups come before the move, so a failed call leaves
    // the element where it was.
    CLayer* target = Layer_GetById(room, Code_GetArgInt32(args, 1));
    if (target == nullptr) {
        DebugConsole->Output("layer_element_move() - can't find target layer\n");
        return;
    }
    Layer_MoveElement(room, e, target);
}

// ---- instances ---------------------------------------------------------------------------

LAYER_BUILTIN(F_LayerAddInstance)
{
    if (!Begin(result, -1, argc, 2, "layer_add_instance() - wrong number of arguments")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FromArgument(room, args, 0);
    if (layer == nullptr) {
        Show_Error("layer_add_instance() - could not find specified layer in current room", false);
        return;
    }
    const int32_t id = Code_GetArgInt32(args, 1);
    // The running room has live instances to move, while in other rooms an instance is known only
    // by its id. The two cases therefore take separate paths, and both leave -1 as the result.
    if (room == Run_Room) {
        CInstance* instance = Instance_Find(id);
        if (instance == nullptr) {
            Show_Error("layer_add_instance() - could not find specified instance", false);
            return;
        }
        // Taken off its old layer before it goes on the new one, so that it does not end up listed
        // on two layers. The instance is found first, so an unknown id changes nothing.
        Layer_RemoveInstance(room, instance);
        Layer_AddInstance(room, layer, instance);
        PointerList_AddUnique(Instance_DepthChangedList(), instance);
        return;
    }
    // Drops the id from the layer that holds it in this room, if there is one, before the new
    // element is made. The id is not checked against any instance.
    if (CLayer* old = Layer_GetById(room, Layer_GetInstanceLayerId(room, id))) Layer_RemoveInstanceById(room, old, id);
    // The element gets only the id; the code in this file that needs a live instance skips
    // elements whose instance pointer is null.
    CLayerInstanceElement* e = Layer_NewInstanceElement();
    e->m_instanceId = id;
    Layer_AddElement(room, layer, e, false);
}

LAYER_BUILTIN(F_LayerHasInstance)
{
    if (!Begin(result, -1, argc, 2, "layer_has_instance() - wrong number of arguments")) return;
    CLayer* layer = Layer_FromArgument(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) {
        DebugConsole->Output("layer_has_instance() - could not find specified layer in current room\n");
        return;
    }
    const int32_t value = Code_GetArgInt32(args, 1);
    // The size of the number decides what it means: 100005 is looked up as an instance id, while
    // 12 is taken as an object index. Exactly 99999 still counts as an object index.
    if (value > 99999) {
        CInstance* instance = Instance_Find(value);
        if (instance == nullptr) {
            DebugConsole->Output("layer_has_instance() - could not find specified instance\n");
            return;
        }
        // The instance records its own layer, so no walk over the elements is needed. A miss
        // leaves the -1 set at the start; the result is not 0.
        if (instance->m_onLayer && instance->m_layerId == layer->m_id) SetReal(result, 1);
        return;
    }
    for (CLayerElementBase* e = layer->m_elements.m_first; e != nullptr; e = e->m_next) {
        if (e->m_type != eLayerElementType_Instance) continue;
        CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_instance;
        if (instance == nullptr) continue;
        CObject* object = Object_Data(instance->m_objectIndex);
        // An exact match is tested first and needs no object data. The ancestor test comes second
        // and only when the data exists, so asking for a parent object also finds instances of its
        // descendants. The first match ends the walk.
        if (instance->m_objectIndex == value || (object != nullptr && object->HasAncestor(value))) {
            SetReal(result, 1);
            return;
        }
    }
}

// Both walks rely on the element order: active instances in front.
LAYER_BUILTIN(F_InstanceActivateLayer)
{
    if (!Begin(result, 0, argc, 1, "instance_activate_layer() - wrong number of arguments")) return;
    CLayer* layer = Layer_FromArgument(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) return;
    // Walks from the back, where the deactivated instances are. With active A and B in front of
    // deactivated C and D, it wakes D, then C, and stops at B.
    for (CLayerElementBase* e = layer->m_elements.m_last; e != nullptr;) {
        // The neighbour is read before the instance is touched, so the walk does not depend on the
        // links still being the same after the activation change.
        CLayerElementBase* prev = e->m_prev;
        CInstance* instance = e->m_type == eLayerElementType_Instance ? static_cast<CLayerInstanceElement*>(e)->m_instance : nullptr;
        if (instance != nullptr) {
            // Elements of other kinds and elements without an instance say nothing about the
            // order, so they are stepped over; only an instance that is already active ends the
            // walk.
            if (!instance->m_deactivated) break;
            instance->SetDeactivated(false);
            Instance_ActivationChangedList().Add(instance);
        }
        e = prev;
    }
}

LAYER_BUILTIN(F_InstanceDeactivateLayer)
{
    if (!Begin(result, 0, argc, 1, "instance_deactivate_layer() - wrong number of arguments")) return;
    CLayer* layer = Layer_FromArgument(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) return;
    // The mirror image of activation: it starts at the front, where the active instances are, and
    // the first deactivated one ends it. Each instance it changes is also added to the shared
    // list.
    for (CLayerElementBase* e = layer->m_elements.m_first; e != nullptr;) {
        CLayerElementBase* next = e->m_next;
        CInstance* instance = e->m_type == eLayerElementType_Instance ? static_cast<CLayerInstanceElement*>(e)->m_instance : nullptr;
        if (instance != nullptr) {
            if (instance->m_deactivated) break;
            instance->SetDeactivated(true);
            Instance_ActivationChangedList().Add(instance);
        }
        e = next;
    }
}

// ---- target room and forced depth ------------------------------------------------------

LAYER_BUILTIN(F_LayerSetTargetRoom) { g_LayerTargetRoom = argc > 0 ? Code_GetArgInt32(args, 0) : g_LayerTargetRoom; }
// Returns the stored number as it is, without checking that such a room exists.
LAYER_BUILTIN(F_LayerGetTargetRoom) { SetReal(result, g_LayerTargetRoom); }
// Puts -1 back, which layer_get_target_room then reports. The choice is global, so a script that
// sets a target keeps affecting later layer calls until it is reset or replaced.
LAYER_BUILTIN(F_LayerResetTargetRoom) { g_LayerTargetRoom = -1; }

LAYER_BUILTIN(F_LayerForceDrawDepth)
{
    // A wrong count leaves both globals as they were. The result is not written at all here,
    // unlike in the handlers that go through Begin.
    if (argc != 2) {
        Show_Error("layer_force_draw_depth() - takes two parameters", false);
        return;
    }
    // The switch and the depth are stored together, also when forcing is turned off. After a call
    // with false and 50, layer_is_draw_depth_forced gives 0 but layer_get_forced_depth still gives
    // 50.
    g_LayerForceDepth = Code_GetArgBool(args, 0);
    g_LayerForcedDepth = Code_GetArgInt32(args, 1);
}
LAYER_BUILTIN(F_LayerIsDrawDepthForced) { SetReal(result, g_LayerForceDepth ? 1 : 0); }
LAYER_BUILTIN(F_LayerGetForcedDepth) { SetReal(result, g_LayerForcedDepth); }

// The third column is the argument count and matches the one the handler checks itself, with -1
// where the handler sorts out the count alone. Change both together when a function gains or loses
// an argument.
constexpr FunctionRegistration kLayerBuiltins[] = {
    {"layer_get_id", F_LayerGetId, 1, 1},
    {"layer_get_id_at_depth", F_LayerGetIdAtDepth, 1, 1},
    {"layer_get_depth", F_LayerGetDepth, 1, 1},
    // Any count: the name is optional, and no argument at all has its own message.
    {"layer_create", F_LayerCreate, -1, 1},
    {"layer_destroy", F_LayerDestroy, 1, 1},
    {"layer_destroy_instances", F_LayerDestroyInstances, 1, 1},
    {"layer_add_instance", F_LayerAddInstance, 2, 1},
    {"layer_has_instance", F_LayerHasInstance, 2, 1},
    {"layer_set_visible", F_LayerSetVisible, 2, 1},
    {"layer_get_visible", F_LayerGetVisible, 1, 1},
    {"layer_exists", F_LayerExists, 1, 1},
    {"layer_x", F_LayerX, 2, 1},
    {"layer_y", F_LayerY, 2, 1},
    {"layer_get_x", F_LayerGetX, 1, 1},
    {"layer_get_y", F_LayerGetY, 1, 1},
    {"layer_hspeed", F_LayerHSpeed, 2, 1},
    {"layer_vspeed", F_LayerVSpeed, 2, 1},
    {"layer_get_hspeed", F_LayerGetHSpeed, 1, 1},
    {"layer_get_vspeed", F_LayerGetVSpeed, 1, 1},
    {"layer_script_begin", F_LayerScriptBegin, 2, 1},
    {"layer_script_end", F_LayerScriptEnd, 2, 1},
    {"layer_shader", F_LayerShader, 2, 1},
    {"layer_get_script_begin", F_LayerGetScriptBegin, 1, 1},
    {"layer_get_script_end", F_LayerGetScriptEnd, 1, 1},
    {"layer_get_shader", F_LayerGetShader, 1, 1},
    {"layer_set_target_room", F_LayerSetTargetRoom, 1, 1},
    {"layer_get_target_room", F_LayerGetTargetRoom, 0, 1},
    {"layer_reset_target_room", F_LayerResetTargetRoom, 0, 1},
    {"layer_get_all", F_LayerGetAll, 0, 1},
    {"layer_get_all_elements", F_LayerGetAllElements, 1, 1},
    {"layer_get_name", F_LayerGetName, 1, 1},
    {"layer_depth", F_LayerDepth, 2, 1},
    {"layer_get_element_layer", F_LayerGetElementLayer, 1, 1},
    {"layer_get_element_type", F_LayerGetElementType, 1, 1},
    {"layer_element_move", F_LayerElementMove, 2, 1},
    {"layer_force_draw_depth", F_LayerForceDrawDepth, 2, 1},
    {"layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, 0, 1},
    {"layer_get_forced_depth", F_LayerGetForcedDepth, 0, 1},
};

// Kept apart from the table above so that it can be added later, after the background and sprite
// group.
constexpr FunctionRegistration kLayerInstanceBuiltins[] = {
    {"instance_activate_layer", F_InstanceActivateLayer, 1, 1},
    {"instance_deactivate_layer", F_InstanceDeactivateLayer, 1, 1},
};

}  // namespace

void Layer_RegisterFunctions()
{
    // The order of these calls and of the rows in each table decides the order of the entries in
    // the function table. Moving a group or inserting a row shifts the functions that come after
    // it.
    FunctionTable_AddAll(kLayerBuiltins);
    LayerElement_RegisterBackgroundSpriteFunctions();
    FunctionTable_AddAll(kLayerInstanceBuiltins);
    Tilemap_RegisterFunctions();
    LayerElement_RegisterTileFunctions();
}

#undef LAYER_BUILTIN
#undef SETTER
#undef GETTER
