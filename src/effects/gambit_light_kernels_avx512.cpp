// The lit shading on AVX-512; only called when the processor has it.
#include "effects/gambit_light_kernels.h"

#include "effects/gambit_palette.h"

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512dq,avx512vl")
#include "raytrace/fast/simd_avx512.h"

#define SIMD_NS simd_avx512
#include "effects/gambit_light_kernels_impl.h"
#undef SIMD_NS
#pragma GCC pop_options

const LitKernels* litKernelsAvx512(void)
{
    static const LitKernels k = {simd_avx512::lit_impl::shadeBand};
    return &k;
}
