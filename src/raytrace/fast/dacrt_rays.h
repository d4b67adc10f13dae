// Must equal traceRaySetBrute (raytrace/ray_set.h) on the same rays and
// scene: for RAYS_NEAREST each ray's t bit for bit (so the same hit or
// miss), and a key whose own test gives that t in the ray's range (where
// two primitives are hit at the very same t either may be kept); for
// RAYS_ANY a hit exactly where brute force finds one, with the key, t, u, v
// of a primitive whose own test gives them. On every vector path, with the
// same bits on each.
//
// DACRT over any set of rays (shadow rays, mirror rays, rays from anywhere),
// each with a range of distances, for scenes that change every frame:
// nothing is built or kept between calls. Rays and primitives are split
// together until a partition holds few of either, where its rays meet its
// primitives with the exact tests.
//
// Where every ray starts at one point (shadow rays traced from a point
// light, mirror rays off a flat surface, which all pass through the eye's
// mirror image), the split is made among directions rather than in space:
// each ray is placed by where its direction meets the cube around the
// origin, each primitive by the part of that face its hits can lie on (its
// corners seen from the origin, grown by how far the tests' rounding can
// put a hit off it), and a partition is a rectangle of a face. Primitives
// that cover a whole rectangle are tested on its rays at once and go no
// deeper; the parts of the test that depend only on the origin are worked
// out once per primitive. Other ray sets are split in space: boxes cut at
// the midpoint of their longest axis, rays going where their segment from
// tmin to t meets the box, primitives where their box, grown likewise,
// reaches.
#pragma once

#include "raytrace/ray_set.h"

// Traces the rays of r against s (keys as packSceneAOS gives them) for
// `query`, on the OpenMP threads. s is only read; the rays keep their
// places.
void DACRTRays(RaySet* r, const PackedScene* s, RayQuery query);
