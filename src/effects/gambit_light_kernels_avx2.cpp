// The lit shading on AVX2; only called when the processor has it.
#include "effects/gambit_light_kernels.h"

#include "effects/gambit_palette.h"

#pragma GCC push_options
#pragma GCC target("avx2")
#include "raytrace/fast/simd_avx2.h"

#define SIMD_NS simd_avx2
#include "effects/gambit_light_kernels_impl.h"
#undef SIMD_NS
#pragma GCC pop_options

const LitKernels* litKernelsAvx2(void)
{
    static const LitKernels k = {simd_avx2::lit_impl::shadeBand};
    return &k;
}
