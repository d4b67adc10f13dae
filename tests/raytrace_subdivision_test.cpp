/*
 * Checks the helpers that split a bounding box: choosing an axis, either the longest or the one
 * the camera's view enters through, then cutting the box in half along it. Tie-breaking order,
 * out-of-range axes and rounding at the shared face are fixed by exact expected values. Inputs
 * that leave no axis to choose end the process, so those run as death tests in a child. The
 * remaining tests cover small utilities: range reduction, byte swapping and an approximate power
 * function.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "raytrace/subdivision.h"

namespace {

// Corners are stored as given, without sorting, so a case can pass a min above its max.
AABB box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    AABB b;
    b.min = vec_make(x0, y0, z0);
    b.max = vec_make(x1, y1, z1);
    return b;
}

// Fields other than bounds are zeroed, so the functions under test see nothing but the box.
DACRTPartition partitionOf(AABB b)
{
    DACRTPartition p = {};
    p.bounds = b;
    return p;
}

// Code can index xyz with a DivisionAxis directly only while the enumerators match the lane order.
TEST(Subdivision, AxisValuesIndexTheLanes)
{
    vec3 v = vec_make(1, 2, 3);
    EXPECT_EQ(v.xyz[X], v.x);
    EXPECT_EQ(v.xyz[Y], v.y);
    EXPECT_EQ(v.xyz[Z], v.z);
}

TEST(Subdivision, LongestAxisBreaksTiesInOrderXYZ)
{
    struct Case {
        AABB b;
        DivisionAxis axis;
    };
    // Ties go to the earlier axis: extents (0, 3, 3) give Y, and a single point gives X. The
    // reversed box from x = 2 to x = 0 has size 2, which beats 1.
    const Case cases[] = {
        {box(0, 0, 0, 2, 2, 1), X},   {box(0, 0, 0, 1, 2, 2), Y},
        {box(0, 0, 0, 1, 1, 1), X},   {box(1, 0, 0, 0, 0, 3), Z},
        {box(0, 0, 0, 1, 1, 2), Z},   {box(2, 0, 0, 0, 1, 1), X}, // min above max counts by size
        {box(5, 5, 5, 5, 5, 5), X},   {box(0, -3, 0, 0, 0, 3), Y},
    };
    for (const Case& c : cases)
        EXPECT_EQ(longestAxis(c.b), c.axis)
            << "box (" << c.b.min.x << "," << c.b.min.y << "," << c.b.min.z << ")-(" << c.b.max.x
            << "," << c.b.max.y << "," << c.b.max.z << ")";
}

// The death tests send the child's standard output to its standard error,
// which is what EXPECT_EXIT matches.
void stdoutToStderr()
{
    // Flushing first keeps text already buffered from ending up in the redirected stream. The
    // redirect happens inside the death-test statement, so the parent's output is unaffected.
    fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

TEST(SubdivisionDeathTest, LongestAxisOfABoxThatIsNotANumberExitsSilently)
{
    // Comparisons with NaN are false, so no extent can win, and a single NaN corner is enough to
    // trigger the exit. An infinite extent still compares normally.
    const AABB boxes[] = {box(NAN, NAN, NAN, NAN, NAN, NAN), box(NAN, 0, 0, 1, 1, 1),
                          box(0, 0, 0, 1, 1, INFINITY) /* inf - inf is fine: extent inf */};
    EXPECT_EXIT(
        {
            stdoutToStderr();
            longestAxis(boxes[0]);
        },
        ::testing::ExitedWithCode(255), "^$");
    // Status 255 is what the parent sees for an exit code of -1, as only the low eight bits
    // survive. The empty pattern requires silence on both streams, since standard output is
    // redirected too.
    EXPECT_EXIT(
        {
            stdoutToStderr();
            longestAxis(boxes[1]);
        },
        ::testing::ExitedWithCode(255), "^$");
    // Runs in the parent because it returns normally: the z extent is infinite and beats 1.
    EXPECT_EQ(longestAxis(boxes[2]), Z);
}

