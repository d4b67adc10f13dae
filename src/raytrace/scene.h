// Traced scene layouts, built from authored primitives: SceneAOS (arrays of
// records, traced by the effects) and Scene (one float array per coordinate,
// traced by the structure-of-arrays traversal). Also their bounds, deep
// copies, release, and the index arrays of the indirect traversals.
#pragma once

#include <cstddef>

#include "raytrace/geometry.h"

struct SceneAOS {
    Triangle* tris;
    Sphere* spheres;
    size_t numtris;
    size_t numspheres;
};

// Index 0, 1, 2 of each three-pointer field is the x, y, z array. A Scene
// holds no materials.
struct Scene {
    float* pt0[3];
    float* u[3];
    float* v[3];
    float* normal[3];
    float* origins[3];
    float* radius;
    size_t numtris;
    size_t numspheres;
};

// The authored arrays are only read and may be discarded afterwards. A
// SceneAOS is released by freeing its tris and spheres.
SceneAOS generateSceneGraphFromStorageAOS(StorageTriangle* tris, StorageSphere* spheres,
                                          size_t numtris, size_t numspheres);
Scene generateSceneGraphFromStorage(StorageTriangle* tris, StorageSphere* spheres,
                                    size_t numtris, size_t numspheres);

// The box around every primitive, widened by 0.001 on each side. An empty
// scene gives min = +inf, max = -inf, which every ray misses. The w lanes
// are left unset.
AABB AABBFromSceneAOS(SceneAOS* s);
AABB AABBFromScene(Scene* s);

// Deep copies: they share no array with the source, only the shaders.
SceneAOS copySceneAOS(SceneAOS s);
Scene copyScene(Scene s);
void deallocScene(Scene s);

// Index arrays holding the identity, sized for the scene and `numrays` rays
// (a negative count means none). Release with destroyIndirect.
SceneIndirect genIndirectAOS(SceneAOS s, int numrays);
SceneIndirect genIndirect(Scene s, int numrays);
void destroyIndirect(SceneIndirect si);

// `offset` rounded up to a multiple of `alignment`.
int alignAt(int offset, int alignment);
