// Must equal the other instruction sets' tables bit for bit, and through
// them traceRaySetBrute (see ray_set_kernels.h).
//
// The ray-set leaf kernels on AVX512.
#include "raytrace/fast/ray_set_kernels.h"

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512dq,avx512vl")
#include "raytrace/fast/simd_avx512.h"

// Must be defined before the four headers and undefined after them. AVX-512F brings fused
// multiply-add with it, so these bodies depend on being built without contraction to keep the
// scalar test's two roundings.
#define SIMD_NS simd_avx512
#include "raytrace/fast/ray_set_kernels_impl.h"
#include "raytrace/fast/ray_placing_impl.h"
#include "raytrace/fast/face_rects_impl.h"
#include "raytrace/fast/node_split_impl.h"
#undef SIMD_NS
#pragma GCC pop_options

// The compiler may use any of the four extensions in the target list within the kernels, so a CPU
// must have them all before this table is called through.
const RaySetKernels* raySetKernelsAvx512(void)
{
    // W has to stay last: leaving it out would still compile and set lanes to 0, and a `meeting`
    // list sized as n + lanes would then lose its spare room.
    static const RaySetKernels k = {simd_avx512::rayset_impl::sharedLeaf,
                                    simd_avx512::rayset_impl::leaf,
                                    simd_avx512::rayset_impl::sharedLeafWatertight,
                                    simd_avx512::rayset_impl::leafWatertight,
                                    simd_avx512::rayset_impl::segmentsMeeting,
                                    simd_avx512::rayset_impl::placeSpan,
                                    simd_avx512::rayset_impl::rectsInFront,
                                    simd_avx512::rayset_impl::raysBelow,
                                    simd_avx512::rayset_impl::primsAround,
                                    simd_avx512::rayset_impl::primsCovering,
                                    simd_avx512::W};
    return &k;
}
