#include "support/raytrace_fixtures.h"

#include <cmath>
#include <cstdlib>

#include "raytrace/intersect.h"

const float SENTINEL = -12345.0f;
const int SENTINEL_TAG = -777;

namespace {

vec3 shade(float, float, float)
{
    return vec_make(1, 1, 1);
}

Material tagged(int tag)
{
    Material m;
    m.reflect = tag;
    m.diffuse = 1;
    m.eval = shade;
    return m;
}

} // namespace

Ray makeRay(vec3 origin, vec3 direction, size_t id)
{
    Ray r;
    r.origin = origin;
    r.direction = vec_norm(direction);
    r.inv_dir = vec_make(1.0f / r.direction.x, 1.0f / r.direction.y, 1.0f / r.direction.z);
    r.normal = vec_make(SENTINEL, SENTINEL, SENTINEL);
    r.normal.w = SENTINEL;
    r.bounces = 0;
    r.id = id;
    r.t = INFINITY;
    r.m.reflect = SENTINEL_TAG;
    r.m.diffuse = SENTINEL_TAG;
    r.m.eval = nullptr;
    r.u = SENTINEL;
    r.v = SENTINEL;
    return r;
}

StorageTriangle storageTriangle(vec3 a, vec3 b, vec3 c, int tag)
{
    StorageTriangle t;
    t.pts[0] = a;
    t.pts[1] = b;
    t.pts[2] = c;
    t.mat = tagged(tag);
    return t;
}

StorageSphere storageSphere(vec3 centre, float radius, int tag)
{
    StorageSphere s;
    s.origin = centre;
    s.radius = radius;
    s.mat = tagged(tag);
    return s;
}

SceneAOS buildAOS(AuthoredScene& a)
{
    return generateSceneGraphFromStorageAOS(a.tris.data(), a.spheres.data(), a.tris.size(),
                                            a.spheres.size());
}

Scene buildSoA(AuthoredScene& a)
{
    return generateSceneGraphFromStorage(a.tris.data(), a.spheres.data(), a.tris.size(),
                                         a.spheres.size());
}

void freeAOS(SceneAOS s)
{
    free(s.tris);
    free(s.spheres);
}

void bruteForce(Ray* rays, size_t n, SceneAOS* s)
{
    for (size_t k = 0; k < n; k++) {
        for (size_t i = 0; i < s->numspheres; i++)
            intersectSphereAOS(s, (int)i, &rays[k]);
        for (size_t i = 0; i < s->numtris; i++)
            intersectTriangleAOS(&s->tris[i], &rays[k]);
    }
}

DACRTPartition rootPartition(int numrays, size_t numtris, size_t numspheres, AABB bounds)
{
    DACRTPartition p;
    p.terminatedRay = 0;
    p.rayStart = 0;
    p.rayEnd = numrays;
    p.triStart = 0;
    p.triEnd = (int)numtris;
    p.sphereStart = 0;
    p.sphereEnd = (int)numspheres;
    p.bounds = bounds;
    return p;
}
