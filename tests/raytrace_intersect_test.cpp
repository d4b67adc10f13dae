/*
 * Pins down the single-primitive tests that closest-hit search rests on: sphere and triangle
 * intersection in both scene layouts, the box slab test and boxNormal. Each table row gives a ray
 * and its expected outcome. For spheres and triangles the same starting ray is copied for each
 * layout; a hit is checked field by field, including fields that must stay untouched, and a miss
 * must leave the ray unchanged byte for byte.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "raytrace/intersect.h"
#include "support/raytrace_fixtures.h"

namespace {

const float INF = INFINITY;

// ---------------------------------------------------------------------------
// Spheres: unit sphere at the origin.
// ---------------------------------------------------------------------------
struct SphereCase {
    const char* what;
    vec3 origin;
    vec3 direction;
    float t0; // the ray's t before the test
    // The expected return value; t and normal below are read only when it is 1.
    int hit;
    float t;
    vec3 normal;
};

// The ray from z = -5 meets the sphere at 4. A recorded distance of 3 is kept, while 4 and 4.5 are
// both replaced, so the comparison includes equality. A ray starting inside does not hit the far
// side, and a tangent ray counts as a hit.
const SphereCase sphereCases[] = {
    {"head-on", vec_make(0, 0, -5), vec_make(0, 0, 1), INF, 1, 4, vec_make(0, 0, -1)},
    {"grazing hits", vec_make(1, 0, -5), vec_make(0, 0, 1), INF, 1, 5, vec_make(1, 0, 0)},
    {"just outside misses", vec_make(1.0001f, 0, -5), vec_make(0, 0, 1), INF, 0, 0, {}},
    {"from inside misses", vec_make(0, 0, 0), vec_make(0, 0, 1), INF, 0, 0, {}},
    {"behind misses", vec_make(0, 0, 5), vec_make(0, 0, 1), INF, 0, 0, {}},
    {"nearer hit kept", vec_make(0, 0, -5), vec_make(0, 0, 1), 3, 0, 0, {}},
    {"equal distance replaces", vec_make(0, 0, -5), vec_make(0, 0, 1), 4, 1, 4,
     vec_make(0, 0, -1)},
    {"farther hit replaced", vec_make(0, 0, -5), vec_make(0, 0, 1), 4.5f, 1, 4,
     vec_make(0, 0, -1)},
};

void PrintTo(const SphereCase& c, std::ostream* os)
{
    *os << c.what;
}

class SphereTest : public ::testing::TestWithParam<SphereCase> {};

// Runs one ray against the same sphere in both layouts; they must agree on the hit, distance and
// normal and differ only in the material tag.
TEST_P(SphereTest, BothLayoutsFollowTheClosestHitRule)
{
    const SphereCase& c = GetParam();
    AuthoredScene a;
    a.spheres.push_back(storageSphere(vec_make(0, 0, 0), 1, 42));
    SceneAOS aos = buildAOS(a);
    Scene soa = buildSoA(a);

    Ray start = makeRay(c.origin, c.direction, 9);
    start.origin.w = 0.25f; // the normal of a sphere hit carries the origin's w
    start.t = c.t0;
    Ray ra = start, rs = start;
    EXPECT_EQ(intersectSphereAOS(&aos, 0, &ra), c.hit);
    EXPECT_EQ(intersectSphere(&soa, 0, &rs), c.hit);

    if (c.hit) {
        for (const Ray* r : {&ra, &rs}) {
            EXPECT_FLOAT_EQ(r->t, c.t);
            EXPECT_NEAR(r->normal.x, c.normal.x, 1e-6);
            EXPECT_NEAR(r->normal.y, c.normal.y, 1e-6);
            EXPECT_NEAR(r->normal.z, c.normal.z, 1e-6);
            EXPECT_EQ(r->normal.w, 0.25f);
            // A sphere hit has no surface coordinates to record, so u and v must keep the
            // sentinel.
            EXPECT_EQ(r->u, SENTINEL);
            EXPECT_EQ(r->v, SENTINEL);
        }
        EXPECT_EQ(ra.m.reflect, 42);
        EXPECT_EQ(rs.m.reflect, SENTINEL_TAG); // no materials in a Scene
    } else {
        // Comparing all bytes catches a test that stores a distance or normal before it has
        // decided on a miss.
        EXPECT_EQ(memcmp(&ra, &start, sizeof(Ray)), 0);
        EXPECT_EQ(memcmp(&rs, &start, sizeof(Ray)), 0);
    }
    freeAOS(aos);
    deallocScene(soa);
}

INSTANTIATE_TEST_SUITE_P(Intersect, SphereTest, ::testing::ValuesIn(sphereCases));

// ---------------------------------------------------------------------------
// Triangles: (0,0,0), (1,0,0), (0,1,0), normal (0,0,1).
// ---------------------------------------------------------------------------
struct TriangleCase {
    const char* what;
    vec3 origin;
    vec3 direction;
    float t0;
    int hit;
    // Position along the two edges from the first corner. For this triangle u is the hit's x and v
    // its y; all three values are read only on a hit.
    float t, u, v;
};

const TriangleCase triangleCases[] = {
    {"front face", vec_make(0.25f, 0.25f, 1), vec_make(0, 0, -1), INF, 1, 1, 0.25f, 0.25f},
    {"back face", vec_make(0.25f, 0.25f, -1), vec_make(0, 0, 1), INF, 1, 1, 0.25f, 0.25f},
    {"corner at pt0", vec_make(0, 0, 1), vec_make(0, 0, -1), INF, 1, 1, 0, 0},
    {"far edge u+v=1", vec_make(0.5f, 0.5f, 1), vec_make(0, 0, -1), INF, 1, 1, 0.5f, 0.5f},
    {"edge v=0", vec_make(0.5f, 0, 1), vec_make(0, 0, -1), INF, 1, 1, 0.5f, 0},
    {"beyond far edge", vec_make(0.6f, 0.6f, 1), vec_make(0, 0, -1), INF, 0, 0, 0, 0},
    {"u below 0", vec_make(-0.01f, 0.5f, 1), vec_make(0, 0, -1), INF, 0, 0, 0, 0},
    {"parallel", vec_make(0.25f, 0.25f, 1), vec_make(1, 0, 0), INF, 0, 0, 0, 0},
    {"nearer than eps", vec_make(0.25f, 0.25f, 0.00005f), vec_make(0, 0, -1), INF, 0, 0, 0, 0},
    {"just beyond eps", vec_make(0.25f, 0.25f, 0.0002f), vec_make(0, 0, -1), INF, 1, 0.0002f,
     0.25f, 0.25f},
    {"behind", vec_make(0.25f, 0.25f, -1), vec_make(0, 0, -1), INF, 0, 0, 0, 0},
    {"nearer hit kept", vec_make(0.25f, 0.25f, 1), vec_make(0, 0, -1), 0.5f, 0, 0, 0, 0},
    {"equal distance replaces", vec_make(0.25f, 0.25f, 1), vec_make(0, 0, -1), 1, 1, 1, 0.25f,
     0.25f},
};

void PrintTo(const TriangleCase& c, std::ostream* os)
{
    *os << c.what;
}

class TriangleTest : public ::testing::TestWithParam<TriangleCase> {};

TEST_P(TriangleTest, BothLayoutsFollowTheClosestHitRule)
{
    const TriangleCase& c = GetParam();
    AuthoredScene a;
    a.tris.push_back(storageTriangle(vec_make(0, 0, 0), vec_make(1, 0, 0), vec_make(0, 1, 0), 7));
    SceneAOS aos = buildAOS(a);
    // Set on the built scene, not on the authored one, so it reaches only the array-of-structures
    // test.
    aos.tris[0].normal.w = 0.5f; // the whole stored normal is copied
    Scene soa = buildSoA(a);

    Ray start = makeRay(c.origin, c.direction, 3);
    start.t = c.t0;
    Ray ra = start, rs = start;
    EXPECT_EQ(intersectTriangleAOS(&aos.tris[0], &ra), c.hit);
    EXPECT_EQ(intersectTriangle(&soa, 0, &rs), c.hit);

    if (c.hit) {
        EXPECT_FLOAT_EQ(ra.t, c.t);
        EXPECT_FLOAT_EQ(rs.t, c.t);
        // Only the array-of-structures form records u and v, so they are checked on its ray alone.
        EXPECT_FLOAT_EQ(ra.u, c.u);
        EXPECT_FLOAT_EQ(ra.v, c.v);
        EXPECT_EQ(ra.m.reflect, 7);
        EXPECT_EQ(ra.normal.x, 0);
        EXPECT_EQ(ra.normal.y, 0);
        EXPECT_EQ(ra.normal.z, 1);
        EXPECT_EQ(ra.normal.w, 0.5f);
        // The structure-of-arrays form writes t and the normal's x, y, z only.
        EXPECT_EQ(rs.normal.x, 0);
        EXPECT_EQ(rs.normal.y, 0);
        EXPECT_EQ(rs.normal.z, 1);
        EXPECT_EQ(rs.normal.w, SENTINEL);
        EXPECT_EQ(rs.u, SENTINEL);
        EXPECT_EQ(rs.v, SENTINEL);
        EXPECT_EQ(rs.m.reflect, SENTINEL_TAG);
    } else {
        EXPECT_EQ(memcmp(&ra, &start, sizeof(Ray)), 0);
        EXPECT_EQ(memcmp(&rs, &start, sizeof(Ray)), 0);
    }
    freeAOS(aos);
    deallocScene(soa);
}

INSTANTIATE_TEST_SUITE_P(Intersect, TriangleTest, ::testing::ValuesIn(triangleCases));

// ---------------------------------------------------------------------------
// Slab test and face normal: box (-1,-1,-1)-(1,1,1).
// ---------------------------------------------------------------------------
AABB unitBox()
{
    AABB b;
    b.min = vec_make(-1, -1, -1);
    b.max = vec_make(1, 1, 1);
    return b;
}

struct BoxCase {
    const char* what;
    vec3 origin;
    vec3 direction;
    int hit;
    // Distance to where the ray has entered all the slabs it crosses. It is negative when that
    // point lies behind the origin, and it is checked on misses too.
    float entry;
};

// A hit needs an entry distance above 0, so starting inside (-1) or on the face (0) is none. The
// edge case has a direction of length sqrt(2), yet distances are true lengths: x enters at sqrt(2)
// just as z leaves, and equality still hits. From x = 2.01 the entry is 1.01 * sqrt(2), after z
// has left, so it misses.
const BoxCase boxCases[] = {
    {"enters ahead (infinite inv_dir on x, y)", vec_make(0, 0, -5), vec_make(0, 0, 1), 1, 4},
    {"origin inside", vec_make(0, 0, 0), vec_make(0, 0, 1), 0, -1},
    {"origin on the face", vec_make(0, 0, -1), vec_make(0, 0, 1), 0, 0},
    {"box behind", vec_make(0, 0, 5), vec_make(0, 0, 1), 0, -6},
    {"parallel outside the y slab", vec_make(0, 2, -5), vec_make(0, 0, 1), 0, 4},
    {"grazes an edge", vec_make(2, 0, 0), vec_make(-1, 0, -1), 1, sqrtf(2.0f)},
    // Parallel to a slab and starting on one of its planes: inside the slab.
    {"parallel, on the y minimum plane", vec_make(0.5f, -1, -5), vec_make(0, 0, 1), 1, 4},
    {"parallel, on the z maximum plane", vec_make(-5, 0.5f, 1), vec_make(1, 0, 0), 1, 4},
    {"parallel, just off the z maximum plane", vec_make(-5, 0.5f, 1.0001f), vec_make(1, 0, 0), 0, 4},
    {"passes beside the edge", vec_make(2.01f, 0, 0), vec_make(-1, 0, -1), 0, 1.01f * sqrtf(2.0f)},
};

void PrintTo(const BoxCase& c, std::ostream* os)
{
    *os << c.what;
}

class BoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxTest, SlabTestAndEntryDistance)
{
    const BoxCase& c = GetParam();
    Ray r = makeRay(c.origin, c.direction, 0);
    // Starts at a value no case expects, so an entry distance left unwritten would fail the check.
    float entry = SENTINEL;
    EXPECT_EQ(AABBintersection(unitBox(), &r, &entry), c.hit);
    EXPECT_NEAR(entry, c.entry, 1e-5); // written whatever the outcome
}

INSTANTIATE_TEST_SUITE_P(Intersect, BoxTest, ::testing::ValuesIn(boxCases));

struct FaceCase {
    const char* what;
    vec3 origin;
    vec3 direction;
    // Distance along the ray of the point whose face is wanted; it need not be a hit.
    float t;
    // One component for each axis: -1 or 1 on that face, 0 away from it. On an edge two are set,
    // so the vector is not of unit length.
    vec3 normal;
};

const FaceCase faceCases[] = {
    {"entry face", vec_make(0, 0, -5), vec_make(0, 0, 1), 4, vec_make(0, 0, -1)},
    {"centre", vec_make(0, 0, -5), vec_make(0, 0, 1), 5, vec_make(0, 0, 0)},
    {"exit face", vec_make(0, 0, -5), vec_make(0, 0, 1), 6, vec_make(0, 0, 1)},
    {"edge", vec_make(2, 0, 0), vec_make(-1, 0, -1), sqrtf(2.0f), vec_make(1, 0, -1)},
    {"rounding short of the face is lifted", vec_make(0.999995f, 0, -5), vec_make(0, 0, 1), 4,
     vec_make(1, 0, -1)},
    {"well short of the face is not", vec_make(0.9999f, 0, -5), vec_make(0, 0, 1), 4,
     vec_make(0, 0, -1)},
};

void PrintTo(const FaceCase& c, std::ostream* os)
{
    *os << c.what;
}

class FaceTest : public ::testing::TestWithParam<FaceCase> {};

TEST_P(FaceTest, BoxNormal)
{
    const FaceCase& c = GetParam();
    Ray r = makeRay(c.origin, c.direction, 0);
    vec3 n = boxNormal(unitBox(), r, c.t);
    // Exact comparison works because the components are whole numbers, not rounded coordinates.
    EXPECT_EQ(n.x, c.normal.x);
    EXPECT_EQ(n.y, c.normal.y);
    EXPECT_EQ(n.z, c.normal.z);
    EXPECT_EQ(n.w, 0);
}

INSTANTIATE_TEST_SUITE_P(Intersect, FaceTest, ::testing::ValuesIn(faceCases));

} // namespace
