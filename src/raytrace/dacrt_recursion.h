// The recursion behind every DACRT traversal. A layout says where the ray and
// the primitives at a working position are, how two positions are exchanged,
// which axis a level cuts, which half it visits first and how a ray meets a
// primitive; the filtering, the leaf loops and the guard are written once.
// Internal to the traversals.
#pragma once

#include <cstdint>
#include <cstring>

#include "raytrace/dacrt.h"
#include "raytrace/subdivision.h"

namespace dacrt_detail {

// ---------------------------------------------------------------------------
// Guard against recursion without end
//
// Twenty or more identical rays crossing a point where sixteen or more
// primitives meet never thin out below the thresholds: the boxes shrink to
// the last bit of float precision around the point, where a cut leaves one
// half exactly its parent. Without a guard the recursion never returns.
//
// The guard stops only a recursion that provably repeats itself forever, so
// wherever the unguarded recursion ends it is never triggered and every
// result (distances, recorded hits, final orders) is unchanged:
//
//  - What a partition does depends only on its box, its sets of rays and
//    primitives, the rays' current t and the axis rule's phase (depth mod 3
//    for the depth-cycled traversals, nothing for the others). The order of
//    the items inside its ranges changes ties and final orders, never the
//    sets, the t values or which child comes next.
//  - A child with the parent's box bit for bit and all of the parent's rays
//    and primitives (equal counts: child ranges are prefixes of the parent's)
//    has the same box and sets. The ts can only have fallen in between, and
//    only where a leaf lowered one; the traversal counts those events.
//  - So a partition identical to the one `period` levels above it on a run of
//    such children, with no t lowered since that one was entered, is in the
//    same state and at the same phase: it will spawn an identical descendant
//    in turn, and so on forever.
//
// That partition is traced as a leaf instead, which gives its rays their
// nearest hits among its primitives. The guarded recursion always ends: on
// an endless path the boxes stop shrinking (finitely many floats, and halves
// nest inside their parent) and the sets stop losing items, so from some
// level on every child is identical to its parent; each ray's t can fall
// only finitely often, so the count eventually stays put for `period` levels.
// ---------------------------------------------------------------------------
struct GuardChain {
    int length;               // partitions on the current run of identical children
    uint64_t lowerings[3];    // the count when each of the last three was entered
};

inline uint32_t floatBits(float f)
{
    uint32_t b;
    memcpy(&b, &f, sizeof b);
    return b;
}

// Compared bit for bit: -0 and +0 give different slab results for an origin
// on the plane, and a box whose coordinates are not numbers must still
// compare equal to its copy.
inline bool sameWork(const DACRTPartition& child, const DACRTPartition& parent)
{
    for (int k = 0; k < 3; k++)
        if (floatBits(child.bounds.min.xyz[k]) != floatBits(parent.bounds.min.xyz[k]) ||
            floatBits(child.bounds.max.xyz[k]) != floatBits(parent.bounds.max.xyz[k]))
            return false;
    return child.rayEnd == parent.rayEnd && child.triEnd == parent.triEnd &&
           child.sphereEnd == parent.sphereEnd;
}

// ---------------------------------------------------------------------------
// Leaf: every ray of the partition against every sphere, then every triangle.
// ---------------------------------------------------------------------------
template <class Layout>
void traceLeaf(Layout& L, const DACRTPartition* part)
{
    for (int rx = part->rayStart; rx < part->rayEnd; rx++) {
        Ray* ray = L.ray(rx);
        float before = ray->t;
        for (int i = part->sphereStart; i < part->sphereEnd; i++)
            L.hitSphere(i, ray);
        for (int i = part->triStart; i < part->triEnd; i++)
            L.hitTriangle(i, ray);
        if (ray->t < before)
            L.lowered++;
    }
}

// ---------------------------------------------------------------------------
// Filters: move the items that belong to a half to the front of the parent's
// range and return the end of that prefix.
// ---------------------------------------------------------------------------
template <class Layout>
int gatherRays(Layout& L, const DACRTPartition* space, AABB box)
{
    int pivot = space->rayStart;
    for (int i = space->rayStart; i < space->rayEnd; i++) {
        if (rayEntersHalf(L.ray(i), box)) {
            if (i != pivot)
                L.swapRays(i, pivot);
            pivot++;
        }
    }
    return pivot;
}

template <bool Upper, class Layout>
int gatherTriangles(Layout& L, const DACRTPartition* space, int axis, float cut)
{
    int pivot = space->triStart;
    for (int i = space->triStart; i < space->triEnd; i++) {
        float p1, p2, p3;
        L.triangleCorners(i, axis, &p1, &p2, &p3);
        bool taken = Upper ? triangleInUpperHalf(p1, p2, p3, cut)
                           : triangleInLowerHalf(p1, p2, p3, cut);
        if (taken) {
            if (i != pivot)
                L.swapTriangles(i, pivot);
            pivot++;
        }
    }
    return pivot;
}

template <bool Upper, class Layout>
int gatherSpheres(Layout& L, const DACRTPartition* space, int axis, float cut)
{
    int pivot = space->sphereStart;
    for (int i = space->sphereStart; i < space->sphereEnd; i++) {
        float centre, radius;
        L.sphereSpan(i, axis, &centre, &radius);
        bool taken = Upper ? sphereInUpperHalf(centre, radius, cut)
                           : sphereInLowerHalf(centre, radius, cut);
        if (taken) {
            if (i != pivot)
                L.swapSpheres(i, pivot);
            pivot++;
        }
    }
    return pivot;
}

// ---------------------------------------------------------------------------
// The recursion. Each half is filtered from the parent's full ranges only
// after the previous half's whole subtree has run, so rays that found a hit
// nearer than the second half's entry stay out of it.
// ---------------------------------------------------------------------------
template <class Layout>
void recurse(Layout& L, const DACRTPartition* space, int depth, GuardChain chain)
{
    int rays = space->rayEnd - space->rayStart;
    int primitives = (space->triEnd - space->triStart) + (space->sphereEnd - space->sphereStart);
    if (rays < DACRT_RAY_THRESHOLD || primitives < DACRT_PRIMITIVE_THRESHOLD) {
        traceLeaf(L, space);
        return;
    }
    const int period = Layout::period;
    if (chain.length > period && chain.lowerings[(chain.length - 1 - period) % 3] == L.lowered) {
        traceLeaf(L, space);
        return;
    }
    chain.lowerings[(chain.length - 1) % 3] = L.lowered;

    int axis = L.axis(space, depth);
    DuoPartition halves = averageSpaceCut(*space, (DivisionAxis)axis);
    float cut = halves.part[0].bounds.max.xyz[axis];
    int first = L.upperFirst(halves) ? 1 : 0;
    for (int n = 0; n < 2; n++) {
        int h = n == 0 ? first : 1 - first;
        DACRTPartition child = halves.part[h];
        child.rayStart = space->rayStart;
        child.rayEnd = gatherRays(L, space, child.bounds);
        child.triStart = space->triStart;
        child.triEnd = h == 0 ? gatherTriangles<false>(L, space, axis, cut)
                              : gatherTriangles<true>(L, space, axis, cut);
        child.sphereStart = space->sphereStart;
        child.sphereEnd = h == 0 ? gatherSpheres<false>(L, space, axis, cut)
                                 : gatherSpheres<true>(L, space, axis, cut);
        GuardChain next = chain;
        next.length = sameWork(child, *space) ? chain.length + 1 : 1;
        recurse(L, &child, depth + 1, next);
    }
}

// Runs a traversal from `space` at `depth` with a fresh guard.
template <class Layout>
void traverse(Layout& L, const DACRTPartition* space, int depth)
{
    GuardChain chain = {1, {0, 0, 0}};
    recurse(L, space, depth, chain);
}

// ---------------------------------------------------------------------------
// Shared layout pieces
// ---------------------------------------------------------------------------

// Axis of the depth-cycled traversals: X, Y, Z, X, ... from depth 0.
inline int cycledAxis(int depth)
{
    return ((depth % 3) + 3) % 3;
}

// The half whose centre lies farther from the camera goes first; on a tie
// the lower half. Squared distances order the halves the same way.
inline bool fartherHalfIsUpper(const DuoPartition& halves, const Camera* cam)
{
    float d[2];
    for (int h = 0; h < 2; h++) {
        vec3 c = vec_mul(vec_add(halves.part[h].bounds.min, halves.part[h].bounds.max),
                         vec_dup(0.5f));
        vec3 o = vec_sub(c, cam->center);
        d[h] = vec_dot(o, o);
    }
    return d[1] > d[0];
}

} // namespace dacrt_detail
