// Registrars whose families are not built yet. Each body is empty until its
// family exists; it then moves to its owner's folder (the math family to
// runner/script, the drawing family to runner/graphics, ...) and this file
// loses its definition. The declarations stay in function_groups.h so that
// InitCVLFunctions keeps its order.

#include "runner/core/function_groups.h"

#include "runner/asset/path_builtins.h"
#include "runner/object/asset_builtins.h"
#include "runner/object/screen_builtins.h"
#include "runner/script/high_score_builtins.h"

// Of the graphics group only the screen saves exist so far.
void InitGraphicsFunctions() { Graphics_RegisterScreenFunctions(); }
void InitActionFunctions() {}
void InitFileFunctions() {}
// Of the resource group only the paths and the asset names exist so far;
// they keep their places at its end.
void Function_Resource_Register()
{
    Path_RegisterFunctions();
    Asset_RegisterNameFunctions();
}
// Of the interaction group only the high-score built-ins exist so far.
void Function_Interaction_Register() { HighScore_RegisterFunctions(); }
void InitGestureFunctions() {}
void Init3DFunctions() {}
void InitParticleFunctions() {}
void InitDSFunctions() {}
void InitSoundFunctions() {}
void InitPhysicsFunctions() {}
void InitGamepadFunctions() {}
void InitBufferFunctions() {}
void InitVertexBufferFunctions() {}
void InitNetworkFunctions() {}
void InitShaderFunctions() {}
void InitVertexFormatFunctions() {}
void InitSteamFunctions() {}
void InitPushFunctions() {}
void InitZorbitFunctions() {}
void InitWin8Functions() {}
void Layer_RegisterFunctions() {}
