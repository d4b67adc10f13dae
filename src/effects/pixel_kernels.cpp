/*
 * Chooses a kernel table by instruction set and flattens a scene's primitives into the array that
 * shading indexes by hit key, triangles first.
 */
#include "effects/pixel_kernels.h"

#include "effects/shaders.h"

const PixelKernels* pixelKernels(SimdPath p)
{
    return tableForPath(p, pixelKernelsSse2, pixelKernelsAvx2, pixelKernelsAvx512);
}

ShaderKind shaderKind(Shader eval)
{
    if (eval == checker)
        return SHADER_CHECKER;
    if (eval == red)
        return SHADER_RED;
    if (eval == blueish)
        return SHADER_BLUEISH;
    // Shaders are recognised by function address alone, so any other function is called through
    // its pointer for each lit pixel.
    return SHADER_CALL;
}

void shadeEntries(const SceneAOS* s, ShadeEntry* out)
{
    for (size_t i = 0; i < s->numtris; i++) {
        ShadeEntry& e = out[i];
        e.sphere = 0;
        e.shader = shaderKind(s->tris[i].m.eval);
        for (int k = 0; k < 3; k++)
            e.p[k] = s->tris[i].normal.xyz[k];
        e.eval = s->tris[i].m.eval;
    }
    for (size_t j = 0; j < s->numspheres; j++) {
        // Sphere keys follow the triangles': with 10 triangles, sphere 2 fills entry 12.
        ShadeEntry& e = out[s->numtris + j];
        e.sphere = 1;
        e.shader = shaderKind(s->spheres[j].m.eval);
        for (int k = 0; k < 3; k++)
            e.p[k] = s->spheres[j].origin.xyz[k];
        e.eval = s->spheres[j].m.eval;
    }
}
