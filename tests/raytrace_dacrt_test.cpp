#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "raytrace/dacrt.h"
#include "raytrace/dacrt_indirect.h"
#include "support/raytrace_fixtures.h"

namespace {

const Camera anyCamera = {vec_make(-50, 0.3f, 0.2f), vec_make(1, 0, 0), vec_make(0, 1, 0)};

// ---------------------------------------------------------------------------
// Leaf thresholds. Spheres of radius 0.1 at x = 0, 1, 2, ... and identical
// rays starting near x = 0.5, inside the root box, heading along +x. Traced
// as one leaf they hit sphere 1. Split once at x = 7.5, they are left out of
// the lower half (their origin is inside it) and hit sphere 8 in the upper
// half.
// ---------------------------------------------------------------------------
struct ThresholdCase {
    int rays, spheres;
    bool extraTriangle; // a triangle far from the rays' path
    int sphereHit;
};

void PrintTo(const ThresholdCase& c, std::ostream* os)
{
    *os << c.rays << " rays, " << c.spheres << " spheres" << (c.extraTriangle ? " + 1 triangle" : "");
}

class ThresholdTest : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(ThresholdTest, SmallPartitionsAreOneLeaf)
{
    const ThresholdCase& c = GetParam();
    AuthoredScene a;
    for (int i = 0; i < c.spheres; i++)
        a.spheres.push_back(storageSphere(vec_make((float)i, 0, 0), 0.1f, i));
    if (c.extraTriangle)
        a.tris.push_back(storageTriangle(vec_make(14.5f, 4, 0), vec_make(15, 4, 0),
                                         vec_make(15, 5, 0), 100));
    // Off the axis so that no cut plane holds the origins.
    const float dy = 0.03f, dz = 0.02f;
    std::vector<Ray> rays;
    for (int k = 0; k < c.rays; k++)
        rays.push_back(makeRay(vec_make(0.5f, dy, dz), vec_make(1, 0, 0), k));
    float t = (float)c.sphereHit - 0.5f - sqrtf(0.01f - (dy * dy + dz * dz));
    for (Traversal which : ALL_TRAVERSALS) {
        SCOPED_TRACE(traversalName(which));
        for (const Ray& r : byId(traceWith(which, a, rays, anyCamera))) {
            EXPECT_NEAR(r.t, t, 5e-4); // the sphere test cancels at this distance
            if (which != TRAVERSE_INDIRECT) {
                EXPECT_EQ(r.m.reflect, c.sphereHit);
            }
        }
    }
}

const ThresholdCase thresholdCases[] = {
    {19, 16, false, 1}, {20, 16, false, 8}, {20, 15, false, 1},
    {20, 15, true, 8},  {200, 40, false, 20}, // cut at 19.5, then once more in the upper half
};

INSTANTIATE_TEST_SUITE_P(Dacrt, ThresholdTest, ::testing::ValuesIn(thresholdCases));

// ---------------------------------------------------------------------------
// Leaves: spheres before triangles, and the later of two equal hits wins.
// Every primitive below is hit at t = 5 by a ray from (0,0,-5) along +z.
// ---------------------------------------------------------------------------
StorageTriangle facingTriangle(int tag, bool flipped)
{
    vec3 a = vec_make(-1, -1, 0), b = vec_make(1, -1, 0), c = vec_make(0, 1, 0);
    return flipped ? storageTriangle(a, c, b, tag) : storageTriangle(a, b, c, tag);
}

StorageSphere touchingSphere(int tag)
{
    return storageSphere(vec_make(0, 0, 1), 1, tag);
}

TEST(Dacrt, LeafTestsSpheresFirstAndKeepsTheLaterOfEqualHits)
{
    struct Case {
        const char* what;
        std::vector<StorageTriangle> tris;
        std::vector<StorageSphere> spheres;
        int tag;
    };
    const Case cases[] = {
        {"sphere then triangle", {facingTriangle(1, false)}, {touchingSphere(2)}, 1},
        {"two triangles", {facingTriangle(1, false), facingTriangle(2, true)}, {}, 2},
        {"two triangles swapped", {facingTriangle(2, true), facingTriangle(1, false)}, {}, 1},
        {"two spheres", {}, {touchingSphere(3), touchingSphere(4)}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AuthoredScene a;
        a.tris = c.tris;
        a.spheres = c.spheres;
        SceneAOS s = buildAOS(a);
        Ray r = makeRay(vec_make(0, 0, -5), vec_make(0, 0, 1), 0);
        DACRTPartition part = rootPartition(1, s.numtris, s.numspheres, AABBFromSceneAOS(&s));
        NRT(&r, &s, &part);
        EXPECT_FLOAT_EQ(r.t, 5);
        EXPECT_EQ(r.m.reflect, c.tag);

        // Through index arrays the working order is what counts.
        SceneIndirect si = genIndirectAOS(s, 1);
        std::reverse(si.tris, si.tris + s.numtris);
        std::reverse(si.spheres, si.spheres + s.numspheres);
        Ray ri = makeRay(vec_make(0, 0, -5), vec_make(0, 0, 1), 0);
        NRTIndirectAOS(&ri, &s, &part, &si);
        int reversedTag = c.tris.size() > 1      ? c.tris.front().mat.reflect
                          : c.spheres.size() > 1 ? c.spheres.front().mat.reflect
                                                 : c.tag;
        EXPECT_EQ(ri.m.reflect, reversedTag);
        destroyIndirect(si);
        freeAOS(s);
    }
}

// Without materials, the two windings tell the triangles apart by normal.
TEST(Dacrt, StructureOfArraysLeafKeepsTheLaterOfEqualHits)
{
    AuthoredScene a;
    a.tris = {facingTriangle(0, false), facingTriangle(0, true)};
    Scene s = buildSoA(a);
    DACRTPartition part = rootPartition(1, 2, 0, AABBFromScene(&s));
    for (bool reversed : {false, true}) {
        SceneIndirect si = genIndirect(s, 1);
        if (reversed)
            std::reverse(si.tris, si.tris + 2);
        Ray r = makeRay(vec_make(0, 0, -5), vec_make(0, 0, 1), 0);
        NRTIndirect(&r, &s, &part, &si);
        EXPECT_FLOAT_EQ(r.t, 5);
        EXPECT_EQ(r.normal.z, reversed ? 1.0f : -1.0f);
        destroyIndirect(si);
    }
    deallocScene(s);
}

TEST(Dacrt, LeafTouchesOnlyItsRanges)
{
    AuthoredScene a;
    a.tris = {facingTriangle(1, false), facingTriangle(2, false)};
    a.spheres = {touchingSphere(3)};
    SceneAOS s = buildAOS(a);
    std::vector<Ray> rays;
    for (int k = 0; k < 3; k++)
        rays.push_back(makeRay(vec_make(0, 0, -5), vec_make(0, 0, 1), k));
    DACRTPartition part = rootPartition(3, 2, 1, AABBFromSceneAOS(&s));
    part.rayStart = 1;
    part.rayEnd = 2;
    part.triEnd = 1;
    part.sphereStart = 1; // no spheres
    NRT(rays.data(), &s, &part);
    EXPECT_EQ(rays[0].t, INFINITY);
    EXPECT_EQ(rays[2].t, INFINITY);
    EXPECT_EQ(rays[1].m.reflect, 1);
    freeAOS(s);
}

// ---------------------------------------------------------------------------
// The rules that send rays and primitives into a half.
// ---------------------------------------------------------------------------
TEST(Dacrt, RaysEnterAHalfAheadOfThemAndNotBeyondTheirHit)
{
    AABB half;
    half.min = vec_make(-1, -1, -1);
    half.max = vec_make(1, 1, 1);
    struct Case {
        const char* what;
        vec3 origin, direction;
        float t;
        bool enters;
    };
    const Case cases[] = {
        {"ahead, no hit yet", vec_make(0.1f, 0.2f, -5), vec_make(0, 0, 1), INFINITY, true},
        {"hit exactly at the entry", vec_make(0.1f, 0.2f, -5), vec_make(0, 0, 1), 4, true},
        {"hit before the entry", vec_make(0.1f, 0.2f, -5), vec_make(0, 0, 1), 3.999f, false},
        {"origin inside", vec_make(0.1f, 0.2f, 0), vec_make(0, 0, 1), INFINITY, false},
        {"origin on the surface", vec_make(0.1f, 0.2f, -1), vec_make(0, 0, 1), INFINITY, false},
        {"grazes an edge", vec_make(2, 0, 0), vec_make(-1, 0, -1), INFINITY, true},
        {"behind", vec_make(0.1f, 0.2f, 5), vec_make(0, 0, 1), INFINITY, false},
    };
    for (const Case& c : cases) {
        Ray r = makeRay(c.origin, c.direction, 0);
        r.t = c.t;
        EXPECT_EQ(rayEntersHalf(&r, half), c.enters) << c.what;
    }
}

TEST(Dacrt, PrimitivesGoToTheHalvesTheyReach)
{
    const float cut = 2.0f;
    struct TriCase {
        const char* what;
        float p1, p2, p3;
        bool lower, upper;
    };
    const TriCase tris[] = {
        {"below", 0, 1, 1.5f, true, false},
        {"above", 2.5f, 3, 4, false, true},
        {"straddles", 1, 3, 2, true, true},
        {"just below, within tolerance", 1.995f, 1.99f, 1.0f, true, true},
        {"just above, within tolerance", 2.005f, 2.5f, 3, true, true},
        {"lowest corner at cut + 0.01", 2.01f, 2.5f, 3, false, true},
        {"highest corner at cut - 0.01", 1.0f, 1.5f, 1.99f, true, false},
    };
    for (const TriCase& c : tris) {
        SCOPED_TRACE(c.what);
        // The corner order does not matter.
        EXPECT_EQ(triangleInLowerHalf(c.p1, c.p2, c.p3, cut), c.lower);
        EXPECT_EQ(triangleInLowerHalf(c.p3, c.p1, c.p2, cut), c.lower);
        EXPECT_EQ(triangleInUpperHalf(c.p1, c.p2, c.p3, cut), c.upper);
        EXPECT_EQ(triangleInUpperHalf(c.p2, c.p3, c.p1, cut), c.upper);
    }
    // The boundary cases above hold for the float the rule computes.
    ASSERT_EQ(2.01f, cut + 0.01f);
    ASSERT_EQ(1.99f, cut - 0.01f);

    struct SphereCase {
        const char* what;
        float centre, radius;
        bool lower, upper;
    };
    const SphereCase spheres[] = {
        {"below", 1, 0.5f, true, false},
        {"above", 3, 0.5f, false, true},
        {"straddles", 2.1f, 0.5f, true, true},
        {"lowest point on the cut", 2.5f, 0.5f, false, true},
        {"highest point on the cut", 1.5f, 0.5f, true, false},
        {"radius 0 on the cut", 2, 0, false, false},
        {"negative radius straddles", 2, -0.5f, true, true},
    };
    for (const SphereCase& c : spheres) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sphereInLowerHalf(c.centre, c.radius, cut), c.lower);
        EXPECT_EQ(sphereInUpperHalf(c.centre, c.radius, cut), c.upper);
    }
}

