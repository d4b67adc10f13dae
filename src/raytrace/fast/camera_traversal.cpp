// Must equal brute force on the rays it is given: see camera_traversal.h.
// A ray leaves a partition only where the box cannot be seen from its pixel
// or its hit so far is nearer than the box.
#include "raytrace/fast/camera_traversal.h"

#include <cmath>

namespace camera_detail {

namespace {

// A leaf tests each primitive only on the packets inside its rectangle, so
// leaves hold more primitives than the row traversal's threshold: measured
// on the 328 k and 1.3 M-triangle spheres scaled by 5, 64 roughly halves
// the frame against 16 (the partitions' filtering and splitting shrink
// more than the leaves grow); 96 and 128 gain nothing more.
const int LEAF_PRIMITIVES = 64;

// A distance below every hit distance a ray can get from a primitive inside
// the box, rounding included: the box's distance from the eye, less a
// thousandth of it and a thousandth. 0 when the eye is inside or close.
float nearestHit(const Projection& p, const AABB& box)
{
    double d = distanceToBox(p, box.min.xyz, box.max.xyz) * 0.999 - 0.001;
    return d > 0 ? (float)d : 0.0f;
}

// Every listed ray against the primitives of the leaf whose rectangle holds
// it, the primitives gathered next to each other first.
void traceLeaf(Tracer& T, const RayList& rays, const PrimList& prims)
{
    T.leaves++;
    Mark m = mark(T.arena);
    PackedTriangle* tris = takeArray<PackedTriangle>(T.arena, prims.numtris);
    PixelRect* triRects = takeArray<PixelRect>(T.arena, prims.numtris);
    PackedSphere* spheres = takeArray<PackedSphere>(T.arena, prims.numspheres);
    PixelRect* sphereRects = takeArray<PixelRect>(T.arena, prims.numspheres);
    for (int i = 0; i < prims.numtris; i++) {
        tris[i] = T.p.tris[prims.tris[i]];
        triRects[i] = T.p.triRects[prims.tris[i]];
    }
    for (int i = 0; i < prims.numspheres; i++) {
        spheres[i] = T.p.spheres[prims.spheres[i]];
        sphereRects[i] = T.p.sphereRects[prims.spheres[i]];
    }
    int c0 = 1 << 30, r0 = 1 << 30, c1 = -1, r1 = -1;
    for (int k = 0; k < rays.count; k++) {
        int column = (int)(rays.entries[k] & 0xffff), row = (int)(rays.entries[k] >> 16);
        c0 = column < c0 ? column : c0;
        c1 = column > c1 ? column : c1;
        r0 = row < r0 ? row : r0;
        r1 = row > r1 ? row : r1;
    }
    int* grid = takeArray<int>(T.arena, (size_t)(c1 - c0 + 1) * (r1 - r0 + 1));
    CameraLeaf leaf = {tris, triRects, prims.numtris, spheres, sphereRects, prims.numspheres, T.corners};
    T.k->leaf(T.packets, T.farthest, T.stride, rays.entries, rays.masks, rays.count, T.eye, &leaf, T.x0, T.y0, grid);
    release(T.arena, m);
}

} // namespace

// The part of `rays` that can meet `box`.
RayList raysMeeting(Tracer& T, const RayList& rays, const AABB& box, const BoxView& view)
{
    PixelRect r = pixelsSeeingBox(*T.projection, view, box.min.xyz, box.max.xyz);
    r.x0 -= T.x0;
    r.x1 -= T.x0;
    r.y0 -= T.y0;
    r.y1 -= T.y0;
    const PixelRect& b = rays.packets;
    // Before the first leaf no ray has a hit, so a box that every listed
    // lane looks at takes the list as it is.
    if (T.leaves == 0 && r.x0 <= 4 * b.x0 && r.x1 >= 4 * b.x1 + 3 && r.y0 <= 4 * b.y0 && r.y1 >= 4 * b.y1 + 3)
        return rays;
    RayList out;
    out.entries = takeArray<uint32_t>(T.arena, rays.count);
    out.masks = takeArray<uint16_t>(T.arena, rays.count);
    out.count = T.k->filter(T.packets, T.farthest, T.stride, rays.entries, rays.masks, rays.count, r,
                            nearestHit(*T.projection, box), out.entries, out.masks, &out.lanes);
    out.packets.x0 = b.x0 > r.x0 >> 2 ? b.x0 : r.x0 >> 2;
    out.packets.y0 = b.y0 > r.y0 >> 2 ? b.y0 : r.y0 >> 2;
    out.packets.x1 = b.x1 < r.x1 >> 2 ? b.x1 : r.x1 >> 2;
    out.packets.y1 = b.y1 < r.y1 >> 2 ? b.y1 : r.y1 >> 2;
    return out;
}

void recurse(Tracer& T, AABB box, const BoxView& view, const RayList& rays, const PrimList& prims, int depth, int idle)
{
    int primitives = prims.numtris + prims.numspheres;
    if (rays.lanes == 0 || primitives == 0)
        return;
    if (isLeaf(rays.lanes, primitives, depth, idle) || primitives < LEAF_PRIMITIVES) {
        traceLeaf(T, rays, prims);
        return;
    }
    Cut cut = cutBox(box);
    const int axis = cut.axis;
    Mark m = mark(T.arena);
    PrimList half[2];
    // Every point where a primitive's test can put a hit lies within its
    // extents, so the cut needs no tolerance of its own: a few float steps
    // cover the halves' shared face, which the cut works out twice.
    const float tolerance = 0x1p-21f * (std::fabs(cut.at) + (box.max.xyz[axis] - box.min.xyz[axis]));
    bool spread = splitPrimitives(prims, T.p.e, cut, tolerance, T.bk, T.arena, half);

    // The half holding the eye first: rays that hit something there are
    // left out of the other half.
    int first = T.eye.xyz[axis] > cut.at ? 1 : 0;
    for (int n = 0; n < 2; n++) {
        int h = n == 0 ? first : 1 - first;
        const PrimList& hp = half[h];
        if (hp.numtris + hp.numspheres == 0)
            continue;
        Mark rm = mark(T.arena);
        AABB hb = cut.half[h];
        BoxView hv = h == 0 ? viewHalf(*T.projection, view, axis, 0, box.max.xyz[axis], hb.max.xyz[axis])
                            : viewHalf(*T.projection, view, axis, 1, box.min.xyz[axis], hb.min.xyz[axis]);
        RayList hr = raysMeeting(T, rays, hb, hv);
        bool separated = hr.lanes < rays.lanes || hp.numtris + hp.numspheres < primitives;
        recurse(T, hb, hv, hr, hp, depth + 1, separated ? 0 : idle + (spread ? IDLE_STEP_BOTH : 1));
        release(T.arena, rm);
    }
    release(T.arena, m);
}

} // namespace camera_detail
