/*
 * Holds a ray set's storage and its plain trace. One block backs all the arrays, so they are made
 * and freed together. The trace turns each valid ray into a single Ray whose t shrinks as hits are
 * accepted, and writes each accepted hit straight back to the set, so a ray that hits nothing
 * keeps its fields as they were.
 */
#include "raytrace/ray_set.h"

#include <cmath>
#include <cstdlib>

#include "raytrace/intersect.h"
#include "raytrace/watertight.h"

RaySet allocRaySet(int capacity)
{
    // Eleven arrays of four-byte elements, each rounded up to a cache line
    // so that every array starts on one.
    const size_t stride = ((size_t)(capacity > 0 ? capacity : 1) * 4 + 63) / 64 * 64;
    // The size is a multiple of 64, as the alignment asks: 100 rays give a stride of 448 and 4928
    // bytes. The contents start uninitialised.
    char* block = (char*)aligned_alloc(64, 11 * stride);
    if (block == nullptr)
        abort();
    float* f[10];
    for (int a = 0; a < 10; a++)
        f[a] = (float*)(block + a * stride);
    RaySet r = {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], (int*)(block + 10 * stride), 0};
    return r;
}

void freeRaySet(RaySet* r)
{
    // ox is the start of the block, so this releases all eleven arrays.
    free(r->ox);
    *r = RaySet{};
}

namespace {

// Sets only what the distance tests read; normal, inv_dir and the rest stay unset.
Ray rayOf(const RaySet* r, int k)
{
    Ray ray;
    ray.origin = vec_make(r->ox[k], r->oy[k], r->oz[k]);
    ray.direction = vec_make(r->dx[k], r->dy[k], r->dz[k]);
    ray.t = r->t[k];
    return ray;
}

void keep(RaySet* r, int k, float t, float u, float v, int key)
{
    r->t[k] = t;
    r->u[k] = u;
    r->v[k] = v;
    r->hit[k] = key;
}

// The scene's own triangle test: the watertight one when it has corners.
bool triangleHit(const PackedScene* s, const PackedTriangle& T, const Ray* ray, float* t, float* u, float* v)
{
    if (s->corners != nullptr) {
        const float origin[3] = {ray->origin.x, ray->origin.y, ray->origin.z};
        const float d[3] = {ray->direction.x, ray->direction.y, ray->direction.z};
        // Corners are indexed by the triangle's key, not by its position in tris.
        const CornerOffsets c = cornerOffsets(s->corners[T.key], origin, T.key);
        return watertightDistance(c.p, d, ray->t, t, u, v);
    }
    vec3 pt0 = vec_make(T.pt0[0], T.pt0[1], T.pt0[2]);
    vec3 ut = vec_make(T.u[0], T.u[1], T.u[2]), vt = vec_make(T.v[0], T.v[1], T.v[2]);
    return intersect_detail::triangleDistance(pt0, ut, vt, ray, t, u, v);
}

} // namespace

void traceRaySetBrute(RaySet* r, const PackedScene* s)
{
    using namespace intersect_detail;
    for (int k = 0; k < r->count; k++) {
        if (!raySetRayValid(r, k))
            continue;
        Ray ray = rayOf(r, k);
        const float tmin = r->tmin[k];
        for (int i = 0; i < s->numspheres; i++) {
            const PackedSphere& S = s->spheres[i];
            float t;
            vec3 centre = vec_make(S.centre[0], S.centre[1], S.centre[2]);
            // A hit below tmin must not shrink ray.t: with tmin 0.5, a crossing at 0.2 is passed
            // over and a triangle at 3 can still be kept.
            if (sphereDistance(centre, S.radius, &ray, &t) && t >= tmin) {
                ray.t = t;
                keep(r, k, t, r->u[k], r->v[k], S.key);
            }
        }
        for (int i = 0; i < s->numtris; i++) {
            const PackedTriangle& T = s->tris[i];
            float t, u, v;
            if (triangleHit(s, T, &ray, &t, &u, &v) && t >= tmin) {
                ray.t = t;
                keep(r, k, t, u, v, T.key);
            }
        }
    }
}
