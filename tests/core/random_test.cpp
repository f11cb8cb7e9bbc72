/*
 * Checks the runner's random generator against an independent WELL512a and pins down how seeds,
 * masks, reals and integers derive from its words. The generator is shared by the whole process,
 * so tests seed it before drawing and the fixture puts it back afterwards. Many tests draw raw
 * words, seed again with the same value and replay the sequence through the function under test,
 * which ties each result to the exact word it used up.
 */
#include "runner/core/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

// WELL512a written the way its authors published it (the MAT0/MAT3/MAT4
// transforms over V0, VM1, VM2 and VRm1), kept apart from the runner's step.
struct ReferenceWell512a {
    uint32_t state[16];
    // Position of the current word in state, kept within 0 to 15 by the & 15 in Next.
    uint32_t i;
    uint32_t mask;

    // The sign of t gives the direction: Pos shifts right by t, while the Neg forms take a
    // negative t and shift left by -t, so t = -16 means v << 16.
    static uint32_t Mat0Pos(int t, uint32_t v) { return v ^ (v >> t); }
    static uint32_t Mat0Neg(int t, uint32_t v) { return v ^ (v << -t); }
    static uint32_t Mat3Neg(int t, uint32_t v) { return v << -t; }
    static uint32_t Mat4Neg(int t, uint32_t b, uint32_t v) { return v ^ ((v << -t) & b); }

    uint32_t Next()
    {
        // Must be read before the step overwrites this same slot further down.
        uint32_t z0 = state[(i + 15) & 15];
        uint32_t z1 = Mat0Neg(-16, state[i]) ^ Mat0Neg(-15, state[(i + 13) & 15]);
        uint32_t z2 = Mat0Pos(11, state[(i + 9) & 15]);
        uint32_t newV1 = z1 ^ z2;
        state[i] = newV1;
        state[(i + 15) & 15] = Mat0Neg(-2, z0) ^ Mat0Neg(-18, z1) ^ Mat3Neg(-28, z2) ^ Mat4Neg(-5, mask, newV1);
        // Adding 15 modulo 16 steps back by one, so index 0 goes to 15, then 14. The word returned
        // is therefore the one just written.
        i = (i + 15) & 15;
        return state[i];
    }
};

// Copies words, index and mask out of the runner, so the reference starts level with it and both
// can then advance separately.
ReferenceWell512a ReferenceFromCurrentState()
{
    RandomState s = Random_GetState();
    ReferenceWell512a r{};
    for (int k = 0; k < 16; ++k) r.state[k] = s.words[k];
    r.i = s.index;
    r.mask = s.mask;
    return r;
}

std::vector<uint32_t> Draw(int count)
{
    std::vector<uint32_t> words;
    for (int k = 0; k < count; ++k) words.push_back(Random_Next());
    return words;
}

class RandomTest : public testing::Test {
protected:
    // Mask and seed outlive a test, so both are restored here; otherwise a test that ends with the
    // old version selected would change the mask for the next one.
    void TearDown() override
    {
        Random_UseOldVersion(false);
        Random_SetSeed(0);
    }
};

}  // namespace

TEST_F(RandomTest, SeedFillsTheStateThroughTheTruncatingLcg)
{
    // Each word is ((previous × 214013 + 2531011) >> 16, sign copied in) & 0x7FFFFFFF.
    struct Case {
        int32_t seed;
        uint32_t first, second, third;
    };
    // Seed 0 gives 2531011 >> 16 = 38, and the second word continues from that shortened 38, not
    // from the full product: (38 × 214013 + 2531011) >> 16 = 162. For 10100 the sum 2164062311
    // passes 2^31, so the shift copies the sign in: 0xFFFF80FC, masked to 0x7FFF80FC = 2147451132.
    const Case cases[] = {
        {0, 38, 162, 567},
        {-1, 35, 152, 0},  // third not pinned
        {10100, 2147451132u, 2147475807u, 7201},  // LCG value with its top bit set
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Random_SetSeed(c.seed), c.seed);
        RandomState s = Random_GetState();
        EXPECT_EQ(s.index, 0u) << "seed " << c.seed;
        EXPECT_EQ(s.seed, c.seed);
        EXPECT_EQ(s.words[0], c.first) << "first state word after seed " << c.seed;
        EXPECT_EQ(s.words[1], c.second) << "second state word after seed " << c.seed;
        if (c.third) {
            EXPECT_EQ(s.words[2], c.third) << "third state word after seed " << c.seed;
        }
        for (uint32_t w : s.words) EXPECT_LT(w, 0x80000000u) << "state words have at most 31 bits";
    }
}

