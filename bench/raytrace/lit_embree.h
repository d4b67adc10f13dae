// Embree 3 on a packed scene, rebuilt every frame, tracing ray sets 16 at a
// time: rtcIntersect16 for nearest hits, rtcOccluded16 for shadow rays.
#pragma once

#include "raytrace/ray_set.h"

struct LitEmbree;

// Room for s's triangles; each build takes the scene's own count.
LitEmbree* litEmbreeCreate(const PackedScene* s, int threads);
// Seconds to copy the scene's current triangles in and rebuild the BVH.
double litEmbreeBuild(LitEmbree* e, const PackedScene* s);
// Seconds to trace r (t and hit written: hit 0 for any hit, -1 for none;
// for RAYS_NEAREST t is the nearest distance) on `threads` threads.
double litEmbreeTrace(LitEmbree* e, RaySet* r, RayQuery q, int threads);
void litEmbreeDestroy(LitEmbree* e);
