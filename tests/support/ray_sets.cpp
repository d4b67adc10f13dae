/*
 * Builds test scenes and rays, traces the same rays by brute force and by the fast traversal, and
 * reports where the two disagree. A scene is filled through its add methods and then closed by
 * finish(), which numbers the primitives, measures the bounds and points the packed view at the
 * vectors. Ray sets hand out raw views of their own vectors, so a trace overwrites t, u, v and hit
 * in place; a test has to keep an untraced copy, since compareRaySets needs the input beside both
 * results.
 */
#include "support/ray_sets.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "raytrace/fast/dacrt_rays.h"

float uniform(std::mt19937& g, float lo, float hi)
{
    // The top 24 bits of the draw fit a float exactly, so the factor runs in even steps from 0 to
    // just under 1: a draw of 0x80000000 becomes 8388608 / 2^24 = 0.5, halfway from lo to hi.
    return lo + (hi - lo) * (float)(g() >> 8) * 0x1p-24f;
}

// Keeps only points inside the unit ball, as normalising the cube's corners too would crowd
// directions towards them. Very short vectors are redrawn as well, so the number of draws taken
// from g varies.
vec3 randomDirection(std::mt19937& g)
{
    for (;;) {
        vec3 d = vec_make(uniform(g, -1, 1), uniform(g, -1, 1), uniform(g, -1, 1));
        float l = vec_length(d);
        if (l > 0.05f && l <= 1)
            return vec_norm(d);
    }
}

vec3 randomPoint(std::mt19937& g, vec3 lo, vec3 hi, float widen)
{
    vec3 c = vec_mid(lo, hi), p;
    for (int k = 0; k < 3; k++) {
        float half = 0.5f * (hi.xyz[k] - lo.xyz[k]) * widen;
        p.xyz[k] = uniform(g, c.xyz[k] - half, c.xyz[k] + half);
    }
    p.w = 0;
    return p;
}

// Keeps the triangle twice: as a corner with two edges, and as its three corners, because pt0 + u
// need not round back to b. The key waits for finish().
void TestScene::addTriangle(vec3 a, vec3 b, vec3 c)
{
    PackedTriangle t;
    for (int k = 0; k < 3; k++) {
        t.pt0[k] = a.xyz[k];
        t.u[k] = b.xyz[k] - a.xyz[k];
        t.v[k] = c.xyz[k] - a.xyz[k];
    }
    tris.push_back(t);
    corners.push_back(TriangleCorners{{{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}}});
}

void TestScene::addQuad(vec3 a, vec3 b, vec3 c, vec3 d)
{
    addTriangle(a, b, c);
    addTriangle(a, c, d);
}

void TestScene::addSphere(vec3 centre, float radius)
{
    spheres.push_back(PackedSphere{{centre.x, centre.y, centre.z}, radius, 0});
}

void TestScene::finish()
{
    // Inverted bounds, so the first primitive sets both ends; an empty scene keeps them inverted.
    lo = vec_make(INFINITY, INFINITY, INFINITY);
    hi = vec_make(-INFINITY, -INFINITY, -INFINITY);
    for (size_t i = 0; i < tris.size(); i++) {
        tris[i].key = (int)i;
        for (int k = 0; k < 3; k++) {
            const float c[3] = {tris[i].pt0[k], tris[i].pt0[k] + tris[i].u[k], tris[i].pt0[k] + tris[i].v[k]};
            for (float x : c) {
                lo.xyz[k] = fminf(lo.xyz[k], x);
                hi.xyz[k] = fmaxf(hi.xyz[k], x);
            }
        }
    }
    for (size_t i = 0; i < spheres.size(); i++) {
        spheres[i].key = (int)(tris.size() + i);
        for (int k = 0; k < 3; k++) {
            lo.xyz[k] = fminf(lo.xyz[k], spheres[i].centre[k] - spheres[i].radius);
            hi.xyz[k] = fmaxf(hi.xyz[k], spheres[i].centre[k] + spheres[i].radius);
        }
    }
    // These pointers go into the vectors, so a later add needs another finish(); a copied scene's
    // view still points at the vectors of the scene it was copied from.
    packed = PackedScene{tris.data(), spheres.data(), (int)tris.size(), (int)spheres.size(),
                         watertight ? corners.data() : nullptr};
}