// ---------------------------------------------------------------------------
// Axis and visiting order, read from the primitives' final order: with both
// halves small enough to be leaves, the half filtered last leaves its
// spheres at the front. Sixteen spheres sit at x = +-1, y = +-2, z = +-3 (and
// +-2.5), so each axis splits them into a different eight, and the box is
// symmetric so that every cut lies at 0 and a camera on the cut plane is
// equally far from both halves.
// ---------------------------------------------------------------------------
AuthoredScene signedSpheres()
{
    AuthoredScene a;
    for (int i = 0; i < 16; i++) {
        int c = i % 8;
        float z = (c & 4) ? 3.0f : -3.0f;
        if (i >= 8)
            z = (c & 4) ? 2.5f : -2.5f;
        a.spheres.push_back(
            storageSphere(vec_make((c & 1) ? 1.0f : -1.0f, (c & 2) ? 2.0f : -2.0f, z), 0.1f, i));
    }
    return a;
}

std::set<int> frontSpheres(Traversal which, const TraceOutcome& o)
{
    std::set<int> front;
    for (int k = 0; k < 8; k++) {
        if (which == TRAVERSE_AOS || which == TRAVERSE_AOS_INDIRECT2)
            front.insert(o.spheres[k].m.reflect);
        else
            front.insert(o.sphereIndex[k]);
    }
    return front;
}

