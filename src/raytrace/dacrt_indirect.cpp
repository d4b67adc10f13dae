/*
 * Runs the shared recursion through index arrays, so that partitioning mostly permutes integers in
 * SceneIndirect. Two layouts adapt it to the array-of-structures and structure-of-arrays scenes,
 * and both ask the camera which half goes first. The traversal entry points pair a layout with the
 * recursion, while the NRT ones hand the same layout to a single leaf. The index arrays must be
 * filled before a call and come back reordered.
 */
#include "raytrace/dacrt_indirect.h"

#include "raytrace/dacrt_recursion.h"
#include "raytrace/intersect.h"
#include "raytrace/subdivision.h"

namespace {

// Equal positions are harmless: the entry is written back to itself.
void swapEntries(int* a, int i, int j)
{
    int k = a[i];
    a[i] = a[j];
    a[j] = k;
}

// Which axis a level cuts: X, Y, Z by depth (whose phase the guard must
// match, so a repetition shows after three levels), or the box's longest.
enum AxisRule { CYCLED_AXIS, LONGEST_AXIS };

// What a sphere range counts: index entries, with the records left in
// place, or the records themselves, exchanged in place (the leaf still
// reads spheres through si->spheres, which must then hold the identity).
enum SphereRanges { SPHERE_ENTRIES, SPHERE_RECORDS };

// Rays and array-of-structures primitives reached through index entries;
// the axis rule and the sphere ranges are the caller's choice.
template <AxisRule Axis, SphereRanges Spheres>
struct IndexedAOSLayout {
    // The guard's period follows the axis rule: cycled axes come round after three levels, while
    // the longest axis has no phase.
    static const int period = Axis == CYCLED_AXIS ? 3 : 1;
    Ray* r;
    SceneAOS* s;
    Camera* cam;
    SceneIndirect* si;
    dacrt_detail::GuardState guard;

    // i is a position in a partition's range, not a ray number; the entry there names the record,
    // which stays where it is.
    Ray* ray(int i) { return &r[si->rays[i]]; }
    void swapRays(int i, int j) { swapEntries(si->rays, i, j); }
    void triangleCorners(int i, int axis, float* p1, float* p2, float* p3)
    {
        // The entry is followed once and the corners are then built from pt0 and its two edges, so
        // p2 and p3 must come after p1.
        const Triangle& T = s->tris[si->tris[i]];
        *p1 = T.pt0.xyz[axis];
        *p2 = *p1 + T.u.xyz[axis];
        *p3 = *p1 + T.v.xyz[axis];
    }
    void swapTriangles(int i, int j) { swapEntries(si->tris, i, j); }
    void sphereSpan(int i, int axis, float* centre, float* radius)
    {
        // With SPHERE_RECORDS, position 7 means spheres[7] itself; with SPHERE_ENTRIES it means
        // spheres[si->spheres[7]].
        const Sphere& S = s->spheres[Spheres == SPHERE_RECORDS ? i : si->spheres[i]];
        *centre = S.origin.xyz[axis];
        *radius = S.radius;
    }
    void swapSpheres(int i, int j)
    {
        // Exchanging records leaves si->spheres untouched, so an identity there is still one
        // afterwards. Swapping the entries as well would make the leaf test other spheres than the
        // ones sorted into its range.
        if (Spheres == SPHERE_RECORDS)
            list_swap(&s->spheres[i], &s->spheres[j], sizeof(Sphere));
        else
            swapEntries(si->spheres, i, j);
    }
    // Goes through the entry in both modes. In record mode the identity makes this the same sphere
    // that sphereSpan measured.
    void hitSphere(int i, Ray* ray) { intersectSphereAOS(s, si->spheres[i], ray); }
    void hitTriangle(int i, Ray* ray) { intersectTriangleAOS(&s->tris[si->tris[i]], ray); }
    int axis(const DACRTPartition* space, int depth)
    {
        // The cycled choice ignores the box, so the depth given at the root decides which axis is
        // cut first.
        return Axis == CYCLED_AXIS ? dacrt_detail::cycledAxis(depth) : longestAxis(space->bounds);
    }
    bool upperFirst(const DuoPartition& halves)
    {
        // The shared rule names the farther half from the camera's view; its answer is passed on
        // as it is.
        return dacrt_detail::fartherHalfIsUpper(halves, cam);
    }
};

// Structure-of-arrays scene reached through index entries.
struct IndexedSceneLayout {
    // Matches the cycled axis below; changing one without the other would put the guard out of
    // phase.
    static const int period = 3;
    Ray* r;
    Scene* s;
    Camera* cam;
    SceneIndirect* si;
    dacrt_detail::GuardState guard;

