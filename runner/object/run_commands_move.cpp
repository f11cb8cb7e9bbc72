#include <cmath>
#include <cstdint>

#include "runner/asset/sprite.h"
#include "runner/object/instance.h"
#include "runner/object/run_commands.h"
#include "runner/room/room.h"

// The moves of an instance against the others. Each asks whether a position
// is free (no instance at all, or no solid one, met there) and walks in
// single-precision steps of one pixel; every walk has a bounded step count.

namespace {

constexpr int kDefaultSteps = 1000;
constexpr float kPi = 3.1415927f;

bool IsFree(CInstance* self, float x, float y, bool all)
{
    return all ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}

// The step count of a maximum distance: 1000 for none, else the distance
// rounded (a distance no int holds walks as far as an int goes).
int32_t StepCount(float maximum)
{
    if (!(maximum > 0.0f)) return kDefaultSteps;
    const float rounded = std::nearbyint(maximum);
    return rounded < 2147483647.0f ? static_cast<int32_t>(rounded) : INT32_MAX;
}

struct Step {
    float dx;
    float dy;
};

Step UnitStep(float direction)
{
    const float angle = direction * kPi / 180.0f;
    return Step{std::cos(angle), -std::sin(angle)};
}

}  // namespace

void Command_MoveContact(CInstance* self, float direction, float maximum, bool all)
{
    if (self == nullptr || !IsFree(self, self->m_x, self->m_y, all)) return;
    const Step step = UnitStep(direction);
    const int32_t steps = StepCount(maximum);
    for (int32_t i = 0; i < steps; ++i) {
        const float x = self->m_x + step.dx;
        const float y = self->m_y + step.dy;
        // Far from the origin a step may no longer change a float; the
        // remaining steps would then test the same place again.
        if (x == self->m_x && y == self->m_y) return;
        if (!IsFree(self, x, y, all)) return;
        self->SetPosition(x, y);
    }
}

bool Command_MoveOutside(CInstance* self, float direction, float maximum, bool all)
{
    if (self == nullptr) return false;
    const Step step = UnitStep(direction);
    int32_t steps = StepCount(maximum);
    while (steps > 0 && !IsFree(self, self->m_x, self->m_y, all)) {
        const float x = self->m_x + step.dx;
        const float y = self->m_y + step.dy;
        if (x == self->m_x && y == self->m_y) break;
        self->SetPosition(x, y);
        --steps;
    }
    return IsFree(self, self->m_x, self->m_y, all);
}

namespace {

// Advanced bounce: the first free direction on each side of the motion, in
// steps of 10 degrees, mirrors the direction about the gap between them.
void BounceAdvanced(CInstance* self, bool freeAtStart, bool all)
{
    const float speed = self->m_speed;
    const float rounded = std::nearbyint(self->m_direction / 10.0f) * 10.0f;
    auto freeToward = [&](float direction) {
        const Step step = UnitStep(direction);
        return IsFree(self, self->m_x + speed * step.dx, self->m_y + speed * step.dy, all);
    };
    auto firstFree = [&](float turn, bool& firstWasFree) {
        float direction = rounded;
        for (int i = 1; i <= 35; ++i) {
            direction = rounded + turn * static_cast<float>(i);
            if (freeToward(direction)) {
                firstWasFree = i == 1;
                return direction;
            }
        }
        firstWasFree = false;
        return direction;
    };
    bool clockwiseFirstFree = false;
    bool anticlockwiseFirstFree = false;
    const float g = firstFree(-10.0f, clockwiseFirstFree);
    const float h = firstFree(10.0f, anticlockwiseFirstFree);
    if (clockwiseFirstFree && anticlockwiseFirstFree && freeAtStart) return;
    self->SetDirection(g + h + 180.0f - rounded);
}

void BounceAxes(CInstance* self, bool all)
{
    const float x = self->m_x;
    const float y = self->m_y;
    const float hspeed = self->m_hspeed;
    const float vspeed = self->m_vspeed;
    const bool horizontalFree = IsFree(self, x + hspeed, y, all);
    const bool verticalFree = IsFree(self, x, y + vspeed, all);
    const bool diagonalFree = IsFree(self, x + hspeed, y + vspeed, all);
    if (!horizontalFree) {
        self->SetHSpeed(-hspeed);
        if (!verticalFree) self->SetVSpeed(-vspeed);
    } else if (!verticalFree) {
        self->SetVSpeed(-vspeed);
    } else if (!diagonalFree) {
        self->SetHSpeed(-hspeed);
        self->SetVSpeed(-vspeed);
    }
}

}  // namespace

void Command_MoveBounce(CInstance* self, bool advanced, bool all)
{
    if (self == nullptr) return;
    const bool freeAtStart = IsFree(self, self->m_x, self->m_y, all);
    if (!freeAtStart) self->SetPosition(self->m_xprevious, self->m_yprevious);
    if (advanced) {
        BounceAdvanced(self, freeAtStart, all);
    } else {
        BounceAxes(self, all);
    }
}

void Command_MoveSnap(CInstance* self, float hsnap, float vsnap)
{
    if (self == nullptr) return;
    // Halves go to the even multiple (the default rounding of nearbyint).
    auto snap = [](float value, float grid) {
        if (!(grid > 0.0f)) return value;
        return static_cast<float>(std::nearbyint(static_cast<double>(value) / grid) * grid);
    };
    self->SetPosition(snap(self->m_x, hsnap), snap(self->m_y, vsnap));
}

void Command_MoveWrap(CInstance* self, bool horizontal, bool vertical)
{
    if (self == nullptr || Run_Room == nullptr) return;
    float width = 0.0f;
    float height = 0.0f;
    if (const CSprite* sprite = Sprite_Data(self->m_spriteIndex); sprite != nullptr) {
        width = static_cast<float>(sprite->m_width) * self->m_imageXScale;
        height = static_cast<float>(sprite->m_height) * self->m_imageYScale;
    }
    const auto roomWidth = static_cast<float>(Run_Room->m_width);
    const auto roomHeight = static_cast<float>(Run_Room->m_height);
    float x = self->m_x;
    float y = self->m_y;
    if (horizontal) {
        if (self->m_hspeed < 0.0f && x < 0.0f) {
            x = roomWidth + x + width;
        } else if (self->m_hspeed > 0.0f && x >= roomWidth) {
            x = x - roomWidth - width;
        }
    }
    if (vertical) {
        if (self->m_vspeed < 0.0f && y < 0.0f) {
            y = roomHeight + y + height;
        } else if (self->m_vspeed > 0.0f && y >= roomHeight) {
            y = y - roomHeight - height;
        }
    }
    self->SetPosition(x, y);
}

void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed)
{
    if (self == nullptr) return;
    self->SetHSpeed(x - self->m_x);
    self->SetVSpeed(y - self->m_y);
    self->SetSpeed(speed);
}
