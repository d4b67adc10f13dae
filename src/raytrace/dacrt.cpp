/*
 * Runs the shared recursion over rays and primitives that are reordered in place. RecordLayout
 * supplies what the recursion needs to know about storage: reading, swapping, intersecting and
 * choosing an axis. Each entry point builds one with a cleared guard, then starts either the full
 * traversal or a single leaf.
 */
#include "raytrace/dacrt.h"

#include "raytrace/dacrt_recursion.h"
#include "raytrace/subdivision.h"

namespace {

// Rays and primitives are records at their positions, exchanged whole.
struct RecordLayout {
    // The axis depends on the box and not on depth, so there is no cycle of levels to match.
    static const int period = 1;
    Ray* r;
    SceneAOS* s;
    dacrt_detail::GuardState guard;

    Ray* ray(int i) { return &r[i]; }
    void swapRays(int i, int j) { list_swap(&r[i], &r[j], sizeof(Ray)); }
    void triangleCorners(int i, int axis, float* p1, float* p2, float* p3)
    {
        // u and v are edges from pt0, so the other two corners are sums.
        const Triangle& T = s->tris[i];
        *p1 = T.pt0.xyz[axis];
        *p2 = *p1 + T.u.xyz[axis];
        *p3 = *p1 + T.v.xyz[axis];
    }
    void swapTriangles(int i, int j) { list_swap(&s->tris[i], &s->tris[j], sizeof(Triangle)); }
    void sphereSpan(int i, int axis, float* centre, float* radius)
    {
        *centre = s->spheres[i].origin.xyz[axis];
        *radius = s->spheres[i].radius;
    }
    void swapSpheres(int i, int j) { list_swap(&s->spheres[i], &s->spheres[j], sizeof(Sphere)); }
    void hitSphere(int i, Ray* ray) { intersectSphereAOS(s, i, ray); }
    void hitTriangle(int i, Ray* ray) { intersectTriangleAOS(&s->tris[i], ray); }
    int axis(const DACRTPartition* space, int) { return longestAxis(space->bounds); }
    // The lower half goes first whatever the camera, so the entry point leaves that argument
    // unused.
    bool upperFirst(const DuoPartition&) { return false; }
};

} // namespace

void DACRTWorkingNoEarlyTermAOS(DACRTPartition* space, Ray* r, SceneAOS* s, Camera*, int depth)
{
    RecordLayout layout = {r, s, {0, false}};
    dacrt_detail::traverse<RecordLayout, dacrt_detail::traceLeaf, dacrt_detail::gatherRays>(layout, space, depth);
}

void NRT(Ray* r, SceneAOS* scene, DACRTPartition* part)
{
    RecordLayout layout = {r, scene, {0, false}};
    dacrt_detail::traceLeaf(layout, part);
}
