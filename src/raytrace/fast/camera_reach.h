// Must bound: each primitive's grown extents hold every point where its
// intersection test (raytrace/intersect.h), through its rounding, can put a
// hit, and its rectangle every pixel whose ray the test can accept. A
// primitive that reaches a hit outside them loses it; a larger reach costs
// time only.
//
// The first step of a camera frame: how far beyond each primitive its test
// can put a hit, the extents and rectangles grown by that much, and which
// triangles are tested apart from the recursion. Internal to DACRTCamera.
#pragma once

#include "raytrace/fast/camera_projection.h"
#include "raytrace/fast/frame_memory.h"

namespace camera_detail {

// Per primitive of a scene: the pixels whose rays can meet it, and whether
// a triangle is wild (kept out of the recursion and tested on every ray of
// its rectangle in each tile it reaches).
struct PrimitiveReach {
    PixelRect* triRects;
    PixelRect* sphereRects;
    bool* wild;
    int numWild;
};

// Grows each primitive's extents in e (as measureExtents gave them) to hold
// every point where its test can put a hit, so a ray's hit lies in the
// boxes the primitive is sent to, and *bounds to hold those of every
// primitive but the wild triangles. The arrays come from `a`; the work is
// spread over the OpenMP threads.
PrimitiveReach reachEveryPrimitive(const Projection& p, const PackedScene* s, const Extents& e, AABB* bounds, Arena* a);

} // namespace camera_detail
