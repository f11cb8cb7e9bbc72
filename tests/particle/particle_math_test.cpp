// The branch-free sine, cosine and arc tangent in degrees that the particle
// passes use, held against the C library over whole turns and their edges.

#include <gtest/gtest.h>

#include <cmath>

#include "runner/particle/particle_math.h"

namespace {

// Sweeps the particle math functions over many inputs and keeps only the largest error and where
// it arose, so one check at the end of each sweep names the worst case instead of reporting
// thousands of failures. Exact and extreme inputs, which a sweep would blur or skip, get checks of
// their own afterwards.
constexpr float kDegToRad = 3.1415927f / 180.0f;

TEST(ParticleMath, SineAndCosineOfDegreesMatchTheLibraryOverManyTurns)
{
    // Every tenth of a degree over three turns each way, the quarter turns
    // exactly, and directions far from 0 that increments pile up.
    float worst = 0.0f;
    float worstAt = 0.0f;
    const auto check = [&](float degrees) {
        float s = 0.0f, c = 0.0f;
        particle_math::SinCosDeg(degrees, s, c);
        // The reference starts from the same rounded float, widened to double, so the rounding of
        // i * 0.1f does not count as an error of the function.
        const double r = static_cast<double>(degrees) * (3.14159265358979323846 / 180.0);
        const float err = static_cast<float>(std::fmax(std::fabs(s - std::sin(r)), std::fabs(c - std::cos(r))));
        if (err > worst) {
            worst = err;
            worstAt = degrees;
        }
    };
    for (int i = -10800; i <= 10800; ++i) check(static_cast<float>(i) * 0.1f);
    for (int q = -12; q <= 12; ++q) check(static_cast<float>(q) * 90.0f);
    for (const float far : {3600.5f, -7200.25f, 123456.75f, 1.0e6f + 0.5f}) check(far);
    EXPECT_LT(worst, 3e-7f) << "the worst sine or cosine was off by " << worst << " at " << worstAt << " degrees";

    float s = 2.0f, c = 2.0f;
    particle_math::SinCosDeg(90.0f, s, c);
    EXPECT_EQ(s, 1.0f) << "a quarter turn reduces exactly";
    EXPECT_EQ(c, 0.0f);
    for (const float huge : {1e30f, -1e30f, INFINITY}) {
        particle_math::SinCosDeg(huge, s, c);
        // A comparison with NaN is false, so this refuses NaN as well as values beyond 1.
        EXPECT_TRUE(std::fabs(s) <= 1.0f && std::fabs(c) <= 1.0f) << "a huge angle still gives a sine and cosine, at " << huge;
    }
}

TEST(ParticleMath, ArcTangentInDegreesMatchesTheLibraryInEveryQuadrant)
{
    float worst = 0.0f;
    float worstY = 0.0f, worstX = 0.0f;
    for (int i = 0; i < 7200; ++i) {
        const float turn = static_cast<float>(i) * 0.05f;
        for (const float length : {1e-6f, 0.37f, 1.0f, 2.5f, 1000.0f}) {
            const float x = length * std::cos(turn * kDegToRad), y = length * std::sin(turn * kDegToRad);
            // Taken from the rounded x and y rather than from turn, so both sides see the same
            // point and the same sign of y near 180 degrees, where the answer jumps to -180.
            const float expected = std::atan2(y, x) * 180.0f / 3.1415927f;
            const float err = std::fabs(particle_math::Atan2Deg(y, x) - expected);
            if (err > worst) {
                worst = err;
                worstY = y;
                worstX = x;
            }
        }
    }
    EXPECT_LT(worst, 4e-5f) << "worst at atan2(" << worstY << ", " << worstX << ")";
    struct Case {
        float y, x, degrees;
    };
    const Case axes[] = {{0, 1, 0}, {1, 0, 90}, {0, -1, 180}, {-1, 0, -90}, {1, 1, 45}, {-2, -2, -135}, {0, 0, 0}};
    for (const Case& c : axes) {
        // Floats between 128 and 256 lie about 1.5e-5 apart, so at this tolerance 180 and -135
        // must come out exactly.
        EXPECT_NEAR(particle_math::Atan2Deg(c.y, c.x), c.degrees, 1e-5f) << "atan2(" << c.y << ", " << c.x << ")";
    }
}

}  // namespace