TestScene closedSurface(vec3 centre, float radius, int rings, int segments)
{
    // Corners made once each, so the triangles on either side of an edge
    // read the same floats.
    std::vector<vec3> at((size_t)(rings + 1) * segments);
    for (int i = 0; i <= rings; i++)
        for (int j = 0; j < segments; j++) {
            const float polar = 3.14159265f * i / rings, around = 6.2831853f * j / segments;
            const float r = radius * (1 + 0.1f * sinf(3 * polar) * cosf(5 * around));
            at[(size_t)i * segments + j] = vec_add(
                centre, vec_make(r * sinf(polar) * cosf(around), r * cosf(polar), r * sinf(polar) * sinf(around)));
        }
    // The poles as one corner each.
    for (int j = 1; j < segments; j++) {
        at[j] = at[0];
        // sinf of the rounded pi is not quite zero, so the points of the bottom row would
        // otherwise differ slightly and leave the pole open.
        at[(size_t)rings * segments + j] = at[(size_t)rings * segments];
    }
    TestScene sc;
    for (int i = 0; i < rings; i++)
        for (int j = 0; j < segments; j++) {
            const vec3 a = at[(size_t)i * segments + j], b = at[(size_t)i * segments + (j + 1) % segments];
            const vec3 c = at[(size_t)(i + 1) * segments + (j + 1) % segments];
            const vec3 d = at[(size_t)(i + 1) * segments + j];
            // In the first ring a and b are the same pole, in the last c and d are, so one
            // triangle of the quad has no area and is left out: 4 rings of 8 segments give 64 - 16
            // = 48 triangles.
            if (i > 0)
                sc.addTriangle(a, b, c);
            if (i < rings - 1)
                sc.addTriangle(a, c, d);
        }
    sc.finish();
    return sc;
}

TestScene mixedScene(uint32_t seed, bool watertight)
{
    // Keys follow the order of the adds: 0 .. 199 floor, 200 .. 1699 loose triangles, 1700 .. 1711
    // box, then the spheres at 1712 .. 1741.
    std::mt19937 g(seed);
    TestScene sc;
    sc.watertight = watertight;
    for (int i = 0; i < 10; i++)
        for (int j = 0; j < 10; j++) {
            float x = -5 + i, z = -5 + j;
            sc.addQuad(vec_make(x, 0, z), vec_make(x, 0, z + 1), vec_make(x + 1, 0, z + 1), vec_make(x + 1, 0, z));
        }
    // Triangles from a hundredth to two units across, and slivers too thin
    // for the test's parallel threshold.
    for (int i = 0; i < 1500; i++) {
        vec3 a = randomPoint(g, vec_make(-4, 0.2f, -4), vec_make(4, 4, 4), 1);
        float size = i % 10 == 0 ? 1e-3f : uniform(g, 0.01f, 2.0f);
        vec3 b = vec_add(a, vec_mul(randomDirection(g), vec_dup(size)));
        vec3 c = vec_add(a, vec_mul(randomDirection(g), vec_dup(size)));
        sc.addTriangle(a, b, c);
    }
    // A closed box standing on the floor.
    vec3 p[8];
    // Bits 0, 1 and 2 of c choose x, y and z: corner 5 is (3.5, 0, -2). Neighbours within a face
    // differ in one bit, so addQuad gets its corners in order round the edge.
    for (int c = 0; c < 8; c++)
        p[c] = vec_make(c & 1 ? 3.5f : 2.0f, c & 2 ? 1.5f : 0.0f, c & 4 ? -2.0f : -3.5f);
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& f : faces)
        sc.addQuad(p[f[0]], p[f[1]], p[f[2]], p[f[3]]);
    for (int i = 0; i < 30; i++)
        sc.addSphere(randomPoint(g, vec_make(-4, 0.5f, -4), vec_make(4, 4, 4), 1), uniform(g, 0.01f, 0.6f));
    sc.finish();
    return sc;
}

vec3 pointOnTriangle(std::mt19937& g, const TestScene& sc, int i)
{
    const PackedTriangle& t = sc.tris[i];
    float a = uniform(g, 0, 1), b = uniform(g, 0, 1);
    // The two edges span a parallelogram; a point in its far half is turned back into the
    // triangle, so (0.9, 0.6) becomes (0.1, 0.4).
    if (a + b > 1) {
        a = 1 - a;
        b = 1 - b;
    }
    return vec_make(t.pt0[0] + a * t.u[0] + b * t.v[0], t.pt0[1] + a * t.u[1] + b * t.v[1],
                    t.pt0[2] + a * t.u[2] + b * t.v[2]);
}

