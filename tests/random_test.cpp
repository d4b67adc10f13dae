#include <gtest/gtest.h>

#include "random.h"

namespace {

TEST(Random, FirstResultsFromTheFixedStart)
{
    random_set_state(12, 424);
    const uint64_t expected[] = {436u,
                                 57724589310372u,
                                 16793309094953259429u,
                                 923860602052169965u,
                                 2279472108237605599u,
                                 17927411900973828483u};
    for (uint64_t value : expected)
        EXPECT_EQ(next(), value);
}

TEST(Random, FirstDrawsGiveTheFirstTwoStars)
{
    random_set_state(12, 424);
    const int stars[2][3] = {{436, 372, 429}, {965, 599, 483}};
    for (const auto& star : stars)
        for (int coordinate : star)
            EXPECT_EQ((float)(next() % 1000), (float)coordinate);
}

// The state transition is linear over GF(2), so a jump must be too:
// jump(a ^ b) == jump(a) ^ jump(b). A jump that mixed states any other way
// (or stopped calling next on clear bits) breaks this.
void jumped(void (*jumpFn)(void), uint64_t s0, uint64_t s1, uint64_t out[2])
{
    random_set_state(s0, s1);
    jumpFn();
    random_get_state(&out[0], &out[1]);
}

TEST(Random, JumpsAreLinearInTheState)
{
    for (auto jumpFn : {jump, long_jump}) {
        uint64_t a[2], b[2], ab[2];
        jumped(jumpFn, 12, 424, a);
        jumped(jumpFn, 0x9e3779b97f4a7c15u, 77, b);
        jumped(jumpFn, 12 ^ 0x9e3779b97f4a7c15u, 424 ^ 77, ab);
        EXPECT_EQ(ab[0], a[0] ^ b[0]);
        EXPECT_EQ(ab[1], a[1] ^ b[1]);
        EXPECT_FALSE(a[0] == 12 && a[1] == 424);
    }
    uint64_t j[2], l[2];
    jumped(jump, 12, 424, j);
    jumped(long_jump, 12, 424, l);
    EXPECT_FALSE(j[0] == l[0] && j[1] == l[1]);
    random_set_state(12, 424);
}

} // namespace
