#include "effects/pixel_kernels.h"

#include "effects/shaders.h"

ShaderKind shaderKind(Shader eval)
{
    if (eval == checker)
        return SHADER_CHECKER;
    if (eval == red)
        return SHADER_RED;
    if (eval == blueish)
        return SHADER_BLUEISH;
    return SHADER_CALL;
}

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
