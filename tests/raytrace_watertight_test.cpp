// The watertight triangle test and the traversals that use it for scenes
// with corners: no ray through a closed surface gets through, and the fast
// forms find what brute force finds with it, on every vector path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "effects/raytraced.h"
#include "raytrace/fast/dacrt_camera.h"
#include "raytrace/geometry.h"
#include "raytrace/watertight.h"
#include "support/guards.h"
#include "support/ray_sets.h"

namespace {

const vec3 CENTRE = {{0.3f, 1.1f, -0.7f, 0}};

// Rays from `origin` aimed at every corner of the surface and at points a
// float step or two off its edges, where the standard test's rounding lets
// rays through.
void atCornersAndEdges(const TestScene& sc, vec3 origin, TestRays& rays)
{
    for (const TriangleCorners& c : sc.corners)
        for (int i = 0; i < 3; i++) {
            const float* p = c.p[i];
            const float* q = c.p[(i + 1) % 3];
            const vec3 corner = vec_make(p[0], p[1], p[2]);
            const vec3 edge = vec_make(0.5f * (p[0] + q[0]), 0.5f * (p[1] + q[1]), 0.5f * (p[2] + q[2]));
            rays.add(origin, vec_norm(vec_sub(corner, origin)), 0, INFINITY);
            rays.add(origin, vec_norm(vec_sub(edge, origin)), 0, INFINITY);
        }
}

int misses(const TestRays& r)
{
    int n = 0;
    for (int k = 0; k < r.count(); k++)
        n += r.hit[k] < 0;
    return n;
}

TEST(WatertightTest, NoRayFromInsideAClosedSurfaceGetsThrough)
{
    TestScene sc = closedSurface(CENTRE, 2.0f, 24, 48);
    TestRays rays;
    for (vec3 offset : {vec_make(0, 0, 0), vec_make(0.37f, -0.21f, 0.6f), vec_make(-1.1f, 0.4f, 0.05f)})
        atCornersAndEdges(sc, vec_add(CENTRE, offset), rays);
    TestRays standard = rays;
    standard.traceBrute(sc);
    // The fixture shows the fault the test mends.
    EXPECT_GT(misses(standard), 0) << "the standard test lets some of these rays through";
    sc.watertight = true;
    sc.finish();
    TestRays watertight = rays;
    watertight.traceBrute(sc);
    EXPECT_EQ(misses(watertight), 0) << "of " << rays.count() << " rays";
}

// Per corner and edge, the weights the test gives say where the ray met the
// triangle: t along the ray matches the point the weights name.
TEST(WatertightTest, WeightsAndDistanceNameTheSamePoint)
{
    std::mt19937 g(3);
    const TriangleCorners c = {{{1, 0.5f, 4}, {-0.5f, 1.5f, 5}, {0.25f, -1, 6}}};
    const float origin[3] = {0.1f, 0.2f, -0.3f};
    const CornerOffsets o = cornerOffsets(c, origin, 0);
    int hits = 0;
    for (int i = 0; i < 2000; i++) {
        float a = uniform(g, 0, 1), b = uniform(g, 0, 1);
        if (a + b > 1) {
            a = 1 - a;
            b = 1 - b;
        }
        float p[3], d[3];
        for (int k = 0; k < 3; k++)
            p[k] = c.p[0][k] + a * (c.p[1][k] - c.p[0][k]) + b * (c.p[2][k] - c.p[0][k]) - origin[k];
        const float len = sqrtf(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        for (int k = 0; k < 3; k++)
            d[k] = p[k] / len;
        float t, u, v;
        if (!watertightDistance(o.p, d, INFINITY, &t, &u, &v))
            continue;
        hits++;
        EXPECT_NEAR(t, len, 1e-4f * len);
        EXPECT_NEAR(u, a, 1e-3f);
        EXPECT_NEAR(v, b, 1e-3f);
    }
    EXPECT_GT(hits, 1900) << "points inside the triangle are hit";
}

// The cases the range and the faces decide, one ray each against the
// triangle above, and whether it is hit.
TEST(WatertightTest, RangeAndFacesDecideAsTheStandardTestDoes)
{
    const TriangleCorners c = {{{-1, -1, 5}, {1, -1, 5}, {0, 1, 5}}};
    struct Case {
        const char* name;
        float origin[3], d[3], tmax;
        bool hit;
    } cases[] = {
        {"front", {0, 0, 0}, {0, 0, 1}, INFINITY, true},
        {"back", {0, 0, 10}, {0, 0, -1}, INFINITY, true},
        {"behind the origin", {0, 0, 6}, {0, 0, 1}, INFINITY, false},
        {"beyond tmax", {0, 0, 0}, {0, 0, 1}, 4.99f, false},
        {"at tmax", {0, 0, 0}, {0, 0, 1}, 5.0f, true},
        {"starting on it", {0, 0, 5}, {0, 0, 1}, INFINITY, false},
        {"outside", {3, 0, 0}, {0, 0, 1}, INFINITY, false},
        {"in its plane", {-3, 0, 5}, {1, 0, 0}, INFINITY, false},
        {"through a corner", {0, 1, 0}, {0, 0, 1}, INFINITY, true},
        {"not a number", {0, 0, 0}, {NAN, 0, 1}, INFINITY, false},
    };
    for (const Case& k : cases) {
        const CornerOffsets o = cornerOffsets(c, k.origin, 0);
        float t, u, v;
        EXPECT_EQ(watertightDistance(o.p, k.d, k.tmax, &t, &u, &v), k.hit) << k.name;
    }
}

// A scene of closed surfaces and loose triangles of every size, with its
// corners, against brute force: rays from one origin (the shared-origin
// traversal) and from many (the general one), both queries, every path.
TEST(WatertightTest, RaySetTraversalFindsWhatBruteForceFindsOnEveryPath)
{
    SimdPathGuard guard;
    TestScene sc = mixedScene(7, true);
    std::mt19937 g(9);
    TestRays shared, own;
    const vec3 light = vec_make(0.5f, 6, -0.25f);
    for (int i = 0; i < 3000; i++) {
        const vec3 target = pointOnTriangle(g, sc, (int)(g() % sc.tris.size()));
        shared.add(light, vec_norm(vec_sub(target, light)), 0, INFINITY);
        const vec3 from = randomPoint(g, sc.lo, sc.hi, 1.2f);
        own.add(from, vec_norm(vec_sub(target, from)), uniform(g, 0, 0.5f), INFINITY);
    }
    for (TestRays* rays : {&shared, &own}) {
        SCOPED_TRACE(rays == &shared ? "from one origin" : "from many");
        TestRays expected = *rays;
        expected.traceBrute(sc);
        EXPECT_LT(misses(expected), expected.count() / 2) << "the rays meet the scene";
        for (SimdPath p : {SIMD_SSE2, SIMD_AVX2, SIMD_AVX512}) {
            if (!setSimdPath(p))
                continue;
            for (RayQuery q : {RAYS_NEAREST, RAYS_ANY}) {
                SCOPED_TRACE(std::string(simdPathName(p)) + (q == RAYS_ANY ? " any" : " nearest"));
                TestRays traced = *rays;
                traced.traceFast(sc, q);
                EXPECT_EQ(compareRaySets(sc, *rays, expected, traced, q), "");
            }
        }
    }
}

// Whether a traced hit (key, t) of ray k is brute force's: the same t, and
// a key whose own test gives that t (where a ray passes through an edge,
// both triangles may give it).
bool sameHit(const TestScene& sc, const TestRays& rays, int k, const TestRays& expected, int key, float t)
{
    if ((key < 0) != (expected.hit[k] < 0))
        return false;
    if (key < 0)
        return true;
    if (memcmp(&t, &expected.t[k], sizeof t) != 0)
        return false;
    const float origin[3] = {rays.ox[k], rays.oy[k], rays.oz[k]}, d[3] = {rays.dx[k], rays.dy[k], rays.dz[k]};
    const CornerOffsets o = cornerOffsets(sc.corners[key], origin, key);
    float own, u, v;
    return watertightDistance(o.p, d, INFINITY, &own, &u, &v) && memcmp(&own, &t, sizeof t) == 0;
}

// The camera traversal at 1920 x 1080 with the watertight test, from inside
// a closed surface (every pixel must hit) and from outside (silhouettes),
// against brute force on sampled rows, on every path.
TEST(WatertightTest, CameraTraversalAtFullSizeFindsWhatBruteForceFinds)
{
    SimdPathGuard guard;
    TestScene sc = closedSurface(CENTRE, 2.0f, 64, 128);
    sc.watertight = true;
    sc.finish();
    const int width = 1920, height = 1080, rowStep = 41;
    for (vec3 eye : {vec_add(CENTRE, vec_make(0.2f, 0.1f, -0.5f)), vec_add(CENTRE, vec_make(1.0f, 0.6f, -7))}) {
        SCOPED_TRACE(vec_length(vec_sub(eye, CENTRE)) < 2 ? "inside" : "outside");
        CameraView view;
        view.cam.center = eye;
        view.cam.lookat = vec_norm(vec_sub(CENTRE, vec_add(eye, vec_make(0.3f, 0.2f, 0))));
        view.cam.up = vec_make(0, 1, 0);
        view.right = vec_norm(vec_cross(view.cam.lookat, view.cam.up));
        view.width = width;
        view.height = height;
        TestRays rays;
        for (int y = 0; y < height; y += rowStep)
            for (int x = 0; x < width; x++) {
                const Ray r = primaryRay(&view.cam, view.right, (size_t)x, (size_t)width, imageRowOffset(y, height));
                rays.add(r.origin, r.direction, 0, INFINITY);
            }
        TestRays expected = rays;
        expected.traceBrute(sc);
        if (vec_length(vec_sub(eye, CENTRE)) < 2) {
            EXPECT_EQ(misses(expected), 0) << "from inside every ray hits";
        }
        std::vector<CameraPacket> packets((size_t)width * height / 16);
        for (SimdPath p : {SIMD_SSE2, SIMD_AVX2, SIMD_AVX512}) {
            if (!setSimdPath(p))
                continue;
            SCOPED_TRACE(simdPathName(p));
            DACRTCamera(&view, &sc.packed, packets.data(), 16);
            int differ = 0, k = 0;
            for (int y = 0; y < height; y += rowStep)
                for (int x = 0; x < width; x++, k++) {
                    const CameraPacket& q = packets[(size_t)(y / 4) * (width / 4) + x / 4];
                    const int l = (y % 4) * 4 + x % 4;
                    differ += !sameHit(sc, rays, k, expected, q.hit[l], q.t[l]);
                }
            EXPECT_EQ(differ, 0) << "of " << k << " pixels";
        }
    }
}

} // namespace
