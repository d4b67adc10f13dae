// The engines the benchmark compares, all tracing the primary rays of one
// width x height frame and leaving each pixel's nearest hit distance in a
// float per pixel (+infinity for a miss).
#pragma once

#include <cstddef>
#include <vector>

#include "raytrace/fast/dacrt_batch.h"
#include "raytrace/fast/dacrt_camera.h"
#include "raytrace/fast/dacrt_frame.h"
#include "raytrace/geometry.h"
#include "raytrace/scene.h"

struct Frame {
    size_t width, height;
    Camera cam;
    vec3 right;
};

// The primary ray of column x in a row whose vertical offset is yf, built as
// the ray-traced effects build it.
Ray primaryRay(const Frame& f, size_t x, float yf);

// yf of row y.
float rowOffset(const Frame& f, size_t y);

// Seconds for one frame traced as the effects trace it: rows spread over
// `threads` OpenMP threads with static scheduling, each row traced against
// its own copy of the scene by DACRTWorkingNoEarlyTermAOS. With a `stride`
// above 1 only rows 0, stride, 2 stride, ... are traced.
double dacrtFrame(const SceneAOS* scene, AABB bounds, const Frame& f, int threads, size_t stride,
                  float* t);

// Seconds for every `stride`-th row (0, stride, 2 stride, ...) traced by
// testing each ray against every sphere, then every triangle.
double bruteFrame(const SceneAOS* scene, const Frame& f, int threads, size_t stride, float* t);

// Seconds for every `stride`-th row traced by testing each ray against every
// primitive, several rays per instruction: the row's rays generated as the
// effects' row tracing generates them, held as arrays, and run through the
// batch traversal's leaf kernel (spheres, then triangles) on the vector path
// in use.
double bruteBatchFrame(const SceneAOS* scene, const Frame& f, int threads, size_t stride, float* t);

// Seconds for one frame traced by DACRTFrame: the frame's rays generated
// as the effects generate a row's rays, into packets of 16 neighbouring
// pixels of a row, `tiles` vertical strips of the image one after another
// (width / tiles a multiple of 16); the scene's box worked out; and every
// ray traced, one recursion per strip, on `threads` threads. `packets` holds
// width * height / 16.
double frameDacrtFrame(const PackedScene* scene, const Frame& f, int threads, int tiles,
                       RayPacket* packets, float* t);

// Seconds for one frame traced by DACRTCamera (which makes the rays itself)
// on `threads` threads, in square tiles of `tile` pixels. `packets` holds
// width * height / 16.
double frameDacrtCamera(const PackedScene* scene, const Frame& f, int threads, int tile, CameraPacket* packets,
                        float* t);

// Hits and the sum of their distances over every `stride`-th row; a NaN
// distance is neither a hit nor a miss, and counted apart.
struct Checksum {
    size_t rays = 0;
    size_t hits = 0;
    size_t nans = 0;
    double sum = 0;
};
Checksum checksum(const Frame& f, const float* t, size_t stride);

// How two engines' distances compare over every `stride`-th row.
struct Agreement {
    size_t hitMiss = 0;   // pixels hit by one engine and missed by the other, or NaN in either
    size_t unequal = 0;   // pixels both hit at different distances
    double largest = 0;   // the largest relative difference among those
};
Agreement compare(const Frame& f, const float* a, const float* b, size_t stride);