void TestRays::add(vec3 origin, vec3 direction, float from, float to)
{
    ox.push_back(origin.x);
    oy.push_back(origin.y);
    oz.push_back(origin.z);
    dx.push_back(direction.x);
    dy.push_back(direction.y);
    dz.push_back(direction.z);
    tmin.push_back(from);
    t.push_back(to);
    u.push_back(-7);
    v.push_back(-7);
    hit.push_back(-1);
}

// Valid until the next add, which may move the vectors; so each trace makes its own view.
RaySet TestRays::view()
{
    return RaySet{ox.data(), oy.data(), oz.data(), dx.data(), dy.data(), dz.data(), tmin.data(),
                  t.data(),  u.data(),  v.data(),  hit.data(), count()};
}

void TestRays::traceBrute(const TestScene& sc)
{
    RaySet r = view();
    PackedScene s = sc.packed;
    traceRaySetBrute(&r, &s);
}

void TestRays::traceFast(const TestScene& sc, RayQuery q)
{
    RaySet r = view();
    DACRTRays(&r, &sc.packed, q);
}

namespace {

bool sameBits(float a, float b)
{
    return memcmp(&a, &b, sizeof a) == 0;
}

// Whether the primitive with `key`, alone, gives ray k of the input the
// traced t (and u, v for a triangle).
bool ownTestGives(const TestScene& sc, const TestRays& input, int k, const TestRays& traced)
{
    TestRays one;
    one.add(vec_make(input.ox[k], input.oy[k], input.oz[k]), vec_make(input.dx[k], input.dy[k], input.dz[k]),
            input.tmin[k], input.t[k]);
    const int key = traced.hit[k];
    TestScene alone;
    if (key < (int)sc.tris.size())
        alone.tris.push_back(sc.tris[key]);
    else
        alone.spheres.push_back(sc.spheres[key - sc.tris.size()]);
    // finish() would renumber the primitive from 0. Without it the copy keeps its key from the
    // full scene, and the full scene's corners come along to match.
    alone.packed = PackedScene{alone.tris.data(), alone.spheres.data(), (int)alone.tris.size(),
                               (int)alone.spheres.size(), sc.packed.corners};
    one.traceBrute(alone);
    const bool triangle = key < (int)sc.tris.size();
    return one.hit[0] >= 0 && sameBits(one.t[0], traced.t[k]) &&
           (!triangle || (sameBits(one.u[0], traced.u[k]) && sameBits(one.v[0], traced.v[k])));
}

} // namespace

std::string compareRaySets(const TestScene& sc, const TestRays& input, const TestRays& expected,
                           const TestRays& traced, RayQuery q)
{
    std::ostringstream first;
    int differ = 0;
    for (int k = 0; k < input.count(); k++) {
        const bool hit = traced.hit[k] >= 0, should = expected.hit[k] >= 0;
        std::string why;
        // Keys are not compared with brute force's, since two primitives can be hit at one
        // distance; ownTestGives checks the key instead, and runs only for a hit, so its key is
        // not negative.
        if (hit != should)
            why = hit ? "a hit where brute force has none" : "no hit where brute force has one";
        else if (q == RAYS_NEAREST && !sameBits(traced.t[k], expected.t[k]))
            why = "t " + std::to_string(traced.t[k]) + " against " + std::to_string(expected.t[k]);
        else if (hit && !ownTestGives(sc, input, k, traced))
            why = "key " + std::to_string(traced.hit[k]) + " does not give its t, u, v";
        else if (!hit && !(sameBits(traced.t[k], input.t[k]) && sameBits(traced.u[k], input.u[k]) &&
                           sameBits(traced.v[k], input.v[k])))
            why = "a missing ray's fields changed";
        if (why.empty())
            continue;
        if (differ++ < 5)
            first << " ray " << k << ": " << why << ";";
    }
    if (differ == 0)
        return "";
    return std::to_string(differ) + " of " + std::to_string(input.count()) + " rays differ:" + first.str();
}
