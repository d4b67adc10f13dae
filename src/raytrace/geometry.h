// The value types every part of the ray tracer shares: materials, the camera,
// the authored and traced primitives, rays, boxes and the DACRT work items.
// Plain data; the only indirection is a material's shader.
#pragma once

#include <cstddef>

#include "veclib.h"

// A surface shader: the colour at surface coordinates (u, v) of a hit at
// distance t. Shaders are pure functions with static lifetime.
typedef vec3 (*Shader)(float u, float v, float t);

struct Material {
    int reflect; // authored as 0; nothing reads it
    int diffuse; // authored as 1; nothing reads it
    Shader eval;
};

struct Camera {
    vec3 center; // eye point, origin of every primary ray
    vec3 lookat; // forward direction to the image-plane centre, not a target
    vec3 up;     // image-plane vertical
};

// A camera's image plane lies at distance 1 along lookat and spans 0.5 to
// each side along `right` and IMAGE_PLANE_HEIGHT * 0.5 up and down along
// up: the primary ray of pixel (x, y) of a width x height image passes
// through lookat + (x / width - 0.5) right + IMAGE_PLANE_HEIGHT
// imageRowOffset(y, height) up.
const float IMAGE_PLANE_HEIGHT = 0.625f;

// Row y's place on the image plane's height, before IMAGE_PLANE_HEIGHT
// scales it: y / height - 0.5, in floats, as every primary ray takes it.
// Either integer type converts to the same float; a template keeps each
// caller's own conversion, so callers in loops keep their code.
template <class Index>
inline float imageRowOffset(Index y, Index height)
{
    return (float)y / (float)height - 0.5f;
}

// A triangle as authored: three corners in order.
struct StorageTriangle {
    vec3 pts[3];
    Material mat;
};

struct StorageSphere {
    vec3 origin;
    float radius;
    Material mat;
};

// A triangle as traced: the corners are pt0, pt0 + u and pt0 + v.
struct Triangle {
    vec3 pt0;
    vec3 u;
    vec3 v;
    vec3 normal; // vec_norm(vec_cross(u, v)), whichever face is hit
    Material m;
};

struct Sphere {
    vec3 origin;
    float radius;
    Material m;
};

// One ray and the closest hit found so far. `t` starts at +infinity; a value
// above the largest finite float means nothing was hit. `direction` must be
// unit length (the sphere test relies on it) and `inv_dir` its component-wise
// reciprocal. `id` survives the traversal's reordering of the ray array.
struct Ray {
    vec3 origin;
    vec3 direction;
    vec3 inv_dir;
    vec3 normal;
    size_t bounces;
    size_t id;
    float t;
    Material m;
    float u, v; // barycentric weights of a triangle hit's edges u and v
};

struct AABB {
    vec3 min;
    vec3 max;
};

// One unit of DACRT work: a box of space with half-open ranges of ray,
// triangle and sphere positions (record positions, or index-array positions
// in the indirect traversals).
struct DACRTPartition {
    int terminatedRay; // nothing sets or reads it
    int rayStart;
    int rayEnd;
    int triStart;
    int triEnd;
    int sphereStart;
    int sphereEnd;
    AABB bounds;
};

// part[0] is the lower half along the cut axis, part[1] the upper half.
struct DuoPartition {
    DACRTPartition part[2];
};

// Indexes vec3::xyz.
enum DivisionAxis { X = 0, Y = 1, Z = 2 };

// Per-thread index arrays that the indirect traversals permute instead of
// moving whole records.
struct SceneIndirect {
    int* tris;
    int* spheres;
    int* rays;
};
