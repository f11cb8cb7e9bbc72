#pragma once
// Motion planning: moving an instance towards a goal while avoiding
// collisions, one step at a time or by building a whole path, with a
// straight-line planner (linear), a local steering planner (potential), and
// a grid planner that finds a shortest cell path by breadth-first search over
// a grid of free and forbidden cells.
//
// object is an object index, or -3 for all objects (then checkAll chooses
// between every instance and only solid ones).

#include <cstdint>

class CInstance;
class CPath;

bool Motion_IsFree(CInstance* instance, float x, float y, int32_t object, bool checkAll);
float Motion_PointDirection(float x1, float y1, float x2, float y2);
bool Motion_Linear_Step(CInstance* instance, float x, float y, float step, int32_t object, bool checkAll);
bool Motion_Linear_Path(CInstance* instance, CPath* path, float x, float y, float step, int32_t object,
                        bool checkAll);
void Motion_Potential_Settings(float maximumRotation, float rotationStep, float ahead, bool onSpot);
// The settings as stored (each number at least 1).
void Motion_Potential_GetSettings(float* maximumRotation, float* rotationStep, float* ahead, bool* onSpot);
bool Motion_Potential_Step(CInstance* instance, float x, float y, float step, int32_t object, bool checkAll);
bool Motion_Potential_Path(CInstance* instance, CPath* path, float x, float y, float step, float factor,
                           int32_t object, bool checkAll);

int32_t Motion_Grid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                           int32_t cellHeight);
void Motion_Grid_Destroy(int32_t grid);
void Motion_Grid_ClearAll(int32_t grid);
void Motion_Grid_ClearCell(int32_t grid, int32_t h, int32_t v);
void Motion_Grid_AddCell(int32_t grid, int32_t h, int32_t v);
int32_t Motion_Grid_GetCell(int32_t grid, int32_t h, int32_t v);
void Motion_Grid_ClearRectangle(int32_t grid, float x1, float y1, float x2, float y2);
void Motion_Grid_AddRectangle(int32_t grid, float x1, float y1, float x2, float y2);
void Motion_Grid_AddInstances(int32_t grid, CInstance* instance, bool precise);
bool Motion_Grid_Path(int32_t grid, CPath* path, float xstart, float ystart, float xgoal, float ygoal,
                      bool diagonal);
// Draws nothing until the graphics primitives exist.
void Motion_Grid_Draw(int32_t grid);
// The grid's cell counts; false when there is no such grid.
bool Motion_Grid_GetSize(int32_t grid, int32_t* hcells, int32_t* vcells);
// Copies every cell (0 or -1) into the ds_grid, which must be as large;
// false, with the runtime error reported, when the sizes differ or either
// grid is missing. Defined with the ds_grids (runner/data).
bool Motion_Grid_ToDSGrid(int32_t grid, int32_t dsGrid);
void Motion_Grid_Free();
