/*
 * Turns authored corners into one corner, two edges and a unit normal, kept either as records or
 * as sixteen parallel float arrays. Building, copying and releasing those arrays all walk the same
 * table of pointers, so its order and the split between triangle and sphere lengths have to change
 * together. Blocks come from malloc and running out ends the process, so the builders have no
 * failure to report. Bounds start from an inverted box, grow point by point and are widened last.
 */
#include "raytrace/scene.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Scenes are sized by their authors, so running out of memory here is not
// something a caller can recover from; say so instead of writing through null.
void* allocate(size_t bytes)
{
    void* p = malloc(bytes);
    // An empty scene asks for zero bytes, for which malloc may return null; that is not a failure.
    if (p == nullptr && bytes != 0) {
        fprintf(stderr, "ray tracer: out of memory allocating %zu bytes\n", bytes);
        abort();
    }
    return p;
}

void* duplicate(const void* src, size_t bytes)
{
    void* p = allocate(bytes);
    // Even for zero bytes memcpy must not be given a null pointer, which an empty scene's arrays
    // can be.
    if (bytes != 0)
        memcpy(p, src, bytes);
    return p;
}

// The 16 arrays of a Scene in allocation order: pt0, u, v, normal (x, y, z
// each, numtris floats), then origins x, y, z and radius (numspheres floats).
struct SceneArrays {
    // Addresses of the Scene's own pointer fields, so a new block can be stored through them; they
    // hold only while that Scene object lives.
    float** array[16];
};

SceneArrays sceneArrays(Scene* s)
{
    SceneArrays a;
    float** perAxis[5] = {s->pt0, s->u, s->v, s->normal, s->origins};
    // Field f and axis k land at f * 3 + k: the z array of v is 2 * 3 + 2 = 8, the y array of
    // origins 4 * 3 + 1 = 13.
    for (int f = 0; f < 5; f++)
        for (int k = 0; k < 3; k++)
            a.array[f * 3 + k] = &perAxis[f][k];
    a.array[15] = &s->radius;
    return a;
}

size_t sceneArrayLength(const Scene& s, int array)
{
    // Four triangle fields of three axes fill 0 to 11; 12 to 15 are the spheres' coordinates and
    // radii.
    return array < 12 ? s.numtris : s.numspheres;
}

void grow(vec3* mn, vec3* mx, vec3 p)
{
    // Two separate tests, not an else: the first point put into an inverted box has to set both
    // ends.
    for (int k = 0; k < 3; k++) {
        if (p.xyz[k] < mn->xyz[k])
            mn->xyz[k] = p.xyz[k];
        if (p.xyz[k] > mx->xyz[k])
            mx->xyz[k] = p.xyz[k];
    }
}

AABB emptyBox()
{
    AABB b;
    b.min = vec_make(INFINITY, INFINITY, INFINITY);
    b.max = vec_make(-INFINITY, -INFINITY, -INFINITY);
    return b;
}

// Gives a box that is flat along an axis some thickness; the infinities of an empty box stay as
// they are.
AABB widened(AABB b)
{
    const float margin = 0.001f;
    for (int k = 0; k < 3; k++) {
        b.min.xyz[k] -= margin;
        b.max.xyz[k] += margin;
    }
    return b;
}

int* identity(size_t n)
{
    int* a = (int*)allocate(n * sizeof(int));
    for (size_t i = 0; i < n; i++)
        a[i] = (int)i;
    return a;
}

SceneIndirect makeIndirect(size_t numtris, size_t numspheres, int numrays)
{
    SceneIndirect si;
    si.tris = identity(numtris);
    si.spheres = identity(numspheres);
    // A negative count cast straight to size_t would become a huge one.
    si.rays = identity(numrays > 0 ? (size_t)numrays : 0);
    return si;
}

} // namespace

SceneAOS generateSceneGraphFromStorageAOS(StorageTriangle* tris, StorageSphere* spheres,
                                          size_t numtris, size_t numspheres)
{
    SceneAOS s;
    s.numtris = numtris;
    s.numspheres = numspheres;
    s.tris = (Triangle*)allocate(numtris * sizeof(Triangle));
    s.spheres = (Sphere*)allocate(numspheres * sizeof(Sphere));
    for (size_t i = 0; i < numtris; i++) {
        Triangle& t = s.tris[i];
        t.pt0 = tris[i].pts[0];
        // Corners (1,0,0), (3,0,0), (1,2,0) give u = (2,0,0), v = (0,2,0) and normal (0,0,1);
        // swapping the last two corners flips the normal.
        t.u = vec_sub(tris[i].pts[1], tris[i].pts[0]);
        t.v = vec_sub(tris[i].pts[2], tris[i].pts[0]);
        t.normal = vec_norm(vec_cross(t.u, t.v));
        t.m = tris[i].mat;
    }
    for (size_t i = 0; i < numspheres; i++) {
        s.spheres[i].origin = spheres[i].origin;
        s.spheres[i].radius = spheres[i].radius;
        s.spheres[i].m = spheres[i].mat;
    }
    return s;
}

