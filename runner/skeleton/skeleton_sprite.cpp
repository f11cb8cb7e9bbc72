#include "runner/asset/sprite.h"

bool CSprite::LoadSkeletonEntry(std::span<const uint8_t>, uint64_t, std::string* error)
{
    *error = "skeleton sprites cannot be loaded by this runner";
    return false;
}

void CSprite::FreeSkeletonData() { m_skeleton = nullptr; }
