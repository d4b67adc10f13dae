// Must equal brute force, every ray against every primitive with the tests
// of raytrace/intersect.h: each ray's t bit for bit, so the same hit or
// miss, also for rays that start inside the scene's box. Where two
// primitives are hit at the very same t, the one recorded (with its u, v)
// may be either.
//
// DACRT over a whole frame's rays at once, for scenes that change every
// frame: no acceleration structure is built or kept, and rays and
// primitives are split together at box midpoints (the cuts, thresholds,
// triangle tolerance and closest-hit rule of the row traversal) until a
// partition holds fewer than 20 rays or fewer than 16 primitives, where every
// ray meets every primitive.
//
// It differs from the row traversal in what it sends down and how:
// - Rays travel in packets of 16 neighbouring rays with a lane mask per
//   partition; no ray record moves. The ray counts that the thresholds
//   compare are the lanes still set. Where a packet's lanes share their
//   origin and each direction component keeps one sign, the range of their
//   reciprocal directions and of their hit distances often settles a box
//   test for all 16 at once; otherwise its lanes are tested one by one.
// - A ray counts as entering a box when any part of its segment from the
//   origin to its current hit lies in it, so rays that start inside the
//   scene's box find every hit brute force finds.
// - Each partition's children get their own index lists (a lane mask per
//   packet, indices of primitives), made in one pass over the parent's
//   primitives, and the child nearer to the rays' origin goes first, so
//   that rays already hit there skip the farther one.
// - The frame is cut into tiles of packets traced by independent recursions
//   spread over the OpenMP threads (rays of a tile should be neighbours:
//   each tile's recursion filters the primitives anew).
#pragma once

#include "raytrace/fast/dacrt_batch.h"
#include "raytrace/geometry.h"

const int FRAME_PACKET = 16;

// Sixteen rays side by side, each field an array over the lanes, so that a
// packet's rays lie together in memory: the fields a box test reads come
// first. Fields as in RayBatch.
struct alignas(64) RayPacket {
    float ox[FRAME_PACKET], oy[FRAME_PACKET], oz[FRAME_PACKET];
    float ix[FRAME_PACKET], iy[FRAME_PACKET], iz[FRAME_PACKET];
    float t[FRAME_PACKET];
    float dx[FRAME_PACKET], dy[FRAME_PACKET], dz[FRAME_PACKET];
    float u[FRAME_PACKET], v[FRAME_PACKET];
    int hit[FRAME_PACKET];
    int id[FRAME_PACKET];
};

// The packet's lanes as a batch of 16 rays.
inline RayBatch packetRays(RayPacket* p)
{
    return RayBatch{p->ox, p->oy, p->oz, p->dx, p->dy, p->dz, p->ix, p->iy, p->iz,
                    p->t,  p->u,  p->v,  p->hit, p->id};
}

// Traces the rays of `count` packets (each with t = +infinity and hit = -1,
// inv_dir its reciprocal direction) against the
// primitives of s (keys: PackedTriangle and PackedSphere positions, as
// packSceneAOS gives them) inside `box`, a box around every primitive, or
// when it is null the box AABBFromSceneAOS would give, worked out here.
// Afterwards each ray holds its nearest hit's distance and key, and u, v for
// a triangle hit: the distance brute force finds for it. Rays keep their
// places; s is only read. `tiles` consecutive runs of packets are traced one
// recursion each (at least one), spread over the OpenMP threads.
void DACRTFrame(RayPacket* packets, int count, const PackedScene* s, const AABB* box, int tiles);
