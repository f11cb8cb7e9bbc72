#pragma once
// The time-line table: records and names by index. Loaded names point into
// the container; names of added time lines are copies. Deleting closes the
// gap (later time lines move down) and leaves the last slot empty.

#include <cstdint>

#include "runner/core/game_data.h"

class CTimeLine;

void TimeLine_Init();
LoadResult TimeLine_Load(uint32_t chunk, uint32_t length);
int32_t TimeLine_Count();
bool TimeLine_Exists(int32_t index);
CTimeLine* TimeLine_Data(int32_t index);
const char* TimeLine_Name(int32_t index);
int32_t TimeLine_Find(const char* name);
int32_t TimeLine_Add();
bool TimeLine_Delete(int32_t index);
bool TimeLine_Prepare();
void TimeLine_Clear();
void TimeLine_Free();
