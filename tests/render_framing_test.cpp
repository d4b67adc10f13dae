// Where the render command puts its camera and light, checked against a
// pinhole projection worked out here and the library's own camera rays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render/framing.h"

namespace {

struct Pixel {
    float x, y, depth;
};

// Where p lands in the camera's image, in pixels from the bottom left.
Pixel project(const GfCamera& c, Vec3 p)
{
    const Vec3 f = normalized(sub(fromArray(c.look), fromArray(c.eye)));
    const Vec3 r = normalized(cross(f, fromArray(c.up)));
    const Vec3 u = cross(r, f);
    const Vec3 q = sub(p, fromArray(c.eye));
    const float z = dot(q, f);
    const float tanV = std::tan(c.fovDegrees * 3.14159265f / 360);
    const float tanH = tanV * c.width / c.height;
    return Pixel{c.width * 0.5f * (1 + dot(q, r) / z / tanH), c.height * 0.5f * (1 + dot(q, u) / z / tanV), z};
}

struct Framing {
    Vec3 lo, hi;
    float fov;
    int width, height;
};

TEST(RenderFraming, EveryCornerOfTheBoxLiesInTheImageAndOneNearItsEdge)
{
    const Framing cases[] = {
        {{0, 0, 0}, {1, 1, 1}, 40, 1920, 1080},
        {{-64, -3, -20}, {64, 3, 20}, 40, 1920, 1080},     // long and flat
        {{-1, 0, -1}, {1, 100, 1}, 40, 960, 540},          // a tall pole
        {{-1, 0, -1}, {1, 100, 1}, 30, 400, 1200},         // a tall pole, portrait
        {{500, 500, 500}, {600, 510, 520}, 60, 1920, 1080}, // far from the origin
        {{-3, -3, -3}, {3, 3, 3}, 10, 64, 64},             // narrow lens
        {{0, 0, 0}, {100, 0, 50}, 40, 1920, 1080},         // flat as a sheet
    };
    for (const Framing& c : cases) {
        SCOPED_TRACE(::testing::Message() << "box " << c.hi.x - c.lo.x << "x" << c.hi.y - c.lo.y << "x"
                                          << c.hi.z - c.lo.z << " fov " << c.fov << " " << c.width << "x" << c.height);
        const GfCamera camera = frameBox(c.lo, c.hi, c.fov, c.width, c.height);
        // The fraction of the way from the image's centre to its edge.
        float widest = 0;
        for (int corner = 0; corner < 8; corner++) {
            Vec3 p = {corner & 1 ? c.hi.x : c.lo.x, corner & 2 ? c.hi.y : c.lo.y, corner & 4 ? c.hi.z : c.lo.z};
            Pixel px = project(camera, p);
            ASSERT_GT(px.depth, 0);
            EXPECT_GE(px.x, 0);
            EXPECT_LE(px.x, c.width);
            EXPECT_GE(px.y, 0);
            EXPECT_LE(px.y, c.height);
            widest = std::max({widest, std::fabs(2 * px.x / c.width - 1), std::fabs(2 * px.y / c.height - 1)});
        }
        EXPECT_NEAR(widest, FRAME_FILL, 2e-3) << "the box is framed too loosely or too tightly";
        EXPECT_GT(camera.eye[1], (c.lo.y + c.hi.y) / 2) << "the eye is not above the box's centre";
    }
}

// The projection above is the library's camera: the ray gfCameraRay
// traces through the pixel where a point lands passes within a pixel or two
// of the point.
TEST(RenderFraming, TheProjectionIsTheLibrarysCamera)
{
    const GfCamera camera = frameBox({-2, 0, -1}, {2, 3, 1}, 40, 640, 360);
    const float pixelAngle = 2 * std::tan(40 * 3.14159265f / 360) / 360;
    for (Vec3 p : {Vec3{-2, 0, -1}, Vec3{2, 3, 1}, Vec3{0, 1.5f, 0}, Vec3{2, 0, -1}, Vec3{-2, 3, 1}}) {
        Pixel px = project(camera, p);
        GfRay ray;
        ASSERT_EQ(gfCameraRay(&camera, (int)px.x, (int)px.y, &ray), GF_OK);
        Vec3 toPoint = normalized(sub(p, fromArray(ray.origin)));
        EXPECT_LT(length(sub(normalized(fromArray(ray.direction)), toPoint)), 2 * pixelAngle)
            << "point " << p.x << "," << p.y << "," << p.z << " at pixel " << px.x << "," << px.y;
    }
}

TEST(RenderFraming, AVerticalViewStillHasAnUp)
{
    for (float above : {10.0f, -10.0f}) {
        const GfCamera camera = cameraAt({1, above, 2}, {1, 0, 2}, 40, 64, 64);
        GfRay ray;
        ASSERT_EQ(gfCameraRay(&camera, 32, 32, &ray), GF_OK);
        EXPECT_NEAR(ray.direction[1], above > 0 ? -1 : 1, 1e-3);
    }
}

TEST(RenderFraming, TheLightIsAboveTheBoxOnTheCamerasSide)
{
    const Vec3 lo = {-5, 0, -2}, hi = {5, 4, 2}, centre = {0, 2, 0};
    const GfCamera camera = frameBox(lo, hi, 40, 1920, 1080);
    const Vec3 light = lightAboveFront(camera, lo, hi);
    EXPECT_GT(light.y, hi.y);
    EXPECT_GT(dot(sub(light, centre), sub(fromArray(camera.eye), centre)), 0);
}

} // namespace
