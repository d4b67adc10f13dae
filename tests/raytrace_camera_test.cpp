// The camera frame traversal against brute force where its image-position
// culling is most likely to leave a ray out: primitives across or behind
// the eye's plane, an eye inside the scene or inside a sphere, views whose
// projection cannot be used, primitives at and just past the image edges,
// every tile size, and every vector path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "raytrace/fast/simd_path.h"
#include "support/guards.h"
#include "support/raytrace_fixtures.h"

namespace {

// Tags from FOCUS up mark the primitives a case is about; a case only
// tests something if brute force finds some pixel's nearest hit on one.
const int FOCUS = 1000;

// Uniform numbers from the raw generator output, the same on every
// standard library.
struct Draw {
    std::mt19937 g;
    explicit Draw(uint32_t seed) : g(seed) {}
    float uniform(float lo, float hi) { return lo + (hi - lo) * (float)(g() >> 8) * 0x1p-24f; }
    vec3 inBox(float l) { return vec_make(uniform(-l, l), uniform(-l, l), uniform(-l, l)); }
};

// A view with lookat and right of unit length, up at an angle to lookat, and
// no axis of the frame along a world axis.
CameraView tiltedView(int width, int height)
{
    CameraView v;
    v.cam.center = vec_make(0.5f, -1.0f, 2.0f);
    v.cam.lookat = vec_norm(vec_make(0.3f, -0.2f, 1.0f));
    v.cam.up = vec_norm(vec_make(0.1f, 1.0f, 0.3f));
    v.right = vec_norm(vec_cross(v.cam.lookat, v.cam.up));
    v.width = width;
    v.height = height;
    return v;
}

vec3 upUnit(const CameraView& v)
{
    return vec_norm(vec_cross(v.right, v.cam.lookat));
}

// A triangle around image position (px, py), its corners up to `size`
// pixels away, at `depth` lookats from the eye.
void triangleAt(AuthoredScene& a, const CameraView& v, Draw& d, float px, float py, float size, float depth,
                int tag)
{
    vec3 p[3];
    for (vec3& q : p)
        q = viewPoint(v, px + size * d.uniform(-1, 1), py + size * d.uniform(-1, 1), depth);
    a.tris.push_back(storageTriangle(p[0], p[1], p[2], tag));
}

// Pixel-sized triangles scattered over the image and a pixel beyond it, where
// a rectangle a little too small leaves out the rays of its border pixels.
void pixelDust(AuthoredScene& a, const CameraView& v, Draw& d, int count, int tag)
{
    for (int i = 0; i < count; i++)
        triangleAt(a, v, d, d.uniform(-1.5f, v.width + 0.5f), d.uniform(-1.5f, v.height + 0.5f),
                   d.uniform(0.2f, 1.2f), d.uniform(2, 12), tag + i);
}

// Primitives all around the eye, nearer and farther, in every direction.
void cloud(AuthoredScene& a, vec3 eye, Draw& d, int tris, int spheres, int tag)
{
    for (int i = 0; i < tris; i++) {
        vec3 c = vec_add(eye, d.inBox(6));
        float s = d.uniform(0.2f, 2.0f);
        a.tris.push_back(storageTriangle(vec_add(c, d.inBox(s)), vec_add(c, d.inBox(s)), vec_add(c, d.inBox(s)),
                                         tag + i));
    }
    for (int i = 0; i < spheres; i++)
        a.spheres.push_back(storageSphere(vec_add(eye, d.inBox(6)), d.uniform(0.1f, 1.0f), tag + tris + i));
}

// Pixels whose brute-force nearest hit is on a focus primitive.
int focusPixels(const CameraComparison& c)
{
    int n = 0;
    for (const Ray& r : c.bruteForce)
        n += r.t != INFINITY && r.m.reflect >= FOCUS;
    return n;
}

struct Case {
    std::string name;
    CameraView view;
    AuthoredScene scene;
    int tile;
};

void expectBruteForce(Case& c)
{
    SCOPED_TRACE(c.name + ", tile " + std::to_string(c.tile));
    CameraComparison r = compareCamera(c.view, c.scene, c.tile);
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(focusPixels(r), 0) << "the case's primitives are seen";
}

// ---------------------------------------------------------------------------
// The eye's plane: whatever is not wholly in front of the eye has no pixel
// rectangle, and what is wholly behind it must never be hit.
// ---------------------------------------------------------------------------
Case straddlingTriangles()
{
    Case c = {"triangles with a corner behind the eye", tiltedView(40, 28), {}, 8};
    Draw d(11);
    for (int i = 0; i < 12; i++) {
        vec3 front0 = viewPoint(c.view, d.uniform(0, 40), d.uniform(0, 28), d.uniform(2, 6));
        vec3 front1 = viewPoint(c.view, d.uniform(0, 40), d.uniform(0, 28), d.uniform(2, 6));
        vec3 behind = viewPoint(c.view, d.uniform(-40, 80), d.uniform(-28, 56), d.uniform(-4, -0.5f));
        c.scene.tris.push_back(storageTriangle(front0, front1, behind, FOCUS + i));
    }
    return c;
}

// A floor from behind the eye to far ahead, under the lower part of the
// image: its near part projects far outside the image.
Case floorThroughTheEyePlane()
{
    Case c = {"a floor through the eye's plane", tiltedView(32, 24), {}, 20};
    c.scene.tris.push_back(storageTriangle(viewPoint(c.view, 16, -24, -6), viewPoint(c.view, -32, 8, 30),
                                           viewPoint(c.view, 64, 8, 30), FOCUS));
    return c;
}

// Spheres centred in the eye's plane, not holding the eye, reaching into
// the view from the right and from below.
Case spheresOnTheEyePlane()
{
    Case c = {"spheres centred on the eye's plane", tiltedView(36, 24), {}, 64};
    vec3 eye = c.view.cam.center;
    c.scene.spheres.push_back(storageSphere(vec_add(eye, c.view.right), 0.95f, FOCUS));
    c.scene.spheres.push_back(storageSphere(vec_sub(eye, upUnit(c.view)), 0.95f, FOCUS + 1));
    return c;
}

// Primitives wholly behind the eye, placed where the image would show them
// if rays ran backwards, among primitives in front.
Case behindTheEye()
{
    Case c = {"primitives behind the eye among others in front", tiltedView(24, 20), {}, 4};
    Draw d(12);
    for (int i = 0; i < 10; i++)
        triangleAt(c.scene, c.view, d, d.uniform(0, 24), d.uniform(0, 20), 4, -d.uniform(1, 6), i);
    for (int i = 0; i < 4; i++)
        c.scene.spheres.push_back(
            storageSphere(viewPoint(c.view, d.uniform(0, 24), d.uniform(0, 20), -3), 0.5f, 100 + i));
    for (int i = 0; i < 10; i++)
        triangleAt(c.scene, c.view, d, d.uniform(0, 24), d.uniform(0, 20), 3, d.uniform(1, 6), FOCUS + i);
    return c;
}

TEST(DacrtCamera, PrimitivesAcrossAndBehindTheEyePlaneGiveBruteForceDistances)
{
    Case cases[] = {straddlingTriangles(), floorThroughTheEyePlane(), spheresOnTheEyePlane(), behindTheEye()};
    for (Case& c : cases)
        expectBruteForce(c);
}

// Many large primitives wholly behind the eye, their boxes overlapping: no
// ray can reach any of them, and tracing the view must still end with
// every pixel's brute-force distance.
TEST(DacrtCamera, ACrowdBehindTheEyeIsTracedToTheEnd)
{
    Case c = {"a crowd behind the eye", tiltedView(32, 32), {}, 64};
    Draw d(7);
    for (int i = 0; i < 50; i++) {
        vec3 p[3];
        for (vec3& q : p)
            q = viewPoint(c.view, d.uniform(-150, 180), d.uniform(-150, 180), -d.uniform(1, 20));
        c.scene.tris.push_back(storageTriangle(p[0], p[1], p[2], i));
    }
    Draw front(8);
    for (int i = 0; i < 5; i++)
        triangleAt(c.scene, c.view, front, front.uniform(0, 32), front.uniform(0, 32), 5, 4, FOCUS + i);
    expectBruteForce(c);
}

// The same with every triangle reaching from behind the eye to in front of
// it, where part of each is in view.
TEST(DacrtCamera, ACrowdAcrossTheEyePlaneIsTracedToTheEnd)
{
    Case c = {"a crowd across the eye's plane", tiltedView(32, 32), {}, 64};
    Draw d(9);
    for (int i = 0; i < 50; i++) {
        vec3 behind = viewPoint(c.view, d.uniform(-150, 180), d.uniform(-150, 180), -d.uniform(1, 20));
        vec3 front0 = viewPoint(c.view, d.uniform(-20, 50), d.uniform(-20, 50), d.uniform(1, 20));
        vec3 front1 = viewPoint(c.view, d.uniform(-20, 50), d.uniform(-20, 50), d.uniform(1, 20));
        c.scene.tris.push_back(storageTriangle(behind, front0, front1, FOCUS + i));
    }
    expectBruteForce(c);
}

// ---------------------------------------------------------------------------
// The eye inside the scene
// ---------------------------------------------------------------------------
TEST(DacrtCamera, EyeInsideTheSceneOrInsideASphereGivesBruteForceDistances)
{
    std::vector<Case> cases;
    {
        Case c = {"eye inside the scene's box", tiltedView(40, 32), {}, 8};
        Draw d(21);
        cloud(c.scene, c.view.cam.center, d, 60, 20, FOCUS);
        cases.push_back(c);
    }
    {
        // A ray leaving a sphere from inside misses it, so what lies beyond
        // the sphere shows through it.
        Case c = {"eye inside a sphere", tiltedView(32, 24), {}, 20};
        Draw d(22);
        vec3 eye = c.view.cam.center;
        c.scene.spheres.push_back(storageSphere(vec_add(eye, vec_make(0.4f, 0.2f, -0.3f)), 3, 0));
        for (int i = 0; i < 6; i++)
            triangleAt(c.scene, c.view, d, d.uniform(0, 32), d.uniform(0, 24), 6, 1.5f, FOCUS + i);
        for (int i = 0; i < 6; i++)
            triangleAt(c.scene, c.view, d, d.uniform(0, 32), d.uniform(0, 24), 6, 8, FOCUS + 100 + i);
        cases.push_back(c);
    }
    {
        Case c = {"eye inside a sphere inside a cloud", tiltedView(28, 28), {}, 4};
        Draw d(23);
        vec3 eye = c.view.cam.center;
        c.scene.spheres.push_back(storageSphere(vec_add(eye, vec_make(-0.1f, 0.05f, 0.2f)), 0.5f, 0));
        cloud(c.scene, eye, d, 40, 10, FOCUS);
        cases.push_back(c);
    }
    for (Case& c : cases)
        expectBruteForce(c);
}

// ---------------------------------------------------------------------------
// Views whose projection is unusable or nearly so: up or right along lookat,
// or zero. The rays still fan out along whatever directions remain.
// ---------------------------------------------------------------------------
TEST(DacrtCamera, DegenerateViewsGiveBruteForceDistances)
{
    const vec3 lookat = vec_norm(vec_make(0.3f, -0.2f, 1.0f));
    const vec3 side = vec_norm(vec_cross(lookat, vec_make(0.1f, 1.0f, 0.3f)));
    const vec3 other = vec_cross(side, lookat);
    struct View {
        const char* name;
        vec3 up, right;
    };
    const View views[] = {
        {"up along lookat", lookat, side},
        {"up against lookat", vec_mul(lookat, vec_dup(-3)), side},
        {"up zero", vec_make(0, 0, 0), side},
        {"right along lookat", other, vec_mul(lookat, vec_dup(2))},
        {"right zero", other, vec_make(0, 0, 0)},
        {"right along up", other, other},
        {"up a thousandth off lookat", vec_norm(vec_add(lookat, vec_mul(other, vec_dup(1e-3f)))), side},
        {"up a hundred-thousandth off lookat", vec_norm(vec_add(lookat, vec_mul(other, vec_dup(1e-5f)))), side},
        {"up two millionths off lookat", vec_norm(vec_add(lookat, vec_mul(other, vec_dup(2e-6f)))), side},
        {"up a millionth off lookat", vec_norm(vec_add(lookat, vec_mul(other, vec_dup(1e-6f)))), side},
    };
    const int tiles[] = {4, 64};
    for (const View& w : views)
        for (int tile : tiles) {
            Case c = {w.name, tiltedView(24, 20), {}, tile};
            c.view.cam.lookat = lookat;
            c.view.cam.up = w.up;
            c.view.right = w.right;
            Draw d(31);
            cloud(c.scene, c.view.cam.center, d, 80, 20, FOCUS);
            cloud(c.scene, vec_add(c.view.cam.center, vec_mul(lookat, vec_dup(8))), d, 80, 0, FOCUS + 100);
            // Whatever fan is left passes through the middle of the view.
            vec3 ahead = vec_add(c.view.cam.center, vec_mul(lookat, vec_dup(4)));
            c.scene.spheres.push_back(storageSphere(ahead, 0.3f, FOCUS + 200));
            c.scene.tris.push_back(storageTriangle(vec_add(ahead, vec_make(-3, -3, 2)),
                                                   vec_add(ahead, vec_make(3, -3, 2)),
                                                   vec_add(ahead, vec_make(0, 4, 1)), FOCUS + 201));
            expectBruteForce(c);
        }
}

// ---------------------------------------------------------------------------
// The image edges: thin triangles over the first and last columns and rows
// and a fraction of a pixel past them, and primitives mostly off screen.
// ---------------------------------------------------------------------------
// A triangle `width` pixels wide at its base, along column position px
// from below the image to far above it.
void columnSliver(AuthoredScene& a, const CameraView& v, float px, float width, float depth, int tag)
{
    const float h = (float)v.height;
    a.tris.push_back(storageTriangle(viewPoint(v, px - width / 2, -3, depth),
                                     viewPoint(v, px + width / 2, -3, depth), viewPoint(v, px, 2 * h + 6, depth),
                                     tag));
}

void rowSliver(AuthoredScene& a, const CameraView& v, float py, float height, float depth, int tag)
{
    const float w = (float)v.width;
    a.tris.push_back(storageTriangle(viewPoint(v, -3, py - height / 2, depth),
                                     viewPoint(v, -3, py + height / 2, depth), viewPoint(v, 2 * w + 6, py, depth),
                                     tag));
}

Case edgeScene(int width, int height, int tile, uint32_t seed)
{
    Case c = {"edges of a " + std::to_string(width) + " x " + std::to_string(height) + " image",
              tiltedView(width, height), {}, tile};
    Draw d(seed);
    const float w = (float)width, h = (float)height;
    // {centre, width} of slivers over a border pixel's centre, reaching it
    // from outside by a fiftieth of a pixel at the base, and a little past
    // it where no ray can hit them.
    const float columns[][2] = {{0, 0.1f}, {-0.19f, 0.42f}, {-0.55f, 0.1f},
                                {w - 1, 0.1f}, {w - 0.81f, 0.42f}, {w - 0.45f, 0.1f}};
    const float rows[][2] = {{0, 0.1f}, {-0.19f, 0.42f}, {-0.55f, 0.1f},
                             {h - 1, 0.1f}, {h - 0.81f, 0.42f}, {h - 0.45f, 0.1f}};
    int tag = FOCUS;
    for (const float* s : columns)
        columnSliver(c.scene, c.view, s[0], s[1], d.uniform(3, 9), tag++);
    for (const float* s : rows)
        rowSliver(c.scene, c.view, s[0], s[1], d.uniform(3, 9), tag++);
    // Slivers over the columns and rows where tiles and packets meet.
    for (int x = 3; x + 1 < width; x += 4) {
        columnSliver(c.scene, c.view, (float)x + d.uniform(-0.05f, 0.05f), 0.1f, d.uniform(3, 9), tag++);
        columnSliver(c.scene, c.view, (float)x + 1 + d.uniform(-0.05f, 0.05f), 0.1f, d.uniform(3, 9), tag++);
    }
    // Edges and corners right on pixel centres, where rounding alone
    // decides between hit and miss.
    for (int x : {0, 1, 3, 4, width / 2, width - 2, width - 1}) {
        const float px = (float)x, depth = d.uniform(3, 9);
        for (float side : {-0.3f, 0.3f})
            c.scene.tris.push_back(storageTriangle(viewPoint(c.view, px, -3, depth),
                                                   viewPoint(c.view, px, h + 3, depth),
                                                   viewPoint(c.view, px + side, -3, depth), tag++));
    }
    for (int y : {0, 1, 3, 4, height / 2, height - 2, height - 1}) {
        const float py = (float)y, depth = d.uniform(3, 9);
        for (float side : {-0.3f, 0.3f})
            c.scene.tris.push_back(storageTriangle(viewPoint(c.view, -3, py, depth),
                                                   viewPoint(c.view, w + 3, py, depth),
                                                   viewPoint(c.view, -3, py + side, depth), tag++));
    }
    for (int i = 0; i < 12; i++) {
        const float px = (float)(int)d.uniform(0, w), py = (float)(int)d.uniform(0, h), depth = d.uniform(3, 9);
        c.scene.tris.push_back(storageTriangle(viewPoint(c.view, px, py, depth),
                                               viewPoint(c.view, px + d.uniform(-2, 2), py + 2, depth),
                                               viewPoint(c.view, px + 2, py + d.uniform(-2, 2), depth), tag++));
    }
    pixelDust(c.scene, c.view, d, 60, tag);
    tag += 60;
    // Mostly off screen: large triangles with one corner inside the image,
    // one covering the whole image from outside it, and spheres centred
    // outside it that reach in.
    for (int i = 0; i < 4; i++) {
        float px = i % 2 ? w + 40 : -40, py = i / 2 ? h + 40 : -40;
        c.scene.tris.push_back(storageTriangle(viewPoint(c.view, d.uniform(0, w), d.uniform(0, h), 10),
                                               viewPoint(c.view, px, h / 2, 10), viewPoint(c.view, w / 2, py, 10),
                                               tag++));
    }
    c.scene.tris.push_back(storageTriangle(viewPoint(c.view, -w, -h, 20), viewPoint(c.view, 4 * w, -h, 20),
                                           viewPoint(c.view, -w, 4 * h, 20), tag++));
    for (int i = 0; i < 4; i++) {
        vec3 centre = viewPoint(c.view, i % 2 ? w + 2 : -3, d.uniform(0, h), 15);
        float pixel = 15 * vec_length(c.view.right) / w;
        c.scene.spheres.push_back(storageSphere(centre, 4 * pixel, tag++));
    }
    return c;
}

TEST(DacrtCamera, PrimitivesAtTheImageEdgesGiveBruteForceDistances)
{
    struct Size {
        int width, height, tile;
    };
    const Size sizes[] = {{40, 28, 8}, {44, 36, 20}, {12, 8, 64}, {4, 4, 4}, {48, 4, 12}, {4, 40, 8}};
    for (const Size& s : sizes) {
        Case c = edgeScene(s.width, s.height, s.tile, 41);
        expectBruteForce(c);
    }
}

// ---------------------------------------------------------------------------
// Tiles: sides that do not divide the image, below a packet, larger than
// the image, and not multiples of four.
// ---------------------------------------------------------------------------
TEST(DacrtCamera, EveryTileSizeGivesBruteForceDistances)
{
    const int tiles[] = {-8, 0, 1, 3, 4, 5, 6, 8, 12, 20, 28, 44, 64, 1000};
    for (int tile : tiles) {
        Case c = edgeScene(44, 28, tile, 51);
        Draw d(52);
        cloud(c.scene, viewPoint(c.view, 22, 14, 8), d, 30, 10, FOCUS + 5000);
        expectBruteForce(c);
    }
}

// ---------------------------------------------------------------------------
// Far from the eye: layers a few thousandths of their distance apart, where
// a ray's hit on the backdrop, found in one box, must not keep it out of a
// neighbouring box whose primitives lie in front of that hit.
// ---------------------------------------------------------------------------
TEST(DacrtCamera, ThinLayersFarFromTheEyeGiveBruteForceDistances)
{
    const float distances[] = {60, 400};
    const int tiles[] = {8, 64};
    for (float far : distances)
        for (int tile : tiles) {
            Case c = {"layers at " + std::to_string((int)far), tiltedView(40, 28), {}, tile};
            // Along the world axes, so the boxes are as thin as the layers.
            c.view.cam.lookat = vec_make(0, 0, 1);
            c.view.cam.up = vec_make(0, 1, 0);
            c.view.right = vec_make(1, 0, 0);
            Draw d(81);
            c.scene.tris.push_back(storageTriangle(viewPoint(c.view, -40, -28, far),
                                                   viewPoint(c.view, 160, -28, far),
                                                   viewPoint(c.view, -40, 112, far), 0));
            for (int i = 0; i < 500; i++)
                triangleAt(c.scene, c.view, d, d.uniform(-1, 41), d.uniform(-1, 29), d.uniform(0.5f, 3),
                           far * (1 - d.uniform(0.0002f, 0.006f)), FOCUS + i);
            for (int i = 0; i < 20; i++)
                c.scene.spheres.push_back(
                    storageSphere(viewPoint(c.view, d.uniform(0, 40), d.uniform(0, 28), far),
                                  far * d.uniform(0.002f, 0.03f), FOCUS + 500 + i));
            expectBruteForce(c);
        }
}

// ---------------------------------------------------------------------------
// Nothing to hit
// ---------------------------------------------------------------------------
TEST(DacrtCamera, ASceneWithNothingInViewLeavesEveryRayMissing)
{
    CameraView degenerate = tiltedView(20, 12);
    degenerate.cam.up = degenerate.cam.lookat;
    Case empty = {"an empty scene", tiltedView(20, 12), {}, 8};
    Case emptyDegenerate = {"an empty scene, degenerate view", degenerate, {}, 3};
    Case offScreen = {"primitives only beside and behind the view", tiltedView(24, 16), {}, 8};
    Draw d(61);
    for (int i = 0; i < 40; i++)
        triangleAt(offScreen.scene, offScreen.view, d, d.uniform(30, 60), d.uniform(-10, 26), 2, d.uniform(1, 9),
                   i);
    for (int i = 0; i < 10; i++)
        offScreen.scene.spheres.push_back(
            storageSphere(viewPoint(offScreen.view, 12, 8, -d.uniform(2, 9)), 1, 40 + i));
    Case* cases[] = {&empty, &emptyDegenerate, &offScreen};
    for (Case* c : cases) {
        SCOPED_TRACE(c->name);
        CameraComparison r = compareCamera(c->view, c->scene, c->tile);
        EXPECT_EQ(r.differences, "");
        EXPECT_EQ(r.hits, 0);
        ASSERT_EQ(r.t.size(), (size_t)c->view.width * c->view.height);
        for (size_t k = 0; k < r.t.size(); k++) {
            EXPECT_EQ(r.t[k], INFINITY) << "pixel " << k;
            EXPECT_EQ(r.hit[k], -1) << "pixel " << k;
        }
    }
}

// ---------------------------------------------------------------------------
// Vector paths
// ---------------------------------------------------------------------------
TEST(DacrtCamera, EveryVectorPathGivesBruteForceDistances)
{
    SimdPathGuard restorePath;
    const SimdPath paths[] = {SIMD_SSE2, SIMD_AVX2, SIMD_AVX512};
    int tested = 0;
    for (SimdPath p : paths) {
        if (!simdPathSupported(p))
            continue;
        tested++;
        EXPECT_TRUE(setSimdPath(p));
        SCOPED_TRACE(simdPathName(p));
        Case edges = edgeScene(44, 28, 8, 71);
        Case straddling = straddlingTriangles();
        Case spheres = spheresOnTheEyePlane();
        expectBruteForce(edges);
        expectBruteForce(straddling);
        expectBruteForce(spheres);
    }
    EXPECT_GT(tested, 0);
}

} // namespace