TEST_F(RandomTest, StepFollowsThePublishedWell512a)
{
    for (int32_t seed : {0, 1, 12345, -1, INT32_MIN, INT32_MAX}) {
        for (bool old : {false, true}) {
            // The version is chosen before seeding, and the mask check below confirms that seeding
            // does not undo the choice.
            Random_UseOldVersion(old);
            Random_SetSeed(seed);
            ReferenceWell512a reference = ReferenceFromCurrentState();
            ASSERT_EQ(reference.mask, old ? 0xDA442D20u : 0xDA442D24u);
            for (int k = 0; k < 2000; ++k) {
                uint32_t expected = reference.Next();
                ASSERT_EQ(Random_Next(), expected) << "word " << k << " after seed " << seed << (old ? " (old version)" : "");
            }
        }
    }
}

TEST(RandomStart, ProcessStartsSeededWithZero)
{
    // The re-executed child sees the generator as the process starts it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The check runs in a child process and reports through its exit code, because earlier tests
    // in this process may already have seeded the generator.
    EXPECT_EXIT(
        {
            RandomState start = Random_GetState();
            bool asSeedZero = start.seed == 0 && start.index == 0 && start.words[0] == 38 && start.words[1] == 162 &&
                              start.mask == 0xDA442D24u;
            std::exit(asSeedZero ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << "the generator must start in the state of seed 0 with the current mask";
}

TEST_F(RandomTest, SameSeedGivesSameSequence)
{
    Random_SetSeed(777);
    std::vector<uint32_t> first = Draw(64);
    Random_SetSeed(777);
    EXPECT_EQ(Draw(64), first) << "a seed must always give the same sequence";
    EXPECT_EQ(Random_GetSeed(), 777);
}

TEST_F(RandomTest, OldVersionMaskDiffersOnlyInABitTheStepNeverUses)
{
    // 0xDA442D20 and 0xDA442D24 differ in bit 2, and the mask is applied to
    // (a << 5), whose low five bits are always clear: both give one sequence.
    EXPECT_EQ(RANDOM_MASK_OLD ^ RANDOM_MASK_CURRENT, 0x4u);
    Random_SetSeed(777);
    std::vector<uint32_t> current = Draw(256);
    Random_UseOldVersion(true);
    EXPECT_EQ(Random_GetState().mask, RANDOM_MASK_OLD);
    Random_SetSeed(777);
    EXPECT_EQ(Draw(256), current);
    Random_UseOldVersion(false);
    EXPECT_EQ(Random_GetState().mask, RANDOM_MASK_CURRENT);
}

TEST_F(RandomTest, RealIsTheWordScaledBelowX)
{
    Random_SetSeed(42);
    // These words are the expected inputs: after the second seeding, each Random_Real call must
    // use up exactly one of them, in order.
    std::vector<uint32_t> words = Draw(200);
    Random_SetSeed(42);
    for (uint32_t w : words) {
        double r = Random_Real(10.0);
        // Exact comparison works because 10 × w needs at most 36 bits, which a double holds fully,
        // and dividing by 2^32 only changes the exponent.
        EXPECT_EQ(r, 10.0 * w / 4294967296.0);
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 10.0);
    }
}

TEST_F(RandomTest, RealOfOneNeverReachesOne)
{
    // The largest word gives (2^32 - 1) / 2^32, exactly representable and below 1.
    const double largest = 4294967295.0 / 4294967296.0;
    EXPECT_LT(largest, 1.0);
    Random_SetSeed(9);
    for (int k = 0; k < 100000; ++k) ASSERT_LT(Random_Real(1.0), 1.0);
}

TEST_F(RandomTest, IntUsesTheMagnitudeOfItsBound)
{
    struct Case {
        int32_t n;
        uint32_t range;
    };
    // The magnitude of INT32_MIN, 2147483648, does not fit in int32_t, hence the unsigned range.
    // The remainder is then at most 0x7FFFFFFF, so the result is still not negative.
    const Case cases[] = {{6, 6}, {-6, 6}, {1, 1}, {-1, 1}, {INT32_MIN, 0x80000000u}, {INT32_MAX, 0x7FFFFFFFu}};
    for (const Case& c : cases) {
        Random_SetSeed(5);
        std::vector<uint32_t> words = Draw(300);
        Random_SetSeed(5);
        std::set<int32_t> seen;
        for (uint32_t w : words) {
            int32_t v = Random_Int(c.n);
            ASSERT_EQ(static_cast<uint32_t>(v), w % c.range) << "Random_Int(" << c.n << ")";
            seen.insert(v);
        }
        // Only the small range can be covered in full by 300 draws; the test wants each value from
        // 0 to 5 at least once.
        if (c.range == 6) {
            EXPECT_EQ(seen, (std::set<int32_t>{0, 1, 2, 3, 4, 5})) << "Random_Int(" << c.n << ")";
        }
    }
}

TEST_F(RandomTest, IntOfZeroGivesZeroWithoutDrawing)
{
    Random_SetSeed(3);
    // Learns the first word after seed 3, then seeds again so that Random_Next can show whether
    // Random_Int(0) moved the generator on.
    uint32_t expected = Draw(1)[0];
    Random_SetSeed(3);
    EXPECT_EQ(Random_Int(0), 0);
    EXPECT_EQ(Random_Next(), expected) << "an empty range must not consume a word";
}
