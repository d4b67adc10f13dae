// Ray against sphere, triangle and box, and the normal of the box face a
// point lies on. They run once per ray and primitive in every DACRT leaf, so
// they are inline and return at the first failed condition.
//
// Closest-hit rule of the primitive tests: a hit at a distance not greater
// than the ray's current t overwrites the ray's hit fields and returns 1;
// anything else leaves the ray untouched and returns 0. Equal distances
// replace, so among equally near hits the one tested last is kept.
#pragma once

#include <cmath>

#include "raytrace/geometry.h"
#include "raytrace/scene.h"

// The triangle test takes a ray as parallel to the triangle (or the
// triangle as degenerate) when |a| = |U . (d x V)| is below this, and lets
// it miss. The vector kernels repeat the test with this value, and the
// camera traversal's proof of which triangles no ray can pass (and how far
// from a triangle a hit can lie) rests on it.
constexpr float TRIANGLE_PARALLEL_THRESHOLD = 0.0001f;

// Triangle hits nearer than this along the ray (and behind its origin) do
// not count.
constexpr float TRIANGLE_NEAREST_HIT = 0.0001f;

namespace intersect_detail {

// Geometric sphere test on the near crossing only; `direction` must be unit
// length. A ray starting inside the sphere has its near crossing behind it
// and misses.
inline bool sphereDistance(vec3 centre, float radius, const Ray* r, float* t)
{
    vec3 o = vec_sub(centre, r->origin);
    float tca = vec_dot(o, r->direction);
    float d2 = vec_dot(o, o) - tca * tca;
    float r2 = radius * radius;
    if (d2 > r2) // equality is a grazing hit
        return false;
    float tc = sqrtf(r2 - d2);
    float tn = tca - tc;
    if (tn < 0)
        return false;
    if (tn > r->t)
        return false;
    *t = tn;
    return true;
}

inline vec3 sphereNormal(vec3 centre, const Ray* r, float t)
{
    // Built from the ray origin, so the result carries the origin's w.
    return vec_norm(vec_sub(vec_add(r->origin, vec_mul(r->direction, vec_dup(t))), centre));
}

// Double-sided Moller-Trumbore. Edges and corners of the triangle count as
// inside; hits nearer than TRIANGLE_NEAREST_HIT do not count.
inline bool triangleDistance(vec3 pt0, vec3 ut, vec3 vt, const Ray* r, float* t, float* bu,
                             float* bv)
{
    vec3 h = vec_cross(r->direction, vt);
    float a = vec_dot(ut, h);
    if (a > -TRIANGLE_PARALLEL_THRESHOLD && a < TRIANGLE_PARALLEL_THRESHOLD)
        return false;
    float f = 1.0f / a;
    vec3 s = vec_sub(r->origin, pt0);
    float u = f * vec_dot(s, h);
    if (u < 0 || u > 1)
        return false;
    vec3 q = vec_cross(s, ut);
    float v = f * vec_dot(r->direction, q);
    if (v < 0 || u + v > 1)
        return false;
    float ts = f * vec_dot(vt, q);
    if (ts < TRIANGLE_NEAREST_HIT)
        return false;
    if (ts > r->t)
        return false;
    *t = ts;
    *bu = u;
    *bv = v;
    return true;
}

// Truncation toward zero through an int, kept defined outside the int range
// (there the value is already whole) and for NaN (passed through).
inline float truncated(float q)
{
    if (q > -2147483648.0f && q < 2147483648.0f)
        return (float)(int)q;
    return q;
}

inline vec3 sceneVec(float* const field[3], int i)
{
    return vec_make(field[0][i], field[1][i], field[2][i]);
}

} // namespace intersect_detail

// Sphere i of an array-of-structures scene; writes t, normal and m.
inline int intersectSphereAOS(SceneAOS* s, int i, Ray* r)
{
    const Sphere* sp = &s->spheres[i];
    float t;
    if (!intersect_detail::sphereDistance(sp->origin, sp->radius, r, &t))
        return 0;
    r->t = t;
    r->normal = intersect_detail::sphereNormal(sp->origin, r, t);
    r->m = sp->m;
    return 1;
}

