// Must equal the SSE2 and AVX2 tables bit for bit, and through them the
// scalar tests each kernel repeats (see batch_kernels.h).
//
// The batch kernels on AVX-512; only called when the processor has it.
#include "raytrace/fast/batch_kernels.h"

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512dq,avx512vl")
#include "raytrace/fast/simd_avx512.h"

#define SIMD_NS simd_avx512
#include "raytrace/fast/batch_kernels_impl.h"
#undef SIMD_NS
#pragma GCC pop_options

const BatchKernels* batchKernelsAvx512(void)
{
    static const BatchKernels k = {simd_avx512::batch_impl::leaf, simd_avx512::batch_impl::entering,
                                   simd_avx512::batch_impl::bound, simd_avx512::batch_impl::packetsMeeting,
                                   simd_avx512::batch_impl::packetLeaf,
                                   simd_avx512::batch_impl::split,
                                   simd_avx512::W};
    return &k;
}
