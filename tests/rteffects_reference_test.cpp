// The row tracing the effects run against its reference form: whole images,
// byte for byte, on every vector instruction set this processor has, on one
// and two threads.
#include <gtest/gtest.h>

#include <omp.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "effects/raytraced.h"
#include "effects/shaders.h"
#include "effects/spotlight.h"
#include "globals.h"
#include "raytrace/fast/simd_path.h"
#include "support/guards.h"
#include "support/spotlight_scene.h"

namespace {

// A shader the row kernels do not know, so it is called pixel by pixel; it
// uses every argument and gives colours above 1 and exactly 0.
vec3 stripes(float u, float v, float t)
{
    float k = u * 3.0f - v;
    return vec_make(k > 1 ? 1.5f : k, 0.25f * t, v > 0.5f ? 0.0f : 0.75f);
}

// Where two images first differ, for the failure message.
std::string firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t width)
{
    for (size_t i = 0; i < a.size(); i++)
        if (a[i] != b[i]) {
            char text[120];
            size_t pixel = i / 3;
            snprintf(text, sizeof text, "pixel (%zu, %zu) channel %zu: %d, reference %d", pixel % width,
                     pixel / width, i % 3, a[i], b[i]);
            return text;
        }
    return "none";
}

std::vector<SimdPath> supportedPaths()
{
    std::vector<SimdPath> paths;
    for (SimdPath p : {SIMD_SSE2, SIMD_AVX2, SIMD_AVX512})
        if (simdPathSupported(p))
            paths.push_back(p);
    return paths;
}

// Traces `job` by the reference and then by traceImage on every path and
// thread count, each into a buffer filled with a different leftover byte so
// that an unwritten pixel shows.
void expectSameAsReference(RowTracing job)
{
    const size_t bytes = job.width * job.height * 3;
    std::vector<uint8_t> reference(bytes, 0x5a);
    job.fb = reference.data();
    traceImageReference(&job);

    ThreadCountGuard restoreThreads;
    SimdPathGuard restorePath;
    uint8_t leftover = 0;
    for (SimdPath path : supportedPaths()) {
        ASSERT_TRUE(setSimdPath(path));
        for (int n : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << simdPathName(path) << ", " << n << " thread(s)");
            omp_set_num_threads(n);
            std::vector<uint8_t> image(bytes, leftover);
            leftover = (uint8_t)(leftover + 0x55);
            job.fb = image.data();
            traceImage(&job);
            EXPECT_TRUE(image == reference) << "first difference: " << firstDifference(image, reference, job.width);
        }
    }
}

// ---------------------------------------------------------------------------
// The spotlight frame at several moments and ball heights: the ball resting
// on the floor, sunk into it, in mid air, and the camera close and far.
// ---------------------------------------------------------------------------
struct SpotlightCase {
    float time;
    float ball;
};

const SpotlightCase spotlightCases[] = {
    {0.25f, 1.0f}, {3, 0.5f}, {7.5f, 0.2f}, {12, 0.05f}, {16, 1.7f}, {19.9f, -0.1f},
};

TEST(RowTracingReference, SpotlightFramesMatch)
{
    for (const SpotlightCase& c : spotlightCases) {
        SCOPED_TRACE(::testing::Message() << "time " << c.time << ", ball at " << c.ball);
        holdBall(c.ball, c.time);
        RowTracing job;
        job.scene = &sceneaos;
        job.camera = spotlightCamera(c.time);
        job.right = spotlightRight();
        job.bounds = AABBFromSceneAOS(&sceneaos);
        job.shading = SHADE_ONE_SIDED;
        job.width = xres;
        job.height = yres;
        expectSameAsReference(job);

        // The effect's own tracing, as the frame runs it.
        std::vector<uint8_t> reference(xres * yres * 3), effect(xres * yres * 3, 0xee);
        job.fb = reference.data();
        traceImageReference(&job);
        traceSpotlight(c.time, effect.data());
        EXPECT_TRUE(effect == reference) << "first difference: " << firstDifference(effect, reference, xres);
        if (HasFailure())
            break;
    }
}

// ---------------------------------------------------------------------------
// Scenes that exercise the rest: both shading modes, every shader kind, more
// primitives than a leaf holds (so rows are cut and rays and primitives
// exchanged), spheres straddling cuts, and image sizes that leave partly
// filled vector blocks.
// ---------------------------------------------------------------------------
struct Crowd {
    std::vector<StorageTriangle> tris;
    std::vector<StorageSphere> spheres;
    SceneAOS scene;
};

