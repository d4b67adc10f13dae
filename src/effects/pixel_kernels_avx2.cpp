// The row kernels on AVX2; only called when the processor has it.
#include "effects/pixel_kernels.h"

#pragma GCC push_options
#pragma GCC target("avx2")
#include "raytrace/fast/simd_avx2.h"

#define SIMD_NS simd_avx2
#include "raytrace/fast/primary_rays_impl.h"
#include "effects/pixel_kernels_impl.h"
#undef SIMD_NS
#pragma GCC pop_options

const PixelKernels* pixelKernelsAvx2(void)
{
    static const PixelKernels k = {simd_avx2::pixel_impl::generate, simd_avx2::pixel_impl::shade};
    return &k;
}
