// The lit shading on SSE2, which every x86-64 has.
#include "effects/gambit_light_kernels.h"

#include "effects/gambit_palette.h"
#include "raytrace/fast/simd_sse2.h"

#define SIMD_NS simd_sse2
#include "effects/gambit_light_kernels_impl.h"
#undef SIMD_NS

const LitKernels* litKernelsSse2(void)
{
    static const LitKernels k = {simd_sse2::lit_impl::shadeBand};
    return &k;
}
