// Placing rays on the cube of directions around their shared origin, on
// every vector path, against the same placing worked out ray by ray: each
// ray's position and cell and each face's bounds, for spans of every length
// around the vector widths, with rays that can hit nothing among them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "raytrace/fast/rays_internal.h"
#include "raytrace/fast/simd_path.h"
#include "support/guards.h"
#include "support/ray_sets.h"

namespace {

const int SIDE = 7;

struct Placed {
    std::vector<float> px, py;
    std::vector<int> cell;
    PlacedFace faces[RAY_FACES];
};

Placed unplaced(int n)
{
    Placed p;
    p.px.assign(n, 0);
    p.py.assign(n, 0);
    p.cell.assign(n, -2);
    for (PlacedFace& f : p.faces)
        f = PLACED_NONE;
    return p;
}

// Ray by ray, as the kernels' table describes the placing.
Placed placeRayByRay(const RaySet& r, int from, int to)
{
    Placed p = unplaced(r.count);
    for (int k = from; k < to; k++) {
        if (!raySetRayValid(&r, k)) {
            p.cell[k] = -1;
            continue;
        }
        const float d[3] = {r.dx[k], r.dy[k], r.dz[k]};
        const float m[3] = {std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])};
        const int axis = m[0] >= m[1] && m[0] >= m[2] ? 0 : m[1] >= m[2] ? 1 : 2;
        const int face = 2 * axis + (d[axis] < 0);
        const float inv = 1 / m[axis];
        const float x = d[(axis + 1) % 3] * inv, y = d[(axis + 2) % 3] * inv;
        p.px[k] = x;
        p.py[k] = y;
        p.cell[k] = (face * SIDE + tileOf(y, SIDE)) * SIDE + tileOf(x, SIDE);
        PlacedFace& b = p.faces[face];
        b.x0 = std::fmin(b.x0, x);
        b.x1 = std::fmax(b.x1, x);
        b.y0 = std::fmin(b.y0, y);
        b.y1 = std::fmax(b.y1, y);
        b.tmin = std::fmin(b.tmin, r.tmin[k]);
        b.tmax = std::fmax(b.tmax, r.t[k]);
        b.longest2 = std::fmax(b.longest2, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        b.count++;
    }
    return p;
}

// Rays from one point: scattered, along the axes both ways, on the edges
// between faces, and rays that can hit nothing.
TestRays mixedRays(std::mt19937& g)
{
    TestRays r;
    const vec3 o = vec_make(1, 2, 3);
    for (int i = 0; i < 40; i++)
        r.add(o, randomDirection(g), uniform(g, 0, 1), uniform(g, 1, 50));
    const float s = std::sqrt(0.5f);
    const vec3 special[] = {vec_make(1, 0, 0), vec_make(-1, 0, 0), vec_make(0, 1, 0),  vec_make(0, 0, -1),
                            vec_make(s, s, 0), vec_make(0, -s, s), vec_make(-s, 0, -s)};
    for (vec3 d : special)
        r.add(o, d, 0, INFINITY);
    r.add(vec_make(NAN, 0, 0), vec_make(1, 0, 0), 0, 1);
    r.add(o, vec_make(0, 0, 0), 0, 1);
    r.add(o, vec_make(0, 1, 0), INFINITY, 1);
    r.add(o, vec_make(0, 1, 0), 0, NAN);
    return r;
}

void expectSame(const Placed& want, const Placed& got, const RaySet& r, int from, int to)
{
    for (int k = 0; k < r.count; k++) {
        const bool placed = k >= from && k < to;
        ASSERT_EQ(got.cell[k], placed ? want.cell[k] : -2) << "ray " << k;
        if (placed && want.cell[k] >= 0) {
            EXPECT_EQ(memcmp(&got.px[k], &want.px[k], sizeof(float)), 0) << "ray " << k;
            EXPECT_EQ(memcmp(&got.py[k], &want.py[k], sizeof(float)), 0) << "ray " << k;
        }
    }
    for (int f = 0; f < RAY_FACES; f++) {
        const PlacedFace &a = want.faces[f], &b = got.faces[f];
        EXPECT_TRUE(a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.tmin == b.tmin &&
                    a.tmax == b.tmax && a.count == b.count && a.longest2 == b.longest2)
            << "face " << f;
    }
}

TEST(PlaceSpan, PlacesEveryRayAsRayByRayOnEveryPath)
{
    SimdPathGuard guard;
    std::mt19937 g(11);
    TestRays rays = mixedRays(g);
    RaySet r = rays.view();
    for (SimdPath p : {SIMD_SSE2, SIMD_AVX2, SIMD_AVX512}) {
        if (!simdPathSupported(p))
            continue;
        SCOPED_TRACE(simdPathName(p));
        const RaySetKernels* k = raySetKernels(p);
        for (int from : {0, 1, 5})
            for (int to = from; to <= r.count; to += to < from + 2 * 16 + 3 ? 1 : 7) {
                SCOPED_TRACE(testing::Message() << "rays " << from << " to " << to);
                Placed got = unplaced(r.count);
                k->placeSpan(&r, from, to, SIDE, got.px.data(), got.py.data(), got.cell.data(), got.faces);
                expectSame(placeRayByRay(r, from, to), got, r, from, to);
            }
    }
}

// A direction too small for its reciprocal (a position that is not a
// number) lands in a face's first tile rather than outside every cell.
TEST(PlaceSpan, KeepsDirectionsTooSmallForTheirReciprocalInsideTheCells)
{
    SimdPathGuard guard;
    TestRays rays;
    for (int i = 0; i < 17; i++)
        rays.add(vec_make(0, 0, 0), vec_make(i % 2 ? 1e-40f : -1e-40f, 0, 0), 0, 1);
    RaySet r = rays.view();
    for (SimdPath p : {SIMD_SSE2, SIMD_AVX2, SIMD_AVX512}) {
        if (!simdPathSupported(p))
            continue;
        SCOPED_TRACE(simdPathName(p));
        Placed got = unplaced(r.count);
        raySetKernels(p)->placeSpan(&r, 0, r.count, SIDE, got.px.data(), got.py.data(), got.cell.data(), got.faces);
        for (int k = 0; k < r.count; k++)
            EXPECT_EQ(got.cell[k], (k % 2 ? 0 : 1) * SIDE * SIDE) << "ray " << k;
    }
}

} // namespace
