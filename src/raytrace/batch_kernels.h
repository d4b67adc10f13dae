// The vector kernels behind DACRTWorkingNoEarlyTermBatch, one table per
// instruction set (simd_path.h). Internal to the ray tracer.
#pragma once

#include <cstdint>

#include "raytrace/dacrt_batch.h"
#include "raytrace/simd_path.h"

struct BatchKernels {
    // Every ray of [rayStart, rayEnd) against the spheres of [sphereStart,
    // sphereEnd), then the triangles of [triStart, triEnd), with the
    // closest-hit rule of the intersection tests. Returns how many rays had
    // their t lowered.
    uint64_t (*leaf)(RayBatch* r, int rayStart, int rayEnd, const PackedScene* s, int triStart,
                     int triEnd, int sphereStart, int sphereEnd);
    // Bit k is set when ray i + k (k < n <= lanes) enters `box` as
    // rayEntersHalf decides it: a positive entry distance not beyond its t.
    unsigned (*entering)(const RayBatch* r, int i, int n, const AABB* box);
    int lanes;
};

const BatchKernels* batchKernels(SimdPath p);

const BatchKernels* batchKernelsSse2(void);
const BatchKernels* batchKernelsAvx2(void);
const BatchKernels* batchKernelsAvx512(void);
