// Board points outside the pieces' shadows' reach send no shadow ray and are
// shaded lit: nothing of the whole set may stand between any of them and
// the light, over the whole game and at every pixel of full-size frames.
#include <gtest/gtest.h>

#include <vector>

#include "effects/gambit_light.h"
#include "effects/gambit_light_bands.h"
#include "effects/gambit_render.h"
#include "raytrace/fast/dacrt_rays.h"
#include "raytrace/fast/simd_path.h"
#include "support/ray_sets.h"

namespace {

const int WIDTH = 1920, HEIGHT = 1080;

// Blocked rays of `rays` against the whole set: the traversal on all of
// them, brute force on every 499th.
void expectNoneBlocked(TestRays rays, const GambitScene& g)
{
    TestRays sampled;
    for (int k = 0; k < rays.count(); k += 499)
        sampled.add(vec_make(rays.ox[k], rays.oy[k], rays.oz[k]), vec_make(rays.dx[k], rays.dy[k], rays.dz[k]),
                    rays.tmin[k], rays.t[k]);
    for (TestRays* r : {&rays, &sampled}) {
        RaySet view = r->view();
        if (r == &rays)
            DACRTRays(&view, &g.packed, RAYS_ANY);
        else
            traceRaySetBrute(&view, &g.packed);
        int blocked = 0;
        for (int k = 0; k < view.count; k++)
            blocked += view.hit[k] >= 0;
        EXPECT_EQ(blocked, 0) << "of " << view.count << (r == &rays ? " rays (traversal)" : " rays (brute force)");
    }
}

// A shadow ray to `point` as the lit frame makes one.
void addShadowRay(TestRays* rays, vec3 point)
{
    vec3 direction;
    float length;
    shadowRayTo(point, &direction, &length);
    rays->add(GAMBIT_LIGHT, direction, 0, length);
}

} // namespace

// Points of the board's top on a fine grid, every half second of the game
// (pieces standing, sliding, flying when taken and sinking below the
// board): those the reach leaves out see the light past every triangle.
TEST(GambitShadowReach, NothingStandsBetweenTheLightAndAPointLeftOut)
{
    GambitScene g = makeGambitScene(GAMBIT_SEGMENTS);
    ShadowReach reach = makeShadowReach();
    const int across = 400;
    for (float time = 0; time <= GAMBIT_LENGTH; time += 0.5f) {
        SCOPED_TRACE(time);
        placeGambit(&g, time);
        findShadowReach(&g, &reach);
        const float side = SHADOW_REACH_CELLS / reach.cellsPerUnit;
        TestRays clear;
        int within = 0;
        for (int i = 0; i < across; i++)
            for (int j = 0; j < across; j++) {
                const float x = reach.x0 + side * (i + 0.5f) / across, z = reach.z0 + side * (j + 0.5f) / across;
                if (inShadowReach(&reach, x, z))
                    within++;
                else
                    addShadowRay(&clear, vec_make(x, 0, z));
            }
        EXPECT_GT(within, 0);
        EXPECT_GT(clear.count(), across * across / 4);
        expectNoneBlocked(clear, g);
    }
    freeShadowReach(&reach);
    freeGambitScene(&g);
}

// Every pixel of full-size frames that the lit frame leaves lit without a
// shadow ray: its ray, made as the frame makes the others, meets nothing.
TEST(GambitShadowReach, PixelsLitWithoutAShadowRayMeetNothing)
{
    GambitScene g = makeGambitScene(GAMBIT_SEGMENTS);
    LitFrame f = makeLitFrame(WIDTH, HEIGHT);
    const PixelKernels* kernels = pixelKernels(simdPath());
    BandRays rays = allocBandRays(WIDTH);
    for (float time : {2.0f, 6.7f, 12.0f, 18.9f}) {
        SCOPED_TRACE(time);
        placeGambit(&g, time);
        vec3 eye, forward;
        gambitFlight(time, GAMBIT_LENGTH, &eye, &forward);
        const CameraView view = gambitView(eye, forward, WIDTH, HEIGHT);
        traceLitPrimary(&g, &view, &f);
        makeLitRays(&g, &view, kernels, &f);
        TestRays clear;
        for (int band = 0; band < HEIGHT / 4; band++) {
            bandDirections(&view, kernels, band, &rays);
            forBandPixels(&f, band, [&](const CameraPacket& p, int lane, int x, int row) {
                if (f.need[pixelIndex(&f, band, x, lane)] == IN_LIGHT)
                    addShadowRay(&clear, vec_add(eye, vec_mul(directionAt(rays, x, row), vec_dup(p.t[lane]))));
            });
        }
        EXPECT_GT(clear.count(), WIDTH * HEIGHT / 8);
        expectNoneBlocked(clear, g);
    }
    freeBandRays(&rays);
    freeLitFrame(&f);
    freeGambitScene(&g);
}
