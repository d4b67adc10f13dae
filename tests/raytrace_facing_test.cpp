// Leaving out the triangles turned away from rays' shared origin: which
// triangles count as turned away, and, for closed shells facing outwards,
// the same answer to "is anything met" as the whole scene for rays from
// outside them, on every vector path.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "raytrace/fast/dacrt_rays.h"
#include "raytrace/fast/facing.h"
#include "raytrace/fast/simd_path.h"
#include "support/guards.h"
#include "support/ray_sets.h"

namespace {

PackedTriangle triangleAt(vec3 a, vec3 b, vec3 c)
{
    TestScene sc;
    sc.addTriangle(a, b, c);
    return sc.tris[0];
}

// A triangle in the plane y = 0 whose front (u x v) faces +y, seen from
// points above, below, in its plane and a hair either side of the margin.
TEST(Facing, ATriangleIsTurnedAwayOnlyFromPointsClearlyBehindIt)
{
    const PackedTriangle t = triangleAt(vec_make(0, 0, 0), vec_make(0, 0, 1), vec_make(1, 0, 0));
    const struct {
        vec3 from;
        bool away;
    } cases[] = {
        {vec_make(0.2f, 5, 0.2f), false},
        {vec_make(0.2f, -5, 0.2f), true},
        {vec_make(30, 0, -40), false},                        // in its plane
        {vec_make(100, -0.5f * TURNED_AWAY * 100, 0), false}, // behind by less than the margin
        {vec_make(100, -2 * TURNED_AWAY * 100, 0), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(turnedAway(t, c.from), c.away) << c.from.x << ", " << c.from.y << ", " << c.from.z;
}

// Two overlapping bumpy shells (a union, as a piece and its parts) and one
// apart, every triangle facing outwards, tested watertight.
TestScene shells()
{
    TestScene sc;
    sc.watertight = true;
    for (const TestScene& s :
         {closedSurface(vec_make(0, 0, 0), 2, 24, 32), closedSurface(vec_make(1.5f, 0.5f, 0), 1.5f, 20, 28),
          closedSurface(vec_make(-2, -3, 3), 1, 16, 20)})
        for (const TriangleCorners& c : s.corners)
            sc.addTriangle(vec_make(c.p[0][0], c.p[0][1], c.p[0][2]), vec_make(c.p[1][0], c.p[1][1], c.p[1][2]),
                           vec_make(c.p[2][0], c.p[2][1], c.p[2][2]));
    sc.finish();
    return sc;
}

struct FacingCase {
    const char* name;
    std::function<void(const TestScene&, vec3, std::mt19937&, TestRays&)> make;
};

// Shadow rays: to the points an eye elsewhere sees (never inside a shell),
// ending a little before them.
void towardsSeenPoints(const TestScene& sc, vec3 from, std::mt19937& g, TestRays& r)
{
    TestRays seen;
    const vec3 eye = vec_make(-1, 7, -6);
    for (int k = 0; k < 6000; k++)
        seen.add(eye, vec_norm(vec_sub(randomPoint(g, sc.lo, sc.hi, 1.0f), eye)), 0, INFINITY);
    seen.traceBrute(sc);
    for (int k = 0; k < seen.count(); k++) {
        if (seen.hit[k] < 0)
            continue;
        const vec3 point = vec_add(eye, vec_mul(vec_make(seen.dx[k], seen.dy[k], seen.dz[k]), vec_dup(seen.t[k])));
        const vec3 d = vec_sub(point, from);
        const float far = vec_length(d);
        r.add(from, vec_norm(d), 0, far - 1e-3f * far - 1e-3f);
    }
}

// Every direction, most of them past the shells' outlines.
void everyDirection(const TestScene&, vec3 from, std::mt19937& g, TestRays& r)
{
    for (int k = 0; k < 4000; k++)
        r.add(from, randomDirection(g), 0, INFINITY);
}

// At the corners themselves, outlines included, where a ray passes
// between a face turned towards the origin and one turned away.
void atCorners(const TestScene& sc, vec3 from, std::mt19937&, TestRays& r)
{
    for (const TriangleCorners& c : sc.corners) {
        const vec3 d = vec_sub(vec_make(c.p[0][0], c.p[0][1], c.p[0][2]), from);
        r.add(from, vec_norm(d), 0, INFINITY);
    }
}

const FacingCase CASES[] = {
    {"towards seen points", towardsSeenPoints},
    {"every direction", everyDirection},
    {"at corners", atCorners},
};

void PrintTo(const FacingCase& c, std::ostream* os)
{
    *os << c.name;
}

class FacingScenes : public ::testing::TestWithParam<FacingCase> {};

TEST_P(FacingScenes, AnswerAsTheWholeSceneWhetherRaysFromOutsideMeetAnything)
{
    SimdPathGuard guard;
    const TestScene sc = shells();
    FacingScene facing = {};
    for (vec3 from : {vec_make(0.3f, 9, -0.2f), vec_make(-7, -1, 6), vec_make(4.5f, 0.25f, 0.1f)}) {
        SCOPED_TRACE(testing::Message() << "from " << from.x << ", " << from.y << ", " << from.z);
        std::mt19937 g(3);
        TestRays rays;
        GetParam().make(sc, from, g, rays);
        TestRays expected = rays;
        expected.traceBrute(sc);
        int hits = 0;
        for (int k = 0; k < expected.count(); k++)
            hits += expected.hit[k] >= 0;
        EXPECT_GT(hits, 0);
        EXPECT_LT(hits, expected.count()) << "rays that all meet something show little";
        trianglesFacing(&sc.packed, from, &facing);
        ASSERT_GT(facing.scene.numtris, 0);
        ASSERT_LT(facing.scene.numtris, sc.packed.numtris) << "nothing left out: the case tests nothing";
        for (SimdPath p : {SIMD_SSE2, SIMD_AVX2, SIMD_AVX512}) {
            if (!simdPathSupported(p))
                continue;
            SCOPED_TRACE(simdPathName(p));
            ASSERT_TRUE(setSimdPath(p));
            TestRays traced = rays;
            RaySet r = traced.view();
            DACRTRays(&r, &facing.scene, RAYS_ANY);
            EXPECT_EQ(compareRaySets(sc, rays, expected, traced, RAYS_ANY), "");
        }
    }
    freeFacingScene(&facing);
}

INSTANTIATE_TEST_SUITE_P(Cases, FacingScenes, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<FacingCase>& i) {
                             std::string n = i.param.name;
                             for (char& c : n)
                                 c = c == ' ' || c == ',' ? '_' : c;
                             return n;
                         });

// The kept triangles are the scene's in its order with their keys; a
// second, larger scene grows the buffer, and the spheres come along.
TEST(Facing, KeepsTheScenesOrderKeysAndSpheres)
{
    TestScene small = closedSurface(vec_make(0, 0, 0), 1, 6, 8);
    TestScene large = shells();
    large.addSphere(vec_make(5, 5, 5), 1);
    large.finish();
    FacingScene facing = {};
    for (const TestScene* sc : {&small, &large}) {
        const vec3 from = vec_make(0.5f, 6, 0.25f);
        trianglesFacing(&sc->packed, from, &facing);
        int kept = 0;
        for (int i = 0; i < sc->packed.numtris; i++)
            if (!turnedAway(sc->tris[i], from)) {
                ASSERT_LT(kept, facing.scene.numtris);
                EXPECT_EQ(facing.scene.tris[kept].key, sc->tris[i].key);
                EXPECT_EQ(memcmp(&facing.scene.tris[kept], &sc->tris[i], sizeof(PackedTriangle)), 0);
                kept++;
            }
        EXPECT_EQ(kept, facing.scene.numtris);
        EXPECT_EQ(facing.scene.numspheres, sc->packed.numspheres);
        EXPECT_EQ(facing.scene.corners, sc->packed.corners);
    }
    freeFacingScene(&facing);
}

} // namespace
