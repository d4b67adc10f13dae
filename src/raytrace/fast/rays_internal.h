// What the two forms of the ray-set traversal share (dacrt_rays.h):
// Internal to the ray tracer.
#pragma once

#include "raytrace/fast/frame_memory.h"
#include "raytrace/fast/ray_set_kernels.h"
#include "raytrace/ray_set.h"

// A partition stops splitting below these: fewer rays than LEAF_RAYS (as
// the row traversal; splitting directions, rays and primitives are weighed
// together instead: at most LEAF_PAIRS of them, measured on gambit's shadow
// and mirror rays, where 1024 to 4096 do alike), or fewer primitives than
// LEAF_PRIMITIVES, or a depth of MAX_DEPTH (rays that share a direction, or
// primitives that meet at a point, can fill every smaller partition alike).
const int RAYS_LEAF_RAYS = 20;
const int RAYS_LEAF_PAIRS = 2048;
const int RAYS_LEAF_PRIMITIVES = 16;
const int RAYS_MAX_DEPTH = 48;

// The valid rays of r (raySetRayValid), by position, into list; returns
// how many.
int validRays(const RaySet* r, int* list);

// The leaf primitives of a sorted list of unified positions, spheres (below
// numspheres) first.
LeafPrims leafPrims(const int* list, int count, int numspheres);

// Of rays[0 .. n), those still without a hit, moved to the front; returns
// how many.
int raysWithoutHit(const RaySet* r, int* rays, int n);

// The rays of r at list[0 .. n) when they all start at `origin` (the first
// ray's, passed as doubles), by splitting their directions.
void traceSharedOrigin(RaySet* r, int* list, int n, const PackedScene* s, RayQuery query,
                       const double origin[3]);

// The rays of r at list[0 .. n), from any origins, by splitting space.
void traceAnyOrigin(RaySet* r, int* list, int n, const PackedScene* s, RayQuery query);
