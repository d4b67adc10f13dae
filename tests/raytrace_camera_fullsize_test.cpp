// The camera frame traversal at the effects' own image size, 1920 x 1080,
// where a pixel is a small fraction of the view: primitives of a pixel or
// less, out to a hundred units, are where the image-position culling must
// allow for the rounding of ray generation and of the intersection tests.
// Every pixel against brute force, on every vector path.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "raytrace/fast/simd_path.h"
#include "support/guards.h"
#include "support/raytrace_fixtures.h"

namespace {

const int WIDTH = 1920, HEIGHT = 1080;

float uniform(std::mt19937& g, float lo, float hi)
{
    return lo + (hi - lo) * (float)(g() >> 8) * 0x1p-24f;
}

// The eye a little above the ground looking along +z, as a scene authored
// along the world axes is seen.
CameraView axisView()
{
    CameraView v;
    v.cam.center = vec_make(0, 1, -3);
    v.cam.lookat = vec_make(0, 0, 1);
    v.cam.up = vec_make(0, 1, 0);
    v.right = vec_make(1, 0, 0);
    v.width = WIDTH;
    v.height = HEIGHT;
    return v;
}

// Spheres of radius 0 to a thousandth scattered over the view from 5 to
// 100 units ahead: all of a pixel or less, so most of their hits are where
// the sphere test's rounding, not the sphere, reaches a ray.
AuthoredScene tinySpheres(const CameraView& v, uint32_t seed)
{
    const float radii[] = {0, 1e-5f, 1e-4f, 1e-3f};
    std::mt19937 g(seed);
    AuthoredScene a;
    for (int i = 0; i < 300; i++) {
        vec3 c = viewPoint(v, uniform(g, -2, WIDTH + 1), uniform(g, -2, HEIGHT + 1), uniform(g, 5, 100));
        a.spheres.push_back(storageSphere(c, radii[i % 4], i));
    }
    return a;
}

// Triangles from zero size up to about a pixel across, over the view from 5
// to 100 units ahead; the smaller ones are below the triangle test's
// threshold and must stay unhit, the larger ones cover a pixel or two.
AuthoredScene tinyTriangles(const CameraView& v, uint32_t seed)
{
    std::mt19937 g(seed);
    AuthoredScene a;
    for (int i = 0; i < 600; i++) {
        float depth = uniform(g, 5, 100);
        float px = uniform(g, -2, WIDTH + 1), py = uniform(g, -2, HEIGHT + 1);
        // Corners up to `size` pixels apart; a quarter of them on one point.
        float size = i % 4 == 0 ? 0 : uniform(g, 0, 1.5f);
        vec3 p[3];
        for (vec3& q : p)
            q = viewPoint(v, px + size * uniform(g, -1, 1), py + size * uniform(g, -1, 1),
                          depth * (1 + size * uniform(g, -1e-3f, 1e-3f)));
        a.tris.push_back(storageTriangle(p[0], p[1], p[2], i));
    }
    return a;
}

struct Scene {
    std::string name;
    AuthoredScene a;
};

TEST(DacrtCameraFullSize, SubPixelPrimitivesGiveBruteForceDistancesOnEveryVectorPath)
{
    const CameraView view = axisView();
    Scene scenes[] = {
        {"spheres of radius 0 to 1e-3", tinySpheres(view, 1)},
        {"triangles up to a pixel", tinyTriangles(view, 5)},
    };
    SimdPathGuard restorePath;
    const SimdPath paths[] = {SIMD_SSE2, SIMD_AVX2, SIMD_AVX512};
    for (Scene& s : scenes) {
        SCOPED_TRACE(s.name);
        const std::vector<Ray> expected = bruteForceView(view, s.a);
        int tested = 0;
        for (SimdPath p : paths) {
            if (!setSimdPath(p))
                continue;
            SCOPED_TRACE(simdPathName(p));
            tested++;
            CameraComparison c = compareCamera(view, s.a, 16, expected);
            EXPECT_EQ(c.differences, "");
            EXPECT_GT(c.hits, 0) << "the primitives are seen";
        }
        EXPECT_GT(tested, 0);
    }
}

} // namespace
