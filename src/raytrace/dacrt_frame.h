// DACRT over a whole frame's rays at once, for scenes that change every
// frame: no acceleration structure is built or kept, and rays and
// primitives are split together at box midpoints (the cuts, thresholds,
// triangle tolerance and closest-hit rule of the row traversal) until a
// partition holds fewer than 20 rays or fewer than 16 primitives, where every
// ray meets every primitive.
//
// It differs from the row traversal in what it sends down and how:
// - Rays travel in packets of 16 neighbouring rays (rays 16k .. 16k + 15 of
//   the batch) with a lane mask per partition, so a filter step tests 16
//   rays per packet on arrays without moving any ray record; the ray counts
//   that the thresholds compare are the lanes still set.
// - A ray counts as entering a box when any part of its segment from the
//   origin to its current hit lies in it, so rays that start inside the
//   scene's box find every hit brute force finds.
// - Each partition's children get their own index lists (a lane mask per
//   packet, indices of primitives), made in one pass over the parent's
//   primitives, and the child nearer to the rays' origin goes first, so
//   that rays already hit there skip the farther one.
// - The frame is cut into tiles of packets traced by independent recursions
//   spread over the OpenMP threads.
#pragma once

#include "raytrace/dacrt_batch.h"
#include "raytrace/geometry.h"

const int FRAME_PACKET = 16;

// Traces the n rays of r (n a multiple of FRAME_PACKET; each with t =
// +infinity and hit = -1, inv_dir its reciprocal direction) against the
// primitives of s (keys: PackedTriangle and PackedSphere positions, as
// packSceneAOS gives them) inside `box`, a box around every primitive, or
// when it is null the box AABBFromSceneAOS would give, worked out here.
// Afterwards each ray holds its nearest hit's distance and key, and u, v for
// a triangle hit: the distance brute force finds for it. Rays keep their
// places; s is only read. `tiles` consecutive runs of packets are traced one
// recursion each (at least one), spread over the OpenMP threads.
void DACRTFrame(RayBatch* r, int n, const PackedScene* s, const AABB* box, int tiles);
