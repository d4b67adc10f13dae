// The recursion behind every DACRT traversal. A layout says where the ray and
// the primitives at a working position are, how two positions are exchanged,
// which axis a level cuts, which half it visits first and how a ray meets a
// primitive; the filtering, the leaf loops and the guard are written once.
// The leaf and the ray filter are named at the call to traverse: traceLeaf
// and gatherRays below test one ray at a time, and a layout that works on
// many rays at a time passes its own, with the same signatures.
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
// primitives meet never thin out below the thresholds: every box around the
// point holds all of them, the boxes shrink to the last bit of float
// precision, and there a cut leaves one half exactly its parent. Without a
// guard the recursion never returns.
//
// The guard has two stages, and neither acts while the unguarded recursion
// could still end, so wherever it ends every result (distances, recorded
// hits, final orders) is the same.
//
// 1. Proof of repetition. What a partition does depends only on its box, its
//    sets of rays and primitives, the rays' current t and the axis rule's
//    phase (depth mod 3 for the depth-cycled traversals, nothing for the
//    others); the order inside its ranges changes ties and final orders but
//    never the sets, the ts or which child comes next. A child with its
//    parent's box bit for bit and all of its parent's rays and primitives
//    (equal counts: child ranges are prefixes of the parent's) has the same
//    box and sets, and the ts can only have fallen in between, where a leaf
//    lowered one; the traversal counts those events. So a partition identical
//    to the one `period` levels above it on a run of such children, with no
//    t lowered since that one was entered, is in the same state at the same
//    phase: it would spawn an identical descendant in turn, forever. Until
//    this fires, the guarded traversal has done exactly what the unguarded
//    one does; once it fires, the unguarded one provably never ends.
//
// 2. Endless mode. After that proof nothing is left to keep equal, only the
//    nearest hits to get right, and the identical rays would otherwise march
//    through every last-bit box along their path. The rest of the call makes
//    a leaf of the repeating partition and of every child that holds all of
//    its parent's rays and primitives (a cut that separated nothing). Each
//    remaining level then strictly loses rays or primitives, so the call
//    ends; leaves test every ray against every primitive they hold, and a
//    ray from outside the root box still reaches every half holding its
//    nearest hit, so its hit stays the nearest.
//
// Stage 1 always fires on an endless path: there the boxes stop shrinking
// (finitely many floats, and halves nest inside their parent) and the sets
// stop losing items, so from some level on every child is identical to its
// parent; a ray's t can fall only finitely often, so the count eventually
// stays put for `period` levels.
// ---------------------------------------------------------------------------
struct GuardChain {
    int length;               // partitions on the current run of identical children
    uint64_t lowerings[3];    // the count when each of the last three was entered
                              // (enough for a period of at most 3; see recurse)
};

struct GuardState {
    uint64_t lowered; // rays whose t a leaf lowered, so far in this call
    bool endless;     // a repetition was proven earlier in this call
};

inline uint32_t floatBits(float f)
{
    uint32_t b;
    memcpy(&b, &f, sizeof b);
    return b;
}

// Compared bit for bit, so that a box whose coordinates are not numbers still
// equals its copy; telling -0 from +0 only makes the test stricter.
inline bool sameBox(const AABB& a, const AABB& b)
{
    for (int k = 0; k < 3; k++)
        if (floatBits(a.min.xyz[k]) != floatBits(b.min.xyz[k]) ||
            floatBits(a.max.xyz[k]) != floatBits(b.max.xyz[k]))
            return false;
    return true;
}

// Child ranges start where the parent's do, so equal ends mean equal sets.
inline bool sameItems(const DACRTPartition& child, const DACRTPartition& parent)
{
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
            L.guard.lowered++;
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
using LeafStep = void (*)(Layout& L, const DACRTPartition* part);
template <class Layout>
using RayFilter = int (*)(Layout& L, const DACRTPartition* space, AABB box);

template <class Layout, LeafStep<Layout> leaf, RayFilter<Layout> filterRays>
void recurse(Layout& L, const DACRTPartition* space, int depth, GuardChain chain)
{
    int rays = space->rayEnd - space->rayStart;
    int primitives = (space->triEnd - space->triStart) + (space->sphereEnd - space->sphereStart);
    if (rays < DACRT_RAY_THRESHOLD || primitives < DACRT_PRIMITIVE_THRESHOLD) {
        leaf(L, space);
        return;
    }
    // The ring keeps the counts of the last three partitions of the chain
    // only, so it can look back `period` levels only while period <= 3.
    const int period = Layout::period;
    static_assert(Layout::period >= 1 && Layout::period <= 3,
                  "the guard's ring holds three levels: a layout's period must be 1, 2 or 3");
    if (chain.length > period &&
        chain.lowerings[(chain.length - 1 - period) % 3] == L.guard.lowered) {
        L.guard.endless = true;
        leaf(L, space);
        return;
    }
    chain.lowerings[(chain.length - 1) % 3] = L.guard.lowered;

    int axis = L.axis(space, depth);
    DuoPartition halves = averageSpaceCut(*space, (DivisionAxis)axis);
    float cut = halves.part[0].bounds.max.xyz[axis];
    int first = L.upperFirst(halves) ? 1 : 0;
    for (int n = 0; n < 2; n++) {
        int h = n == 0 ? first : 1 - first;
        DACRTPartition child = halves.part[h];
        child.rayStart = space->rayStart;
        child.rayEnd = filterRays(L, space, child.bounds);
        child.triStart = space->triStart;
        child.triEnd = h == 0 ? gatherTriangles<false>(L, space, axis, cut)
                              : gatherTriangles<true>(L, space, axis, cut);
        child.sphereStart = space->sphereStart;
        child.sphereEnd = h == 0 ? gatherSpheres<false>(L, space, axis, cut)
                                 : gatherSpheres<true>(L, space, axis, cut);
        bool sameSets = sameItems(child, *space);
        if (L.guard.endless && sameSets) {
            leaf(L, &child);
            continue;
        }
        GuardChain next = chain;
        next.length = sameSets && sameBox(child.bounds, space->bounds) ? chain.length + 1 : 1;
        recurse<Layout, leaf, filterRays>(L, &child, depth + 1, next);
    }
}

// Runs a traversal from `space` at `depth` with a fresh guard, with `leaf`
// at the leaves and `filterRays` choosing the rays of each half.
template <class Layout, LeafStep<Layout> leaf, RayFilter<Layout> filterRays>
void traverse(Layout& L, const DACRTPartition* space, int depth)
{
    GuardChain chain = {1, {0, 0, 0}};
    recurse<Layout, leaf, filterRays>(L, space, depth, chain);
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