    Ray* ray(int i) { return &r[si->rays[i]]; }
    void swapRays(int i, int j) { swapEntries(si->rays, i, j); }
    void triangleCorners(int i, int axis, float* p1, float* p2, float* p3)
    {
        // Here the axis selects an array and the entry selects the element, the reverse of the
        // record layout.
        int k = si->tris[i];
        *p1 = s->pt0[axis][k];
        *p2 = *p1 + s->u[axis][k];
        *p3 = *p1 + s->v[axis][k];
    }
    void swapTriangles(int i, int j) { swapEntries(si->tris, i, j); }
    void sphereSpan(int i, int axis, float* centre, float* radius)
    {
        // Centre and radius must use the same entry k, since position i says nothing about where
        // the sphere is stored.
        int k = si->spheres[i];
        *centre = s->origins[axis][k];
        *radius = s->radius[k];
    }
    void swapSpheres(int i, int j) { swapEntries(si->spheres, i, j); }
    void hitSphere(int i, Ray* ray) { intersectSphere(s, si->spheres[i], ray); }
    void hitTriangle(int i, Ray* ray) { intersectTriangle(s, si->tris[i], ray); }
    int axis(const DACRTPartition*, int depth) { return dacrt_detail::cycledAxis(depth); }
    bool upperFirst(const DuoPartition& halves)
    {
        return dacrt_detail::fartherHalfIsUpper(halves, cam);
    }
};

} // namespace

// Leaves the rays, triangles and spheres in place and reorders just the three index arrays.
void DACRTWorkingNoEarlyTermIndirectAOS(DACRTPartition* space, Ray* r, SceneAOS* s,
                                        Camera* cam, int depth, SceneIndirect* si)
{
    using Layout = IndexedAOSLayout<CYCLED_AXIS, SPHERE_ENTRIES>;
    Layout layout = {r, s, cam, si, {0, false}};
    dacrt_detail::traverse<Layout, dacrt_detail::traceLeaf, dacrt_detail::gatherRays>(layout, space, depth);
}

// Rays and triangles move as entries, but sphere records are exchanged in s->spheres itself. The
// caller must pass the identity in si->spheres and expect the spheres in another order afterwards.
void DACRTWorkingNoEarlyTermAOSIndirect2(DACRTPartition* space, Ray* r, SceneAOS* s,
                                         Camera* cam, int depth, SceneIndirect* si)
{
    using Layout = IndexedAOSLayout<LONGEST_AXIS, SPHERE_RECORDS>;
    Layout layout = {r, s, cam, si, {0, false}};
    dacrt_detail::traverse<Layout, dacrt_detail::traceLeaf, dacrt_detail::gatherRays>(layout, space, depth);
}

void DACRTWorkingNoEarlyTermIndirect(DACRTPartition* space, Ray* r, Scene* s, Camera* cam,
                                     int depth, SceneIndirect* si)
{
    // A fresh guard for each call, so no count carries over from an earlier traversal.
    IndexedSceneLayout layout = {r, s, cam, si, {0, false}};
    dacrt_detail::traverse<IndexedSceneLayout, dacrt_detail::traceLeaf, dacrt_detail::gatherRays>(layout, space,
                                                                                                    depth);
}

void NRTIndirectAOS(Ray* r, SceneAOS* scene, DACRTPartition* part, SceneIndirect* si)
{
    // A leaf has no halves to order, so the camera is null. The axis rule plays no part either,
    // but SPHERE_ENTRIES states that sphere positions are index entries.
    IndexedAOSLayout<CYCLED_AXIS, SPHERE_ENTRIES> layout = {r, scene, nullptr, si, {0, false}};
    dacrt_detail::traceLeaf(layout, part);
}

void NRTIndirect(Ray* r, Scene* scene, DACRTPartition* part, SceneIndirect* si)
{
    // The null camera would not do for a traversal, where upperFirst passes it on.
    IndexedSceneLayout layout = {r, scene, nullptr, si, {0, false}};
    dacrt_detail::traceLeaf(layout, part);
}
