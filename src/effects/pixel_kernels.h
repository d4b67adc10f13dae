// The vector kernels of the row tracing: the primary rays of a row and the
// shading, gamma and byte writing of its traced rays, one table per
// instruction set (raytrace/fast/simd_path.h). Each lane repeats the operations of
// primaryRay, shadeRay, the shaders and gammaByte in their order, so the
// image is the same bit for bit on every path.
#pragma once

#include <cstdint>

#include "raytrace/fast/dacrt_batch.h"
#include "raytrace/geometry.h"
#include "raytrace/scene.h"
#include "raytrace/fast/simd_path.h"

// The shaders the kernels compute themselves; any other is called per pixel.
enum ShaderKind {
    SHADER_CALL,
    SHADER_CHECKER,
    SHADER_RED,
    SHADER_BLUEISH,
};

// Which of the kernels' own forms stands for `eval`; SHADER_CALL for a
// shader they do not know.
ShaderKind shaderKind(Shader eval);

// What shading needs of the primitive with a given key.
struct ShadeEntry {
    int sphere;  // 0 for a triangle, 1 for a sphere
    int shader;  // ShaderKind
    float p[3];  // a triangle's stored normal, or a sphere's centre
    Shader eval; // the material's shader
};

// The entries of s's primitives, by key as packSceneAOS gives them:
// numtris + numspheres of them.
void shadeEntries(const SceneAOS* s, ShadeEntry* out);

struct PixelKernels {
    // The rays of row yf (y / height - 0.5) of an image `width` pixels wide,
    // for the `count` columns from x0 on, as primaryRay builds them, with no
    // hit yet (t = +infinity, u = v = 0, hit = -1) and id = the column; the
    // ray of column x goes to element x - x0 of `out`. Writes whole blocks of
    // lanes: `out` must hold count rounded up to 16.
    void (*generate)(const Camera* cam, vec3 right, int width, int x0, int count, float yf,
                     RayBatch* out);
    // Shades the n traced rays of `r` (hit keys index `entries`) as shadeRay
    // does, one- or two-sided, and writes each pixel's three gamma bytes at
    // its id in `line`.
    void (*shade)(const RayBatch* r, int n, const ShadeEntry* entries, int twoSided, uint8_t* line);
};

const PixelKernels* pixelKernels(SimdPath p);

const PixelKernels* pixelKernelsSse2(void);
const PixelKernels* pixelKernelsAvx2(void);
const PixelKernels* pixelKernelsAvx512(void);