// Sphere i of a structure-of-arrays scene; writes t and normal only.
inline int intersectSphere(Scene* s, int i, Ray* r)
{
    vec3 centre = intersect_detail::sceneVec(s->origins, i);
    float t;
    if (!intersect_detail::sphereDistance(centre, s->radius[i], r, &t))
        return 0;
    r->t = t;
    r->normal = intersect_detail::sphereNormal(centre, r, t);
    return 1;
}

// Writes t, the triangle's stored normal (all four lanes), m, u and v.
inline int intersectTriangleAOS(Triangle* tri, Ray* r)
{
    float t, u, v;
    if (!intersect_detail::triangleDistance(tri->pt0, tri->u, tri->v, r, &t, &u, &v))
        return 0;
    r->t = t;
    r->normal = tri->normal;
    r->m = tri->m;
    r->u = u;
    r->v = v;
    return 1;
}

// Triangle i of a structure-of-arrays scene; writes t and the normal's x, y, z.
inline int intersectTriangle(Scene* scene, int i, Ray* r)
{
    using namespace intersect_detail;
    float t, u, v;
    if (!triangleDistance(sceneVec(scene->pt0, i), sceneVec(scene->u, i), sceneVec(scene->v, i),
                          r, &t, &u, &v))
        return 0;
    r->t = t;
    r->normal.x = scene->normal[0][i];
    r->normal.y = scene->normal[1][i];
    r->normal.z = scene->normal[2][i];
    return 1;
}

namespace intersect_detail {

// Narrows [tmin, tmax] to one slab given the distances to its two planes. A
// ray parallel to the slab that starts on one of its planes gives 0 * inf,
// not a number: it lies in the closed slab, which then bounds nothing.
inline void clipToSlab(float t1, float t2, float* tmin, float* tmax)
{
    if (t1 != t1 || t2 != t2)
        return;
    float lo = t1 < t2 ? t1 : t2;
    float hi = t1 < t2 ? t2 : t1;
    *tmin = *tmin > lo ? *tmin : lo;
    *tmax = *tmax < hi ? *tmax : hi;
}

} // namespace intersect_detail

// Slab test with the ray's reciprocal direction. Always stores the entry
// distance in *t. A box that holds the origin or lies behind it is a miss
// (entry not positive); touching an edge or corner (exit == entry) is a hit.
inline int AABBintersection(AABB b, Ray* r, float* t)
{
    using intersect_detail::clipToSlab;
    float tmin = -INFINITY, tmax = INFINITY;
    clipToSlab((b.min.x - r->origin.x) * r->inv_dir.x, (b.max.x - r->origin.x) * r->inv_dir.x,
               &tmin, &tmax);
    clipToSlab((b.min.y - r->origin.y) * r->inv_dir.y, (b.max.y - r->origin.y) * r->inv_dir.y,
               &tmin, &tmax);
    clipToSlab((b.min.z - r->origin.z) * r->inv_dir.z, (b.max.z - r->origin.z) * r->inv_dir.z,
               &tmin, &tmax);
    *t = tmin;
    return tmax >= tmin && tmin > 0;
}

// Each component is -1, 0 or +1: +-1 on the axes of the faces that hold the
// point at distance t along the ray, 0 well inside. The bias lifts quotients
// that rounding left just below 1. A box of zero extent is not supported.
inline vec3 boxNormal(AABB box, Ray ray, float t)
{
    vec3 hit = vec_add(ray.origin, vec_mul(ray.direction, vec_dup(t)));
    vec3 c = vec_mul(vec_add(box.min, box.max), vec_dup(0.5f));
    vec3 p = vec_sub(hit, c);
    vec3 d = vec_mul(vec_sub(box.min, box.max), vec_dup(0.5f));
    const float bias = 1.00001f;
    vec3 normal;
    for (int k = 0; k < 3; k++)
        normal.xyz[k] = intersect_detail::truncated(p.xyz[k] / fabsf(d.xyz[k]) * bias);
    normal.w = 0;
    return normal;
}
