// Every traversal against brute force on random scenes and ray batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "raytrace/dacrt.h"
#include "raytrace/intersect.h"
#include "support/raytrace_fixtures.h"

namespace {

// Uniform numbers from the raw generator output, which the standard fixes,
// so a seed means the same scene everywhere.
struct Rng {
    std::mt19937 g;
    explicit Rng(uint32_t seed) : g(seed) {}
    float uniform(float lo, float hi) { return lo + (hi - lo) * (float)(g() >> 8) * 0x1p-24f; }
    int below(int n) { return (int)(((uint64_t)g() * (uint64_t)n) >> 32); }
    bool chance(float p) { return uniform(0, 1) < p; }
    vec3 inBox(float l) { return vec_make(uniform(-l, l), uniform(-l, l), uniform(-l, l)); }
    vec3 direction()
    {
        for (;;) {
            vec3 d = inBox(1);
            float len = vec_length(d);
            if (len > 0.1f && len <= 1)
                return d;
        }
    }
};

// ---------------------------------------------------------------------------
// Scenes: triangles and spheres of every size from a dust grain to larger
// than the scene, degenerate and flat triangles, zero radii, exact
// duplicates, and primitives big enough to straddle many cuts.
// ---------------------------------------------------------------------------
float sizeClass(Rng& rng, float extent)
{
    switch (rng.below(5)) {
    case 0:
        return 1e-4f;
    case 1:
        return 0.02f * extent;
    case 2:
        return 0.1f * extent;
    case 3:
        return 0.4f * extent;
    default:
        return 2.0f * extent;
    }
}

AuthoredScene randomScene(Rng& rng, int numtris, int numspheres)
{
    AuthoredScene a;
    float extent = rng.chance(0.5f) ? 1.0f : 20.0f;
    vec3 offset = rng.chance(0.7f) ? vec_make(0, 0, 0) : rng.inBox(100);
    for (int i = 0; i < numtris; i++) {
        if (i > 0 && rng.chance(0.05f)) { // an exact duplicate
            StorageTriangle t = a.tris[rng.below(i)];
            t.mat.reflect = i;
            a.tris.push_back(t);
            continue;
        }
        vec3 c = vec_add(rng.inBox(extent), offset);
        float s = sizeClass(rng, extent);
        vec3 p[3];
        for (vec3& q : p)
            q = vec_add(c, vec_mul(rng.inBox(1), vec_dup(s)));
        switch (rng.below(10)) {
        case 0: // collinear
            p[2] = vec_add(p[0], vec_mul(vec_sub(p[1], p[0]), vec_dup(0.5f)));
            break;
        case 1: // a point
            p[1] = p[0];
            p[2] = p[0];
            break;
        case 2: // flat along an axis
        case 3: {
            int k = rng.below(3);
            p[1].xyz[k] = p[0].xyz[k];
            p[2].xyz[k] = p[0].xyz[k];
            break;
        }
        default:
            break;
        }
        a.tris.push_back(storageTriangle(p[0], p[1], p[2], i));
    }
    for (int i = 0; i < numspheres; i++) {
        if (i > 0 && rng.chance(0.05f)) {
            StorageSphere sp = a.spheres[rng.below(i)];
            sp.mat.reflect = 100000 + i;
            a.spheres.push_back(sp);
            continue;
        }
        float r = rng.chance(0.1f) ? 0.0f : 0.5f * sizeClass(rng, extent);
        a.spheres.push_back(storageSphere(vec_add(rng.inBox(extent), offset), r, 100000 + i));
    }
    return a;
}

bool inside(AABB b, vec3 p)
{
    for (int k = 0; k < 3; k++)
        if (!(p.xyz[k] >= b.min.xyz[k] && p.xyz[k] <= b.max.xyz[k]))
            return false;
    return true;
}

vec3 centreOf(AABB b)
{
    return vec_mul(vec_add(b.min, b.max), vec_dup(0.5f));
}

float sizeOf(AABB b)
{
    return vec_length(vec_sub(b.max, b.min));
}

// ---------------------------------------------------------------------------
// Rays from outside the root box: camera rows fanning across the scene, rays
// aimed at random points of the box, stray directions, groups of identical
// rays, and rays parallel to the planes through the box centre (where the
// first cuts fall) starting on them.
// ---------------------------------------------------------------------------
vec3 outsidePoint(Rng& rng, AABB b)
{
    for (;;) {
        vec3 p = vec_add(centreOf(b), vec_mul(vec_norm(rng.direction()),
                                              vec_dup(sizeOf(b) * rng.uniform(0.6f, 2.0f))));
        if (!inside(b, p))
            return p;
    }
}

std::vector<Ray> outsideRays(Rng& rng, AABB b, int n)
{
    std::vector<Ray> rays;
    vec3 target = centreOf(b);
    while ((int)rays.size() < n) {
        size_t id = rays.size();
        switch (rng.below(5)) {
        case 0: { // a camera row aimed at the box
            vec3 eye = outsidePoint(rng, b);
            vec3 forward = vec_norm(vec_sub(vec_add(target, rng.inBox(0.3f * sizeOf(b))), eye));
            vec3 right = vec_norm(vec_cross(forward, vec_make(0, 1, 0.01f)));
            int count = 20 + rng.below(300);
            for (int x = 0; x < count && (int)rays.size() < n; x++) {
                float xf = x * (1.0f / count) - 0.5f;
                rays.push_back(makeRay(eye, vec_add(vec_mul(right, vec_dup(xf)), forward),
                                       rays.size()));
            }
            break;
        }
        case 1: { // identical rays
            vec3 eye = outsidePoint(rng, b);
            vec3 d = vec_sub(vec_add(target, rng.inBox(0.5f * sizeOf(b))), eye);
            int count = 20 + rng.below(20);
            for (int k = 0; k < count && (int)rays.size() < n; k++)
                rays.push_back(makeRay(eye, d, rays.size()));
            break;
        }
        case 2: { // in a plane through the box centre, parallel to it
            int k = rng.below(3);
            vec3 eye = outsidePoint(rng, b);
            eye.xyz[k] = target.xyz[k];
            if (inside(b, eye))
                break;
            vec3 d = vec_sub(vec_add(target, rng.inBox(0.5f * sizeOf(b))), eye);
            d.xyz[k] = 0;
            if (vec_length(d) > 0)
                rays.push_back(makeRay(eye, d, id));
            break;
        }
        case 3:
            rays.push_back(makeRay(outsidePoint(rng, b), rng.direction(), id));
            break;
        default: {
            vec3 eye = outsidePoint(rng, b);
            vec3 aim = vec_add(target, vec_mul(rng.inBox(0.5f), vec_sub(b.max, b.min)));
            rays.push_back(makeRay(eye, vec_sub(aim, eye), id));
            break;
        }
        }
    }
    return rays;
}

// ---------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------
// Record arrays equal byte for byte (empty ones have no data pointer).
template <class T>
bool sameRecords(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() &&
           (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

template <class T>
bool sameMultiset(std::vector<T> a, std::vector<T> b)
{
    auto less = [](const T& x, const T& y) { return memcmp(&x, &y, sizeof(T)) < 0; };
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    return sameRecords(a, b);
}

// Sphere records have padding, which no builder writes: compare the fields.
std::vector<Sphere> canonical(const std::vector<Sphere>& in)
{
    std::vector<Sphere> out;
    for (const Sphere& s : in) {
        Sphere c;
        memset(&c, 0, sizeof c);
        c.origin = s.origin;
        c.radius = s.radius;
        c.m = s.m;
        out.push_back(c);
    }
    return out;
}

bool isPermutation(std::vector<int> v, size_t n)
{
    std::sort(v.begin(), v.end());
    for (size_t i = 0; i < v.size(); i++)
        if (v[i] != (int)i)
            return false;
    return v.size() == n;
}

bool sameBits(const Ray& a, const Ray& b, size_t offset, size_t size)
{
    return memcmp((const char*)&a + offset, (const char*)&b + offset, size) == 0;
}

// The arrays come back permuted and every ray keeps its identity.
void checkOrders(Traversal which, const TraceOutcome& o, const std::vector<Ray>& rays,
                 const SceneAOS& scene)
{
    std::vector<Triangle> tris(scene.tris, scene.tris + scene.numtris);
    std::vector<Sphere> spheres =
        canonical(std::vector<Sphere>(scene.spheres, scene.spheres + scene.numspheres));
    std::vector<Sphere> tracedSpheres = canonical(o.spheres);
    std::vector<int> ids;
    for (const Ray& r : o.rays)
        ids.push_back((int)r.id);
    ASSERT_TRUE(isPermutation(ids, rays.size())) << "ray ids";
    for (const Ray& r : o.rays) {
        const Ray& before = rays[r.id];
        EXPECT_TRUE(sameBits(r, before, offsetof(Ray, origin), 3 * sizeof(vec3)))
            << "ray " << r.id << " lost its origin or direction";
        EXPECT_EQ(r.bounces, before.bounces);
    }
    switch (which) {
    case TRAVERSE_AOS:
        EXPECT_TRUE(sameMultiset(o.tris, tris));
        EXPECT_TRUE(sameMultiset(tracedSpheres, spheres));
        break;
    case TRAVERSE_AOS_INDIRECT2:
        EXPECT_TRUE(sameRecords(o.tris, tris));
        EXPECT_TRUE(sameMultiset(tracedSpheres, spheres));
        for (size_t i = 0; i < o.sphereIndex.size(); i++)
            EXPECT_EQ(o.sphereIndex[i], (int)i);
        break;
    default:
        if (which == TRAVERSE_INDIRECT_AOS) {
            EXPECT_TRUE(sameRecords(o.tris, tris));
            EXPECT_TRUE(sameRecords(tracedSpheres, spheres));
        }
        EXPECT_TRUE(isPermutation(o.sphereIndex, spheres.size()));
        break;
    }
    if (which != TRAVERSE_AOS) {
        for (size_t i = 0; i < o.rays.size(); i++)
            EXPECT_EQ(o.rays[i].id, i) << "the indirect traversals keep the ray order";
        EXPECT_TRUE(isPermutation(o.rayIndex, rays.size()));
        EXPECT_TRUE(isPermutation(o.triIndex, tris.size()));
    }
}

// Each ray holds the brute-force nearest distance, and what it recorded is a
// hit at that distance on the primitive it names.
void checkHits(Traversal which, const std::vector<Ray>& traced, const std::vector<Ray>& expected,
               SceneAOS* scene, uint32_t seed)
{
    int reported = 0;
    for (size_t k = 0; k < traced.size(); k++) {
        const Ray& r = traced[k];
        if (r.t != expected[k].t && reported++ < 5)
            ADD_FAILURE() << "seed " << seed << ", ray " << k << ": t " << r.t
                          << ", brute force " << expected[k].t;
        if (r.t == INFINITY) {
            EXPECT_EQ(r.normal.x, SENTINEL);
            EXPECT_EQ(r.u, SENTINEL);
            EXPECT_EQ(r.m.reflect, SENTINEL_TAG);
            continue;
        }
        if (which == TRAVERSE_INDIRECT)
            continue; // no materials to name the primitive
        Ray alone = makeRay(r.origin, r.direction, r.id);
        alone.direction = r.direction;
        alone.inv_dir = r.inv_dir;
        int tag = r.m.reflect;
        if (tag >= 100000) {
            int i = tag - 100000;
            ASSERT_LT(i, (int)scene->numspheres);
            intersectSphereAOS(scene, i, &alone);
        } else {
            ASSERT_GE(tag, 0);
            ASSERT_LT(tag, (int)scene->numtris);
            intersectTriangleAOS(&scene->tris[tag], &alone);
            EXPECT_EQ(alone.u, r.u);
            EXPECT_EQ(alone.v, r.v);
        }
        EXPECT_EQ(alone.t, r.t) << "seed " << seed << ", ray " << k << " names primitive " << tag;
    }
}

bool sameBitsF(float a, float b)
{
    return memcmp(&a, &b, sizeof a) == 0;
}

// The row traversal on ray arrays does what the record traversal does: the
// same rays in the same order with the same hit fields, bit for bit, and
// the primitives in the same order.
void checkSameAsRecords(const TraceOutcome& batch, const TraceOutcome& records, uint32_t seed)
{
    ASSERT_EQ(batch.rays.size(), records.rays.size());
    int reported = 0;
    for (size_t k = 0; k < batch.rays.size() && reported < 5; k++) {
        const Ray& a = batch.rays[k];
        const Ray& b = records.rays[k];
        bool same = a.id == b.id && sameBitsF(a.t, b.t) && sameBitsF(a.u, b.u) && sameBitsF(a.v, b.v) &&
                    a.m.reflect == b.m.reflect && a.m.eval == b.m.eval;
        for (int c = 0; c < 4; c++)
            same = same && sameBitsF(a.normal.xyz[c], b.normal.xyz[c]);
        if (!same) {
            ADD_FAILURE() << "seed " << seed << ", position " << k << ": ray " << a.id << " t " << a.t
                          << ", the record traversal has ray " << b.id << " t " << b.t;
            reported++;
        }
    }
    ASSERT_EQ(batch.tris.size(), records.tris.size());
    for (size_t i = 0; i < batch.tris.size(); i++)
        EXPECT_EQ(batch.tris[i].m.reflect, records.tris[i].m.reflect) << "triangle position " << i;
    ASSERT_EQ(batch.spheres.size(), records.spheres.size());
    for (size_t i = 0; i < batch.spheres.size(); i++)
        EXPECT_EQ(batch.spheres[i].m.reflect, records.spheres[i].m.reflect) << "sphere position " << i;
}

// The frame traversal leaves the rays where they were.
void checkInPlace(const TraceOutcome& o, const std::vector<Ray>& rays)
{
    ASSERT_EQ(o.rays.size(), rays.size());
    for (size_t k = 0; k < rays.size(); k++)
        EXPECT_EQ(o.rays[k].id, rays[k].id);
}

// A small camera image of the scene: mostly from outside its box looking
// roughly at the centre, sometimes from inside looking anywhere, with an up
// at any angle to lookat but not along it, lookat and right of any length
// (the field of view), and a tile size from below the packet to larger
// than the image, most of them not dividing it. A full-size view is the
// effects' 1920 x 1080, where a pixel is a small fraction of the view.
struct RandomView {
    CameraView view;
    int tile;
    bool fromInside;
};

RandomView randomView(Rng& rng, AABB b, bool fullSize)
{
    RandomView r;
    Camera& cam = r.view.cam;
    vec3 forward;
    r.fromInside = !rng.chance(0.8f);
    if (!r.fromInside) {
        cam.center = outsidePoint(rng, b);
        forward = vec_norm(vec_sub(vec_add(centreOf(b), rng.inBox(0.3f * sizeOf(b))), cam.center));
    } else {
        for (int k = 0; k < 3; k++)
            cam.center.xyz[k] = rng.uniform(b.min.xyz[k], b.max.xyz[k]);
        cam.center.w = 0;
        forward = vec_norm(rng.direction());
    }
    for (;;) {
        cam.up = vec_norm(rng.direction());
        if (vec_length(vec_cross(cam.up, forward)) > 0.2f)
            break;
    }
    cam.lookat = vec_mul(forward, vec_dup(rng.uniform(0.5f, 2.0f)));
    r.view.right = vec_mul(vec_norm(vec_cross(forward, cam.up)), vec_dup(rng.uniform(0.5f, 1.5f)));
    r.view.width = 4 * (3 + rng.below(10));
    r.view.height = 4 * (2 + rng.below(8));
    const int tiles[] = {2, 4, 8, 10, 20, 64};
    r.tile = tiles[rng.below(6)];
    if (fullSize) {
        r.view.width = 1920;
        r.view.height = 1080;
        r.tile = 16;
    }
    return r;
}

struct Shape {
    int tris, spheres, rays;
};

const Shape shapes[] = {
    {0, 0, 40},     {1, 0, 40},     {0, 1, 40},     {15, 0, 300},  {16, 0, 300},
    {0, 16, 300},   {40, 40, 500},  {300, 0, 800},  {0, 200, 800}, {300, 60, 1000},
    {1500, 20, 600}, {3000, 0, 400}, {2000, 200, 300},
};

TEST(DacrtProperty, EveryTraversalFindsTheBruteForceNearestHit)
{
    int seenFrom[2] = {0, 0}; // views with a hit, from outside and from inside
    int fullSizeHits = 0;     // full-size views with a hit
    for (uint32_t seed = 1; seed <= 300; seed++) {
        Rng rng(seed * 7919u);
        const Shape& shape = shapes[seed % (sizeof shapes / sizeof shapes[0])];
        AuthoredScene a = randomScene(rng, shape.tris, shape.spheres);
        SceneAOS scene = buildAOS(a);
        AABB bounds = AABBFromSceneAOS(&scene);
        if (shape.tris + shape.spheres == 0) { // the box is empty; aim near the origin
            bounds.min = vec_make(-1, -1, -1);
            bounds.max = vec_make(1, 1, 1);
        }
        std::vector<Ray> rays = outsideRays(rng, bounds, shape.rays);
        std::vector<Ray> expected = rays;
        bruteForce(expected.data(), expected.size(), &scene);

        Camera cam = {outsidePoint(rng, bounds), vec_make(1, 0, 0), vec_make(0, 1, 0)};
        TraceOutcome records;
        for (Traversal which : ALL_TRAVERSALS) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << traversalName(which)
                                              << ", " << shape.tris << " triangles, "
                                              << shape.spheres << " spheres, " << shape.rays
                                              << " rays");
            TraceOutcome o = traceWith(which, a, rays, cam);
            checkOrders(which, o, rays, scene);
            checkHits(which, byId(o), expected, &scene, seed);
            if (which == TRAVERSE_AOS)
                records = o;
        }
        {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", DACRTWorkingNoEarlyTermBatch");
            checkSameAsRecords(traceWith(TRAVERSE_BATCH, a, rays, cam), records, seed);
        }
        {
            int tiles = 1 + (int)(seed % 3);
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", DACRTFrame, " << tiles << " tile(s)");
            TraceOutcome o = traceWith(TRAVERSE_FRAME, a, rays, cam, 0, nullptr, tiles);
            checkInPlace(o, rays);
            checkHits(TRAVERSE_FRAME, o.rays, expected, &scene, seed);
        }
        {
            // One seed in 25 at full size, brute force on as many rows as
            // about 3 x 10^8 ray-primitive tests allow.
            const bool fullSize = seed % 25 == 0;
            RandomView v = randomView(rng, bounds, fullSize);
            const long prims = 1 + shape.tris + shape.spheres;
            const int rowStep = fullSize ? (int)(1 + (long)v.view.width * v.view.height * prims / 300000000) : 1;
            const int firstRow = (int)(seed % rowStep);
            std::vector<Ray> truth = bruteForceView(v.view, a, rowStep, firstRow);
            CameraComparison c = compareCamera(v.view, a, v.tile, truth, rowStep, firstRow);
            EXPECT_EQ(c.differences, "") << "seed " << seed << ", DACRTCamera, " << v.view.width << " x "
                                         << v.view.height << ", tile " << v.tile << ", rows 1 in " << rowStep;
            seenFrom[v.fromInside] += c.hits > 0;
            fullSizeHits += fullSize && c.hits > 0;
        }
        freeAOS(scene);
        if (HasFailure())
            break;
    }
    EXPECT_GT(seenFrom[0], 0) << "views from outside see the scenes";
    EXPECT_GT(seenFrom[1], 0) << "views from inside see the scenes";
    EXPECT_GT(fullSizeHits, 0) << "full-size views see the scenes";
}

