// The shading that the vector row kernels compute themselves, held against
// the shaders and shadeRay it stands in for: random hits, shaded one- and
// two-sided on every vector path this processor has, must give the same
// bytes as the scalar shader, facing factor and gammaByte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "effects/pixel_kernels.h"
#include "effects/raytraced.h"
#include "effects/shaders.h"
#include "raytrace/fast/dacrt_batch.h"
#include "raytrace/fast/simd_path.h"

namespace {

// A shader the kernels do not know, so they call it pixel by pixel.
vec3 ramp(float u, float v, float t)
{
    return vec_make(u + v, 0.5f * t, 1 - u);
}

struct ShaderCase {
    const char* name;
    Shader eval;
    ShaderKind kind; // the kernels' own form of it, or SHADER_CALL
};

const ShaderCase shaderCases[] = {
    {"red", red, SHADER_RED},
    {"checker", checker, SHADER_CHECKER},
    {"blueish", blueish, SHADER_BLUEISH},
    {"a shader of the test's own", ramp, SHADER_CALL},
};

// One traced ray as both forms see it.
struct Hit {
    vec3 direction;
    float t; // +infinity for a miss
    float u, v;
    int key; // -1 for a miss
    int id;
};

// A barycentric weight: mostly inside a triangle and around it, with cell
// edges of the checker exactly, just below them, far beyond the range of an
// int, and not a number.
float weight(std::mt19937& rng)
{
    std::uniform_real_distribution<float> any(-2.0f, 2.0f);
    std::uniform_int_distribution<int> edge(-8, 8);
    switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
    case 0:
        return edge(rng) * 0.25f;
    case 1:
        return nextafterf(edge(rng) * 0.25f, -INFINITY);
    case 2:
        return edge(rng) < 0 ? -3e9f : 1e30f;
    case 3:
        return NAN;
    default:
        return any(rng);
    }
}

vec3 unitVector(std::mt19937& rng)
{
    std::normal_distribution<float> n(0.0f, 1.0f);
    return vec_norm(vec_make(n(rng), n(rng), n(rng)));
}

// n hits on `primitives` triangles: about one in ten a miss, the first half
// of the ids in order (whole blocks of consecutive pixels), the second half
// shuffled.
std::vector<Hit> randomHits(std::mt19937& rng, int n, int primitives)
{
    std::uniform_real_distribution<float> distance(0.0f, 50.0f);
    std::uniform_int_distribution<int> key(0, primitives - 1);
    std::vector<int> ids(n);
    for (int i = 0; i < n; i++)
        ids[i] = i;
    std::shuffle(ids.begin() + n / 2, ids.end(), rng);
    std::vector<Hit> hits(n);
    for (int i = 0; i < n; i++) {
        Hit& h = hits[i];
        h.direction = unitVector(rng);
        bool miss = std::uniform_int_distribution<int>(0, 9)(rng) == 0;
        h.t = miss ? INFINITY : (i % 50 == 0 ? 0.0f : distance(rng));
        h.u = weight(rng);
        h.v = weight(rng);
        h.key = miss ? -1 : key(rng);
        h.id = ids[i];
    }
    return hits;
}

// The kernels' form: the hits as a batch, the primitives as shading entries.
std::vector<uint8_t> shadeByKernel(const PixelKernels* kernels, const std::vector<Hit>& hits,
                                   const std::vector<vec3>& normals, Shader eval, int twoSided)
{
    const int n = (int)hits.size();
    RayBatch batch = allocRayBatch((size_t)(n + 15) / 16 * 16);
    for (int i = 0; i < (n + 15) / 16 * 16; i++) {
        // Lanes past n are read as whole vectors; they must not matter.
        const Hit h = i < n ? hits[i] : Hit{vec_make(0, 0, 1), 1.0f, 0, 0, 0, 0};
        batch.ox[i] = batch.oy[i] = batch.oz[i] = 0;
        batch.dx[i] = h.direction.x;
        batch.dy[i] = h.direction.y;
        batch.dz[i] = h.direction.z;
        batch.ix[i] = 1 / h.direction.x;
        batch.iy[i] = 1 / h.direction.y;
        batch.iz[i] = 1 / h.direction.z;
        batch.t[i] = h.t;
        batch.u[i] = h.u;
        batch.v[i] = h.v;
        batch.hit[i] = h.key;
        batch.id[i] = h.id;
    }
    std::vector<ShadeEntry> entries(normals.size());
    for (size_t k = 0; k < normals.size(); k++) {
        entries[k].sphere = 0;
        entries[k].shader = shaderKind(eval);
        for (int c = 0; c < 3; c++)
            entries[k].p[c] = normals[k].xyz[c];
        entries[k].eval = eval;
    }
    std::vector<uint8_t> line(hits.size() * 3, 0x5a);
    kernels->shade(&batch, n, entries.data(), twoSided, line.data());
    freeRayBatch(&batch);
    return line;
}

