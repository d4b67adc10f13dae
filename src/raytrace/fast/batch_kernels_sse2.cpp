// Must equal the AVX2 and AVX-512 tables bit for bit, and through them the
// scalar tests each kernel repeats (see batch_kernels.h).
//
// The batch kernels on SSE2, which every x86-64 has.
#include "raytrace/fast/batch_kernels.h"

#include "raytrace/fast/simd_sse2.h"

#define SIMD_NS simd_sse2
#include "raytrace/fast/batch_kernels_impl.h"
#undef SIMD_NS

const BatchKernels* batchKernelsSse2(void)
{
    static const BatchKernels k = {simd_sse2::batch_impl::leaf, simd_sse2::batch_impl::entering,
                                   simd_sse2::batch_impl::bound, simd_sse2::batch_impl::packetsMeeting,
                                   simd_sse2::batch_impl::packetLeaf,
                                   simd_sse2::batch_impl::split,
                                   simd_sse2::W};
    return &k;
}
