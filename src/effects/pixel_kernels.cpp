#include "effects/pixel_kernels.h"

const PixelKernels* pixelKernels(SimdPath p)
{
    switch (p) {
    case SIMD_AVX512:
        return pixelKernelsAvx512();
    case SIMD_AVX2:
        return pixelKernelsAvx2();
    case SIMD_SSE2:
        break;
    }
    return pixelKernelsSse2();
}
