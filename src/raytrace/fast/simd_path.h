// Must equal: whichever path is chosen, every kernel gives the same bits,
// which are those of the plain scalar code.
//
// Which vector instruction set the ray tracer's batch kernels run on. The
// build targets plain x86-64 (SSE2); wider paths are compiled alongside and
// chosen at run time from what the processor reports, so one binary runs
// everywhere and uses AVX2 or AVX-512 where they exist. Every path computes
// the same operations in the same order, so all give the same bits.
#pragma once

enum SimdPath {
    SIMD_SSE2,   // 4 lanes, any x86-64
    SIMD_AVX2,   // 8 lanes
    SIMD_AVX512, // 16 lanes (F, BW, DQ and VL)
};

// "sse2", "avx2" or "avx512".
const char* simdPathName(SimdPath p);

// Whether this processor can run `p`.
bool simdPathSupported(SimdPath p);

// The path in use: the widest supported one, unless the environment variable
// GLIMMERFALL_SIMD names a supported narrower one (sse2, avx2, avx512) or
// setSimdPath chose another.
SimdPath simdPath(void);

// Switches the path for later calls (tests and benchmarks compare paths).
// Returns false, changing nothing, when the processor cannot run it. Not to
// be called while a frame is being traced.
bool setSimdPath(SimdPath p);

// The kernel table of a family for path p, from the family's one getter per
// path. Only the chosen getter runs: the others' files are built for
// instructions this processor may not have.
template <class Table>
const Table* tableForPath(SimdPath p, const Table* (*sse2)(void), const Table* (*avx2)(void),
                          const Table* (*avx512)(void))
{
    switch (p) {
    case SIMD_AVX512:
        return avx512();
    case SIMD_AVX2:
        return avx2();
    case SIMD_SSE2:
        break;
    }
    return sse2();
}
