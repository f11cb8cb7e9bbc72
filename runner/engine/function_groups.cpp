// The groups of the registration in their order, and the registrars of the
// families not built yet: each of those bodies is empty until its family
// exists; it then moves to its owner's folder, which declares it in its own
// header, and this file loses its definition.

#include "runner/engine/function_groups.h"

#include "runner/maker/maker.h"
#include "runner/net/network.h"
#include "runner/asset/background.h"
#include "runner/asset/font_builtins.h"
#include "runner/asset/path_builtins.h"
#include "runner/asset/sprite_builtins.h"
#include "runner/data/buffer_table.h"
#include "runner/data/file_builtins.h"
#include "runner/data/grid_imports.h"
#include "runner/core/high_score.h"
#include "runner/object/gamepad_builtins.h"
#include "runner/room/camera_builtins.h"
#include "runner/object/gestures.h"
#include "runner/object/input_events.h"
#include "runner/object/instance_builtins.h"
#include "runner/object/misc_builtins.h"
#include "runner/object/platform_stubs.h"
#include "runner/particle/particle.h"
#include "runner/physics/physics.h"
#include "runner/draw/app_surface_builtins.h"
#include "runner/draw/d3d_builtins.h"
#include "runner/draw/graphics_builtins.h"
#include "runner/draw/shader_builtins.h"
#include "runner/draw/texture_builtins.h"
#include "runner/draw/vertex_builtins.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/math_builtins.h"
#include "runner/script/value.h"
#include "runner/object/asset_builtins.h"
#include "runner/script/high_score_builtins.h"
#include "runner/sound/sound_asset_builtins.h"
#include "runner/sound/sound_builtins.h"
#include "runner/room/layer_builtins.h"
#include "runner/steam/steam.h"

// The file group.
void InitFileFunctions()
{
    File_RegisterFunctions();
    CSV_RegisterFunctions();
}
// The resource group in its order.
void Function_Resource_Register()
{
    Sprite_RegisterFunctions();
    Sprite_RegisterTextureFunctions();
    Background_RegisterFunctions();
    Background_RegisterTextureFunctions();
    SoundAsset_RegisterFunctions();
    Font_RegisterFunctions();
    Asset_RegisterScriptFunctions();
    Path_RegisterFunctions();
    Asset_RegisterTimeLineFunctions();
    Asset_RegisterObjectFunctions();
    Asset_RegisterRoomFunctions();
    Asset_RegisterNameFunctions();
}
// The interaction group: the high scores, then the dialogs and the input.
void Function_Interaction_Register()
{
    HighScore_RegisterFunctions();
    Input_RegisterFunctions();
}

namespace {

struct RegistrationGroup {
    const char* logLine;
    void (*registrars[4])();
};

// One line per group, in registration order; the order fixes every built-in's
// index. The high-score table has no built-ins of its own: its group reads the
// table from the save area.
constexpr RegistrationGroup kGroups[] = {
    {"HighScore..", {HighScore_Load}},
    {"Game..", {Function_Instance_Register}},
    {"Math..", {InitMathFunctions}},
    {"Graphic..", {InitGraphicsFunctions}},
    {"Action..", {InitActionFunctions}},
    {"File..", {InitFileFunctions}},
    {"Resource..", {Function_Resource_Register}},
    {"Interaction..", {Function_Interaction_Register, InitGestureFunctions}},
    {"3D..", {Init3DFunctions}},
    {"Particle..", {InitParticleFunctions}},
    {"Misc..", {Function_Misc_Register}},
    {"DS..", {InitDSFunctions}},
    {"Sound..", {InitSoundFunctions}},
    {"Physics..", {InitPhysicsFunctions}},
    {"Gamepad..", {InitGamepadFunctions}},
    {"Buffers..", {InitBufferFunctions, InitVertexBufferFunctions}},
    {"Networking..", {InitNetworkFunctions}},
    {"Shaders..", {InitShaderFunctions, InitVertexFormatFunctions, InitSteamFunctions, InitPushFunctions}},
    {"Zorbit..", {InitZorbitFunctions, InitWin8Functions, Layer_RegisterFunctions}},
};

}  // namespace

void InitCVLFunctions(StartupLogSink log)
{
    // The camera and view built-ins take the first indices, ahead of every group.
    Camera_RegisterFunctions();
    for (const RegistrationGroup& group : kGroups) {
        if (log != nullptr) log(group.logLine);
        for (void (*registrar)() : group.registrars) {
            if (registrar != nullptr) registrar();
        }
    }
    if (log != nullptr) log("Fini\n");
}
