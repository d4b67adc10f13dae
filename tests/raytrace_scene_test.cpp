/*
 * Each test authors a small scene, converts it to an array of structs (SceneAOS) and to per-lane
 * arrays (Scene), and checks values worked out by hand or agreement between the two. The same
 * authored input feeds both builders, so a mismatch points at a conversion or bounds routine.
 * Bounds, deep copies and index arrays are derived from the built scenes. Scenes and index arrays
 * own their memory and are released explicitly at the end of a test or loop pass.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>

#include "raytrace/intersect.h"
#include "raytrace/scene.h"
#include "support/raytrace_fixtures.h"

namespace {

// Tolerates a few units in the last place, because expected values such as 0.799f come from
// rounded sums. The w lane is not compared.
void expectVec(vec3 v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

TEST(Scene, TriangleEdgesNormalAndBoundsInBothLayouts)
{
    AuthoredScene a;
    // Edges run from the first point: u = (1,0,0) - (0,0,0) and v = (0,1,0) - (0,0,0), so u x v =
    // (0,0,1). The last argument, 5, resurfaces below as m.reflect.
    a.tris.push_back(storageTriangle(vec_make(0, 0, 0), vec_make(1, 0, 0), vec_make(0, 1, 0), 5));
    SceneAOS aos = buildAOS(a);
    Scene soa = buildSoA(a);

    // ASSERT rather than EXPECT, since the lines below index tris[0] and must not run on an empty
    // array.
    ASSERT_EQ(aos.numtris, 1u);
    ASSERT_EQ(aos.numspheres, 0u);
    expectVec(aos.tris[0].pt0, 0, 0, 0);
    expectVec(aos.tris[0].u, 1, 0, 0);
    expectVec(aos.tris[0].v, 0, 1, 0);
    expectVec(aos.tris[0].normal, 0, 0, 1);
    EXPECT_EQ(aos.tris[0].m.reflect, 5);
    for (int k = 0; k < 3; k++) {
        // The per-lane layout is indexed lane first, then triangle, the reverse of the struct
        // layout.
        EXPECT_EQ(soa.pt0[k][0], aos.tris[0].pt0.xyz[k]);
        EXPECT_EQ(soa.u[k][0], aos.tris[0].u.xyz[k]);
        EXPECT_EQ(soa.v[k][0], aos.tris[0].v.xyz[k]);
        EXPECT_EQ(soa.normal[k][0], aos.tris[0].normal.xyz[k]);
    }

    for (AABB b : {AABBFromSceneAOS(&aos), AABBFromScene(&soa)}) {
        // The box is padded by 0.001 on both sides, so this triangle, flat in z, still gets a box
        // 0.002 thick.
        expectVec(b.min, -0.001f, -0.001f, -0.001f);
        expectVec(b.max, 1.001f, 1.001f, 0.001f);
    }
    freeAOS(aos);
    deallocScene(soa);
}

TEST(Scene, SphereBounds)
{
    AuthoredScene a;
    a.spheres.push_back(storageSphere(vec_make(0, 1, 0), 0.2f, 1));
    SceneAOS aos = buildAOS(a);
    Scene soa = buildSoA(a);
    EXPECT_EQ(soa.radius[0], 0.2f);
    EXPECT_EQ(soa.origins[1][0], 1.0f);
    for (AABB b : {AABBFromSceneAOS(&aos), AABBFromScene(&soa)}) {
        // In y the centre is 1, so the low side is 1 - 0.2 - 0.001 = 0.799 and the high side is 1
        // + 0.2 + 0.001 = 1.201.
        expectVec(b.min, -0.201f, 0.799f, -0.201f);
        expectVec(b.max, 0.201f, 1.201f, 0.201f);
    }
    freeAOS(aos);
    deallocScene(soa);
}

// Both layouts must agree bit for bit on a mixed scene, whatever is inside.
TEST(Scene, LayoutsAgreeOnAMixedScene)
{
    AuthoredScene a;
    for (int i = 0; i < 40; i++) {
        float f = (float)i;
        // Many coordinates have no exact float form, so a different order of arithmetic in one
        // builder can show up in the exact comparisons below. No triangle may be collinear: its
        // normal would be NaN, and EXPECT_EQ fails on NaN even when both layouts hold the same
        // bits.
        a.tris.push_back(storageTriangle(vec_make(f * 0.3f, -f, 2), vec_make(f, 1.7f, -f * 0.1f),
                                         vec_make(-3, f * f * 0.01f, 0.5f), i));
    }
    // Sphere 0 has radius 0 and counts as a point at (0, 0, 3); the last one sits at (-8, 4, -5)
    // with radius 0.8.
    for (int i = 0; i < 9; i++)
        a.spheres.push_back(storageSphere(vec_make(-i, i * 0.5f, 3 - i), 0.1f * i, i));
    SceneAOS aos = buildAOS(a);
    Scene soa = buildSoA(a);
    for (size_t i = 0; i < a.tris.size(); i++)
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(soa.u[k][i], aos.tris[i].u.xyz[k]);
            EXPECT_EQ(soa.v[k][i], aos.tris[i].v.xyz[k]);
            EXPECT_EQ(soa.normal[k][i], aos.tris[i].normal.xyz[k]);
        }
    AABB ba = AABBFromSceneAOS(&aos), bs = AABBFromScene(&soa);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(ba.min.xyz[k], bs.min.xyz[k]);
        EXPECT_EQ(ba.max.xyz[k], bs.max.xyz[k]);
    }
    // The box is the authored extremes plus the margin.
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const StorageTriangle& t : a.tris)
        for (const vec3& p : t.pts)
            for (int k = 0; k < 3; k++) {
                lo[k] = std::min(lo[k], (double)p.xyz[k]);
                hi[k] = std::max(hi[k], (double)p.xyz[k]);
            }
    for (const StorageSphere& sp : a.spheres)
        for (int k = 0; k < 3; k++) {
            lo[k] = std::min(lo[k], (double)sp.origin.xyz[k] - sp.radius);
            hi[k] = std::max(hi[k], (double)sp.origin.xyz[k] + sp.radius);
        }
    for (int k = 0; k < 3; k++) {
        // Coordinates reach 39 in magnitude, where neighbouring floats lie about 4e-6 apart, so
        // 1e-5 leaves room for the rounding in the radius and margin sums.
        EXPECT_NEAR(ba.min.xyz[k], lo[k] - 0.001, 1e-5);
        EXPECT_NEAR(ba.max.xyz[k], hi[k] + 0.001, 1e-5);
    }
    freeAOS(aos);
    deallocScene(soa);
}

TEST(Scene, EmptySceneHasAnInsideOutBoxThatEveryRayMisses)
{
    AuthoredScene a;
    SceneAOS aos = buildAOS(a);
    Scene soa = buildSoA(a);
    // With nothing to enclose, the box keeps min at +infinity and max at -infinity. The margin
    // cannot change an infinity, which is why exact comparison works here.
    for (AABB b : {AABBFromSceneAOS(&aos), AABBFromScene(&soa)}) {
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(b.min.xyz[k], INFINITY);
            EXPECT_EQ(b.max.xyz[k], -INFINITY);
        }
        Ray r = makeRay(vec_make(0.1f, 0.2f, -3), vec_make(0.01f, 0.02f, 1), 0);
        // Stays uninitialised because only the return value is examined; a miss gives no distance
        // to rely on.
        float t;
        EXPECT_EQ(AABBintersection(b, &r, &t), 0);
    }
    freeAOS(aos);
    deallocScene(soa);
}

TEST(Scene, CollinearTriangleHasANonFiniteNormal)
{
    AuthoredScene a;
    // The edges are (1,1,1) and (2,2,2), whose cross product is zero. Scaling a zero vector to
    // unit length divides by zero, so code that reads normals has to expect non-finite lanes.
    a.tris.push_back(storageTriangle(vec_make(0, 0, 0), vec_make(1, 1, 1), vec_make(2, 2, 2), 0));
    SceneAOS aos = buildAOS(a);
    EXPECT_FALSE(std::isfinite(aos.tris[0].normal.x));
    freeAOS(aos);
}

TEST(Scene, CopiesShareNoArrayButShareShaders)
{
    AuthoredScene a;
    for (int i = 0; i < 3; i++)
        a.tris.push_back(storageTriangle(vec_make(i, 0, 0), vec_make(i, 1, 0), vec_make(i, 0, 1), i));
    a.spheres.push_back(storageSphere(vec_make(0, 0, 0), 1, 10));
    a.spheres.push_back(storageSphere(vec_make(5, 0, 0), 2, 11));
    SceneAOS src = buildAOS(a);
    // A snapshot of the source, taken before anything is modified, to compare against once the
    // copy has been changed.
    SceneAOS before = copySceneAOS(src);

    SceneAOS copy = copySceneAOS(src);
    // These pointer checks carry weight: the snapshot comes from the same function, so if copies
    // aliased the source, the later memcmp calls would compare an array with itself.
    EXPECT_NE(copy.tris, src.tris);
    EXPECT_NE(copy.spheres, src.spheres);
    EXPECT_EQ(copy.numtris, 3u);
    EXPECT_EQ(copy.numspheres, 2u);
    EXPECT_EQ(copy.tris[1].m.eval, src.tris[1].m.eval);
    // memcmp also covers padding, so this expects a bytewise copy of the array.
    EXPECT_EQ(memcmp(copy.tris, src.tris, 3 * sizeof(Triangle)), 0);

    // Swapping triangles 0 and 2 and overwriting a radius disturbs both arrays of the copy; the
    // source must still equal its snapshot.
    Triangle t = copy.tris[0];
    copy.tris[0] = copy.tris[2];
    copy.tris[2] = t;
    copy.spheres[0].radius = 99;
    EXPECT_EQ(memcmp(src.tris, before.tris, 3 * sizeof(Triangle)), 0);
    EXPECT_EQ(memcmp(src.spheres, before.spheres, 2 * sizeof(Sphere)), 0);

    Scene soa = buildSoA(a);
    Scene soaCopy = copyScene(soa);
    EXPECT_NE(soaCopy.pt0[0], soa.pt0[0]);
    EXPECT_NE(soaCopy.radius, soa.radius);
    soaCopy.radius[1] = 99;
    // Lane z of the second edge of triangle 2, which is (2,0,1) - (2,0,0) = (0,0,1), hence the 1
    // expected in the source below.
    soaCopy.v[2][2] = 99;
    EXPECT_EQ(soa.radius[1], 2);
    EXPECT_EQ(soa.v[2][2], 1);
    EXPECT_EQ(soaCopy.origins[0][1], 5);
    EXPECT_EQ(soaCopy.normal[0][2], soa.normal[0][2]);
    // All five scenes own their arrays, so each needs its own release.
    deallocScene(soaCopy);
    deallocScene(soa);
    freeAOS(copy);
    freeAOS(before);
    freeAOS(src);
}

struct IndirectCase {
    int numtris, numspheres, numrays;
};

TEST(Scene, IndexArraysStartAsTheIdentity)
{
    // Covers empty arrays and a negative ray count. With -3 rays the checking loop never runs, but
    // creating and destroying the index arrays must still work.
    const IndirectCase cases[] = {{3, 2, 4}, {0, 0, 0}, {5, 0, -3}, {0, 7, 1}};
    for (const IndirectCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.numtris << " tris, " << c.numspheres
                                          << " spheres, " << c.numrays << " rays");
        AuthoredScene a;
        for (int i = 0; i < c.numtris; i++)
            a.tris.push_back(storageTriangle(vec_make(0, 0, 0), vec_make(1, 0, 0), vec_make(0, 1, 0), i));
        for (int i = 0; i < c.numspheres; i++)
            a.spheres.push_back(storageSphere(vec_make(0, 0, 0), 1, i));
        SceneAOS aos = buildAOS(a);
        Scene soa = buildSoA(a);
        // Both generators run before the first pass, so two sets of index arrays are alive at
        // once; each pass destroys its own.
        for (SceneIndirect si : {genIndirectAOS(aos, c.numrays), genIndirect(soa, c.numrays)}) {
            for (int i = 0; i < c.numtris; i++)
                EXPECT_EQ(si.tris[i], i);
            for (int i = 0; i < c.numspheres; i++)
                EXPECT_EQ(si.spheres[i], i);
            for (int i = 0; i < c.numrays; i++)
                EXPECT_EQ(si.rays[i], i);
            destroyIndirect(si);
        }
        freeAOS(aos);
        deallocScene(soa);
    }
}

TEST(Scene, AlignAt)
{
    // Columns are value, alignment and result. Values round up to the next multiple, 17 to 32 for
    // alignment 16, while exact multiples, including 0, stay as they are.
    const int cases[][3] = {{5, 4, 8}, {8, 4, 8}, {0, 16, 0}, {1, 1, 1}, {17, 16, 32}, {33, 32, 64}};
    for (const auto& c : cases)
        EXPECT_EQ(alignAt(c[0], c[1]), c[2]) << c[0] << " to " << c[1];
}

} // namespace