Scene generateSceneGraphFromStorage(StorageTriangle* tris, StorageSphere* spheres,
                                    size_t numtris, size_t numspheres)
{
    Scene s;
    s.numtris = numtris;
    s.numspheres = numspheres;
    // The counts must be set before the loop below, since sceneArrayLength reads them.
    SceneArrays arrays = sceneArrays(&s);
    for (int a = 0; a < 16; a++)
        *arrays.array[a] = (float*)allocate(sceneArrayLength(s, a) * sizeof(float));
    for (size_t i = 0; i < numtris; i++) {
        const vec3* pts = tris[i].pts;
        vec3 normal = vec_norm(vec_cross(vec_sub(pts[1], pts[0]), vec_sub(pts[2], pts[0])));
        for (int k = 0; k < 3; k++) {
            s.pt0[k][i] = pts[0].xyz[k];
            s.u[k][i] = pts[1].xyz[k] - pts[0].xyz[k];
            s.v[k][i] = pts[2].xyz[k] - pts[0].xyz[k];
            s.normal[k][i] = normal.xyz[k];
        }
    }
    for (size_t j = 0; j < numspheres; j++) {
        for (int k = 0; k < 3; k++)
            s.origins[k][j] = spheres[j].origin.xyz[k];
        s.radius[j] = spheres[j].radius;
    }
    return s;
}

AABB AABBFromSceneAOS(SceneAOS* s)
{
    AABB b = emptyBox();
    for (size_t i = 0; i < s->numtris; i++) {
        const Triangle& t = s->tris[i];
        grow(&b.min, &b.max, t.pt0);
        grow(&b.min, &b.max, vec_add(t.pt0, t.u));
        grow(&b.min, &b.max, vec_add(t.pt0, t.v));
    }
    for (size_t i = 0; i < s->numspheres; i++) {
        const Sphere& sp = s->spheres[i];
        vec3 r = vec_dup(sp.radius);
        grow(&b.min, &b.max, vec_sub(sp.origin, r));
        grow(&b.min, &b.max, vec_add(sp.origin, r));
    }
    return widened(b);
}

AABB AABBFromScene(Scene* s)
{
    AABB b = emptyBox();
    for (size_t i = 0; i < s->numtris; i++) {
        vec3 p0, p1, p2;
        for (int k = 0; k < 3; k++) {
            p0.xyz[k] = s->pt0[k][i];
            p1.xyz[k] = s->pt0[k][i] + s->u[k][i];
            p2.xyz[k] = s->pt0[k][i] + s->v[k][i];
        }
        grow(&b.min, &b.max, p0);
        grow(&b.min, &b.max, p1);
        grow(&b.min, &b.max, p2);
    }
    for (size_t j = 0; j < s->numspheres; j++) {
        vec3 lo, hi;
        for (int k = 0; k < 3; k++) {
            lo.xyz[k] = s->origins[k][j] - s->radius[j];
            hi.xyz[k] = s->origins[k][j] + s->radius[j];
        }
        grow(&b.min, &b.max, lo);
        grow(&b.min, &b.max, hi);
    }
    return widened(b);
}

SceneAOS copySceneAOS(SceneAOS s)
{
    SceneAOS c = s;
    c.tris = (Triangle*)duplicate(s.tris, s.numtris * sizeof(Triangle));
    c.spheres = (Sphere*)duplicate(s.spheres, s.numspheres * sizeof(Sphere));
    return c;
}

Scene copyScene(Scene s)
{
    Scene c = s;
    SceneArrays from = sceneArrays(&s);
    SceneArrays to = sceneArrays(&c);
    for (int a = 0; a < 16; a++)
        *to.array[a] = (float*)duplicate(*from.array[a], sceneArrayLength(s, a) * sizeof(float));
    return c;
}

// Works on a copy of the struct, so the caller's pointers are left dangling and must not be used
// or released again.
void deallocScene(Scene s)
{
    SceneArrays arrays = sceneArrays(&s);
    for (int a = 0; a < 16; a++)
        free(*arrays.array[a]);
}

SceneIndirect genIndirectAOS(SceneAOS s, int numrays)
{
    return makeIndirect(s.numtris, s.numspheres, numrays);
}

SceneIndirect genIndirect(Scene s, int numrays)
{
    return makeIndirect(s.numtris, s.numspheres, numrays);
}

void destroyIndirect(SceneIndirect si)
{
    free(si.spheres);
    free(si.tris);
    free(si.rays);
}

int alignAt(int offset, int alignment)
{
    // 13 at alignment 8 gives 20 / 8 * 8 = 16, and 16 stays 16. Expects an alignment above zero,
    // not necessarily a power of two, and an offset that is not negative.
    return (offset + alignment - 1) / alignment * alignment;
}
