#include "runner/asset/sprite.h"

// The sprite table is empty until the SPRT chunk is read.

CSprite::CSprite() = default;
CSprite::~CSprite() = default;
void CSprite::Clear() {}
bool CSprite::LoadFromChunk(std::span<const uint8_t>, uint32_t, std::string* error)
{
    if (error != nullptr) *error = "sprites cannot be read yet";
    return false;
}
void CSprite::ComputeBoundingBox() {}
void CSprite::SetBBoxMode(int32_t) {}
void CSprite::SetBoundingBox(int32_t, int32_t, int32_t, int32_t) {}
void CSprite::UnpackMasks(int32_t) {}
void CSprite::FreeMasks() {}
bool CSprite::PointCollision(const SpritePlacement&, int32_t, int32_t) { return m_frameCount > 0; }
bool CSprite::RectangleCollision(const SpritePlacement&, const SpriteRect&) { return m_frameCount > 0; }
bool CSprite::EllipseCollision(const SpritePlacement&, const SpriteRect&) { return m_frameCount > 0; }
bool CSprite::LineCollision(const SpritePlacement&, int32_t, int32_t, int32_t, int32_t) { return m_frameCount > 0; }
void CSprite::BuildMaskByKind(const SpriteMask*, SpriteMask&, const CBitmap32*, int32_t, uint32_t) {}
void CSprite::BuildPreciseMasks() {}
void CSprite::CollisionMask(bool, int32_t, const SpriteRect&, int32_t, uint32_t) {}
void CSprite::SetPrecise(bool precise) { m_precise = precise; }
bool PreciseCollision(CSprite* a, const SpritePlacement&, CSprite* b, const SpritePlacement&)
{
    return a != nullptr && b != nullptr && a->m_frameCount > 0 && b->m_frameCount > 0;
}

void Sprite_Init() {}
bool Sprite_Load(std::span<const uint8_t>, uint32_t, uint32_t, std::string*) { return false; }
int32_t Sprite_Count() { return 0; }
bool Sprite_Exists(int32_t) { return false; }
CSprite* Sprite_Data(int32_t) { return nullptr; }
const char* Sprite_Name(int32_t) { return "<undefined>"; }
int32_t Sprite_Find(const char*) { return -1; }
void Sprite_Free() {}