std::set<int> spheresOnSide(AuthoredScene& a, int axis, bool upper)
{
    std::set<int> side;
    for (size_t i = 0; i < a.spheres.size(); i++)
        if ((a.spheres[i].origin.xyz[axis] > 0) == upper)
            side.insert((int)i);
    return side;
}

TEST(Dacrt, AxisRuleAndVisitingOrder)
{
    struct Case {
        Traversal which;
        int depth;
        float camera; // coordinate of the camera along the cut axis
        int axis;
        bool upperLast;
    };
    const Case cases[] = {
        // Longest axis (Z), lower half first.
        {TRAVERSE_AOS, 0, -10, Z, true},
        {TRAVERSE_AOS, 1, 10, Z, true},
        // Longest axis, farther half first (the lower half on a tie).
        {TRAVERSE_AOS_INDIRECT2, 0, -10, Z, false},
        {TRAVERSE_AOS_INDIRECT2, 0, 10, Z, true},
        {TRAVERSE_AOS_INDIRECT2, 2, 0, Z, true},
        // Axis from the depth, whatever the box's shape; farther half first.
        {TRAVERSE_INDIRECT_AOS, 0, -10, X, false},
        {TRAVERSE_INDIRECT_AOS, 0, 10, X, true},
        {TRAVERSE_INDIRECT_AOS, 0, 0, X, true},
        {TRAVERSE_INDIRECT_AOS, 1, 10, Y, true},
        {TRAVERSE_INDIRECT_AOS, 2, -10, Z, false},
        {TRAVERSE_INDIRECT_AOS, 3, -10, X, false},
        {TRAVERSE_INDIRECT, 0, 10, X, true},
        {TRAVERSE_INDIRECT, 1, -10, Y, false},
        {TRAVERSE_INDIRECT, 1, 0, Y, true},
        {TRAVERSE_INDIRECT, 2, 10, Z, true},
        {TRAVERSE_INDIRECT, 5, -10, Z, false},
    };
    AuthoredScene a = signedSpheres();
    std::vector<Ray> rays;
    for (int k = 0; k < 20; k++)
        rays.push_back(makeRay(vec_make(0.3f, 0.2f, -50), vec_make(0, 0, 1), k));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << traversalName(c.which) << " depth " << c.depth
                                          << " camera at " << c.camera);
        Camera cam = anyCamera;
        cam.center = vec_make(0, 0, 0);
        cam.center.xyz[c.axis] = c.camera;
        TraceOutcome o = traceWith(c.which, a, rays, cam, c.depth);
        EXPECT_EQ(frontSpheres(c.which, o), spheresOnSide(a, c.axis, c.upperLast));
    }
}

