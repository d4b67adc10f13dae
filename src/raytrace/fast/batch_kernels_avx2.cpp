// Must equal the SSE2 and AVX-512 tables bit for bit, and through them the
// scalar tests each kernel repeats (see batch_kernels.h).
//
// The batch kernels on AVX2; only called when the processor has it.
#include "raytrace/fast/batch_kernels.h"

#pragma GCC push_options
#pragma GCC target("avx2")
#include "raytrace/fast/simd_avx2.h"

#define SIMD_NS simd_avx2
#include "raytrace/fast/batch_kernels_impl.h"
#undef SIMD_NS
#pragma GCC pop_options

const BatchKernels* batchKernelsAvx2(void)
{
    static const BatchKernels k = {simd_avx2::batch_impl::leaf, simd_avx2::batch_impl::entering,
                                   simd_avx2::batch_impl::bound, simd_avx2::batch_impl::packetsMeeting,
                                   simd_avx2::batch_impl::packetLeaf,
                                   simd_avx2::batch_impl::split,
                                   simd_avx2::W};
    return &k;
}
