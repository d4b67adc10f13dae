// The ray-set traversal against brute force on the kinds of ray sets it
// serves: incoherent rays, rays from one point towards surfaces (shadow
// rays), rays from one point in every direction, rays that start on a
// surface or run along faces, ranges that end before or exactly at a
// surface, and the trivial sets, for both queries and both triangle
// tests, on every vector path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "raytrace/fast/dacrt_rays.h"
#include "raytrace/fast/rays_internal.h"
#include "raytrace/fast/simd_path.h"
#include "support/guards.h"
#include "support/ray_sets.h"

namespace {

struct RaySetCase {
    const char* name;
    std::function<void(const TestScene&, std::mt19937&, TestRays&)> make;
};

void incoherent(const TestScene& sc, std::mt19937& g, TestRays& r)
{
    for (int k = 0; k < 3000; k++)
        r.add(randomPoint(g, sc.lo, sc.hi, 1.5f), randomDirection(g), 0, INFINITY);
}

// Shadow rays: from a light above the scene towards points on its surfaces,
// ending a little before them.
void fromALight(const TestScene& sc, std::mt19937& g, TestRays& r)
{
    const vec3 light = vec_make(0.3f, sc.hi.y + 4, -0.2f);
    for (int k = 0; k < 4000; k++) {
        vec3 target = pointOnTriangle(g, sc, (int)(g() % sc.tris.size()));
        vec3 d = vec_sub(target, light);
        float far = vec_length(d);
        r.add(light, vec_norm(d), 0, far * 0.999f);
    }
}

// Every direction from one point inside the scene, so every face of the
// cube of directions has rays, and primitives reach across faces.
void everyDirection(const TestScene& sc, std::mt19937& g, TestRays& r)
{
    const vec3 o = vec_mid(sc.lo, sc.hi);
    for (int k = 0; k < 5000; k++)
        r.add(o, randomDirection(g), 0, INFINITY);
}

// Mirror-like rays: one origin outside the scene, each ray counting only
// beyond a distance of its own (as rays reflected off a plane start where
// they leave it).
void beyondAStart(const TestScene& sc, std::mt19937& g, TestRays& r)
{
    const vec3 o = vec_make(0.1f, sc.lo.y - 3, 0.2f);
    for (int k = 0; k < 4000; k++) {
        vec3 target = randomPoint(g, sc.lo, sc.hi, 1.0f);
        vec3 d = vec_sub(target, o);
        r.add(o, vec_norm(d), vec_length(d) * uniform(g, 0.2f, 1.0f), INFINITY);
    }
}

// `count` rays starting on a surface, leaving it in any direction.
void raysFromSurfaces(const TestScene& sc, std::mt19937& g, TestRays& r, int count)
{
    for (int k = 0; k < count; k++)
        r.add(pointOnTriangle(g, sc, (int)(g() % sc.tris.size())), randomDirection(g), 0, INFINITY);
}

void fromSurfaces(const TestScene& sc, std::mt19937& g, TestRays& r)
{
    raysFromSurfaces(sc, g, r, 3000);
}

// Enough rays from surfaces that the space split hands groups of them to
// other threads at its first few levels.
void manyFromSurfaces(const TestScene& sc, std::mt19937& g, TestRays& r)
{
    raysFromSurfaces(sc, g, r, 40000);
}

// Rays in the plane of the scene's flat, axis-aligned quads: parallel to
// their faces, some along their edges.
void alongFaces(const TestScene& sc, std::mt19937& g, TestRays& r)
{
    for (int k = 0; k < 2000; k++) {
        float a = uniform(g, 0, 6.2831853f);
        vec3 o = randomPoint(g, sc.lo, sc.hi, 1.2f);
        o.y = sc.floorY;
        r.add(o, vec_make(cosf(a), 0, sinf(a)), 0, INFINITY);
    }
    for (int k = 0; k < 500; k++)
        r.add(vec_make(sc.lo.x - 1, sc.floorY, uniform(g, sc.lo.z, sc.hi.z)), vec_make(1, 0, 0), 0, INFINITY);
}

// Ranges that end exactly at the brute-force hit, one float before it, and
// start exactly at it: each must count the hit or not as the test does.
void rangesAtASurface(const TestScene& sc, std::mt19937& g, TestRays& r)
{
    TestRays probe;
    fromALight(sc, g, probe);
    probe.traceBrute(sc);
    for (int k = 0; k < probe.count(); k++) {
        if (probe.hit[k] < 0)
            continue;
        vec3 o = vec_make(probe.ox[k], probe.oy[k], probe.oz[k]);
        vec3 d = vec_make(probe.dx[k], probe.dy[k], probe.dz[k]);
        const float t = probe.t[k];
        r.add(o, d, 0, t);
        r.add(o, d, 0, nextafterf(t, 0));
        r.add(o, d, t, INFINITY);
        r.add(o, d, nextafterf(t, INFINITY), INFINITY);
    }
}

// Rays straight down from just above the floor, each ending exactly at its
// floor hit or one float before it: every ray of a part of the cube of
// directions ends at nearly the same distance, where the floor lies, so a
// triangle taken for beyond them all by the least margin would be lost.
void ontoTheFloorBelow(const TestScene& sc, std::mt19937& g, TestRays& r)
{
    // Over a corner of the floor (the mixed scene's spans -5 to 5 in x and
    // z), clear of the scene's other triangles.
    const vec3 o = vec_make(-4.7f, sc.floorY + 0.1f, -4.7f);
    TestRays probe;
    for (int k = 0; k < 4000; k++) {
        const float a = uniform(g, 0, 6.2831853f), radius = uniform(g, 0, 0.05f);
        probe.add(o, vec_norm(vec_make(radius * cosf(a), -1, radius * sinf(a))), 0, INFINITY);
    }
    probe.traceBrute(sc);
    for (int k = 0; k < probe.count(); k++) {
        const vec3 d = vec_make(probe.dx[k], probe.dy[k], probe.dz[k]);
        const float t = probe.hit[k] < 0 ? 0.5f : probe.t[k];
        r.add(o, d, 0, t);
        r.add(o, d, 0, nextafterf(t, 0));
    }
}

// Rays aimed at the triangles' corners and the middles of their edges,
// from one far point and from points of their own: where a hit or a miss
// comes down to the tests' rounding, which the traversal's margins must
// cover.
vec3 cornerOrEdge(const PackedTriangle& t, int which)
{
    const float a = which == 1 || which == 3 ? 1.0f : which == 5 ? 0.5f : 0.0f;
    const float b = which == 2 || which == 5 ? 1.0f : which == 3 ? 0.0f : which == 4 ? 0.5f : 0.0f;
    const float c = which == 3 ? 0.5f : 1.0f;
    return vec_make(t.pt0[0] + c * (a * t.u[0] + b * t.v[0]), t.pt0[1] + c * (a * t.u[1] + b * t.v[1]),
                    t.pt0[2] + c * (a * t.u[2] + b * t.v[2]));
}

void atCornersFromAfar(const TestScene& sc, std::mt19937&, TestRays& r)
{
    const vec3 o = vec_make(40, 70, -55);
    for (size_t i = 0; i < sc.tris.size(); i += 3)
        for (int which = 0; which < 6; which++)
            r.add(o, vec_norm(vec_sub(cornerOrEdge(sc.tris[i], which), o)), 0, INFINITY);
}

void atCornersFromAnywhere(const TestScene& sc, std::mt19937& g, TestRays& r)
{
    for (size_t i = 0; i < sc.tris.size(); i += 3)
        for (int which = 0; which < 6; which++) {
            vec3 o = randomPoint(g, sc.lo, sc.hi, 3);
            r.add(o, vec_norm(vec_sub(cornerOrEdge(sc.tris[i], which), o)), 0, INFINITY);
        }
}

void oneRay(const TestScene& sc, std::mt19937&, TestRays& r)
{
    r.add(vec_make(0, sc.hi.y + 2, 0), vec_make(0, -1, 0), 0, INFINITY);
}

void noRays(const TestScene&, std::mt19937&, TestRays&) {}

// Rays that can hit nothing (not finite, zero direction) beside good ones:
// they keep their fields.
void invalidRays(const TestScene& sc, std::mt19937& g, TestRays& r)
{
    fromALight(sc, g, r);
    r.add(vec_make(NAN, 0, 0), vec_make(0, -1, 0), 0, INFINITY);
    r.add(vec_make(0, sc.hi.y + 2, 0), vec_make(0, 0, 0), 0, INFINITY);
    r.add(vec_make(0, sc.hi.y + 2, 0), vec_make(0, -1, 0), NAN, INFINITY);
    r.add(vec_make(0, sc.hi.y + 2, 0), vec_make(0, -1, 0), 0, NAN);
}

const RaySetCase CASES[] = {
    {"incoherent", incoherent},      {"from a light", fromALight},
    {"every direction", everyDirection}, {"beyond a start", beyondAStart},
    {"from surfaces", fromSurfaces},  {"many from surfaces", manyFromSurfaces},
    {"along faces", alongFaces},
    {"ranges at a surface", rangesAtASurface}, {"onto the floor below", ontoTheFloorBelow},
    {"at corners from afar", atCornersFromAfar},
    {"at corners from anywhere", atCornersFromAnywhere}, {"one ray", oneRay},
    {"no rays", noRays},              {"invalid rays", invalidRays},
};

void PrintTo(const RaySetCase& c, std::ostream* os)
{
    *os << c.name;
}

class RaySetTraversal : public ::testing::TestWithParam<RaySetCase> {};

TEST_P(RaySetTraversal, FindsWhatBruteForceFindsOnEveryPath)
{
    SimdPathGuard guard;
    for (bool watertight : {false, true}) {
        SCOPED_TRACE(watertight ? "watertight test" : "standard test");
        const TestScene sc = mixedScene(7, watertight);
        std::mt19937 g(11);
        TestRays rays;
        GetParam().make(sc, g, rays);
        TestRays expected = rays;
        expected.traceBrute(sc);
        int hits = 0;
        for (int k = 0; k < expected.count(); k++)
            hits += expected.hit[k] >= 0;
        if (expected.count() > 10) {
            EXPECT_GT(hits, 0) << "a case whose rays hit nothing tests little";
        }
        for (SimdPath p : {SIMD_SSE2, SIMD_AVX2, SIMD_AVX512}) {
            if (!simdPathSupported(p))
                continue;
            ASSERT_TRUE(setSimdPath(p));
            for (RayQuery q : {RAYS_NEAREST, RAYS_ANY}) {
                SCOPED_TRACE(std::string(simdPathName(p)) + (q == RAYS_ANY ? " any" : " nearest"));
                TestRays traced = rays;
                traced.traceFast(sc, q);
                EXPECT_EQ(compareRaySets(sc, rays, expected, traced, q), "");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RaySetTraversal, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<RaySetCase>& i) {
                             std::string n = i.param.name;
                             for (char& c : n)
                                 c = c == ' ' ? '_' : c;
                             return n;
                         });

// The segment filter keeps, in their order, every listed ray whose segment
// meets the box (worked out in double), on every path alike: lists of
// every length around the vector widths, with rays already hit (which
// `any` drops) among them.
TEST(SegmentsMeeting, KeepEveryRayThatMeetsTheBoxInOrderOnEveryPath)
{
    SimdPathGuard guard;
    std::mt19937 g(13);
    const int N = 300;
    TestRays rays;
    for (int k = 0; k < N; k++)
        rays.add(randomPoint(g, vec_make(-2, -2, -2), vec_make(2, 2, 2), 0), randomDirection(g), 0,
                 k % 5 == 0 ? INFINITY : uniform(g, 0.1f, 4));
    for (int k = 0; k < N; k += 7)
        rays.hit[k] = 0;
    RaySet r = rays.view();
    std::vector<SegmentRay> seg(N);
    for (int k = 0; k < N; k++)
        seg[k] = {{r.ox[k], r.oy[k], r.oz[k]}, {1 / r.dx[k], 1 / r.dy[k], 1 / r.dz[k]}, r.tmin[k], 0};
    const SegmentBox box = {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    std::vector<int> list(N);
    for (int k = 0; k < N; k++)
        list[k] = (k * 37) % N;
    int meetingRays = 0, passing = 0;
    for (int any : {0, 1})
        for (int n = 0; n <= N; n += n < 40 ? 1 : 37) {
            std::vector<int> reference;
            for (SimdPath p : {SIMD_SSE2, SIMD_AVX2, SIMD_AVX512}) {
                if (!simdPathSupported(p))
                    continue;
                SCOPED_TRACE(testing::Message() << simdPathName(p) << ", " << n << " rays, any " << any);
                const RaySetKernels* k = raySetKernels(p);
                std::vector<int> meeting(n + k->lanes), odd(n);
                int nodd = 0;
                meeting.resize(
                    k->segmentsMeeting(&r, seg.data(), list.data(), n, box, any, meeting.data(), odd.data(), &nodd));
                EXPECT_EQ(nodd, 0);
                if (reference.empty() && p == SIMD_SSE2)
                    reference = meeting;
                EXPECT_EQ(meeting, reference);
                // In the list's order, and holding every ray that meets the box.
                size_t next = 0;
                for (int i = 0; i < n; i++) {
                    const int ray = list[i];
                    const bool kept = next < meeting.size() && meeting[next] == ray;
                    next += kept;
                    double enter = r.tmin[ray], leave = r.t[ray];
                    const double o[3] = {r.ox[ray], r.oy[ray], r.oz[ray]}, d[3] = {r.dx[ray], r.dy[ray], r.dz[ray]};
                    for (int a = 0; a < 3; a++) {
                        const double t1 = (box.lo[a] - o[a]) / d[a], t2 = (box.hi[a] - o[a]) / d[a];
                        enter = std::max(enter, std::min(t1, t2));
                        leave = std::min(leave, std::max(t1, t2));
                    }
                    const bool meets = enter <= leave && !(any && r.hit[ray] >= 0);
                    EXPECT_TRUE(kept || !meets) << "ray " << ray;
                    meetingRays += meets;
                    passing += !kept;
                }
                EXPECT_EQ(next, meeting.size()) << "kept rays out of order or not listed";
            }
        }
    EXPECT_GT(meetingRays, 1000);
    EXPECT_GT(passing, 500);
}

// Splitting a node's rays and primitives on every path sends each to the
// side its position or rectangle says, keeping their order: lists of every
// length around the vector widths, positions exactly at the cut and not
// numbers among them, and rectangles that reach across it or hold the
// whole node.
TEST(NodeSplits, SendEachRayAndPrimitiveWhereItsPlaceSaysInOrderOnEveryPath)
{
    SimdPathGuard guard;
    std::mt19937 g(17);
    const int N = 200;
    const float mid = 0.25f;
    const FaceRect node = {-0.5f, -0.5f, 0.5f, 0.5f};
    std::vector<float> pos(N);
    std::vector<FaceRect> rects(N);
    for (int i = 0; i < N; i++) {
        pos[i] = i % 9 == 0 ? mid : i % 31 == 0 ? NAN : uniform(g, -1, 1);
        const float x = uniform(g, -1, 1), y = uniform(g, -1, 1), w = i % 5 == 0 ? 2 : uniform(g, 0, 0.5f);
        rects[i] = i % 11 == 0 ? NOWHERE : FaceRect{x - w, y - w, i % 7 == 0 ? mid : x + w, i % 13 == 0 ? mid : y + w};
    }
    std::vector<int> ids(N);
    for (int i = 0; i < N; i++)
        ids[i] = (i * 73) % N;
    for (int n = 0; n <= N; n += n < 40 ? 1 : 23) {
        std::vector<int> below, above, lower[2], upper[2], kept, cover;
        for (int k = 0; k < n; k++) {
            const int i = ids[k];
            const FaceRect& r = rects[i];
            (pos[i] < mid ? below : above).push_back(i);
            for (int axis = 0; axis < 2; axis++) {
                if ((axis == 0 ? r.x0 : r.y0) < mid)
                    lower[axis].push_back(i);
                if ((axis == 0 ? r.x1 : r.y1) >= mid)
                    upper[axis].push_back(i);
            }
            (r.x0 <= node.x0 && r.y0 <= node.y0 && r.x1 >= node.x1 && r.y1 >= node.y1 ? cover : kept).push_back(i);
        }
        for (SimdPath p : {SIMD_SSE2, SIMD_AVX2, SIMD_AVX512}) {
            if (!simdPathSupported(p))
                continue;
            SCOPED_TRACE(testing::Message() << simdPathName(p) << ", " << n << " in the list");
            const RaySetKernels* k = raySetKernels(p);
            std::vector<int> rays(ids.begin(), ids.begin() + n), up(n);
            int nup = 0;
            rays.resize(k->raysBelow(rays.data(), n, pos.data(), mid, up.data(), &nup));
            up.resize(nup);
            EXPECT_EQ(rays, below);
            EXPECT_EQ(up, above);
            for (int axis = 0; axis < 2; axis++) {
                std::vector<int> low(n), high(n);
                int nlow = 0, nhigh = 0;
                k->primsAround(ids.data(), n, rects.data(), axis, mid, low.data(), &nlow, high.data(), &nhigh);
                low.resize(nlow);
                high.resize(nhigh);
                EXPECT_EQ(low, lower[axis]) << "axis " << axis;
                EXPECT_EQ(high, upper[axis]) << "axis " << axis;
            }
            std::vector<int> keep(n), covering(n);
            int ncovering = 0;
            keep.resize(k->primsCovering(ids.data(), n, rects.data(), node, keep.data(), covering.data(), &ncovering));
            covering.resize(ncovering);
            EXPECT_EQ(keep, kept);
            EXPECT_EQ(covering, cover);
        }
    }
}

// Occlusion is exactly "a nearest hit in the range exists": a ray set where
// half the rays are blocked by a square halfway to their targets.
TEST(RaySetTraversal, AnyHitIsANearestHitBelowTheLimit)
{
    TestScene sc;
    sc.addQuad(vec_make(-1, 1, -1), vec_make(1, 1, -1), vec_make(1, 1, 1), vec_make(-1, 1, 1));
    sc.addQuad(vec_make(-4, 0, -4), vec_make(4, 0, -4), vec_make(4, 0, 4), vec_make(-4, 0, 4));
    sc.finish();
    TestRays rays;
    const vec3 light = vec_make(0, 2, 0);
    for (int i = 0; i < 64; i++) {
        vec3 target = vec_make(-3.5f + 7 * (i % 8) / 7.0f, 0, -3.5f + 7 * (i / 8) / 7.0f);
        vec3 d = vec_sub(target, light);
        rays.add(light, vec_norm(d), 0, vec_length(d) * 0.999f);
    }
    TestRays traced = rays;
    traced.traceFast(sc, RAYS_ANY);
    for (int k = 0; k < rays.count(); k++) {
        // The square spans |x|, |z| <= 1 at height 1, halfway down: it
        // blocks the targets with |x|, |z| <= 2.
        const float x = -3.5f + 7 * (k % 8) / 7.0f, z = -3.5f + 7 * (k / 8) / 7.0f;
        const bool blocked = fabsf(x) < 2 && fabsf(z) < 2;
        EXPECT_EQ(traced.hit[k] >= 0, blocked) << "target " << x << ", " << z;
    }
}

} // namespace

namespace {

// Where the tests' rounding decides, the face rectangles must still hold
// every ray a triangle accepts: small triangles up to a hundred units off,
// facing the origin or nearly edge-on, and rays aimed a few float steps
// either side of their corners and edges. (The traversal's own results
// reach a wrong rectangle only where a cut falls inside the error, which
// random scenes seldom show; this checks the rectangles themselves.)
class FaceRectangles : public ::testing::TestWithParam<bool> {};

TEST_P(FaceRectangles, HoldEveryRayATriangleAccepts)
{
    std::mt19937 g(5);
    const vec3 origin = vec_make(0.25f, 0.5f, -0.75f);
    TestScene sc;
    sc.watertight = GetParam();
    for (int i = 0; i < 400; i++) {
        const vec3 at = vec_add(origin, vec_mul(randomDirection(g), vec_dup(uniform(g, 2, 100))));
        const float size = i % 3 == 0 ? uniform(g, 1e-3f, 1e-2f) : uniform(g, 0.05f, 2.0f);
        vec3 b = vec_add(at, vec_mul(randomDirection(g), vec_dup(size)));
        // Every fourth nearly edge-on: its third corner close to the plane
        // through the origin and its first edge.
        vec3 c = i % 4 == 0 ? vec_add(vec_mid(at, b), vec_mul(vec_norm(vec_sub(at, origin)), vec_dup(size * 0.01f)))
                            : vec_add(at, vec_mul(randomDirection(g), vec_dup(size)));
        sc.addTriangle(at, b, c);
    }
    sc.finish();
    const double o[3] = {origin.x, origin.y, origin.z};
    std::vector<float> reach(sc.tris.size());
    std::vector<RunBox> runs(trianglesRuns((int)sc.tris.size()));
    reachFromOrigin(&sc.packed, o, reach.data(), runs.data());
    std::vector<float> nearest(sc.tris.size());
    nearestFromOrigin(&sc.packed, o, reach.data(), 1.0, nearest.data());
    std::vector<FaceRect> rects[RAY_FACES];
    const FaceBounds everywhere = {-1, -1, 1, 1, 0, INFINITY, 1, 1};
    for (int f = 0; f < RAY_FACES; f++) {
        rects[f].resize(sc.tris.size());
        rectsOnFace(&sc.packed, o, reach.data(), runs.data(), nearest.data(), f, everywhere, rects[f].data());
    }
    int accepted = 0, outside = 0;
    for (size_t i = 0; i < sc.tris.size(); i++) {
        TestScene alone;
        alone.tris.push_back(sc.tris[i]);
        alone.packed = PackedScene{alone.tris.data(), nullptr, 1, 0, sc.packed.corners};
        TestRays rays;
        for (int which = 0; which < 6; which++)
            for (int step = -3; step <= 3; step++) {
                vec3 target = cornerOrEdge(sc.tris[i], which);
                for (int k = 0; k < 3; k++)
                    for (int s = 0; s < (step < 0 ? -step : step); s++)
                        target.xyz[k] = nextafterf(target.xyz[k], step < 0 ? -INFINITY : INFINITY);
                rays.add(origin, vec_norm(vec_sub(target, origin)), 0, INFINITY);
            }
        rays.traceBrute(alone);
        RaySet r = rays.view();
        Arena arena = makeArena(1 << 16);
        const RayPlacing p = placeRays(&r, &arena);
        for (int k = 0; k < rays.count(); k++) {
            if (rays.hit[k] < 0)
                continue;
            accepted++;
            int cell = 0;
            while (p.cellStart[cell + 1] <= std::find(p.order, p.order + p.valid, k) - p.order)
                cell++;
            const FaceRect& rect = rects[cell / (p.side * p.side)][i];
            outside += !(p.px[k] >= rect.x0 && p.px[k] <= rect.x1 && p.py[k] >= rect.y0 && p.py[k] <= rect.y1);
        }
        freeArena(&arena);
    }
    EXPECT_GT(accepted, 1000);
    EXPECT_EQ(outside, 0);
}

// A run of triangles is skipped whole only where no ray of the face can
// hit it: six clusters of one run each around the origin, each in front of
// its own face of the cube of directions, and rays aimed a few float steps
// either side of their triangles' corners and edges. Each face's opposite
// cluster is out of its sight; every ray a triangle accepts is in sight of
// that triangle's run; and the traversal still finds what brute force
// finds, on every path.
TEST_P(FaceRectangles, SkipOnlyRunsNoRayOfTheFaceCanHit)
{
    SimdPathGuard guard;
    std::mt19937 g(9);
    const vec3 origin = vec_make(0.25f, 0.5f, -0.75f);
    TestScene sc;
    sc.watertight = GetParam();
    for (int f = 0; f < RAY_FACES; f++) {
        vec3 centre = origin;
        centre.xyz[f / 2] += f % 2 ? -6 : 6;
        for (int i = 0; i < TRIANGLE_RUN; i++) {
            const vec3 a = randomPoint(g, centre, centre, 1);
            const float size = i % 10 == 0 ? 1e-3f : uniform(g, 0.01f, 0.5f);
            vec3 c = vec_add(a, vec_mul(randomDirection(g), vec_dup(size)));
            // The last triangle of two runs with a corner that is not a
            // number or is infinite, which the run's box must not lose the
            // others' corners to (no ray is aimed at it). On a triangle
            // with an infinite corner the standard test gives hits at a t
            // that is not a number, and the traversal and brute force
            // disagree with or without boxes: left to the watertight test.
            if (i == TRIANGLE_RUN - 1 && (f == 0 || (f == 1 && sc.watertight)))
                c.x = f == 0 ? NAN : INFINITY;
            sc.addTriangle(a, vec_add(a, vec_mul(randomDirection(g), vec_dup(size))), c);
        }
    }
    sc.finish();
    TestRays rays;
    for (size_t i = 0; i < sc.tris.size(); i += 2)
        for (int which = 0; which < 6; which++)
            for (int step : {-2, 0, 2}) {
                vec3 target = cornerOrEdge(sc.tris[i], which);
                for (int k = 0; k < 3; k++)
                    for (int s = 0; s < abs(step); s++)
                        target.xyz[k] = nextafterf(target.xyz[k], step < 0 ? -INFINITY : INFINITY);
                rays.add(origin, vec_norm(vec_sub(target, origin)), 0, INFINITY);
            }
    TestRays expected = rays;
    expected.traceBrute(sc);

    const double o[3] = {origin.x, origin.y, origin.z};
    std::vector<float> reach(sc.tris.size());
    std::vector<RunBox> runs(trianglesRuns((int)sc.tris.size()));
    reachFromOrigin(&sc.packed, o, reach.data(), runs.data());
    RaySet r = rays.view();
    Arena arena = makeArena(1 << 16);
    const RayPlacing p = placeRays(&r, &arena);
    const int tiles = p.side * p.side;
    int accepted = 0, unseen = 0;
    for (int cell = 0; cell < RAY_FACES * tiles; cell++)
        for (int at = p.cellStart[cell]; at < p.cellStart[cell + 1]; at++) {
            const int k = p.order[at];
            if (expected.hit[k] < 0)
                continue;
            const FaceOfRays ray = {
                {o[0], o[1], o[2]}, cell / tiles, {p.px[k], p.py[k], p.px[k], p.py[k]}, 0, INFINITY};
            accepted++;
            unseen += runOutOfSight(runs[expected.hit[k] / TRIANGLE_RUN], ray);
        }
    // Run 1's box has no bounds under the watertight test: nothing is known.
    for (int f = 0; f < RAY_FACES; f++) {
        const FaceBounds& b = p.faces[f];
        const FaceOfRays face = {{o[0], o[1], o[2]}, f, {b.x0, b.y0, b.x1, b.y1}, b.tmin, b.tmax};
        EXPECT_EQ(runOutOfSight(runs[f ^ 1], face), f != 0 || !sc.watertight) << "face " << f;
    }
    freeArena(&arena);
    EXPECT_GT(accepted, 1000);
    EXPECT_EQ(unseen, 0);

    for (SimdPath path : {SIMD_SSE2, SIMD_AVX2, SIMD_AVX512}) {
        if (!setSimdPath(path))
            continue;
        for (RayQuery q : {RAYS_NEAREST, RAYS_ANY}) {
            SCOPED_TRACE(std::string(simdPathName(path)) + (q == RAYS_ANY ? " any" : " nearest"));
            TestRays traced = rays;
            traced.traceFast(sc, q);
            EXPECT_EQ(compareRaySets(sc, rays, expected, traced, q), "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tests, FaceRectangles, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "Watertight" : "Standard");
                         });

// The vector rule for the rectangles of triangles in front of a face gives
// the plain rule's bits on every path (where their run is in sight), and
// leaves it the rest: a scene
// around the origin (a floor beneath it, triangles on every side, spheres),
// every face, and rays' spans that leave triangles out by distance and by
// position as well as spans that keep everything.
TEST(FaceRectangles, AreThePlainRuleOnEveryPath)
{
    SimdPathGuard guard;
    for (const bool watertight : {false, true}) {
        const TestScene sc = mixedScene(11, watertight);
        const double o[3] = {0.3, 1.1, -0.2};
        const int n = sc.packed.numspheres + sc.packed.numtris;
        std::vector<float> reach(n), nearest(sc.packed.numtris);
        std::vector<RunBox> runs(trianglesRuns(sc.packed.numtris));
        reachFromOrigin(&sc.packed, o, reach.data(), runs.data());
        nearestFromOrigin(&sc.packed, o, reach.data(), 1.0, nearest.data());
        const FaceBounds spans[] = {{-1, -1, 1, 1, 0, INFINITY, 1, 1}, {-0.3f, 0.1f, 0.4f, 0.6f, 0.5, 3, 1, 1}};
        int placed = 0, nowhere = 0;
        for (const FaceBounds& b : spans)
            for (int f = 0; f < RAY_FACES; f++) {
                const FaceOfRays face = {{o[0], o[1], o[2]}, f, {b.x0, b.y0, b.x1, b.y1}, b.tmin, b.tmax};
                std::vector<FaceRect> plain(n);
                for (int i = 0; i < n; i++) {
                    const int run = (i - sc.packed.numspheres) / TRIANGLE_RUN;
                    const bool unseen = i >= sc.packed.numspheres && runOutOfSight(runs[run], face);
                    plain[i] = unseen ? NOWHERE : rectOnFace(&sc.packed, reach.data(), nearest.data(), face, i);
                    placed += plain[i].x0 <= plain[i].x1;
                    nowhere += plain[i].x0 > plain[i].x1;
                }
                for (SimdPath p : {SIMD_SSE2, SIMD_AVX2, SIMD_AVX512}) {
                    if (!setSimdPath(p))
                        continue;
                    std::vector<FaceRect> rects(n);
                    rectsOnFace(&sc.packed, o, reach.data(), runs.data(), nearest.data(), f, b, rects.data());
                    for (int i = 0; i < n; i++)
                        ASSERT_EQ(memcmp(&rects[i], &plain[i], sizeof(FaceRect)), 0)
                            << "primitive " << i << " face " << f << " path " << simdPathName(p);
                }
            }
        EXPECT_GT(placed, 100);
        EXPECT_GT(nowhere, 100);
    }
}

// How near a triangle's hits can come to a shared origin, from each region
// of the triangle's plane the origin can lie over: its face, each edge and
// each corner. The triangle lies in z = 5 with corners (0, 0), (2, 0) and
// (0, 2); the origins lie in z = 0.
TEST(NearestFromOrigin, IsTheDistanceLessTheReachFromEveryRegion)
{
    struct Case {
        const char* region;
        double x, y;
        double flat; // the distance within the plane z = 5
    };
    const Case cases[] = {
        {"face", 0.5, 0.5, 0},           {"corner A", -1, -1, std::sqrt(2.0)}, {"corner B", 3, -1, std::sqrt(2.0)},
        {"corner C", -1, 3, std::sqrt(2.0)}, {"edge AB", 1, -1, 1},          {"edge AC", -1, 1, 1},
        {"edge BC", 2, 2, std::sqrt(2.0)},
    };
    TestScene sc;
    sc.addTriangle(vec_make(0, 0, 5), vec_make(2, 0, 5), vec_make(0, 2, 5));
    sc.finish();
    for (const Case& c : cases) {
        const double o[3] = {c.x, c.y, 0};
        float reach[1], nearest[1];
        RunBox run[1];
        reachFromOrigin(&sc.packed, o, reach, run);
        nearestFromOrigin(&sc.packed, o, reach, 1.0, nearest);
        const double exact = std::sqrt(25 + c.flat * c.flat) - reach[0];
        EXPECT_LE(nearest[0], exact) << c.region;
        EXPECT_GT(nearest[0], exact * (1 - 1e-5)) << c.region;
    }
}

} // namespace