// ---------------------------------------------------------------------------
// Rays running parallel to a cut plane, on it or next to it, must still
// enter a half: one starting on a slab's plane gets 0 * inf from the slab
// test, and a cut rounded from both ends can leave the upper half starting
// one bit above the lower half's end. Forty such rays head along +x into a
// wall of sixteen triangles at x = 3; the cut is along z, reached at the
// root by the longest-axis traversals and at depth 2 by the others (both
// halves of their x and y cuts keep all sixteen triangles and twenty rays).
// ---------------------------------------------------------------------------
TEST(Dacrt, RaysParallelToACutStillFindTheirHits)
{
    struct Case {
        const char* what;
        float zlo, zhi; // the root box along z, its longest axis
        float z;        // the plane the rays run in
    };
    const Case cases[] = {
        {"on the cut plane", -2, 2, 0},
        {"between the rounded ends of the cut", -0x1.115d9cp+0f, 0x1.ff732p+1f, 0x1.76c452p+0f},
    };
    AuthoredScene a;
    for (int k = 0; k < 8; k++) {
        float z0 = -1.1f + k * 0.6f, z1 = z0 + 0.6f;
        a.tris.push_back(storageTriangle(vec_make(3, -1.4f, z0), vec_make(3, 1.4f, z0),
                                         vec_make(3, -1.4f, z1), 2 * k));
        a.tris.push_back(storageTriangle(vec_make(3, 1.4f, z0), vec_make(3, 1.4f, z1),
                                         vec_make(3, -1.4f, z1), 2 * k + 1));
    }
    for (const Case& c : cases) {
        AABB bounds;
        bounds.min = vec_make(0, -1.5f, c.zlo);
        bounds.max = vec_make(3.5f, 1.5f, c.zhi);
        std::vector<Ray> rays;
        for (int k = 0; k < 40; k++)
            rays.push_back(makeRay(vec_make(-5, -1.33f + k * 0.07f, c.z), vec_make(1, 0, 0), k));
        for (Traversal which : ALL_TRAVERSALS) {
            SCOPED_TRACE(::testing::Message() << c.what << ", " << traversalName(which));
            for (const Ray& r : byId(traceWith(which, a, rays, anyCamera, 0, &bounds)))
                EXPECT_EQ(r.t, 8.0f) << "ray " << r.id;
        }
    }
}