// The scalar form: one Ray record per hit through shadeRay and gammaByte.
std::vector<uint8_t> shadeByRecords(const std::vector<Hit>& hits, const std::vector<vec3>& normals, Shader eval,
                                    Shading shading)
{
    std::vector<uint8_t> line(hits.size() * 3, 0xa5);
    for (const Hit& h : hits) {
        Ray r = {};
        r.direction = h.direction;
        r.t = h.t;
        r.u = h.u;
        r.v = h.v;
        if (h.key >= 0) {
            r.normal = normals[h.key];
            r.m = Material{0, 1, eval};
        }
        vec3 c = shadeRay(&r, shading);
        for (int k = 0; k < 3; k++)
            line[(size_t)h.id * 3 + k] = gammaByte(c.xyz[k]);
    }
    return line;
}

TEST(PixelKernels, ShadersMatchTheirScalarFormsOnEveryPath)
{
    for (const ShaderCase& s : shaderCases)
        EXPECT_EQ(shaderKind(s.eval), s.kind) << s.name;

    std::mt19937 rng(15);
    std::vector<vec3> normals;
    for (int k = 0; k < 7; k++)
        normals.push_back(unitVector(rng));
    // Not a whole number of blocks on any path, so the last block is partial.
    const std::vector<Hit> hits = randomHits(rng, 4099, (int)normals.size());

    for (SimdPath path : {SIMD_SSE2, SIMD_AVX2, SIMD_AVX512}) {
        if (!simdPathSupported(path))
            continue;
        for (const ShaderCase& s : shaderCases)
            for (Shading shading : {SHADE_ONE_SIDED, SHADE_TWO_SIDED}) {
                SCOPED_TRACE(::testing::Message() << simdPathName(path) << ", " << s.name
                                                  << (shading == SHADE_TWO_SIDED ? ", two-sided" : ", one-sided"));
                std::vector<uint8_t> expected = shadeByRecords(hits, normals, s.eval, shading);
                std::vector<uint8_t> got =
                    shadeByKernel(pixelKernels(path), hits, normals, s.eval, shading == SHADE_TWO_SIDED);
                size_t lit = 0;
                for (size_t i = 0; i < expected.size(); i += 3)
                    lit += (expected[i] | expected[i + 1] | expected[i + 2]) != 0;
                // Many pixels are neither a miss, nor seen from behind, nor
                // a black cell, so the comparison is about colours.
                EXPECT_GT(lit, hits.size() / 8);
                for (const Hit& h : hits) {
                    const uint8_t* e = &expected[(size_t)h.id * 3];
                    const uint8_t* g = &got[(size_t)h.id * 3];
                    if (e[0] != g[0] || e[1] != g[1] || e[2] != g[2]) {
                        ADD_FAILURE() << "pixel " << h.id << " (t " << h.t << ", u " << h.u << ", v " << h.v
                                      << ", primitive " << h.key << "): kernel " << (int)g[0] << " " << (int)g[1]
                                      << " " << (int)g[2] << ", scalar " << (int)e[0] << " " << (int)e[1] << " "
                                      << (int)e[2];
                        break;
                    }
                }
            }
    }
}

} // namespace
