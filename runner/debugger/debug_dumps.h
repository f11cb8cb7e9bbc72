#pragma once
// The records of the debugger's replies, field by field: values, texts, the
// instance record, variable blocks, the call stack, data-structure windows,
// buffer pages, images, the frame information, the VM state and the game structure.

#include <cstdint>
#include <vector>

class CInstance;
class DebugRequest;
class DebugWriter;
struct RValue;

void Debug_WriteValue(DebugWriter& w, const RValue& value);
void Debug_WriteInstance(DebugWriter& w, CInstance* instance);
void Debug_WriteGlobals(DebugWriter& w, bool wanted);
void Debug_WriteInstanceList(DebugWriter& w, bool wanted);
void Debug_WriteDSCounts(DebugWriter& w);
void Debug_ReadFrameInfo(DebugWriter& w, DebugRequest& request, int32_t& flags);
void Debug_ReadVMState(DebugWriter& w, int32_t flags);
void Debug_ReadInstances(DebugWriter& w, DebugRequest& request);
void Debug_ReadArrays(DebugWriter& w, DebugRequest& request);
void Debug_ReadObjects(DebugWriter& w, DebugRequest& request);
void Debug_ReadDataStructures(DebugWriter& w, DebugRequest& request);
void Debug_ReadBuffers(DebugWriter& w, DebugRequest& request);
// Pixels of textures and surfaces, read back whole.
void Debug_ReadImages(DebugWriter& w, DebugRequest& request);
void Debug_WriteGameStructure(DebugWriter& w);
// The arrays whose pointers replies have sent, each held by one reference
// until the game runs on, so a later request may name only those.
void Debug_ReleaseSentArrays();
