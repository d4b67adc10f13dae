// Divide-And-Conquer Ray Tracing over an array-of-structures scene: space,
// rays and primitives are split together at box midpoints, with no
// acceleration structure, until a partition is small enough to test every
// ray against every primitive.
//
// What the caller provides: rays with unit `direction`, `inv_dir` its
// reciprocal and t = +infinity; a scene no other thread touches (it is
// reordered in place); a root partition covering all rays and primitives with
// the scene's AABBFromSceneAOS as bounds, depth 0. What it gets back: every
// ray whose origin lies outside the root box holds its nearest hit; the ray,
// triangle and sphere arrays come back permuted, so a ray is found by its id.
#pragma once

#include "raytrace/geometry.h"
#include "raytrace/intersect.h"
#include "raytrace/scene.h"

// A partition is a leaf below either threshold.
const int DACRT_RAY_THRESHOLD = 20;
const int DACRT_PRIMITIVE_THRESHOLD = 16;
// Triangles within this distance of a cut go to both halves.
const float DACRT_TRIANGLE_TOLERANCE = 0.01f;

void DACRTWorkingNoEarlyTermAOS(DACRTPartition* space, Ray* r, SceneAOS* s, Camera* cam,
                                int depth);

// Every ray of `part` against every sphere, then every triangle, of `part`.
void NRT(Ray* r, SceneAOS* scene, DACRTPartition* part);

// The rules that send rays and primitives into a half, shared by every
// traversal.

// A ray goes into a half when it enters the half's box in front of its
// origin and the hit it holds is not nearer than that entry. Rays starting
// inside (or on) the box are left out: their entry is not positive.
inline bool rayEntersHalf(Ray* ray, AABB half)
{
    float entry;
    return AABBintersection(half, ray, &entry) && entry <= ray->t;
}

// p1, p2, p3: the triangle's corner coordinates along the cut axis.
inline bool triangleInLowerHalf(float p1, float p2, float p3, float cut)
{
    float lo = p1 < p2 ? p1 : p2;
    lo = lo < p3 ? lo : p3;
    return lo < cut + DACRT_TRIANGLE_TOLERANCE;
}

inline bool triangleInUpperHalf(float p1, float p2, float p3, float cut)
{
    float hi = p1 > p2 ? p1 : p2;
    hi = hi > p3 ? hi : p3;
    return hi > cut - DACRT_TRIANGLE_TOLERANCE;
}

// Spheres have no tolerance: one that only touches the cut stays on its side.
inline bool sphereInLowerHalf(float centre, float radius, float cut)
{
    float a = centre + radius, b = centre - radius;
    return (a < b ? a : b) < cut;
}

inline bool sphereInUpperHalf(float centre, float radius, float cut)
{
    float a = centre + radius, b = centre - radius;
    return (a > b ? a : b) > cut;
}
