/*
 * Checks the vector functions on small operands whose results can be worked out by hand, then the
 * fourth lane w, the zero vector and the text output. Most results go through expectXYZ, which
 * leaves w aside, so w has a test of its own that plants distinct values with v4.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "veclib.h"

namespace {

// vec_make takes only three lanes, so w is set afterwards.
vec3 v4(float x, float y, float z, float w)
{
    vec3 r = vec_make(x, y, z);
    r.w = w;
    return r;
}

void expectXYZ(vec3 v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

TEST(Veclib, LanesShareStorageWithTheArrayView)
{
    vec3 v = v4(1, 2, 3, 4);
    EXPECT_EQ(v.xyz[0], 1);
    EXPECT_EQ(v.xyz[1], 2);
    EXPECT_EQ(v.xyz[2], 3);
    EXPECT_EQ(v.xyz[3], 4);
    v.xyz[1] = 7;
    EXPECT_EQ(v.y, 7);
    EXPECT_EQ(sizeof(vec3), 4 * sizeof(float));
}

TEST(Veclib, KnownResults)
{
    expectXYZ(vec_add(vec_make(1, 2, 3), vec_make(10, 20, 30)), 11, 22, 33);
    expectXYZ(vec_sub(vec_make(1, 2, 3), vec_make(10, 20, 30)), -9, -18, -27);
    expectXYZ(vec_mul(vec_make(1, 2, 3), vec_make(10, 20, 30)), 10, 40, 90);
    expectXYZ(vec_mul(vec_make(1, -2, 3), vec_dup(0.5f)), 0.5f, -1, 1.5f);
    expectXYZ(vec_cross(vec_make(1, 0, 0), vec_make(0, 1, 0)), 0, 0, 1);
    expectXYZ(vec_cross(vec_make(0, 1, 0), vec_make(1, 0, 0)), 0, 0, -1);
    // By hand: (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
    expectXYZ(vec_cross(vec_make(1, 2, 3), vec_make(4, 5, 6)), -3, 6, -3);
    expectXYZ(vec_mid(vec_make(0, 0, 0), vec_make(2, 4, 6)), 1, 2, 3);
    expectXYZ(vec_norm(vec_make(3, 4, 0)), 0.6f, 0.8f, 0);
    EXPECT_FLOAT_EQ(vec_length(vec_make(3, 4, 0)), 5);
    EXPECT_FLOAT_EQ(vec_dot(vec_make(1, 2, 3), vec_make(4, -5, 6)), 12);
    EXPECT_EQ(vec_make(1, 2, 3).w, 0);
}

// Operations that update their first operand keep its w whatever the second
// operand's w is; fresh vectors get 0.
TEST(Veclib, FourthLaneFollowsTheFirstOperand)
{
    vec3 a = v4(3, 4, 0, 7.5f);
    vec3 b = v4(1, 1, 1, -2);
    EXPECT_EQ(vec_add(a, b).w, 7.5f);
    EXPECT_EQ(vec_sub(a, b).w, 7.5f);
    EXPECT_EQ(vec_mul(a, b).w, 7.5f);
    EXPECT_EQ(vec_norm(a).w, 7.5f);
    // Swapping the operands shows that w follows position, not value.
    EXPECT_EQ(vec_add(b, a).w, -2);
    EXPECT_EQ(vec_dup(3).w, 0);
    EXPECT_EQ(vec_cross(a, b).w, 0);
    EXPECT_EQ(vec_mid(a, b).w, 0);
    // w takes part in no arithmetic
    EXPECT_FLOAT_EQ(vec_length(v4(3, 4, 0, 100)), 5);
    EXPECT_FLOAT_EQ(vec_dot(v4(1, 0, 0, 100), v4(1, 0, 0, 100)), 1);
}

TEST(Veclib, NormOfZeroIsNotFinite)
{
    // Pins down that a zero vector gives no usable direction and no zero result either: callers
    // must rule out zero length themselves.
    vec3 n = vec_norm(vec_make(0, 0, 0));
    EXPECT_FALSE(std::isfinite(n.x));
    EXPECT_FALSE(std::isfinite(n.y));
    EXPECT_FALSE(std::isfinite(n.z));
}

TEST(Veclib, SprintFormatsAndCutsAt79Characters)
{
    // The text is heap memory that the caller releases with free.
    char* text = vec_sprint(vec_make(1, 2, 3));
    EXPECT_STREQ(text, "Values of vec3 \"a\": (1.000000, 2.000000, 3.000000)\n");
    free(text);

    // Through a volatile, so the compiler does not see the cut coming and
    // warn about the truncation this checks.
    volatile float huge = -1e30f;
    // Each number takes 39 characters and the opening text 21, so the cut at 79 falls 17
    // characters into the second number.
    text = vec_sprint(vec_make(huge, huge, huge));
    std::string full = "Values of vec3 \"a\": (";
    char number[64];
    snprintf(number, sizeof number, "%f", -1e30f);
    full += std::string(number) + ", " + number + ", " + number + ")\n";
    ASSERT_GT(full.size(), 79u);
    EXPECT_EQ(strlen(text), 79u);
    EXPECT_EQ(std::string(text), full.substr(0, 79));
    free(text);
}

} // namespace