// ---------------------------------------------------------------------------
// One row of the spotlight scene, rays built as the effects build them.
// Known answers from the geometry: the centre ray of the middle row meets the
// ball (centre (0,1,0), radius 0.2) at t = 3.2; in the bottom row the centre
// ray falls into the floor's uncovered wedge, and the leftmost ray meets the
// floor at (-0.2, 0, 1.6).
// ---------------------------------------------------------------------------
TEST(Dacrt, SpotlightRowsHitWhatTheGeometrySays)
{
    AuthoredScene a;
    a.tris.push_back(storageTriangle(vec_make(-4, 0, -4), vec_make(4, 0, 4), vec_make(4, 0, -4), 1));
    a.tris.push_back(storageTriangle(vec_make(4, 0, -4), vec_make(-4, 0, 4), vec_make(4, 0, 4), 2));
    a.spheres.push_back(storageSphere(vec_make(0, 1, 0), 0.2f, 3));
    Camera cam = {vec_make(-3.4f, 1, 0), vec_make(1, 0, 0), vec_make(0, 1, 0)};
    vec3 right = vec_make(0, 0, -1);
    const int xres = 1920, yres = 1080;

    struct Expect {
        int y, x;
        float t;
        int tag;
    };
    const float floorT = 3.2f * sqrtf(1 + 0.3125f * 0.3125f + 0.25f);
    const Expect expects[] = {
        {540, 960, 3.2f, 3}, {0, 960, INFINITY, SENTINEL_TAG}, {0, 0, floorT, 2}};
    for (const Expect& e : expects) {
        float yf = (float)e.y / yres - 0.5f;
        std::vector<Ray> rays;
        for (int x = 0; x < xres; x++) {
            float xf = x * (1.0f / xres) - 0.5f;
            vec3 d = vec_add(vec_add(vec_mul(cam.up, vec_dup(0.625f * yf)), vec_mul(right, vec_dup(xf))),
                             cam.lookat);
            rays.push_back(makeRay(cam.center, d, x));
        }
        for (Traversal which : ALL_TRAVERSALS) {
            SCOPED_TRACE(::testing::Message() << traversalName(which) << " pixel " << e.x << ","
                                              << e.y);
            std::vector<Ray> traced = byId(traceWith(which, a, rays, cam));
            if (std::isinf(e.t))
                EXPECT_EQ(traced[e.x].t, e.t);
            else
                EXPECT_NEAR(traced[e.x].t, e.t, 1e-5);
            if (which != TRAVERSE_INDIRECT) {
                EXPECT_EQ(traced[e.x].m.reflect, e.tag);
            }
        }
    }
}

} // namespace
