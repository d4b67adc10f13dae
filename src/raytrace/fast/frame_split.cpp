// The frame traversals' cut and primitive split. Must equal the row
// traversal's halves bit for bit and its half rules for primitives
// (raytrace/subdivision.h, raytrace/dacrt.h); see frame_split.h.
#include "raytrace/fast/frame_split.h"

#include "raytrace/dacrt.h"
#include "raytrace/subdivision.h"

Cut cutBox(AABB box)
{
    Cut c;
    c.axis = longestAxis(box);
    DACRTPartition whole;
    whole.bounds = box;
    DuoPartition halves = averageSpaceCut(whole, (DivisionAxis)c.axis);
    // Read back from the lower half rather than worked out again, so the cut and the boxes share
    // the same bits.
    c.at = halves.part[0].bounds.max.xyz[c.axis];
    c.half[0] = halves.part[0].bounds;
    c.half[1] = halves.part[1].bounds;
    return c;
}

bool splitPrimitives(const PrimList& prims, const Extents& e, const Cut& c, float tolerance, const BatchKernels* k,
                     Arena* a, PrimList half[2])
{
    for (int h = 0; h < 2; h++) {
        // Each list has room for the whole parent, as every primitive may reach both halves.
        half[h].tris = takeArray<int>(a, prims.numtris);
        half[h].spheres = takeArray<int>(a, prims.numspheres);
    }
    // The limits overlap: with the cut at 4 and a tolerance of 0.5, a triangle spanning 4.2 to 5
    // is held against 4.5 and 3.5 and goes to both halves. Spheres get the bare cut.
    k->split(prims.tris, prims.numtris, e.triLo[c.axis], e.triHi[c.axis], c.at + tolerance, c.at - tolerance,
             half[0].tris, &half[0].numtris, half[1].tris, &half[1].numtris);
    k->split(prims.spheres, prims.numspheres, e.sphereLo[c.axis], e.sphereHi[c.axis], c.at, c.at, half[0].spheres,
             &half[0].numspheres, half[1].spheres, &half[1].numspheres);
    // An empty list compares 0 with 0, so a node of triangles alone can still give true.
    return half[0].numtris == prims.numtris && half[1].numtris == prims.numtris &&
           half[0].numspheres == prims.numspheres && half[1].numspheres == prims.numspheres;
}
