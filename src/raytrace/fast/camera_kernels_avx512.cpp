// Must equal the SSE2 and AVX2 tables bit for bit, and through them
// primaryRay and the scalar tests each kernel repeats (see camera_kernels.h).
//
// The camera kernels on AVX-512; only called when the processor has it.
#include "raytrace/fast/camera_kernels.h"

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512dq,avx512vl")
#include "raytrace/fast/simd_avx512.h"

#define SIMD_NS simd_avx512
#include "raytrace/fast/primary_rays_impl.h"
#include "raytrace/fast/camera_kernels_impl.h"
#undef SIMD_NS
#pragma GCC pop_options

const CameraKernels* cameraKernelsAvx512(void)
{
    static const CameraKernels k = {simd_avx512::camera_impl::rays, simd_avx512::camera_impl::filter,
                                    simd_avx512::camera_impl::leaf};
    return &k;
}
