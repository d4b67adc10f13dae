// Must equal the row traversal's partition step: the halves of
// averageSpaceCut (raytrace/subdivision.h) at the longest axis, bit for
// bit; and given measureExtents' extents and DACRT_TRIANGLE_TOLERANCE, each
// primitive goes to the halves the filters of raytrace/dacrt.h send it to.
//
// The partition step the frame traversals share: where a box is cut, which
// primitives go to each half, and the guard that ends a recursion whose
// cuts stop separating anything. Internal to the ray tracer.
#pragma once

#include "raytrace/fast/batch_kernels.h"
#include "raytrace/dacrt.h"
#include "raytrace/fast/frame_memory.h"
#include "raytrace/geometry.h"

// Positions of primitives in the arrays a traversal reads.
struct PrimList {
    int* tris;
    int numtris;
    int* spheres;
    int numspheres;
};

// Children that separated nothing (all of their parent's rays and
// primitives in a smaller box) count toward a leaf: 48 such levels in a row
// where the primitives gathered in one half (the box closing in on them),
// 6 where every primitive reached both halves, since there each level
// doubles the partitions that are only repeated. Both happen where many
// rays and primitives meet at one point; elsewhere a cut separates
// something long before.
const int IDLE_LEVELS = 48;
const int IDLE_STEP_BOTH = 8;
// Far deeper than any useful recursion; a guard for the stack.
const int DEEPEST = 400;

// Whether a partition with this many rays and primitives, this deep and
// this long without separating anything, is traced as a leaf.
inline bool isLeaf(int rays, int primitives, int depth, int idle)
{
    return rays < DACRT_RAY_THRESHOLD || primitives < DACRT_PRIMITIVE_THRESHOLD || idle >= IDLE_LEVELS ||
           depth >= DEEPEST;
}

// The box's halves at the midpoint of its longest axis, as the row
// traversal cuts it.
struct Cut {
    int axis;
    float at;    // the lower half's end
    AABB half[2];
};
Cut cutBox(AABB box);

// The primitives of `prims` that reach each half, as the row traversal's
// filters send them but with triangles within `tolerance` of the cut going
// to both (the row traversal's is DACRT_TRIANGLE_TOLERANCE), in lists taken
// from `a`; true when every primitive went to both.
bool splitPrimitives(const PrimList& prims, const Extents& e, const Cut& c, float tolerance, const BatchKernels* k,
                     Arena* a, PrimList half[2]);