// Rays starting inside the root box skip the boxes that hold their origin,
// so their hits are not the brute-force ones; the traversal must still end
// and leave every array a permutation. The frame traversal follows such
// rays from their origin and must find the brute-force hits all the same.
TEST(DacrtProperty, RaysFromInsideTheBoxStillEndAndKeepTheirIdentity)
{
    for (uint32_t seed = 1; seed <= 12; seed++) {
        Rng rng(seed * 104729u);
        const Shape& shape = shapes[6 + seed % 7];
        AuthoredScene a = randomScene(rng, shape.tris, shape.spheres);
        SceneAOS scene = buildAOS(a);
        AABB bounds = AABBFromSceneAOS(&scene);
        std::vector<Ray> rays;
        for (int k = 0; k < shape.rays; k++) {
            vec3 p;
            for (int j = 0; j < 3; j++)
                p.xyz[j] = rng.uniform(bounds.min.xyz[j], bounds.max.xyz[j]);
            // some identical groups among them
            if (k > 0 && rng.chance(0.3f))
                rays.push_back(makeRay(rays.back().origin, rays.back().direction, k));
            else
                rays.push_back(makeRay(p, rng.direction(), k));
        }
        std::vector<Ray> expected = rays;
        bruteForce(expected.data(), expected.size(), &scene);
        Camera cam = {centreOf(bounds), vec_make(1, 0, 0), vec_make(0, 1, 0)};
        for (Traversal which : ALL_TRAVERSALS) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << traversalName(which));
            TraceOutcome o = traceWith(which, a, rays, cam);
            checkOrders(which, o, rays, scene);
            // Never nearer than the true nearest hit.
            std::vector<Ray> traced = byId(o);
            for (size_t k = 0; k < traced.size(); k++)
                EXPECT_GE(traced[k].t, expected[k].t) << "ray " << k;
        }
        {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", DACRTFrame");
            TraceOutcome o = traceWith(TRAVERSE_FRAME, a, rays, cam, 0, nullptr, 2);
            checkInPlace(o, rays);
            checkHits(TRAVERSE_FRAME, o.rays, expected, &scene, seed);
        }
        freeAOS(scene);
        if (HasFailure())
            break;
    }
}

} // namespace
