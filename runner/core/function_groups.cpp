// Registrars whose families are not built yet. Each body is empty until its
// family exists; it then moves to its owner's folder (the math family to
// runner/script, the drawing family to runner/graphics, ...) and this file
// loses its definition. The declarations stay in function_groups.h so that
// InitCVLFunctions keeps its order.

#include "runner/core/function_groups.h"

#include "runner/asset/path_builtins.h"

void Function_Instance_Register() {}
void InitGraphicsFunctions() {}
void InitActionFunctions() {}
void InitFileFunctions() {}
void Function_Resource_Register() { Path_RegisterFunctions(); }
void Function_Interaction_Register() {}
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