TEST(Subdivision, BestAxisIsTheEntryFace)
{
    struct Case {
        vec3 camera;
        DivisionAxis axis;
    };
    // The expected faces follow a line from the camera to the box centre. From (0.3, 0.2, 10) it
    // meets the plane z = 1 at (0.03, 0.02, 1), well inside that face, so the answer is Z.
    const Case cases[] = {
        {vec_make(0, 0, -10), Z},      {vec_make(0.3f, 0.2f, 10), Z},
        {vec_make(-10, 0.5f, 0.2f), X}, {vec_make(0, 10, 0), Y},
        {vec_make(10, 10, 10), X},     // through a corner: X first
        {vec_make(0, 10, 10), Y},      // through an edge: Y before Z
        {vec_make(0.5f, 0, 0), X},     // inside: the entry point lies behind the camera
    };
    DACRTPartition part = partitionOf(box(-1, -1, -1, 1, 1, 1));
    for (const Case& c : cases) {
        // The other two camera vectors are identical in all cases, so only the position can change
        // the answer.
        Camera cam = {c.camera, vec_make(1, 0, 0), vec_make(0, 1, 0)};
        EXPECT_EQ(bestAxis(cam, part), c.axis)
            << "camera " << c.camera.x << " " << c.camera.y << " " << c.camera.z;
    }
}

TEST(SubdivisionDeathTest, BestAxisWithTheCameraAtTheCentreCatchesFire)
{
    // Camera and box centre coincide, so the line between them has no direction and no entry face
    // can be found.
    Camera cam = {vec_make(0, 0, 0), vec_make(1, 0, 0), vec_make(0, 1, 0)};
    DACRTPartition part = partitionOf(box(-1, -1, -1, 1, 1, 1));
    EXPECT_EXIT(
        {
            stdoutToStderr();
            bestAxis(cam, part);
        },
        ::testing::ExitedWithCode(1),
        "^We have officially caught on fire\\. Your Geometry may be fourth-dimensional\\.\n$");
}

// Compares exactly, with no tolerance, because a one-bit shift of a cut face matters. The w lanes
// are checked separately by the caller.
void expectBox(AABB got, AABB want)
{
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(got.min.xyz[k], want.min.xyz[k]) << "min lane " << k;
        EXPECT_EQ(got.max.xyz[k], want.max.xyz[k]) << "max lane " << k;
    }
}

TEST(Subdivision, AverageSpaceCutHalves)
{
    struct Case {
        AABB parent;
        // An int rather than a DivisionAxis, so the table can hold 3 and -1 and cast them at the
        // call.
        int axis;
        AABB lower, upper;
    };
    // Cutting along X gives a half extent of 2, so the lower half ends at 4 - 2 and the upper half
    // starts at 0 + 2, both at 2.
    const AABB b = box(0, 0, 0, 4, 2, 2);
    const Case cases[] = {
        {b, X, box(0, 0, 0, 2, 2, 2), box(2, 0, 0, 4, 2, 2)},
        {b, Y, box(0, 0, 0, 4, 1, 2), box(0, 1, 0, 4, 2, 2)},
        {b, Z, box(0, 0, 0, 4, 2, 1), box(0, 0, 1, 4, 2, 2)},
        {box(-3, 1, 1, -1, 5, 2), X, box(-3, 1, 1, -2, 5, 2), box(-2, 1, 1, -1, 5, 2)},
        // zero extent along the axis: both halves are the parent
        {box(1, 0, 0, 1, 2, 2), X, box(1, 0, 0, 1, 2, 2), box(1, 0, 0, 1, 2, 2)},
        // not an axis: both halves are the parent
        {b, 3, b, b},
        {b, -1, b, b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "axis " << c.axis);
        DACRTPartition p = partitionOf(c.parent);
        // Distinct markers in the unused lanes show that both halves inherit w from the right
        // corner of the parent, even when the cut moves that corner.
        p.bounds.min.w = 6;
        p.bounds.max.w = 7;
        DuoPartition d = averageSpaceCut(p, (DivisionAxis)c.axis);
        expectBox(d.part[0].bounds, c.lower);
        expectBox(d.part[1].bounds, c.upper);
        for (int h = 0; h < 2; h++) {
            EXPECT_EQ(d.part[h].bounds.min.w, 6);
            EXPECT_EQ(d.part[h].bounds.max.w, 7);
        }
    }
}

// The shared face is computed from each end and the two results may differ
// in the last bit. Halves may overlap by that bit (max - half for the lower
// one, min + half for the upper one), but a gap would let a ray parallel to
// the cut slip between them, so the upper half then starts at the cut.
TEST(Subdivision, AverageSpaceCutLeavesNoGapBetweenTheHalves)
{
    struct Case {
        float lo, hi;
        float lowerMax, upperMin;
    };
    // Hex literals fix the exact bits. In the first case the lower half ends one bit above the
    // start of the upper half, and that overlap is kept. In the other two, min + half lands above
    // the cut, so the upper half takes the cut value instead.
    const Case cases[] = {
        {0x1.aa2f0cp-18f, 0x1.b71fp-16f, 0x1.10d562p-16f, 0x1.10d56p-16f}, // overlap
        {-0x1.115d9cp+0f, 0x1.ff732p+1f, 0x1.76c45p+0f, 0x1.76c45p+0f},    // min + half is 0x1.76c454p+0
        {-0x1.0291eep+0f, -0x1.44bb32p-2f, -0x1.53c0bcp-1f, -0x1.53c0bcp-1f}, // min + half is -0x1.53c0bap-1
    };
    for (const Case& c : cases) {
        DuoPartition d = averageSpaceCut(partitionOf(box(0, c.lo, 0, 0, c.hi, 0)), Y);
        EXPECT_EQ(d.part[0].bounds.max.y, c.lowerMax) << c.lo << " to " << c.hi;
        EXPECT_EQ(d.part[1].bounds.min.y, c.upperMin) << c.lo << " to " << c.hi;
    }
}

