// Must equal, lane for lane and bit for bit on every vector path: the leaf
// kernels NRT's sphere and triangle tests (raytrace/intersect.h) in t, u, v
// and the primitive kept; `entering` rayEntersHalf (raytrace/dacrt.h); the
// packet tests the frame traversal's scalar segment test.
//
// The vector kernels behind DACRTWorkingNoEarlyTermBatch, one table per
// instruction set (simd_path.h). Internal to the ray tracer.
#pragma once

#include <cstdint>

#include "raytrace/fast/dacrt_batch.h"
#include "raytrace/fast/dacrt_frame.h"
#include "raytrace/fast/simd_path.h"
#include "raytrace/intersect.h"

// What the lanes of a packet share, so that a box test can be settled for
// all of them at once: their common origin, the range of each reciprocal
// direction component (finite, one sign), and the range of their t. One
// cache line per packet.
struct alignas(64) PacketBound {
    float o[4];   // x, y, z, and 0
    float ilo[4]; // smallest reciprocal direction component per axis, and 1
    float ihi[4]; // largest, and 1
    float tlo;    // smallest t of the lanes; not a number if any t is not one
    float thi;    // largest t, likewise
    int usable;   // 0 where the lanes share no origin or a component's range
    int unused;
};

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
    // Fills b for packets [first, first + n).
    void (*bound)(const RayPacket* packets, int first, int n, PacketBound* b);
    // Of each packet in[k], the lanes of masks[k] whose segment from the
    // origin to the current t meets `box` (an origin inside counts). The
    // packets with any such lane go to out, in order, their lanes to
    // outMasks; returns how many, and the number of lanes in *lanes. Where
    // b settles a packet's lanes all one way, they are not tested one by one.
    int (*packetsMeeting)(const RayPacket* packets, const PacketBound* b, const int* in,
                          const uint16_t* masks, int n, const AABB* box, int* out, uint16_t* outMasks,
                          int* lanes);
    // Every lane of the packets list[0 .. n) against every sphere, then
    // every triangle, of s; updates the packets' t ranges in b.
    void (*packetLeaf)(RayPacket* packets, PacketBound* b, const int* list, int n, const PackedScene* s);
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
