#pragma once
// The registration driver: InitCVLFunctions registers every group of built-ins
// in its fixed order, calling the registrars of the families' owners. The
// registrars declared here are the groups assembled here and those of
// families not built yet; a built family declares its own in its owner's
// header.

#include <string_view>

// Receives the start-up log lines of the registration.
using StartupLogSink = void (*)(std::string_view line);

// Registers every group of built-ins in their fixed order, logging each
// group's line before it. The "HighScore.." group reads "hiscore.dat" from
// the save area into the high-score table.
void InitCVLFunctions(StartupLogSink log = nullptr);


void InitFileFunctions();
void Function_Resource_Register();
void Function_Interaction_Register();
void InitGestureFunctions();
void Init3DFunctions();
void InitDSFunctions();
void InitPhysicsFunctions();
void InitGamepadFunctions();
void InitVertexBufferFunctions();
void InitShaderFunctions();
void InitVertexFormatFunctions();
void InitZorbitFunctions();
void InitSteamFunctions();
void Layer_RegisterFunctions();
