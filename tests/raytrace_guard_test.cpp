/*
 * Checks the recursive ray traversals where many rays and primitives crowd around one point, and
 * where their order and ties matter. The first test builds a meeting point, takes the nearest
 * distances from bruteForce and holds each of ALL_TRAVERSALS to them. The second runs
 * plainRecursion and DACRTWorkingNoEarlyTermAOS on equal copies of random scenes and compares the
 * results byte for byte. Both recursions reorder rays and primitives in place, so each run needs
 * its own copies, taken before either starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "raytrace/dacrt.h"
#include "raytrace/subdivision.h"
#include "support/raytrace_fixtures.h"

namespace {

// ---------------------------------------------------------------------------
// Twenty or more identical rays through a point where sixteen or more
// primitives meet: every box around the point holds all of them, so without
// a guard the recursion would never end.
// ---------------------------------------------------------------------------
struct MeetingCase {
    const char* what;
    vec3 point;       // where the primitives meet
    vec3 direction;   // of every ray
    // Number of copies of the one ray; at least 1, because the test reads expected[0].
    int rays;
    int fanTriangles; // triangles sharing a corner at the point
    int spheres;      // spheres whose surface passes through the point
    bool coincident;  // spheres all the same sphere
};

// GoogleTest finds this by the argument's namespace and uses it to name the case in messages;
// without it the struct would be shown as raw bytes.
void PrintTo(const MeetingCase& c, std::ostream* os)
{
    *os << c.what;
}

// Tags tell the primitives apart: triangles count from 0 and spheres from 100, so they stay
// distinct up to 100 triangles.
AuthoredScene meetingScene(const MeetingCase& c)
{
    AuthoredScene a;
    const float pi = 3.14159265f;
    for (int k = 0; k < c.fanTriangles; k++) {
        // Blade k ends at the angle where blade k + 1 starts, so the fan closes without gaps. With
        // 16 triangles blade 0 runs from 0 to 22.5 degrees and blade 15 ends at 360.
        float a0 = 2 * pi * k / c.fanTriangles, a1 = 2 * pi * (k + 1) / c.fanTriangles;
        // A fan in a tilted plane through the point.
        vec3 p0 = vec_add(c.point, vec_make(cosf(a0), sinf(a0), 0.3f * cosf(a0)));
        vec3 p1 = vec_add(c.point, vec_make(cosf(a1), sinf(a1), 0.3f * cosf(a1)));
        a.tris.push_back(storageTriangle(c.point, p0, p1, k));
    }
    for (int k = 0; k < c.spheres; k++) {
        float angle = c.coincident ? 0.7f : 2 * pi * k / c.spheres;
        // The centre is moved by a unit vector times 0.5, which is also the radius, so the surface
        // passes through the point up to rounding. Coincident spheres share one angle and differ
        // only in their tags.
        vec3 n = vec_norm(vec_make(cosf(angle), sinf(angle), 0.5f));
        a.spheres.push_back(storageSphere(vec_add(c.point, vec_mul(n, vec_dup(0.5f))), 0.5f,
                                          100 + k));
    }
    return a;
}

class MeetingPointTest : public ::testing::TestWithParam<MeetingCase> {};

TEST_P(MeetingPointTest, EndsWithTheNearestHits)
{
    const MeetingCase& c = GetParam();
    AuthoredScene a = meetingScene(c);
    vec3 d = vec_norm(c.direction);
    // Starting 5 back keeps the origin outside the primitives' bounds, which reach less than 2
    // from the point. That matters because the slab test reports no hit for a ray that starts
    // inside a box.
    vec3 origin = vec_sub(c.point, vec_mul(d, vec_dup(5)));
    std::vector<Ray> rays;
    for (int k = 0; k < c.rays; k++)
        rays.push_back(makeRay(origin, d, k));

    // bruteForce writes the hits into the rays it is given, so the untouched set is kept for the
    // traversals.
    std::vector<Ray> expected = rays;
    SceneAOS s = buildAOS(a);
    bruteForce(expected.data(), expected.size(), &s);
    freeAOS(s);
    // Were every distance infinite, the equality checks below would pass without showing anything.
    ASSERT_LT(expected[0].t, INFINITY) << "the rays must meet the primitives";

    Camera cam = {origin, d, vec_make(0, 1, 0)};
    for (Traversal which : ALL_TRAVERSALS) {
        SCOPED_TRACE(traversalName(which));
        auto start = std::chrono::steady_clock::now();
        std::vector<Ray> traced = byId(traceWith(which, a, rays, cam));
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Distances are compared exactly: a traversal may visit primitives in another order but
        // must arrive at the same float.
        for (int k = 0; k < c.rays; k++)
            EXPECT_EQ(traced[k].t, expected[k].t) << "ray " << k;
        // The time in whole milliseconds is only recorded, never checked; a recursion that does
        // not end would hang the test, not fail it.
        RecordProperty(traversalName(which), (int)(seconds * 1000));
    }
}

// Each case has at least 20 rays and 16 primitives, the sizes from which plainRecursion divides.
// The mixed case has exactly 8 + 8 = 16; with one primitive fewer it would be a leaf at once and
// test no recursion.
const MeetingCase meetingCases[] = {
    {"fan of 16 triangles", vec_make(0.1f, 0.2f, 0.3f), vec_make(0.3f, 0.2f, 1), 20, 16, 0, false},
    {"fan of 32 triangles, 64 rays", vec_make(-1.7f, 0.9f, 2.3f), vec_make(-0.2f, 1, 0.4f), 64, 32,
     0, false},
    {"16 spheres touching at the point", vec_make(0.1f, 0.2f, 0.3f), vec_make(0.3f, 0.2f, 1), 20, 0,
     16, false},
    {"16 copies of one sphere", vec_make(0.1f, 0.2f, 0.3f), vec_make(0.3f, 0.2f, 1), 20, 0, 16, true},
    {"8 triangles and 8 spheres", vec_make(0.4f, -0.2f, 0.1f), vec_make(1, 0.1f, 0.2f), 24, 8, 8,
     false},
    {"far from the origin", vec_make(1000.1f, 2000.2f, 3000.3f), vec_make(0.3f, 0.2f, 1), 20, 16, 0,
     false},
    // Parallel to two slabs: the boxes close in on planes through the origins.
    {"axis-aligned rays", vec_make(0.1f, 0.2f, 0.3f), vec_make(0, 0, 1), 20, 16, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Guard, MeetingPointTest, ::testing::ValuesIn(meetingCases));

} // namespace

namespace {

// ---------------------------------------------------------------------------
// Where the unguarded recursion ends, the guard changes nothing: not the
// distances, not which of equally near primitives is recorded, not the
// final order of rays and primitives. The reference is the plain recursion
// with no guard, written out as the algorithm reads; it gives up (and the
// scene is skipped) past a depth no terminating run comes near here.
// ---------------------------------------------------------------------------
bool plainRecursion(DACRTPartition* space, Ray* r, SceneAOS* s, int depth)
{
    // The false passes up through every level at once and leaves the arrays partly reordered, so
    // the caller must not compare them.
    if (depth > 400)
        return false;
    // A leaf needs only one of the two counts to be small, which also ends empty ranges. 20 rays
    // with 9 triangles and 7 spheres are still divided; 19 rays with any number of primitives are
    // not.
    if (space->rayEnd - space->rayStart < 20 ||
        (space->triEnd - space->triStart) + (space->sphereEnd - space->sphereStart) < 16) {
        NRT(r, s, space);
        return true;
    }
    DivisionAxis axis = longestAxis(space->bounds);
    DuoPartition halves = averageSpaceCut(*space, axis);
    float cut = halves.part[0].bounds.max.xyz[axis];
    // Both halves select from the parent's full ranges, so a ray or primitive may go to both. The
    // second half sees the order and the shortened ray distances the first one left, so swapping
    // the halves would change the result.
    for (int h = 0; h < 2; h++) {
        DACRTPartition child = halves.part[h];
        int pivot = space->rayStart;
        for (int i = space->rayStart; i < space->rayEnd; i++) {
            float entry;
            // A ray whose known hit is nearer than the box is dropped. One with an equal distance
            // is kept, since an equally near hit replaces the recorded one.
            if (AABBintersection(child.bounds, &r[i], &entry) && entry <= r[i].t) {
                // Taken elements are swapped to the front of the range. The exact swaps matter,
                // because the final order is compared byte for byte.
                if (i != pivot)
                    list_swap(&r[i], &r[pivot], sizeof(Ray));
                pivot++;
            }
        }
        int tpivot = space->triStart;
        for (int i = space->triStart; i < space->triEnd; i++) {
            const Triangle& T = s->tris[i];
            // u and v are edges from pt0, so the other two corners are sums.
            float p1 = T.pt0.xyz[axis], p2 = p1 + T.u.xyz[axis], p3 = p1 + T.v.xyz[axis];
            // Triangles within 0.01 of the cut go to both halves. One lying flat in the plane at
            // cut 2 passes as 2 < 2.01 and as 2 > 1.99; without the margin neither strict
            // comparison would take it.
            bool taken = h == 0 ? std::min(p1, std::min(p2, p3)) < cut + 0.01f
                                : std::max(p1, std::max(p2, p3)) > cut - 0.01f;
            if (taken) {
                if (i != tpivot)
                    list_swap(&s->tris[i], &s->tris[tpivot], sizeof(Triangle));
                tpivot++;
            }
        }
        int spivot = space->sphereStart;
        for (int i = space->sphereStart; i < space->sphereEnd; i++) {
            const Sphere& S = s->spheres[i];
            float a = S.origin.xyz[axis] + S.radius, b = S.origin.xyz[axis] - S.radius;
            // Spheres have no margin: with the cut at 1, a sphere at 1 of radius 0.5 spans 0.5 to
            // 1.5 and goes to both halves.
            bool taken = h == 0 ? std::min(a, b) < cut : std::max(a, b) > cut;
            if (taken) {
                if (i != spivot)
                    list_swap(&s->spheres[i], &s->spheres[spivot], sizeof(Sphere));
                spivot++;
            }
        }
        child.rayStart = space->rayStart;
        child.rayEnd = pivot;
        child.triStart = space->triStart;
        child.triEnd = tpivot;
        child.sphereStart = space->sphereStart;
        child.sphereEnd = spivot;
        if (!plainRecursion(&child, r, s, depth + 1))
            return false;
    }
    return true;
}

TEST(Guard, ChangesNothingWhereThePlainRecursionEnds)
{
    std::mt19937 g(2024);
    // The shift leaves 24 random bits, which a float holds exactly, so the scaled fraction lies in
    // [0, 1).
    auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * (float)(g() >> 8) * 0x1p-24f; };
    auto point = [&](float l) { return vec_make(uniform(-l, l), uniform(-l, l), uniform(-l, l)); };
    int compared = 0;
    for (int scene = 0; scene < 30; scene++) {
        SCOPED_TRACE(::testing::Message() << "scene " << scene);
        // Clusters of small and coincident primitives and bundles of identical
        // rays make the recursion deep and the ties many.
        AuthoredScene a;
        int clusters = 1 + scene % 5;
        for (int c = 0; c < clusters; c++) {
            vec3 centre = point(3);
            float size = scene % 2 ? 0.05f : 1.0f;
            for (int k = 0; k < 40; k++) {
                vec3 p = vec_add(centre, point(size));
                // Repeats the previous triangle under a new tag, so a tie in distance still shows
                // which copy was recorded. The very first triangle has nothing to repeat and is
                // drawn afresh.
                if (k % 7 == 0 && !a.tris.empty()) {
                    StorageTriangle copy = a.tris.back();
                    copy.mat.reflect = (int)a.tris.size();
                    a.tris.push_back(copy);
                } else {
                    a.tris.push_back(storageTriangle(p, vec_add(p, point(size)),
                                                     vec_add(p, point(size)), (int)a.tris.size()));
                }
                if (k % 3 == 0)
                    a.spheres.push_back(storageSphere(vec_add(centre, point(size)),
                                                      uniform(0, size), 100000 + (int)a.spheres.size()));
            }
        }
        std::vector<Ray> rays;
        for (int bundle = 0; bundle < 12; bundle++) {
            // Eyes lie between z = -24 and -16 while primitives reach down to about -5, so no ray
            // starts inside a box.
            vec3 eye = vec_add(vec_make(0, 0, -20), point(4));
            vec3 d = vec_sub(point(3), eye);
            // 25 copies exceed the leaf limit of 20 rays, so a bundle cannot be thinned out by
            // dividing space.
            int copies = bundle % 3 == 0 ? 25 : 1;
            for (int k = 0; k < copies; k++)
                rays.push_back(makeRay(eye, d, rays.size()));
            for (int k = 0; k < 30; k++)
                rays.push_back(makeRay(eye, vec_add(d, point(0.3f)), rays.size()));
        }

        SceneAOS source = buildAOS(a);
        AABB bounds = AABBFromSceneAOS(&source);
        SceneAOS plain = copySceneAOS(source), guarded = copySceneAOS(source);
        std::vector<Ray> plainRays = rays, guardedRays = rays;
        DACRTPartition root = rootPartition((int)rays.size(), source.numtris, source.numspheres, bounds);
        DACRTPartition root2 = root;
        bool ended = plainRecursion(&root, plainRays.data(), &plain, 0);
        Camera cam = {vec_make(0, 0, -20), vec_make(0, 0, 1), vec_make(0, 1, 0)};
        // Runs even when the plain recursion gave up, so the guarded one must end on those scenes
        // too.
        DACRTWorkingNoEarlyTermAOS(&root2, guardedRays.data(), &guarded, &cam, 0);
        if (ended) {
            compared++;
            // Covers whole rays in their final order: distance, normal, material tag and position
            // in the array.
            EXPECT_EQ(memcmp(plainRays.data(), guardedRays.data(), rays.size() * sizeof(Ray)), 0);
            EXPECT_EQ(memcmp(plain.tris, guarded.tris, source.numtris * sizeof(Triangle)), 0);
            EXPECT_EQ(memcmp(plain.spheres, guarded.spheres, source.numspheres * sizeof(Sphere)), 0);
        }
        freeAOS(plain);
        freeAOS(guarded);
        freeAOS(source);
    }
    // At most 5 of the 30 scenes may be skipped; otherwise the test could pass having compared
    // almost nothing.
    EXPECT_GE(compared, 25) << "too few scenes where the plain recursion ends";
}

} // namespace
