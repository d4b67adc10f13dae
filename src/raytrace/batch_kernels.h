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
    // For packets of 16 rays (rays 16p .. 16p + 15): of each packet in[k],
    // the lanes of masks[k] whose segment from the origin to the current t
    // meets `box` (an origin inside counts). The packets with any such lane
    // go to out, in order, their lanes to outMasks; returns how many, and
    // the number of lanes in *lanes.
    int (*packetsMeeting)(const RayBatch* r, const int* in, const uint16_t* masks, int n,
                          const AABB* box, int* out, uint16_t* outMasks, int* lanes);
    // Of the primitives idx[0 .. n), those with lo[i] < below go to lower
    // and those with hi[i] > above to upper, in order; the counts go to
    // *nlower and *nupper.
    void (*split)(const int* idx, int n, const float* lo, const float* hi, float below, float above,
                  int* lower, int* nlower, int* upper, int* nupper);
    int lanes;
};

const BatchKernels* batchKernels(SimdPath p);

const BatchKernels* batchKernelsSse2(void);
const BatchKernels* batchKernelsAvx2(void);
const BatchKernels* batchKernelsAvx512(void);
