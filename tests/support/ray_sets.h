// Building blocks for the ray-set traversal's tests: a scene of triangles
// and spheres packed as the traversals read it, ray sets held in vectors,
// and the comparison of a traced set with brute force.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "raytrace/fast/simd_path.h"
#include "raytrace/ray_set.h"

float uniform(std::mt19937& g, float lo, float hi);
vec3 randomDirection(std::mt19937& g);
// A point in the box lo .. hi widened about its centre by `widen`.
vec3 randomPoint(std::mt19937& g, vec3 lo, vec3 hi, float widen);

struct TestScene {
    std::vector<PackedTriangle> tris;
    std::vector<TriangleCorners> corners; // each triangle's, as added
    bool watertight = false;              // the packed view carries the corners
    std::vector<PackedSphere> spheres;
    vec3 lo, hi;       // around every primitive
    float floorY = 0;  // the height of the floor quads, where there are any
    PackedScene packed; // over the vectors, after finish()

    void addTriangle(vec3 a, vec3 b, vec3 c);
    void addQuad(vec3 a, vec3 b, vec3 c, vec3 d);
    void addSphere(vec3 centre, float radius);
    // Keys (triangles first, then spheres) and the packed view.
    void finish();
};

// A closed surface around `centre`, a bumpy sphere of `rings` x `segments`
// quads whose neighbours share their corners exactly: every ray from
// inside must hit it.
TestScene closedSurface(vec3 centre, float radius, int rings, int segments);

// A floor of quads at y = 0, triangles of every size above it (some too
// thin for the triangle test to hit), a closed box and spheres.
TestScene mixedScene(uint32_t seed, bool watertight = false);

vec3 pointOnTriangle(std::mt19937& g, const TestScene& sc, int i);

struct TestRays {
    std::vector<float> ox, oy, oz, dx, dy, dz, tmin, t, u, v;
    std::vector<int> hit;

    // A ray with no hit yet: u = v = -7, hit = -1.
    void add(vec3 origin, vec3 direction, float from, float to);
    int count() const { return (int)hit.size(); }
    RaySet view();
    void traceBrute(const TestScene& sc);
    void traceFast(const TestScene& sc, RayQuery q);
};

// Empty when `traced` (the input rays traced by the traversal for q)
// agrees with `expected` (brute force); else the number of rays that
// differ and the first few. For RAYS_NEAREST the t must be brute force's
// bit for bit; for either query a ray with a hit must have one exactly
// where brute force does, with the t, u, v its key's own test gives the
// input ray, and a ray without keeps every field it came with.
std::string compareRaySets(const TestScene& sc, const TestRays& input, const TestRays& expected,
                           const TestRays& traced, RayQuery q);
