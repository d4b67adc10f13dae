// The frame traversal where its own rules decide: identical rays at a
// point where many triangles meet, and tilings of the same rays.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/raytrace_fixtures.h"

namespace {

// Twenty-four triangles around the apex (0, 0, 0), fanned over a cone, and
// 40 identical rays aimed at the apex from outside: every box around the
// apex holds all rays and all triangles, so only the guard ends the
// recursion; the hits must still be the brute-force ones.
TEST(DacrtFrame, IdenticalRaysAtAFanApexEndWithTheNearestHit)
{
    AuthoredScene a;
    const int blades = 24;
    for (int i = 0; i < blades; i++) {
        float a0 = 6.2831853f * i / blades, a1 = 6.2831853f * (i + 1) / blades;
        a.tris.push_back(storageTriangle(vec_make(0, 0, 0), vec_make(cosf(a0), 0.3f, sinf(a0)),
                                         vec_make(cosf(a1), 0.3f, sinf(a1)), i));
    }
    std::vector<Ray> rays;
    for (int k = 0; k < 40; k++)
        rays.push_back(makeRay(vec_make(0.1f, 5, 0.05f), vec_make(-0.1f, -5, -0.05f), k));
    // And a row fanning across the cone, so the recursion has work
    // elsewhere too.
    for (int k = 0; k < 60; k++)
        rays.push_back(makeRay(vec_make(-3, 2, 0), vec_make(3, -2 + 0.05f * k, 0.4f), 40 + k));
    std::vector<Ray> expected = rays;
    SceneAOS scene = buildAOS(a);
    bruteForce(expected.data(), expected.size(), &scene);
    freeAOS(scene);

    Camera cam = {vec_make(0, 5, 0), vec_make(0, -1, 0), vec_make(1, 0, 0)};
    TraceOutcome o = traceWith(TRAVERSE_FRAME, a, rays, cam);
    ASSERT_EQ(o.rays.size(), rays.size());
    int hits = 0;
    for (size_t k = 0; k < rays.size(); k++) {
        EXPECT_EQ(o.rays[k].t, expected[k].t) << "ray " << k;
        hits += std::isfinite(expected[k].t);
    }
    EXPECT_GE(hits, 40) << "the identical rays should hit the fan";
}

// However the packets are cut into tiles, each ray finds the same nearest
// distance.
TEST(DacrtFrame, TilingsAgree)
{
    AuthoredScene a;
    for (int i = 0; i < 30; i++)
        for (int j = 0; j < 30; j++) {
            float x = i * 0.2f - 3, z = j * 0.2f - 3, y = 0.3f * sinf(x) * cosf(z);
            a.tris.push_back(storageTriangle(vec_make(x, y, z), vec_make(x + 0.2f, y, z),
                                             vec_make(x, y + 0.05f, z + 0.2f), i * 30 + j));
        }
    for (int s = 0; s < 20; s++)
        a.spheres.push_back(storageSphere(vec_make(s * 0.3f - 3, 0.5f, 0.1f * s - 1), 0.15f, 100000 + s));
    std::vector<Ray> rays;
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 48; x++)
            rays.push_back(makeRay(vec_make(-4, 2, 0), vec_make(1, -0.6f + 0.03f * y, -0.7f + 0.03f * x),
                                   rays.size()));
    Camera cam = {vec_make(-4, 2, 0), vec_make(1, 0, 0), vec_make(0, 1, 0)};
    TraceOutcome one = traceWith(TRAVERSE_FRAME, a, rays, cam, 0, nullptr, 1);
    for (int tiles : {2, 3, 7, 72}) {
        SCOPED_TRACE(tiles);
        TraceOutcome o = traceWith(TRAVERSE_FRAME, a, rays, cam, 0, nullptr, tiles);
        for (size_t k = 0; k < rays.size(); k++)
            ASSERT_EQ(o.rays[k].t, one.rays[k].t) << "ray " << k;
    }
}

} // namespace
