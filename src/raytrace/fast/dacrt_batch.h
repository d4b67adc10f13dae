// Must equal DACRTWorkingNoEarlyTermAOS (raytrace/dacrt.h) on the same rays
// and scene: every ray's t, u, v and nearest primitive bit for bit, and the
// rays, triangles and spheres back in the same order.
//
// DACRT over a batch of rays held as a structure of arrays, against a scene
// packed into small records: the same recursion, cuts, thresholds, filters,
// leaf order and guard as DACRTWorkingNoEarlyTermAOS, so every ray ends with
// the same hit, bit for bit, and the rays and primitives come back in the
// same order. What differs is how the work is done: the leaf tests and the
// ray filter run on several rays per instruction (simd_path.h), and a ray
// records its nearest primitive by key instead of copying its normal and
// material, which whoever shades looks up once at the end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raytrace/geometry.h"
#include "raytrace/scene.h"

// Ray k of a batch is element k of every array. The traversal reorders all
// of them together; `id` says where each ray came from.
struct RayBatch {
    float* ox; // origin
    float* oy;
    float* oz;
    float* dx; // unit direction
    float* dy;
    float* dz;
    float* ix; // 1 / direction, per component
    float* iy;
    float* iz;
    float* t;  // nearest hit so far, +infinity for none
    float* u;  // barycentric weights of the last triangle hit that was kept
    float* v;
    int* hit;  // key of the nearest primitive so far, -1 for none
    int* id;
};

// Arrays for `capacity` rays carved from one block; release with freeRayBatch.
RayBatch allocRayBatch(size_t capacity);
void freeRayBatch(RayBatch* b);

// A triangle as the traversal reads it: first corner, the two edges and its
// key (its position in the SceneAOS it came from).
struct PackedTriangle {
    float pt0[3];
    float u[3];
    float v[3];
    int key;
};

// A sphere's key is its position in the SceneAOS plus the scene's numtris.
struct PackedSphere {
    float centre[3];
    float radius;
    int key;
};

// A triangle's corners A, B, C as its mesh gives them (x, y, z each): what
// the watertight test reads (raytrace/watertight.h).
struct TriangleCorners {
    float p[3][3];
};

// With `corners` (one record per triangle, by key) the camera and ray-set
// traversals, and traceRaySetBrute, test triangles with the watertight
// test; without, with the standard test of raytrace/intersect.h, which the
// other traversals always use.
struct PackedScene {
    PackedTriangle* tris;
    PackedSphere* spheres;
    int numtris;
    int numspheres;
    const TriangleCorners* corners = nullptr;
};

// Fills tris (numtris records) and spheres (numspheres records) from s, in
// its order, with their keys.
void packSceneAOS(const SceneAOS* s, PackedTriangle* tris, PackedSphere* spheres);

// s packed into records of their own (aborts when memory runs out);
// release with freePackedScene.
PackedScene packScene(const SceneAOS* s);
void freePackedScene(PackedScene* p);

// Traces the rays of `space` against its primitives, as
// DACRTWorkingNoEarlyTermAOS does with the same rays in Ray records and the
// same primitives in a SceneAOS. Reorders r and s in place; allocates nothing.
void DACRTWorkingNoEarlyTermBatch(DACRTPartition* space, RayBatch* r, PackedScene* s, int depth);
