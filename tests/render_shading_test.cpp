// The render command's shading: known answers of a diffuse surface, and a
// small scene whose shadow follows from its geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/framing.h"
#include "render/image.h"
#include "render/shading.h"

namespace {

// Compares each channel within 1e-5, which leaves room for float rounding in the shading but not
// for a different formula.
void expectColour(Vec3 got, Vec3 want)
{
    EXPECT_NEAR(got.x, want.x, 1e-5);
    EXPECT_NEAR(got.y, want.y, 1e-5);
    EXPECT_NEAR(got.z, want.z, 1e-5);
}

// A floor point seen from above and in front.
const Vec3 POINT = {0, 0, 0}, EYE = {0, 5, 5};

TEST(RenderShading, ALitPointGainsTheLightsCosineOverAShadowedOne)
{
    const Vec3 sky = scale(SURFACE_ALBEDO, SKY_AMBIENT_ABOVE); // a face turned straight up
    struct Case {
        Vec3 light;
        // Cosine between straight up and the direction from POINT to the light. For (10, 10, 0) it
        // is 10 / sqrt(200), the root of one half; for (0, 1, -1000) it is about 1 / 1000, a
        // grazing light that must still count.
        float cosine;
    } cases[] = {{{0, 10, 0}, 1}, {{10, 10, 0}, std::sqrt(0.5f)}, {{0, 1, -1e3f}, 1e-3f}};
    for (const Case& c : cases) {
        for (Vec3 normal : {Vec3{0, 1, 0}, Vec3{0, -3, 0}}) { // two-sided, any length
            SCOPED_TRACE(::testing::Message() << "light " << c.light.x << "," << c.light.y << "," << c.light.z
                                              << " normal y " << normal.y);
            expectColour(shadeSurface(normal, POINT, EYE, c.light, false), sky);
            expectColour(shadeSurface(normal, POINT, EYE, c.light, true),
                         add(sky, scale(SURFACE_ALBEDO, DIRECT_LIGHT * c.cosine)));
        }
    }
}

TEST(RenderShading, ALightBehindTheSeenSideAddsNothing)
{
    // The eye is at height 5 and this light at height -10, so the floor lies between them
    // whichever way its normal is given. Passing true for the light's visibility must then change
    // nothing.
    const Vec3 below = {1, -10, 0};
    for (Vec3 normal : {Vec3{0, 1, 0}, Vec3{0, -1, 0}}) {
        EXPECT_FALSE(lightOnEyeSide(normal, POINT, EYE, below));
        expectColour(shadeSurface(normal, POINT, EYE, below, true), shadeSurface(normal, POINT, EYE, below, false));
        EXPECT_TRUE(lightOnEyeSide(normal, POINT, EYE, {1, 10, 0}));
    }
    // Here the direction to the light is at right angles to the normal, so the dot product is
    // exactly zero; zero counts as not on the eye's side.
    EXPECT_FALSE(lightOnEyeSide({0, 1, 0}, POINT, EYE, {10, 0, 0})) << "a light in the surface's plane";
}

TEST(RenderShading, EncodesSrgb)
{
    // The result is rounded, not truncated: 0.5 encodes to about 0.7354, times 255 is 187.5,
    // giving 188. Input outside 0..1 is clamped, and NaN must come out as 0.
    const struct {
        float linear;
        int encoded;
    } cases[] = {{0, 0}, {1, 255}, {0.5f, 188}, {0.0031308f, 10}, {0.2159f, 128}, {-1, 0}, {7, 255}, {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(encodeSrgb(c.linear), c.encoded) << c.linear;
}

TEST(RenderShading, AShadowRayStopsShortOfItsPoint)
{
    const GfRay ray = shadowRayTo({0, 10, 0}, {0, 0, 0});
    EXPECT_EQ(ray.origin[1], 10);
    EXPECT_LT(ray.direction[1], 0);
    // The ray runs from the light to the point. Its end is pulled back by a share of the distance
    // and by a fixed amount, so the surface that holds the point does not count as its own
    // blocker.
    EXPECT_FLOAT_EQ(ray.tmax, 10 - 10 * SHADOW_SHORTFALL - SHADOW_SHORTFALL);
}

// A floor of two triangles and a square blocker at height 1 over its
// middle, lit from 20 units straight above: the blocker's shadow is the
// square of half-side 0.5 * 20 / 19 on the floor, and every other floor
// point is lit.
std::vector<float> floorAndBlocker()
{
    // Order matters: the floor's triangles come first and the blocker's second, so keys 0 and 1
    // mean floor in the test below.
    return {-4, 0, -4, 4, 0, 4, 4, 0, -4,              -4, 0, -4, -4, 0, 4, 4, 0, 4,
            -0.5f, 1, -0.5f, 0.5f, 1, 0.5f, 0.5f, 1, -0.5f, -0.5f, 1, -0.5f, -0.5f, 1, 0.5f, 0.5f, 1, 0.5f};
}

TEST(RenderShading, TheBlockersShadowAndNoOtherFallOnTheFloor)
{
    const std::vector<float> tris = floorAndBlocker();
    const Vec3 light = {0, 20, 0};
    const GfCamera camera = cameraAt({3, 6, 5}, {0, 0, 0}, 50, 256, 192);
    for (GfTriangleTest test : {GF_TRIANGLES_STANDARD, GF_TRIANGLES_WATERTIGHT}) {
        GfScene* scene = nullptr;
        ASSERT_EQ(gfSceneCreate(tris.data(), nullptr, 4, nullptr, nullptr, 0, &scene), GF_OK);
        ASSERT_EQ(gfSceneSetTriangleTest(scene, test), GF_OK);
        std::vector<uint8_t> rgb;
        RenderStats stats;
        std::string error;
        ASSERT_TRUE(renderImage(scene, tris.data(), camera, RenderLighting{light, true}, &rgb, &stats, &error))
            << error;
        std::vector<GfHit> hits((size_t)camera.width * camera.height);
        ASSERT_EQ(gfTraceCamera(scene, &camera, hits.data()), GF_OK);
        gfSceneRelease(scene);
        EXPECT_EQ(stats.cameraRays, hits.size());
        int shadowed = 0, lit = 0;
        for (int y = 0; y < camera.height; y++) {
            for (int x = 0; x < camera.width; x++) {
                const size_t i = (size_t)y * camera.width + x;
                // Compares floor pixels alone; the blocker's own triangles and the background are
                // skipped.
                if (hits[i].key != 0 && hits[i].key != 1)
                    continue;
                GfRay ray;
                ASSERT_EQ(gfCameraRay(&camera, x, y, &ray), GF_OK);
                // The hit distance is applied to a unit direction, so the ray's direction is
                // normalized before it is scaled.
                const Vec3 p = add(fromArray(ray.origin), scale(normalized(fromArray(ray.direction)), hits[i].t));
                // The larger of |x| and |z| is constant along a square's outline, so one
                // comparison with the half-side, about 0.526, tells inside from outside.
                const float reach = std::fmax(std::fabs(p.x), std::fabs(p.z)), edge = 0.5f * 20 / 19;
                if (std::fabs(reach - edge) < 0.02f)
                    continue; // the shadow's edge
                const bool inShadow = reach < edge;
                const Vec3 want = shadeSurface({0, 1, 0}, p, fromArray(camera.eye), light, !inShadow);
                ASSERT_NEAR(rgb[3 * i], encodeSrgb(want.x), 1) << "pixel " << x << "," << y << " shadow " << inShadow;
                ASSERT_NEAR(rgb[3 * i + 2], encodeSrgb(want.z), 1) << "pixel " << x << "," << y;
                (inShadow ? shadowed : lit)++;
            }
        }
        // Guards against an empty pass: enough pixels of both kinds must have reached the
        // comparisons above.
        EXPECT_GT(shadowed, 100);
        EXPECT_GT(lit, 1000);
    }
}

} // namespace
