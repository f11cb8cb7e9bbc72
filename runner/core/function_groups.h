#pragma once
// The registrars of the built-in groups, called by InitCVLFunctions in its
// fixed order. Each one adds its family's built-ins with FunctionTable_Add.

void Function_Instance_Register();
void InitMathFunctions();
void InitGraphicsFunctions();
void InitActionFunctions();
void InitFileFunctions();
void Function_Resource_Register();
void Function_Interaction_Register();
void InitGestureFunctions();
void Init3DFunctions();
void InitParticleFunctions();
void Function_Misc_Register();
void InitDSFunctions();
void InitSoundFunctions();
void InitPhysicsFunctions();
void InitGamepadFunctions();
void InitBufferFunctions();
void InitVertexBufferFunctions();
void InitNetworkFunctions();
void InitShaderFunctions();
void InitVertexFormatFunctions();
void InitSteamFunctions();
void InitPushFunctions();
void InitZorbitFunctions();
void InitWin8Functions();
void Layer_RegisterFunctions();
