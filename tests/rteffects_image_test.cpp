/*
 * Checks traced images and ray records against colours and hits computed separately from plane and
 * sphere formulas. A pixel goes through pixelDirection and expectedHit to a linear colour, and
 * expectedByte turns that into the byte the frame buffer must hold. Bytes are compared exactly, so
 * chosen pixels must first prove to lie away from checker-cell and truncation edges. The tests
 * share the global scene and camera, so the ball is placed with holdBall before the bounds are
 * taken and rays are traced.
 */
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/chess.h"
#include "effects/raytraced.h"
#include "effects/shaders.h"
#include "effects/spotlight.h"
#include "globals.h"
#include "support/guards.h"
#include "support/spotlight_scene.h"

namespace {

// ---------------------------------------------------------------------------
// The scene's geometry worked out here in double precision, from the authored
// floor (the square -4..4 in x and z at y = 0, split along two diagonals) and
// the ball, not from the ray tracer.
// ---------------------------------------------------------------------------
struct D3 {
    double x, y, z;
};

D3 add(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 scale(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 unit(D3 a) { return scale(a, 1 / sqrt(dot(a, a))); }

const double ballRadius = 0.2;

// BOTH_FLOORS marks points where the two floor triangles overlap, the wedge toward +x. Either
// could be reported there, so no table entry uses it.
enum Hit { MISS, BALL, FLOOR0, FLOOR1, BOTH_FLOORS };
enum Looks { BLACK, GREY, RED };

struct Expected {
    Hit hit;
    double t;
    double u, v;      // the hit's weights along the triangle's edges
    D3 normal;        // as lit (turned toward the viewer when two-sided)
    double colour[3]; // linear, before gamma
};

// The direction of pixel (x, y) for a camera with forward `lookat`, vertical
// `up` and horizontal `right`, as the image plane is laid out.
D3 pixelDirection(D3 lookat, D3 up, D3 right, int x, int y, int width, int height)
{
    // Offsets start at -0.5, so column 960 of 1920 is the exact centre and row 0 is the lowest
    // row. The vertical span is 0.625 of the horizontal one.
    double xf = (double)x / width - 0.5;
    double yf = (double)y / height - 0.5;
    return unit(add(add(scale(up, 0.625 * yf), scale(right, xf)), lookat));
}

// Finds the nearest hit and its linear colour. The direction must have unit length, since both
// distances and the sphere formula rely on it. A surface seen from its unlit side keeps its hit
// but stays black.
Expected expectedHit(D3 eye, D3 d, double ballY, bool twoSided)
{
    // The infinite distance lets the ball win its comparison below even when the floor was missed.
    Expected e = {MISS, INFINITY, 0, 0, {0, 0, 0}, {0, 0, 0}};

    // A ray parallel to the floor gets -1, which the next test rejects along with a floor behind
    // the eye.
    double floorT = d.y != 0 ? -eye.y / d.y : -1;
    if (floorT > 0) {
        D3 p = add(eye, scale(d, floorT));
        // Triangle 0 from (-4,0,-4) with edges (8,0,8), (8,0,0); triangle 1
        // from (4,0,-4) with edges (-8,0,8), (0,0,8).
        double a0 = (p.z + 4) / 8, b0 = (p.x - p.z) / 8;
        double a1 = (4 - p.x) / 8, b1 = (p.z + p.x) / 8;
        bool in0 = a0 >= 0 && b0 >= 0 && a0 + b0 <= 1;
        bool in1 = a1 >= 0 && b1 >= 0 && a1 + b1 <= 1;
        if (in0 || in1) {
            e.hit = in0 && in1 ? BOTH_FLOORS : in0 ? FLOOR0 : FLOOR1;
            e.t = floorT;
            e.u = in0 ? a0 : a1;
            e.v = in0 ? b0 : b1;
            e.normal = {0, 1, 0};
        }
    }

    D3 centre = {0, ballY, 0};
    D3 oc = sub(centre, eye);
    // tca is the distance along the ray to the point closest to the centre, and d2 the squared gap
    // there. The nearer root alone is tried, so an eye inside the ball would not see it.
    double tca = dot(oc, d);
    double d2 = dot(oc, oc) - tca * tca;
    if (d2 <= ballRadius * ballRadius) {
        double t = tca - sqrt(ballRadius * ballRadius - d2);
        if (t >= 0 && t < e.t) {
            e.hit = BALL;
            e.t = t;
            e.normal = scale(sub(add(eye, scale(d, t)), centre), 1 / ballRadius);
        }
    }
    if (e.hit == MISS)
        return e;

    if (twoSided && dot(d, e.normal) > 0)
        e.normal = scale(e.normal, -1);
    double facing = -dot(e.normal, d);
    if (facing <= 0)
        return e;
    // Brightness falls with distance: a hit at t = 4 keeps 1 / 5 of its facing factor.
    double b = 1 / (e.t + 1);
    if (e.hit == BALL) {
        e.colour[0] = b * facing;
    } else {
        // Each weight is cut into quarters and odd sums are lit. Pixel (259, 161) of a 1920 by
        // 1080 frame meets the floor near x 0.16, z 1.66, so u is 0.48 and v 0.228; the floors 1
        // and 0 add up to 1, a lit cell.
        long cells = (long)floor(4 * e.u) + (long)floor(4 * e.v);
        if (cells % 2 != 0)
            for (double& c : e.colour)
                c = b * facing;
    }
    return e;
}

// The gamma step from its bit-level definition: the upper word of the
// double's pattern is scaled about that of 1.0 (less a bias), the lower word
// cleared.
double approxPow(double a, double b)
{
    uint64_t bits;
    memcpy(&bits, &a, sizeof bits);
    int32_t hi = (int32_t)(bits >> 32);
    // The approximation is coarse: for 1.0 the upper word is 1072693248, and an exponent of 1 /
    // 2.2 gives about 0.984 rather than 1.
    int32_t hi2 = (int32_t)((double)(hi - 1072632447) * b + 1072632447.0);
    bits = (uint64_t)(uint32_t)hi2 << 32;
    double r;
    memcpy(&r, &bits, sizeof r);
    return r;
}

// The cell of a floor hit must not sit at a cell edge either.
bool awayFromCellEdges(const Expected& e)
{
    // The margin is a thousandth of a cell, since weights are multiplied by 4 first.
    for (double w : {4 * e.u, 4 * e.v})
        if (fabs(w - round(w)) < 1e-3)
            return false;
    return true;
}

int expectedByte(double c)
{
    // Truncates, so full intensity gives 250 (0.984 * 255 = 250.97). Zero becomes a tiny positive
    // number and still ends as 0.
    return (int)(approxPow(c, 1 / 2.2f) * 255);
}

// The byte must not sit at a truncation edge, or float rounding inside the
// tracer could legitimately tip it.
bool stableByte(double c)
{
    return expectedByte(c * (1 - 1e-5)) == expectedByte(c) && expectedByte(c * (1 + 1e-5)) == expectedByte(c);
}

// Searches by id, the pixel's column, so callers need not assume that the rays stay in column
// order. Returns null if the id is absent; the pointer refers into the caller's vector.
const Ray* rayWithId(const std::vector<Ray>& rays, size_t id)
{
    for (const Ray& r : rays)
        if (r.id == id)
            return &r;
    return nullptr;
}

// ---------------------------------------------------------------------------
// A spotlight frame at 4 s (the camera at (-4.4, 1, 0)) with the ball's
// centre held at height 0.5.
// ---------------------------------------------------------------------------
const float frameTime = 4;
const float ballHeight = 0.5f;

struct PixelCase {
    const char* what;
    int x, y;
    Hit hit;
    Looks looks;
};

// The first ball pixel looks down by 0.1134 per unit forward, so after 4.4 units it is at height
// 0.501, almost the ball's centre. Column 1040 passes 0.183 to the side, just within the radius of
// 0.2.
const PixelCase spotlightPixels[] = {
    {"ball straight ahead", 960, 344, BALL, RED},
    {"ball towards its rim", 1040, 344, BALL, RED},
    {"left floor triangle, lit cell", 259, 161, FLOOR1, GREY},
    {"left floor triangle, dark cell", 300, 200, FLOOR1, BLACK},
    {"right floor triangle, lit cell", 1800, 100, FLOOR0, GREY},
    {"right floor triangle, dark cell", 1739, 168, FLOOR0, BLACK},
    {"the uncovered wedge below the camera", 960, 0, MISS, BLACK},
    {"sky", 960, 1079, MISS, BLACK},
    {"past the far edge of the floor", 200, 420, MISS, BLACK},
};

// Traces the frame once for the whole suite; the tests then read the shared buffer without
// changing it.
class SpotlightImage : public testing::Test {
protected:
    static std::vector<uint8_t> fb;

    static void SetUpTestSuite()
    {
        holdBall(ballHeight, frameTime);
        // The filler is not black, so a background pixel the tracer failed to write would show up
        // as 0x55.
        fb.assign(xres * yres * 3, 0x55);
        traceSpotlight(frameTime, fb.data());
    }

    // Describes the same frame for traceRowReference, which exposes the ray records. Shading is
    // one-sided to agree with spotlightExpectation.
    static RowTracing job(uint8_t* out)
    {
        RowTracing j;
        j.scene = &sceneaos;
        j.camera = spotlightCamera(frameTime);
        j.right = spotlightRight();
        j.bounds = AABBFromSceneAOS(&sceneaos);
        j.shading = SHADE_ONE_SIDED;
        j.fb = out;
        j.width = xres;
        j.height = yres;
        return j;
    }
};

std::vector<uint8_t> SpotlightImage::fb;

Expected spotlightExpectation(int x, int y)
{
    D3 eye = {-0.4 - frameTime, 1, 0};
    D3 d = pixelDirection({1, 0, 0}, {0, 1, 0}, {0, 0, -1}, x, y, (int)xres, (int)yres);
    return expectedHit(eye, d, ballHeight, false);
}

TEST_F(SpotlightImage, ChosenPixelsShowTheGeometry)
{
    for (const PixelCase& c : spotlightPixels) {
        SCOPED_TRACE(c.what);
        Expected e = spotlightExpectation(c.x, c.y);
        // Checks the table against the geometry before looking at the image, so a badly chosen
        // pixel is not mistaken for a tracing error.
        ASSERT_EQ(e.hit, c.hit) << "the table disagrees with the geometry";
        Looks looks = e.colour[0] == 0 ? BLACK : e.colour[1] == 0 ? RED : GREY;
        ASSERT_EQ(looks, c.looks) << "the table disagrees with the geometry";
        if (e.hit != BALL && e.hit != MISS) {
            ASSERT_TRUE(awayFromCellEdges(e)) << "pick a pixel away from a cell edge";
        }

        const uint8_t* pixel = &fb[((size_t)c.y * xres + c.x) * 3];
        for (int k = 0; k < 3; k++) {
            ASSERT_TRUE(stableByte(e.colour[k])) << "pick a pixel away from a rounding edge";
            EXPECT_EQ(pixel[k], expectedByte(e.colour[k])) << "channel " << k;
        }
        if (looks == BLACK)
            EXPECT_EQ(pixel[0] | pixel[1] | pixel[2], 0);
        else
            EXPECT_GT(pixel[0], 0);
    }
}

TEST_F(SpotlightImage, RaysRecordTheNearestPrimitive)
{
    std::vector<uint8_t> out(xres * yres * 3);
    std::vector<Ray> rays(xres);
    RowTracing j = job(out.data());
    for (const PixelCase& c : spotlightPixels) {
        SCOPED_TRACE(c.what);
        Expected e = spotlightExpectation(c.x, c.y);
        traceRowReference(&j, (size_t)c.y, rays.data());
        const Ray* r = rayWithId(rays, (size_t)c.x);
        ASSERT_NE(r, nullptr);
        if (e.hit == MISS) {
            EXPECT_TRUE(std::isinf(r->t));
            continue;
        }
        // The tolerance grows with the distance, as float error does.
        EXPECT_NEAR(r->t, e.t, 1e-4 * e.t);
        EXPECT_NEAR(r->normal.x, e.normal.x, 1e-4);
        EXPECT_NEAR(r->normal.y, e.normal.y, 1e-4);
        EXPECT_NEAR(r->normal.z, e.normal.z, 1e-4);
        if (e.hit == BALL) {
            EXPECT_EQ(r->m.eval, &red);
        } else {
            EXPECT_EQ(r->m.eval, &checker);
            EXPECT_NEAR(r->u, e.u, 1e-4);
            EXPECT_NEAR(r->v, e.v, 1e-4);
        }
    }
}

TEST_F(SpotlightImage, SameOnOneAndTwoThreadsWithEveryPixelWritten)
{
    ThreadCountGuard restoreThreads;
    // Different leftovers in the two buffers: only a pixel that is written
    // every frame comes out the same.
    std::vector<uint8_t> one(xres * yres * 3, 0x00), two(xres * yres * 3, 0xff);
    omp_set_num_threads(1);
    traceSpotlight(frameTime, one.data());
    omp_set_num_threads(2);
    traceSpotlight(frameTime, two.data());

    EXPECT_TRUE(one == two);
    // The shared frame began with a third filler, 0x55, and was traced before the thread count was
    // set here.
    EXPECT_TRUE(one == fb);
}

// ---------------------------------------------------------------------------
// The floor seen from below: the camera at (-1, -1, 3) looks straight up, so
// every ray of the middle row meets the underside of the left triangle.
// ---------------------------------------------------------------------------
TEST(Underside, BlackOneSidedAndLitTwoSided)
{
    holdBall(ballHeight, frameTime);
    const int row = 540;
    // Along this row rays meet the floor at x = -1 and z from 2.5 to 3.5, so 4u is 2.5 and 4v runs
    // from 0.75 to 1.25. The cell changes at column 960: the first three columns are dark, the
    // last three lit.
    const int columns[] = {0, 480, 700, 1200, 1500, 1919};

    RowTracing j;
    j.scene = &sceneaos;
    j.camera.center = vec_make(-1, -1, 3);
    j.camera.lookat = vec_make(0, 1, 0);
    j.camera.up = vec_make(1, 0, 0);
    j.right = vec_make(0, 0, 1);
    j.bounds = AABBFromSceneAOS(&sceneaos);
    j.width = xres;
    j.height = yres;
    std::vector<uint8_t> out(xres * yres * 3, 0x55);
    j.fb = out.data();
    std::vector<Ray> rays(xres);
    const uint8_t* line = &out[row * xres * 3];

    j.shading = SHADE_ONE_SIDED;
    traceRowReference(&j, row, rays.data());
    for (const Ray& r : rays)
        ASSERT_EQ(r.m.eval, &checker) << "column " << r.id << " should see the floor";
    // The buffer held 0x55, so zeros show that the unlit side is written as black, not skipped.
    for (size_t i = 0; i < xres * 3; i++)
        ASSERT_EQ(line[i], 0) << "byte " << i;

    j.shading = SHADE_TWO_SIDED;
    traceRowReference(&j, row, rays.data());
    int lit = 0;
    for (int x : columns) {
        SCOPED_TRACE(x);
        D3 d = pixelDirection({0, 1, 0}, {1, 0, 0}, {0, 0, 1}, x, row, (int)xres, (int)yres);
        Expected e = expectedHit({-1, -1, 3}, d, ballHeight, true);
        ASSERT_EQ(e.hit, FLOOR1);
        ASSERT_TRUE(awayFromCellEdges(e));
        const Ray* r = rayWithId(rays, (size_t)x);
        EXPECT_EQ(r->normal.y, -1.0f) << "the normal is turned toward the eye";
        for (int k = 0; k < 3; k++) {
            ASSERT_TRUE(stableByte(e.colour[k]));
            EXPECT_EQ(line[x * 3 + k], expectedByte(e.colour[k])) << "channel " << k;
        }
        lit += e.colour[0] > 0;
    }
    EXPECT_GT(lit, 0) << "some chosen pixels should be lit cells";
}

TEST(EmptyScene, EveryPixelBlack)
{
    std::vector<uint8_t> out(xres * yres * 3, 0xff);
    camera.center = vec_make(0.4f, 1, 0);
    camera.lookat = vec_make(0, 0, 1);
    camera.up = vec_make(0, 1, 0);
    traceChess(vec_make(1, 0, 0), out.data());
    // Runs before the checks because a failing ASSERT leaves the test at once, and the global
    // camera was changed above.
    initChessCamera();
    for (size_t i = 0; i < out.size(); i++)
        ASSERT_EQ(out[i], 0) << "byte " << i;
}

} // namespace
