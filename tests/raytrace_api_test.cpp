/*
 * Checks the public ray tracing calls against an exhaustive trace of the same scene, and checks
 * how they answer bad input. Random scenes go two ways: through the public scene calls, and
 * through the internal packed scene, where a brute-force trace gives reference hits translated
 * into the caller's keys. Both ways must use the same triangle test and the same ray directions,
 * because the hits are compared exactly. The chosen vector path is not tied to a scene, so the
 * tests that change it put it back to automatic when they finish.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "glimmerfall/raytrace.h"
#include "raytrace/ray_set.h"
#include "raytrace/scene.h"

namespace {

// Loose triangles and spheres in a box, with keys of the caller's own.
struct ApiScene {
    // Nine floats a triangle, corner after corner, and four floats a sphere, the centre and then
    // the radius.
    std::vector<float> tris, spheres;
    // Key i belongs to primitive i, so each primitive added needs one key added with it.
    std::vector<int> triKeys, sphereKeys;
    size_t numTris() const { return tris.size() / 9; }
    size_t numSpheres() const { return spheres.size() / 4; }
};

// Builds the scene from one generator, so a seed gives the same scene again within a build.
// Triangle keys run 1000, 1007, 1014 and sphere keys -5, -6, -7. The two ranges never meet, and
// neither holds -1, the key of a miss.
ApiScene randomScene(unsigned seed, int numTris, int numSpheres)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> where(-2, 2), size(-0.4f, 0.4f), radius(0.05f, 0.3f);
    ApiScene s;
    for (int i = 0; i < numTris; i++) {
        float c[3] = {where(gen), where(gen), where(gen)};
        // Each corner lies within 0.4 of the centre on each axis, which keeps the triangles small
        // against the box of side 4.
        for (int corner = 0; corner < 3; corner++)
            for (int k = 0; k < 3; k++)
                s.tris.push_back(c[k] + size(gen));
        s.triKeys.push_back(1000 + 7 * i);
    }
    for (int i = 0; i < numSpheres; i++) {
        // A braced list is evaluated left to right, so the draws reach x, y, z and radius in a
        // fixed order.
        s.spheres.insert(s.spheres.end(), {where(gen), where(gen), where(gen), radius(gen)});
        s.sphereKeys.push_back(-5 - i);
    }
    return s;
}

// Hands ownership to the caller, who must release the scene. A failed creation is only recorded
// here, since a fatal assertion cannot return from a function with a result; callers therefore
// check for null before going on.
GfScene* makeScene(const ApiScene& s)
{
    GfScene* scene = nullptr;
    EXPECT_EQ(gfSceneCreate(s.tris.data(), s.triKeys.data(), s.numTris(), s.spheres.data(), s.sphereKeys.data(),
                            s.numSpheres(), &scene),
              GF_OK);
    return scene;
}

// Every ray against every primitive with the library's own tests, answered
// in the caller's keys. The directions are made unit as gfTraceRays makes
// them, or taken as they are (a camera's rays are unit already, and
// normalising again would move their last bits).
enum Directions { AS_GIVEN, NORMALISED };
std::vector<GfHit> bruteForce(const ApiScene& s, const std::vector<GfRay>& rays, Directions directions,
                              GfTriangleTest test)
{
    std::vector<StorageTriangle> tris(s.numTris());
    std::vector<StorageSphere> balls(s.numSpheres());
    for (size_t i = 0; i < tris.size(); i++)
        for (int c = 0; c < 3; c++)
            tris[i].pts[c] = vec_make(s.tris[9 * i + 3 * c], s.tris[9 * i + 3 * c + 1], s.tris[9 * i + 3 * c + 2]);
    for (size_t i = 0; i < balls.size(); i++) {
        // The four floats of sphere i start at 4 * i, just as corner c of triangle i starts at 9 *
        // i + 3 * c above.
        balls[i].origin = vec_make(s.spheres[4 * i], s.spheres[4 * i + 1], s.spheres[4 * i + 2]);
        balls[i].radius = s.spheres[4 * i + 3];
    }
    SceneAOS aos = generateSceneGraphFromStorageAOS(tris.data(), balls.data(), tris.size(), balls.size());
    PackedScene packed = packScene(&aos);
    // The caller's corners, nine floats a triangle, are the test's records.
    if (test == GF_TRIANGLES_WATERTIGHT)
        packed.corners = reinterpret_cast<const TriangleCorners*>(s.tris.data());
    RaySet set = allocRaySet((int)rays.size());
    set.count = (int)rays.size();
    for (size_t k = 0; k < rays.size(); k++) {
        const GfRay& r = rays[k];
        vec3 d = vec_make(r.direction[0], r.direction[1], r.direction[2]);
        setRaySetRay(&set, (int)k, vec_make(r.origin[0], r.origin[1], r.origin[2]),
                     directions == NORMALISED ? vec_norm(d) : d, r.tmin, r.tmax);
    }
    // For the watertight test the corner records are the floats of s.tris themselves, so that
    // vector must stay alive and unchanged until the trace is done.
    traceRaySetBrute(&set, &packed);
    std::vector<GfHit> hits(rays.size());
    for (size_t k = 0; k < rays.size(); k++) {
        // One index covers both kinds of primitive: negative is a miss, 0 to n - 1 a triangle, and
        // n onwards a sphere. With 300 triangles, index 305 is sphere 5, whose key is -10.
        const int h = set.hit[k];
        const size_t n = s.numTris();
        // The sign is tested before the cast to size_t, because a negative index would turn into a
        // huge one and be taken for a sphere.
        hits[k] = h < 0 ? GfHit{INFINITY, -1, 0, 0}
                 : (size_t)h < n ? GfHit{set.t[k], s.triKeys[h], set.u[k], set.v[k]}
                                 : GfHit{set.t[k], s.sphereKeys[h - n], 0, 0};
    }
    freeRaySet(&set);
    freePackedScene(&packed);
    free(aos.tris);
    free(aos.spheres);
    return hits;
}

void expectSameHits(const std::vector<GfHit>& got, const std::vector<GfHit>& want, const char* what)
{
    // Ends the comparison before a shorter vector could be read past its end.
    ASSERT_EQ(got.size(), want.size());
    int hits = 0, differ = 0;
    for (size_t k = 0; k < got.size(); k++) {
        // Hits are counted by finite t, as the sign of a key says nothing here: spheres have
        // negative keys too.
        hits += std::isfinite(want[k].t);
        // Bit for bit, misses included (t = +infinity, key -1, u = v = 0).
        bool same = got[k].key == want[k].key && got[k].t == want[k].t && got[k].u == want[k].u && got[k].v == want[k].v;
        // The counter goes up on each mismatch, but only the first three are printed, so a broken
        // path does not flood the log while the total below stays right.
        if (!same && differ++ < 3)
            ADD_FAILURE() << what << " ray " << k << ": key " << got[k].key << " t " << got[k].t << ", brute force key "
                          << want[k].key << " t " << want[k].t;
    }
    EXPECT_EQ(differ, 0) << what;
    // A scene the rays mostly miss would prove little.
    EXPECT_GT(hits, (int)got.size() / 10) << what;
}

// A path that gfSetVectorPath does not accept is skipped by the tests, not counted as a failure.
const GfVectorPath PATHS[] = {GF_PATH_SSE2, GF_PATH_AVX2, GF_PATH_AVX512};

// Both triangle tests, each against brute force under the same test.
class RaytraceApiTests : public ::testing::TestWithParam<GfTriangleTest> {};

TEST_P(RaytraceApiTests, CameraImageIsBruteForceOnEveryPathFromInsideAndOutside)
{
    const ApiScene s = randomScene(11, 300, 20);
    GfScene* scene = makeScene(s);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(gfSceneSetTriangleTest(scene, GetParam()), GF_OK);
    const GfCamera cameras[] = {
        {{-6, 0.5f, 0.3f}, {0, 0, 0}, {0, 1, 0}, 50, 64, 48},   // outside the scene's box
        {{0.1f, -0.2f, 0.3f}, {1, 2, 0}, {0, 0, 1}, 90, 40, 60}, // inside it, tilted up
        {{3, 3, 3}, {0, 0, 0}, {0.2f, 1, 0}, 20, 36, 36},        // narrow, up not square to the view
    };
    for (const GfCamera& cam : cameras) {
        // One ray a pixel, stored row by row as y * width + x, the order in which gfTraceCamera
        // fills its hits.
        std::vector<GfRay> rays((size_t)cam.width * cam.height);
        for (int y = 0; y < cam.height; y++)
            for (int x = 0; x < cam.width; x++)
                ASSERT_EQ(gfCameraRay(&cam, x, y, &rays[(size_t)y * cam.width + x]), GF_OK);
        // Traced once a camera, so every path is held to the same reference.
        const std::vector<GfHit> want = bruteForce(s, rays, AS_GIVEN, GetParam());
        for (GfVectorPath path : PATHS) {
            if (gfSetVectorPath(path) != GF_OK)
                continue;
            // Filled with values no right answer has: t is negative, and 99 is neither a key of
            // this scene nor the -1 of a miss. A pixel left unwritten shows up as a difference.
            std::vector<GfHit> got(rays.size(), GfHit{-1, 99, -1, -1});
            ASSERT_EQ(gfTraceCamera(scene, &cam, got.data()), GF_OK);
            expectSameHits(got, want, "camera");
        }
    }
    gfSetVectorPath(GF_PATH_AUTO);
    gfSceneRelease(scene);
}

TEST_P(RaytraceApiTests, AnyRaysNearestAndOccludedAreBruteForce)
{
    const ApiScene s = randomScene(23, 400, 30);
    GfScene* scene = makeScene(s);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(gfSceneSetTriangleTest(scene, GetParam()), GF_OK);
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> where(-3, 3), range(0, 2);
    std::vector<GfRay> rays(5000);
    // The rays take turns by k % 3: 0 keeps the open range, 1 gets an end below 2, and 2 gets a
    // start below 2.
    for (size_t k = 0; k < rays.size(); k++) {
        GfRay& r = rays[k];
        // Directions of any length; ranges open, bounded, or starting late.
        r = GfRay{{where(gen), where(gen), where(gen)}, {where(gen), where(gen), where(gen)}, 0, INFINITY};
        if (k % 3 == 1)
            r.tmax = range(gen);
        if (k % 3 == 2)
            r.tmin = range(gen);
    }
    // Rays from one point (shadow rays to a light) take the traversal's
    // other split.
    for (size_t k = 0; k < 1000; k++)
        for (int i = 0; i < 3; i++)
            rays[k].origin[i] = 0.5f;
    const std::vector<GfHit> want = bruteForce(s, rays, NORMALISED, GetParam());
    std::vector<GfHit> nearest(rays.size()), occluded(rays.size());
    for (GfVectorPath path : PATHS) {
        if (gfSetVectorPath(path) != GF_OK)
            continue;
        ASSERT_EQ(gfTraceRays(scene, rays.data(), rays.size(), GF_NEAREST, nearest.data()), GF_OK);
        expectSameHits(nearest, want, "nearest");
        // An occlusion query may report any blocker in the range, not the nearest, so its t and
        // key cannot be compared with the reference. What must agree is whether something blocks
        // the ray, and the reported t must lie in the ray's range, ends included.
        ASSERT_EQ(gfTraceRays(scene, rays.data(), rays.size(), GF_OCCLUDED, occluded.data()), GF_OK);
        for (size_t k = 0; k < rays.size(); k++) {
            // Sphere keys are negative here: a miss is told by its t.
            const bool blocked = std::isfinite(want[k].t);
            ASSERT_EQ(std::isfinite(occluded[k].t), blocked) << "ray " << k;
            if (blocked) {
                EXPECT_GE(occluded[k].t, rays[k].tmin) << "ray " << k;
                EXPECT_LE(occluded[k].t, rays[k].tmax) << "ray " << k;
            }
        }
    }
    gfSetVectorPath(GF_PATH_AUTO);
    gfSceneRelease(scene);
}

INSTANTIATE_TEST_SUITE_P(Tests, RaytraceApiTests, ::testing::Values(GF_TRIANGLES_STANDARD, GF_TRIANGLES_WATERTIGHT),
                         [](const ::testing::TestParamInfo<GfTriangleTest>& i) {
                             // The name becomes part of the test's name, where only letters,
                             // digits and underscores are allowed.
                             return std::string(i.param == GF_TRIANGLES_WATERTIGHT ? "Watertight" : "Standard");
                         });

TEST(RaytraceApi, CameraLooksAtItsTargetWithUpAndRightWhereTheySay)
{
    // A ball at the target, one above it, one to the right of it.
    const float balls[] = {0, 0, -5, 0.5f, 0, 3, -5, 0.5f, 3, 0, -5, 0.5f};
    const int keys[] = {10, 20, 30};
    GfScene* scene = nullptr;
    ASSERT_EQ(gfSceneCreate(nullptr, nullptr, 0, balls, keys, 3, &scene), GF_OK);
    // Half of 90 degrees has tangent 1, so at distance 5 half the image spans 5 units. A ball 3
    // units off centre is then 3/5 of the 20 pixels in a half, which gives the 12 used below.
    const GfCamera cam = {{0, 0, 0}, {0, 0, -5}, {0, 1, 0}, 90, 40, 40};
    std::vector<GfHit> hits(40 * 40);
    ASSERT_EQ(gfTraceCamera(scene, &cam, hits.data()), GF_OK);
    auto at = [&](int x, int y) { return hits[(size_t)y * 40 + x].key; };
    EXPECT_EQ(at(20, 20), 10);
    // The centre is 5 away and the radius 0.5, so the near side is at 4.5.
    EXPECT_NEAR(hits[20 * 40 + 20].t, 4.5f, 1e-4);
    // 3 units off at distance 5 with a 90 degree view: 0.3 of the half image.
    EXPECT_EQ(at(20, 20 + 12), 20) << "row 0 is the bottom, so up is larger y";
    EXPECT_EQ(at(20 + 12, 20), 30) << "x grows to the right";
    EXPECT_EQ(at(20, 20 - 12), -1);
    // Nothing stands below or to the left, so an image flipped in either direction fails here as
    // well as above.
    EXPECT_EQ(at(20 - 12, 20), -1);
    gfSceneRelease(scene);
}

TEST(RaytraceApi, BadInputIsRefusedWithItsStatusAndNothingTraced)
{
    const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float nanTri[9] = {0, 0, 0, 1, NAN, 0, 0, 1, 0};
    const float badBall[4] = {0, 0, 0, -1};
    const float infBall[4] = {0, INFINITY, 0, 1};
    GfScene* scene = (GfScene*)&scene; // must come back null on failure
    struct SceneCase {
        const char* name;
        const float* tris;
        size_t numTris;
        const float* balls;
        size_t numBalls;
        GfStatus status;
    } sceneCases[] = {
        {"triangles null", nullptr, 1, nullptr, 0, GF_ERROR_NULL},
        {"spheres null", tri, 1, nullptr, 2, GF_ERROR_NULL},
        {"NaN corner", nanTri, 1, nullptr, 0, GF_ERROR_NOT_FINITE},
        {"infinite centre", nullptr, 0, infBall, 1, GF_ERROR_NOT_FINITE},
        {"negative radius", nullptr, 0, badBall, 1, GF_ERROR_INVALID},
        {"too many", tri, (size_t)1 << 31, nullptr, 0, GF_ERROR_SIZE},
    };
    for (const SceneCase& c : sceneCases) {
        // Set again for each case, because the case before has left it null and a call that never
        // wrote it would go unnoticed.
        scene = (GfScene*)&scene;
        // In the "too many" case the array holds a single triangle, so the count has to be refused
        // before the corners are read.
        EXPECT_EQ(gfSceneCreate(c.tris, nullptr, c.numTris, c.balls, nullptr, c.numBalls, &scene), c.status) << c.name;
        EXPECT_EQ(scene, nullptr) << c.name;
    }
    EXPECT_EQ(gfSceneCreate(tri, nullptr, 1, nullptr, nullptr, 0, nullptr), GF_ERROR_NULL);
    ASSERT_EQ(gfSceneCreate(tri, nullptr, 1, nullptr, nullptr, 0, &scene), GF_OK);

    // Each case below spoils a copy of this camera in one respect. It looks along -z from z = 3,
    // so moving look to z = 3 puts the target on the eye, and an up of (0, 0, 1) is parallel to
    // the view.
    const GfCamera good = {{0.2f, 0.2f, 3}, {0.2f, 0.2f, 0}, {0, 1, 0}, 60, 8, 8};
    struct CameraCase {
        const char* name;
        void (*spoil)(GfCamera*);
        GfStatus status;
    } cameraCases[] = {
        {"zero width", [](GfCamera* c) { c->width = 0; }, GF_ERROR_SIZE},
        {"height not a multiple of 4", [](GfCamera* c) { c->height = 6; }, GF_ERROR_SIZE},
        {"negative height", [](GfCamera* c) { c->height = -8; }, GF_ERROR_SIZE},
        {"too wide", [](GfCamera* c) { c->width = 262144; }, GF_ERROR_SIZE},
        {"NaN eye", [](GfCamera* c) { c->eye[1] = NAN; }, GF_ERROR_NOT_FINITE},
        {"infinite up", [](GfCamera* c) { c->up[2] = -INFINITY; }, GF_ERROR_NOT_FINITE},
        {"NaN field of view", [](GfCamera* c) { c->fovDegrees = NAN; }, GF_ERROR_NOT_FINITE},
        {"field of view 0", [](GfCamera* c) { c->fovDegrees = 0; }, GF_ERROR_INVALID},
        {"field of view 180", [](GfCamera* c) { c->fovDegrees = 180; }, GF_ERROR_INVALID},
        {"eye on the target", [](GfCamera* c) { c->look[2] = 3; }, GF_ERROR_INVALID},
        {"up along the view", [](GfCamera* c) { c->up[1] = 0, c->up[2] = 1; }, GF_ERROR_INVALID},
    };
    // Exactly the 8 x 8 pixels of the good camera, filled with a mark that shows whether a refused
    // call wrote anything.
    std::vector<GfHit> hits(64, GfHit{7, 7, 7, 7});
    for (const CameraCase& c : cameraCases) {
        GfCamera cam = good;
        c.spoil(&cam);
        EXPECT_EQ(gfTraceCamera(scene, &cam, hits.data()), c.status) << c.name;
        GfRay ray;
        EXPECT_EQ(gfCameraRay(&cam, 0, 0, &ray), c.status) << c.name;
    }
    EXPECT_EQ(hits[0].key, 7) << "nothing written on a refusal";
    EXPECT_EQ(gfSceneSetTriangleTest(nullptr, GF_TRIANGLES_WATERTIGHT), GF_ERROR_NULL);
    EXPECT_EQ(gfSceneSetTriangleTest(scene, (GfTriangleTest)7), GF_ERROR_INVALID);
    EXPECT_EQ(gfTraceCamera(nullptr, &good, hits.data()), GF_ERROR_NULL);
    EXPECT_EQ(gfTraceCamera(scene, nullptr, hits.data()), GF_ERROR_NULL);
    EXPECT_EQ(gfTraceCamera(scene, &good, nullptr), GF_ERROR_NULL);
    GfRay pixel;
    // Columns run from 0 to 7, so 8 is the first one outside.
    EXPECT_EQ(gfCameraRay(&good, 8, 0, &pixel), GF_ERROR_SIZE);
    EXPECT_EQ(gfCameraRay(&good, 0, -1, &pixel), GF_ERROR_SIZE);

    // Starts one unit above the triangle's plane and meets it at (0.2, 0.2), inside the triangle,
    // hence the t of 1 expected below. Its infinite tmax is accepted, while an infinite tmin is
    // refused.
    const GfRay fine = {{0.2f, 0.2f, 1}, {0, 0, -1}, 0, INFINITY};
    struct RayCase {
        const char* name;
        void (*spoil)(GfRay*);
        GfStatus status;
    } rayCases[] = {
        {"NaN origin", [](GfRay* r) { r->origin[0] = NAN; }, GF_ERROR_NOT_FINITE},
        {"infinite direction", [](GfRay* r) { r->direction[1] = INFINITY; }, GF_ERROR_NOT_FINITE},
        {"NaN tmax", [](GfRay* r) { r->tmax = NAN; }, GF_ERROR_NOT_FINITE},
        {"infinite tmin", [](GfRay* r) { r->tmin = INFINITY; }, GF_ERROR_NOT_FINITE},
        {"zero direction", [](GfRay* r) { r->direction[2] = 0; }, GF_ERROR_INVALID},
    };
    for (const RayCase& c : rayCases) {
        GfRay rays[3] = {fine, fine, fine};
        // The last of three rays is the bad one, so the whole batch has to be checked before the
        // first hit is written.
        c.spoil(&rays[2]);
        EXPECT_EQ(gfTraceRays(scene, rays, 3, GF_NEAREST, hits.data()), c.status) << c.name;
    }
    EXPECT_EQ(hits[0].key, 7) << "nothing written on a refusal";
    EXPECT_EQ(gfTraceRays(scene, &fine, 0, GF_NEAREST, hits.data()), GF_ERROR_SIZE);
    EXPECT_EQ(gfTraceRays(scene, nullptr, 1, GF_NEAREST, hits.data()), GF_ERROR_NULL);
    EXPECT_EQ(gfTraceRays(scene, &fine, 1, (GfQuery)5, hits.data()), GF_ERROR_INVALID);
    ASSERT_EQ(gfTraceRays(scene, &fine, 1, GF_NEAREST, hits.data()), GF_OK);
    EXPECT_EQ(hits[0].key, 0) << "unkeyed triangles are numbered from 0";
    EXPECT_FLOAT_EQ(hits[0].t, 1);
    EXPECT_EQ(gfSetThreads(-1), GF_ERROR_SIZE);
    EXPECT_EQ(gfSetVectorPath((GfVectorPath)9), GF_ERROR_INVALID);
    gfSceneRelease(scene);
    // Releasing null must be harmless.
    gfSceneRelease(nullptr);
}

} // namespace
