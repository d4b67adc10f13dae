// The row kernels on SSE2, which every x86-64 has.
#include "effects/pixel_kernels.h"

#include "raytrace/fast/simd_sse2.h"

#define SIMD_NS simd_sse2
#include "raytrace/fast/primary_rays_impl.h"
#include "effects/pixel_kernels_impl.h"
#undef SIMD_NS

const PixelKernels* pixelKernelsSse2(void)
{
    static const PixelKernels k = {simd_sse2::pixel_impl::generate, simd_sse2::pixel_impl::shade};
    return &k;
}
