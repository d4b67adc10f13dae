// The row kernels on AVX-512; only called when the processor has it.
#include "effects/pixel_kernels.h"

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512dq,avx512vl")
#include "raytrace/fast/simd_avx512.h"

#define SIMD_NS simd_avx512
#include "raytrace/fast/primary_rays_impl.h"
#include "effects/pixel_kernels_impl.h"
#undef SIMD_NS
#pragma GCC pop_options

const PixelKernels* pixelKernelsAvx512(void)
{
    static const PixelKernels k = {simd_avx512::pixel_impl::generate, simd_avx512::pixel_impl::shade};
    return &k;
}
