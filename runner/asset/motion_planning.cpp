#include "runner/asset/motion_planning.h"

bool Motion_IsFree(CInstance*, float, float, int32_t, bool) { return true; }
float Motion_PointDirection(float, float, float, float) { return 0.0f; }
bool Motion_Linear_Step(CInstance*, float, float, float, int32_t, bool) { return false; }
bool Motion_Linear_Path(CInstance*, CPath*, float, float, float, int32_t, bool) { return false; }
void Motion_Potential_Settings(float, float, float, bool) {}
bool Motion_Potential_Step(CInstance*, float, float, float, int32_t, bool) { return false; }
bool Motion_Potential_Path(CInstance*, CPath*, float, float, float, float, int32_t, bool) { return false; }
int32_t Motion_Grid_Create(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; }
void Motion_Grid_Destroy(int32_t) {}
void Motion_Grid_ClearAll(int32_t) {}
void Motion_Grid_ClearCell(int32_t, int32_t, int32_t) {}
void Motion_Grid_AddCell(int32_t, int32_t, int32_t) {}
int32_t Motion_Grid_GetCell(int32_t, int32_t, int32_t) { return -1; }
void Motion_Grid_ClearRectangle(int32_t, float, float, float, float) {}
void Motion_Grid_AddRectangle(int32_t, float, float, float, float) {}
void Motion_Grid_AddInstances(int32_t, CInstance*, bool) {}
bool Motion_Grid_Path(int32_t, CPath*, float, float, float, float, bool) { return false; }
void Motion_Grid_Draw(int32_t) {}
bool Motion_Grid_ToDSGrid(int32_t, int32_t) { return false; }
void Motion_Grid_Free() {}
