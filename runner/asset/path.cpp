#include "runner/asset/path.h"

// The path table is empty until the PATH chunk is read.

bool CPath::LoadFromChunk(std::span<const uint8_t>, uint32_t, std::string* error)
{
    if (error != nullptr) *error = "paths cannot be read yet";
    return false;
}
void CPath::Clear() { m_points.clear(); }
void CPath::Assign(const CPath*) {}
int32_t CPath::AddPoint(float x, float y, float speed)
{
    m_points.push_back({x, y, speed});
    return GetCount() - 1;
}
void CPath::InsertPoint(int32_t, float, float, float) {}
void CPath::ChangePoint(int32_t, float, float, float) {}
void CPath::DeletePoint(int32_t) {}
PathPoint CPath::GetPoint(int32_t) const { return {0.0f, 0.0f, 1.0f}; }
void CPath::SetKind(int32_t kind) { m_kind = kind; }
void CPath::SetClosed(bool closed) { m_closed = closed; }
void CPath::SetPrecision(int32_t precision) { m_precision = precision; }
void CPath::GetPosition(float, float* x, float* y, float* speed) const
{
    *x = 0.0f;
    *y = 0.0f;
    *speed = 100.0f;
}
float CPath::GetX(float) const { return 0.0f; }
float CPath::GetY(float) const { return 0.0f; }
float CPath::GetSpeed(float) const { return 100.0f; }
void CPath::Reverse() {}
void CPath::Shift(float, float) {}
void CPath::Append(const CPath*) {}
void CPath::Mirror() {}
void CPath::Flip() {}
void CPath::Rotate(float) {}
void CPath::Rescale(float, float) {}
void CPath::Compute() {}

void Path_Init() {}
bool Path_Load(std::span<const uint8_t>, uint32_t, uint32_t, std::string*) { return false; }
int32_t Path_Count() { return 0; }
bool Path_Exists(int32_t) { return false; }
CPath* Path_Data(int32_t) { return nullptr; }
const char* Path_Name(int32_t) { return "<undefined>"; }
int32_t Path_Find(const char*) { return -1; }
int32_t Path_Add() { return -1; }
int32_t Path_Duplicate(int32_t) { return -1; }
bool Path_Assign(int32_t, int32_t) { return false; }
bool Path_Delete(int32_t) { return false; }
void Path_ResetTable() {}
void Path_Free() {}
