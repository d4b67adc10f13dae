#include <gtest/gtest.h>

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
    int rays;
    int fanTriangles; // triangles sharing a corner at the point
    int spheres;      // spheres whose surface passes through the point
    bool coincident;  // spheres all the same sphere
};

void PrintTo(const MeetingCase& c, std::ostream* os)
{
    *os << c.what;
}

AuthoredScene meetingScene(const MeetingCase& c)
{
    AuthoredScene a;
    const float pi = 3.14159265f;
    for (int k = 0; k < c.fanTriangles; k++) {
        float a0 = 2 * pi * k / c.fanTriangles, a1 = 2 * pi * (k + 1) / c.fanTriangles;
        // A fan in a tilted plane through the point.
        vec3 p0 = vec_add(c.point, vec_make(cosf(a0), sinf(a0), 0.3f * cosf(a0)));
        vec3 p1 = vec_add(c.point, vec_make(cosf(a1), sinf(a1), 0.3f * cosf(a1)));
        a.tris.push_back(storageTriangle(c.point, p0, p1, k));
    }
    for (int k = 0; k < c.spheres; k++) {
        float angle = c.coincident ? 0.7f : 2 * pi * k / c.spheres;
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
    vec3 origin = vec_sub(c.point, vec_mul(d, vec_dup(5)));
    std::vector<Ray> rays;
    for (int k = 0; k < c.rays; k++)
        rays.push_back(makeRay(origin, d, k));

    std::vector<Ray> expected = rays;
    SceneAOS s = buildAOS(a);
    bruteForce(expected.data(), expected.size(), &s);
    freeAOS(s);
    ASSERT_LT(expected[0].t, INFINITY) << "the rays must meet the primitives";

    Camera cam = {origin, d, vec_make(0, 1, 0)};
    for (Traversal which : ALL_TRAVERSALS) {
        SCOPED_TRACE(traversalName(which));
        auto start = std::chrono::steady_clock::now();
        std::vector<Ray> traced = byId(traceWith(which, a, rays, cam));
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (int k = 0; k < c.rays; k++)
            EXPECT_EQ(traced[k].t, expected[k].t) << "ray " << k;
        RecordProperty(traversalName(which), (int)(seconds * 1000));
    }
}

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
