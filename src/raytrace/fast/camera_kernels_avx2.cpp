// Must equal the SSE2 and AVX-512 tables bit for bit, and through them
// primaryRay and the scalar tests each kernel repeats (see camera_kernels.h).
//
// The camera kernels on AVX2; only called when the processor has it.
#include "raytrace/fast/camera_kernels.h"

#pragma GCC push_options
#pragma GCC target("avx2")
#include "raytrace/fast/simd_avx2.h"

#define SIMD_NS simd_avx2
#include "raytrace/fast/primary_rays_impl.h"
#include "raytrace/fast/camera_kernels_impl.h"
#undef SIMD_NS
#pragma GCC pop_options

const CameraKernels* cameraKernelsAvx2(void)
{
    static const CameraKernels k = {simd_avx2::camera_impl::rays, simd_avx2::camera_impl::filter,
                                    simd_avx2::camera_impl::leaf};
    return &k;
}
