#pragma once
// The object table: CObject records in a chained hash of 512 buckets keyed by
// object index, so that objects added at run time and deleted ones need no
// dense array. Passes walk bucket 0 to 511, each in insertion order (index
// order for fewer than 512 objects).

#include <cstddef>
#include <cstdint>

#include "runner/core/game_data.h"

class CObject;

void Object_Init();
// Reads the OBJT chunk at [chunk, chunk + length) of the loaded container.
LoadResult Object_Load(uint32_t chunk, uint32_t length);
void Object_LinkParents();
bool Object_Exists(int32_t index);
CObject* Object_Data(int32_t index);
const char* Object_Name(int32_t index);
int32_t Object_Find(const char* name);
int32_t Object_Add();
bool Object_Delete(int32_t index);
bool Object_Prepare();
void Object_ClearAllInstanceLists();
void Object_Free();
// Object indices handed out so far.
int32_t Object_Count();