TEST(Subdivision, AxisString)
{
    EXPECT_STREQ(axisString(X), "X");
    EXPECT_STREQ(axisString(Y), "Y");
    EXPECT_STREQ(axisString(Z), "Z");
    EXPECT_STREQ(axisString((DivisionAxis)3), "");
    EXPECT_STREQ(axisString((DivisionAxis)-1), "");
}

TEST(Subdivision, Reduce)
{
    // Results match the high 32 bits of the 64-bit product: 0x80000000 * 10 gives 5. This is
    // scaling, not a remainder, which would be 5 rather than 9 in the first case. The result stays
    // below the limit, except that a limit of 0 gives 0.
    const uint32_t cases[][3] = {
        {0xFFFFFFFFu, 10, 9},         {0x80000000u, 10, 5}, {12345, 1, 0},
        {0xFFFFFFFFu, 1, 0},          {77, 0, 0},           {0, 1000, 0},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFEu}, {0x40000000u, 8, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reduce(c[0], c[1]), c[2]) << c[0] << " into " << c[1];
}

TEST(Subdivision, ListSwapExchangesRecordsOfAnySize)
{
    // Sizes run from one byte to 1000, with odd ones and values around 256 and beyond, so a swap
    // that works in chunks must also handle leftovers.
    for (size_t size : {(size_t)1, (size_t)7, sizeof(Ray), (size_t)256, (size_t)300, (size_t)1000}) {
        std::vector<unsigned char> a(size), b(size);
        for (size_t i = 0; i < size; i++) {
            // The two patterns differ at every offset: equality would need 6i to be odd modulo
            // 256. A byte left unswapped is therefore always noticed.
            a[i] = (unsigned char)(i * 7 + 1);
            b[i] = (unsigned char)(i * 13 + 200);
        }
        std::vector<unsigned char> a0 = a, b0 = b;
        list_swap(a.data(), b.data(), size);
        EXPECT_EQ(a, b0) << size;
        EXPECT_EQ(b, a0) << size;
    }
}

// Keeps the sign, exponent and top 20 fraction bits of the double. memcpy gives access to the bits
// without breaking aliasing rules.
double withLowWordCleared(double a)
{
    uint64_t bits;
    memcpy(&bits, &a, sizeof bits);
    bits &= 0xFFFFFFFF00000000u;
    memcpy(&a, &bits, sizeof a);
    return a;
}

TEST(Subdivision, FastPowApproximates)
{
    const double gamma = 0.45454543828964233;
    struct Case {
        double a, b, want, tolerance;
    };
    // With exponent 1 the result is the input minus its low word, checked with zero tolerance; 2.0
    // and 0.5 have an empty low word and come back unchanged. Other exponents are only close: 1.0
    // yields about 0.984, so callers cannot count on 1 mapping to 1.
    const Case cases[] = {
        {1.0, gamma, 0.984, 0.0005},  // not 1
        {0.5, gamma, 0.757, 0.0005},
        {0.25, gamma, pow(0.25, gamma), 0.03},
        {4.0, 0.5, 2.0, 0.06},
        {0.1, 1.0, withLowWordCleared(0.1), 0},
        {0.7, 1.0, withLowWordCleared(0.7), 0},
        {2.0, 1.0, 2.0, 0},
        {0.5, 1.0, 0.5, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(fastPow(c.a, c.b), c.want, c.tolerance) << c.a << " ^ " << c.b;
    // Zero does not map to zero but to a tiny positive number near 1e-140, so a caller testing the
    // result against 0 would not find it.
    double zero = fastPow(0.0, gamma);
    EXPECT_GT(zero, 1e-141);
    EXPECT_LT(zero, 1e-139);
    EXPECT_NE(withLowWordCleared(0.1), 0.1); // the case above is not vacuous
}

} // namespace
