// Must equal the AVX2 and AVX-512 tables bit for bit, and through them
// primaryRay and the scalar tests each kernel repeats (see camera_kernels.h).
//
// The camera kernels on SSE2, which every x86-64 has.
#include "raytrace/fast/camera_kernels.h"

#include "raytrace/fast/simd_sse2.h"

#define SIMD_NS simd_sse2
#include "raytrace/fast/primary_rays_impl.h"
#include "raytrace/fast/camera_kernels_impl.h"
#undef SIMD_NS

const CameraKernels* cameraKernelsSse2(void)
{
    static const CameraKernels k = {simd_sse2::camera_impl::rays, simd_sse2::camera_impl::filter,
                                    simd_sse2::camera_impl::leaf};
    return &k;
}
