#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effects/gambit_render.h"
#include "effects/raytraced.h"
#include "raytrace/fast/simd_path.h"
#include "raytrace/ray_set.h"
#include "support/effect_calls.h"
#include "support/guards.h"
#include "support/ray_sets.h"
#include "support/raytrace_fixtures.h"

namespace {

const int WIDTH = 1920, HEIGHT = 1080;
// Rows compared with the plain forms: the image's edges, packet-row
// boundaries, and rows through the pieces.
const int ROWS[] = {0, 3, 4, 300, 421, 540, 543, 700, 1079};

struct Moment {
    float time;
    const char* what;
};
const Moment MOMENTS[] = {
    {0, "the opening position"},
    {6.7f, "a knight in mid-hop"},
    {18.9f, "a bishop tumbling off the board"},
};

TEST(GambitRender, EveryPixelOfSampledRowsIsBruteForcesHitAndTheRowTracingsBytesOnEveryPath)
{
    // A coarse set keeps brute force affordable; the image stays full size.
    // The plain forms have the standard triangle test only, so the set is
    // traced with it here (the watertight test is checked below).
    GambitScene g = makeGambitScene(16);
    g.packed.corners = nullptr;
    GambitFrame f = makeGambitFrame(WIDTH, HEIGHT);
    std::vector<uint8_t> fb((size_t)WIDTH * HEIGHT * 3), ref((size_t)WIDTH * 3);
    std::vector<Ray> rays(WIDTH);
    SimdPathGuard restorePath;

    for (const Moment& m : MOMENTS) {
        SCOPED_TRACE(m.what);
        placeGambit(&g, m.time);
        SceneAOS scene = gambitSceneAOS(&g);
        vec3 eye, forward;
        gambitFlight(m.time, gambitLength(), &eye, &forward);
        CameraView view = gambitView(eye, forward, WIDTH, HEIGHT);

        // Brute force on primaryRay's rays, once per moment.
        std::vector<std::vector<Ray>> brute;
        int hits = 0;
        for (int y : ROWS) {
            float yf = (float)y / HEIGHT - 0.5f;
            std::vector<Ray> row(WIDTH);
            for (int x = 0; x < WIDTH; x++)
                row[x] = primaryRay(&view.cam, view.right, (size_t)x, WIDTH, yf);
            bruteForce(row.data(), row.size(), &scene);
            for (const Ray& r : row)
                hits += r.t <= 1e30f;
            brute.push_back(row);
        }
        EXPECT_GT(hits, WIDTH); // the rows do cross the set

        RowTracing job;
        job.scene = &scene;
        job.camera = view.cam;
        job.right = view.right;
        job.bounds = AABBFromSceneAOS(&scene);
        job.shading = SHADE_TWO_SIDED;
        job.fb = fb.data();
        job.width = WIDTH;
        job.height = HEIGHT;

        for (SimdPath p : {SIMD_SSE2, SIMD_AVX2, SIMD_AVX512}) {
            if (!simdPathSupported(p))
                continue;
            SCOPED_TRACE(simdPathName(p));
            ASSERT_TRUE(setSimdPath(p));
            memset(fb.data(), 0x55, fb.size());
            traceGambit(&g, &view, &f);
            shadeGambit(&g, &view, &f, pixelKernels(p), fb.data());

            for (size_t k = 0; k < sizeof ROWS / sizeof ROWS[0]; k++) {
                int y = ROWS[k];
                int wrong = 0;
                for (int x = 0; x < WIDTH; x++) {
                    const CameraPacket& q = f.packets[(size_t)(y / 4) * (WIDTH / 4) + x / 4];
                    float t = q.t[(y % 4) * 4 + x % 4];
                    float expected = brute[k][x].t;
                    wrong += memcmp(&t, &expected, sizeof t) != 0;
                }
                EXPECT_EQ(wrong, 0) << "row " << y;

                // The row tracing writes the row into job.fb; compare it
                // with what shadeGambit left there, then put it back.
                std::vector<uint8_t> ours(fb.begin() + (size_t)y * WIDTH * 3,
                                          fb.begin() + (size_t)(y + 1) * WIDTH * 3);
                traceRowReference(&job, (size_t)y, rays.data());
                EXPECT_EQ(memcmp(ours.data(), fb.data() + (size_t)y * WIDTH * 3, ours.size()), 0)
                    << "row " << y;
            }
        }
        free(scene.tris);
    }
    freeGambitFrame(&f);
    freeGambitScene(&g);
}

// With the watertight test the set is traced as it is by default: every
// pixel of sampled rows has the distance brute force finds with that test,
// on every path.
TEST(GambitRender, WatertightHitsAreBruteForcesOnEveryPath)
{
    GambitScene g = makeGambitScene(16);
    GambitFrame f = makeGambitFrame(WIDTH, HEIGHT);
    SimdPathGuard guard;
    for (const Moment& m : MOMENTS) {
        SCOPED_TRACE(m.what);
        placeGambit(&g, m.time);
        vec3 eye, forward;
        gambitFlight(m.time, gambitLength(), &eye, &forward);
        CameraView view = gambitView(eye, forward, WIDTH, HEIGHT);
        const int rows = sizeof ROWS / sizeof ROWS[0];
        RaySet brute = allocRaySet(rows * WIDTH);
        brute.count = rows * WIDTH;
        for (int k = 0; k < rows; k++)
            for (int x = 0; x < WIDTH; x++) {
                const Ray r = primaryRay(&view.cam, view.right, (size_t)x, WIDTH, imageRowOffset(ROWS[k], HEIGHT));
                setRaySetRay(&brute, k * WIDTH + x, r.origin, r.direction, 0, INFINITY);
            }
        traceRaySetBrute(&brute, &g.packed);
        for (SimdPath p : {SIMD_SSE2, SIMD_AVX2, SIMD_AVX512}) {
            if (!setSimdPath(p))
                continue;
            SCOPED_TRACE(simdPathName(p));
            traceGambit(&g, &view, &f);
            int wrong = 0;
            for (int k = 0; k < rows; k++)
                for (int x = 0; x < WIDTH; x++) {
                    const int y = ROWS[k];
                    const CameraPacket& q = f.packets[(size_t)(y / 4) * (WIDTH / 4) + x / 4];
                    const float t = q.t[(y % 4) * 4 + x % 4];
                    wrong += memcmp(&t, &brute.t[k * WIDTH + x], sizeof t) != 0;
                }
            EXPECT_EQ(wrong, 0);
        }
        freeRaySet(&brute);
    }
    freeGambitFrame(&f);
    freeGambitScene(&g);
}

// The effect's one pass (each tile shaded as soon as it is traced) gives
// the two steps' image byte for byte, whole, at the effect's own detail,
// on every path.
TEST(GambitRender, TracingAndShadingInOnePassGivesTheTwoStepsImage)
{
    GambitScene g = makeGambitScene(GAMBIT_SEGMENTS);
    GambitFrame f = makeGambitFrame(WIDTH, HEIGHT);
    std::vector<uint8_t> twoSteps((size_t)WIDTH * HEIGHT * 3), onePass(twoSteps.size());
    SimdPathGuard restorePath;
    for (const Moment& m : MOMENTS) {
        SCOPED_TRACE(m.what);
        placeGambit(&g, m.time);
        vec3 eye, forward;
        gambitFlight(m.time, gambitLength(), &eye, &forward);
        CameraView view = gambitView(eye, forward, WIDTH, HEIGHT);
        for (SimdPath p : {SIMD_SSE2, SIMD_AVX2, SIMD_AVX512}) {
            if (!simdPathSupported(p))
                continue;
            SCOPED_TRACE(simdPathName(p));
            ASSERT_TRUE(setSimdPath(p));
            memset(twoSteps.data(), 0x55, twoSteps.size());
            memset(onePass.data(), 0xaa, onePass.size());
            traceGambit(&g, &view, &f);
            shadeGambit(&g, &view, &f, pixelKernels(p), twoSteps.data());
            renderGambit(&g, &view, pixelKernels(p), onePass.data());
            size_t differing = 0, lit = 0;
            for (size_t i = 0; i < twoSteps.size(); i++) {
                differing += twoSteps[i] != onePass[i];
                lit += onePass[i] != 0;
            }
            EXPECT_EQ(differing, 0u);
            EXPECT_GT(lit, twoSteps.size() / 10) << "the set and the board are in the picture";
        }
    }
    freeGambitFrame(&f);
    freeGambitScene(&g);
}

} // namespace
