// Sets of rays that need not come from one eye (shadow rays, mirror rays,
// any rays a caller makes), each with its own range of distances, and the
// plain form that traces them: every ray against every primitive with the
// tests of raytrace/intersect.h. The fast traversal (fast/dacrt_rays.h)
// must find what this finds.
#pragma once

#include "raytrace/fast/dacrt_batch.h"

// Ray k is element k of every array. A hit counts when the primitive's test
// accepts the ray with a distance t in [tmin[k], t[k]]; t[k] = +infinity
// bounds nothing. A ray whose origin, direction or tmin is not finite,
// whose t is not a number or whose direction is zero hits nothing.
struct RaySet {
    float* ox; // origin
    float* oy;
    float* oz;
    float* dx; // unit direction
    float* dy;
    float* dz;
    float* tmin; // hits nearer than this do not count
    float* t;    // in: the farthest hit that counts; out: the hit kept
    float* u;    // barycentric weights of a triangle hit
    float* v;
    int* hit; // in: -1 (the traversal counts on it); out: the key of the primitive hit, or -1
    int count;
};

// What a ray set asks for.
enum RayQuery {
    // Each ray's nearest hit in its range: its distance and key, and u, v
    // for a triangle.
    RAYS_NEAREST,
    // Whether anything is hit in the range: a ray that is keeps the key, t,
    // u, v of one primitive it hits there (any one), a ray that is not keeps
    // hit = -1 and its fields as they were.
    RAYS_ANY,
};

// Ray k set to start at origin along the unit direction, counting hits in
// [tmin, tmax], with no hit yet (u = v = 0, hit = -1). Inline: callers
// make millions a frame.
inline void setRaySetRay(RaySet* r, int k, vec3 origin, vec3 direction, float tmin, float tmax)
{
    r->ox[k] = origin.x;
    r->oy[k] = origin.y;
    r->oz[k] = origin.z;
    r->dx[k] = direction.x;
    r->dy[k] = direction.y;
    r->dz[k] = direction.z;
    r->tmin[k] = tmin;
    r->t[k] = tmax;
    r->u[k] = 0;
    r->v[k] = 0;
    r->hit[k] = -1;
}

// Arrays for `capacity` rays carved from one block; release with
// freeRaySet. count starts at 0.
RaySet allocRaySet(int capacity);
void freeRaySet(RaySet* r);

// Whether ray k can hit anything at all (finite origin, direction and tmin,
// a t that is a number, a direction that is not zero).
inline bool raySetRayValid(const RaySet* r, int k)
{
    // x - x is 0 for a finite x and not a number otherwise, so the sum is 0
    // exactly when all seven are finite.
    const float finite = (r->ox[k] - r->ox[k]) + (r->oy[k] - r->oy[k]) + (r->oz[k] - r->oz[k]) +
                         (r->dx[k] - r->dx[k]) + (r->dy[k] - r->dy[k]) + (r->dz[k] - r->dz[k]) +
                         (r->tmin[k] - r->tmin[k]);
    return (finite == 0) & (r->t[k] == r->t[k]) & ((r->dx[k] != 0) | (r->dy[k] != 0) | (r->dz[k] != 0));
}

// The plain form: every valid ray against every sphere, then every triangle,
// of s in array order, with the closest-hit rule of the intersection tests
// (equal distances replace) inside each ray's range; the watertight
// triangle test when s has corners.
void traceRaySetBrute(RaySet* r, const PackedScene* s);
