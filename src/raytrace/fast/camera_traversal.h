// Must equal brute force on the rays it is given: every ray it sends to a
// leaf meets there every primitive whose rectangle holds its pixel and
// whose grown extents reach the leaf's box, with the exact intersection
// tests, so it ends with the distance brute force finds for it.
//
// The recursion of DACRTCamera over one tile of the image: boxes cut at
// their midpoints, rays filtered by the pixels each box can be seen from
// and by their hits so far, primitives sent to the halves their extents
// reach. Internal to DACRTCamera.
#pragma once

#include "raytrace/fast/batch_kernels.h"
#include "raytrace/fast/camera_projection.h"
#include "raytrace/fast/frame_memory.h"
#include "raytrace/fast/frame_split.h"

namespace camera_detail {

// Packets of a tile and, for each, the lanes in play.
struct RayList {
    uint32_t* entries; // packetEntry(row, column)
    uint16_t* masks;
    int count;         // packets
    int lanes;         // rays
    PixelRect packets; // packet columns and rows around the listed ones
};

// The primitives a tile sees, copied next to each other so that its
// recursion reads them from cache; its lists hold positions in these arrays.
struct TilePrims {
    PackedTriangle* tris;
    PixelRect* triRects;
    PackedSphere* spheres;
    PixelRect* sphereRects;
    Extents e;
};

// One tile's recursion works in the tile's own coordinates: packet
// (column, row) of its lists is packets[row * stride + column], and its
// pixels start at pixel (x0, y0) of the image.
struct Tracer {
    TileRays* packets; // the tile's rays
    float* farthest;   // per packet, the largest t of its lanes
    int stride;        // packets to a row of the tile
    int x0, y0;
    TilePrims p;
    const Projection* projection;
    vec3 eye;
    const CameraKernels* k;
    const BatchKernels* bk;
    Arena* arena;
    int leaves;                     // traced so far; until the first, every t is +infinity
    const TriangleCorners* corners; // the scene's, for the watertight test, or null
};

// The part of `rays` that can meet `box`, seen by `view`.
RayList raysMeeting(Tracer& T, const RayList& rays, const AABB& box, const BoxView& view);

// The rays against the primitives (positions in T.p) inside `box`, seen by
// `view`, cut by cut until a partition is a leaf; `depth` and `idle` as
// isLeaf counts them.
void recurse(Tracer& T, AABB box, const BoxView& view, const RayList& rays, const PrimList& prims, int depth, int idle);

} // namespace camera_detail
