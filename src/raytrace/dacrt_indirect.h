// DACRT variants that leave the records where they are and permute the
// per-thread index arrays of a SceneIndirect instead, trading an exchange of
// whole records for one more indirection per access. They also visit the
// half whose centre is farther from cam->center first (the lower half on a
// tie).
//
// Partition ranges are ranges of index-array entries: working position i is
// the ray r[si->rays[i]], the triangle tris[si->tris[i]] and the sphere
// spheres[si->spheres[i]]. The caller passes a SceneIndirect fresh from
// genIndirectAOS / genIndirect (or one an earlier call permuted), a root
// partition over all rays and primitives with the scene's bounds, and depth
// 0. Each ray record ends up with its nearest hit (for origins outside the
// root box) and the ray array keeps its order.
#pragma once

#include "raytrace/geometry.h"
#include "raytrace/scene.h"

// Cuts along X, Y, Z by depth; reads the scene without writing it, so
// threads may share it.
void DACRTWorkingNoEarlyTermIndirectAOS(DACRTPartition* space, Ray* r, SceneAOS* s,
                                        Camera* cam, int depth, SceneIndirect* si);

// Cuts along the box's longest axis and exchanges whole sphere records in the
// scene (sphere ranges are record positions and si->spheres is left alone,
// and must hold the identity since the leaf reads spheres through it).
void DACRTWorkingNoEarlyTermAOSIndirect2(DACRTPartition* space, Ray* r, SceneAOS* s,
                                         Camera* cam, int depth, SceneIndirect* si);

// The structure-of-arrays scene, cut along X, Y, Z by depth; only read.
void DACRTWorkingNoEarlyTermIndirect(DACRTPartition* space, Ray* r, Scene* s, Camera* cam,
                                     int depth, SceneIndirect* si);

// Leaves: every ray of `part` against every sphere, then every triangle.
void NRTIndirectAOS(Ray* r, SceneAOS* scene, DACRTPartition* part, SceneIndirect* si);
void NRTIndirect(Ray* r, Scene* scene, DACRTPartition* part, SceneIndirect* si);
