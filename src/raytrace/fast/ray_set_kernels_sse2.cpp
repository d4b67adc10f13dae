// Must equal the other instruction sets' tables bit for bit, and through
// them traceRaySetBrute (see ray_set_kernels.h).
//
// The ray-set leaf kernels on SSE2.
#include "raytrace/fast/ray_set_kernels.h"

#include "raytrace/fast/simd_sse2.h"

#define SIMD_NS simd_sse2
#include "raytrace/fast/ray_set_kernels_impl.h"
#include "raytrace/fast/ray_placing_impl.h"
#include "raytrace/fast/face_rects_impl.h"
#include "raytrace/fast/node_split_impl.h"
#undef SIMD_NS

const RaySetKernels* raySetKernelsSse2(void)
{
    // The lanes entry must be the W these kernels were compiled with, since they step through rays
    // by it: with a W of 4, ten rays go as 4, 4 and 2, the last batch's spare lanes repeating a
    // ray and never live.
    static const RaySetKernels k = {simd_sse2::rayset_impl::sharedLeaf,
                                    simd_sse2::rayset_impl::leaf,
                                    simd_sse2::rayset_impl::sharedLeafWatertight,
                                    simd_sse2::rayset_impl::leafWatertight,
                                    simd_sse2::rayset_impl::segmentsMeeting,
                                    simd_sse2::rayset_impl::placeSpan,
                                    simd_sse2::rayset_impl::rectsInFront,
                                    simd_sse2::rayset_impl::raysBelow,
                                    simd_sse2::rayset_impl::primsAround,
                                    simd_sse2::rayset_impl::primsCovering,
                                    simd_sse2::W};
    // The table is constant and lives as long as the program, so threads can share the pointer and
    // nobody frees it.
    return &k;
}
