// Must equal the other instruction sets' tables bit for bit, and through
// them traceRaySetBrute (see ray_set_kernels.h).
//
// The ray-set leaf kernels on AVX2.
#include "raytrace/fast/ray_set_kernels.h"

#pragma GCC push_options
#pragma GCC target("avx2")
#include "raytrace/fast/simd_avx2.h"

// The headers below put their kernels in the namespace this macro names, so the same function
// names can be linked once per instruction set. The target must stay without fma: a fused product
// and sum rounds once instead of twice, which would change the last bits of a hit.
#define SIMD_NS simd_avx2
#include "raytrace/fast/ray_set_kernels_impl.h"
#include "raytrace/fast/ray_placing_impl.h"
#include "raytrace/fast/face_rects_impl.h"
#include "raytrace/fast/node_split_impl.h"
#undef SIMD_NS
#pragma GCC pop_options

// Placed after pop_options, so fetching the table needs no AVX2; calling through it does.
const RaySetKernels* raySetKernelsAvx2(void)
{
    // Filled by position, in the field order of RaySetKernels. The function pointer types all
    // differ, so swapping two entries fails to compile.
    static const RaySetKernels k = {simd_avx2::rayset_impl::sharedLeaf,
                                    simd_avx2::rayset_impl::leaf,
                                    simd_avx2::rayset_impl::sharedLeafWatertight,
                                    simd_avx2::rayset_impl::leafWatertight,
                                    simd_avx2::rayset_impl::segmentsMeeting,
                                    simd_avx2::rayset_impl::placeSpan,
                                    simd_avx2::rayset_impl::rectsInFront,
                                    simd_avx2::rayset_impl::raysBelow,
                                    simd_avx2::rayset_impl::primsAround,
                                    simd_avx2::rayset_impl::primsCovering,
                                    simd_avx2::W};
    return &k;
}