Crowd crowd()
{
    Crowd c;
    const Material floor = {0, 1, checker}, ball = {0, 1, red}, glass = {0, 1, blueish},
                   odd = {0, 1, stripes};
    c.tris.push_back({{vec_make(-4, 0, -4), vec_make(4, 0, 4), vec_make(4, 0, -4)}, floor});
    c.tris.push_back({{vec_make(4, 0, -4), vec_make(-4, 0, 4), vec_make(4, 0, 4)}, floor});
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 4; j++) {
            float x = -2.5f + i, z = -1.5f + j;
            const Material& m = (i + j) % 3 == 0 ? ball : (i + j) % 3 == 1 ? glass : odd;
            c.spheres.push_back({vec_make(x, 0.3f + 0.1f * j, z), 0.15f + 0.05f * (i % 3), m});
            c.tris.push_back({{vec_make(x - 0.3f, 0.8f, z), vec_make(x + 0.3f, 1.4f, z + 0.2f),
                               vec_make(x, 1.1f, z - 0.4f)},
                              (i * j) % 2 ? odd : floor});
        }
    // An upright wall and a sliver lying across many cuts.
    c.tris.push_back({{vec_make(3, 0, -3), vec_make(3, 2, -3), vec_make(3, 0, 3)}, glass});
    c.tris.push_back({{vec_make(-3, 0.01f, -0.01f), vec_make(3, 0.02f, 0.01f), vec_make(3, 1.9f, 0)}, odd});
    c.scene = generateSceneGraphFromStorageAOS(c.tris.data(), c.spheres.data(), c.tris.size(), c.spheres.size());
    return c;
}

struct ViewCase {
    const char* what;
    vec3 center, lookat, up, right;
    Shading shading;
    size_t width, height;
};

const ViewCase viewCases[] = {
    {"from the front, one-sided", vec_make(-6, 1.2f, 0.3f), vec_make(1, 0, 0), vec_make(0, 1, 0),
     vec_make(0, 0, -1), SHADE_ONE_SIDED, 1920, 1080},
    {"from the front, two-sided", vec_make(-6, 1.2f, 0.3f), vec_make(1, 0, 0), vec_make(0, 1, 0),
     vec_make(0, 0, -1), SHADE_TWO_SIDED, 1920, 1080},
    {"from below, two-sided, odd size", vec_make(-1, -1, 3), vec_make(0, 1, 0), vec_make(1, 0, 0),
     vec_make(0, 0, 1), SHADE_TWO_SIDED, 1003, 37},
    {"from above at a slant, odd size", vec_make(-5, 4, -4), vec_make(0.6f, -0.48f, 0.64f),
     vec_make(0.36f, 0.8f, 0.48f), vec_make(0.8f, 0, -0.6f), SHADE_ONE_SIDED, 997, 211},
    {"from inside the scene's box", vec_make(0.1f, 0.9f, 0.05f), vec_make(0, 0, 1), vec_make(0, 1, 0),
     vec_make(1, 0, 0), SHADE_ONE_SIDED, 640, 360},
};

TEST(RowTracingReference, CrowdedScenesMatch)
{
    Crowd c = crowd();
    ASSERT_GE(c.scene.numtris + c.scene.numspheres, 16u) << "rows must be cut, not traced in one leaf";
    for (const ViewCase& v : viewCases) {
        SCOPED_TRACE(v.what);
        RowTracing job;
        job.scene = &c.scene;
        job.camera = {v.center, v.lookat, v.up};
        job.right = v.right;
        job.bounds = AABBFromSceneAOS(&c.scene);
        job.shading = v.shading;
        job.width = v.width;
        job.height = v.height;
        expectSameAsReference(job);
        if (HasFailure())
            break;
    }
    free(c.scene.tris);
    free(c.scene.spheres);
}

// Every pixel misses: black whatever the path, as the chess view shows it.
TEST(RowTracingReference, EmptySceneMatches)
{
    SceneAOS empty = {nullptr, nullptr, 0, 0};
    RowTracing job;
    job.scene = &empty;
    job.camera = {vec_make(0.4f, 1, 0), vec_make(0, 0, 1), vec_make(0, 1, 0)};
    job.right = vec_make(1, 0, 0);
    job.bounds = AABBFromSceneAOS(&empty);
    job.shading = SHADE_TWO_SIDED;
    job.width = 1920;
    job.height = 1080;
    expectSameAsReference(job);
}

} // namespace
