/*
 * Traces an image in parallel rows along two routes. The reference route builds a Ray per column,
 * traverses a private scene copy, then shades and gamma-encodes ray by ray. The batch route packs
 * the scene once, has each thread refresh its own copy before a row, and leaves ray generation and
 * shading to the vector kernels. Both place a pixel by its ray's id, because the traversal may
 * reorder rays. Data shared by the threads is built before the parallel region and released after
 * it.
 */
#include "effects/raytraced.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "effects/pixel_kernels.h"
#include "raytrace/dacrt.h"
#include "raytrace/fast/dacrt_batch.h"
#include "raytrace/subdivision.h"

Ray primaryRay(const Camera* cam, vec3 right, size_t x, size_t width, float yf)
{
    // Columns map to -0.5 up to just under 0.5: at width 1920, column 0 gives -0.5 and column 960
    // about 0.
    float xf = (float)x * (1.0f / (float)width) - 0.5f;
    vec3 offset = vec_add(vec_mul(cam->up, vec_dup(IMAGE_PLANE_HEIGHT * yf)), vec_mul(right, vec_dup(xf)));
    vec3 direction = vec_norm(vec_add(offset, cam->lookat));

    Ray r;
    r.origin = cam->center;
    r.direction = direction;
    r.inv_dir = vec_make(1.0f / direction.x, 1.0f / direction.y, 1.0f / direction.z);
    // Hit fields a miss never receives are defined all the same, so shading
    // a miss reads no stale memory.
    r.normal = vec_make(0, 0, 0);
    r.bounces = 0;
    r.id = x;
    r.t = INFINITY;
    // The null shader must never be called; shadeRay returns black for a miss before it reaches
    // eval.
    r.m = Material{0, 0, nullptr};
    r.u = 0;
    r.v = 0;
    return r;
}

vec3 shadeRay(Ray* ray, Shading shading)
{
    if (shading == SHADE_TWO_SIDED && vec_dot(ray->direction, ray->normal) > 0)
        ray->normal = vec_mul(ray->normal, vec_dup(-1.0f));
    // Written as a negation so that a NaN distance counts as a miss, just like infinity.
    if (!(ray->t <= FLT_MAX))
        return vec_make(0, 0, 0);
    float d = vec_dot(ray->normal, ray->direction);
    // Edge-on surfaces (d = 0) and NaN come out black too; d = -0.5 gives half the shader's
    // colour.
    if (!(d < 0))
        return vec_make(0, 0, 0);
    return vec_mul(ray->m.eval(ray->u, ray->v, ray->t), vec_dup(-d));
}

uint8_t gammaByte(float c)
{
    // 1 / 2.2 rounded to single precision.
    const double gamma = 0.45454543828964233;
    // Converting through int keeps the low eight bits, so a scaled value of 300 becomes 44 instead
    // of stopping at 255. The kernels' packBytes masks the same way.
    return (uint8_t)(int)(fastPow((double)c, gamma) * 255);
}

void traceRowReference(const RowTracing* job, size_t y, Ray* rays)
{
    SceneAOS scene = copySceneAOS(*job->scene);
    float yf = imageRowOffset(y, job->height);
    for (size_t x = 0; x < job->width; x++)
        rays[x] = primaryRay(&job->camera, job->right, x, job->width, yf);

    DACRTPartition row;
    row.bounds = job->bounds;
    row.rayStart = 0;
    row.rayEnd = (int)job->width;
    row.triStart = 0;
    row.triEnd = (int)scene.numtris;
    row.sphereStart = 0;
    row.sphereEnd = (int)scene.numspheres;
    Camera cam = job->camera;
    DACRTWorkingNoEarlyTermAOS(&row, rays, &scene, &cam, 0);

    uint8_t* line = job->fb + y * job->width * 3;
    for (size_t i = 0; i < job->width; i++) {
        vec3 c = shadeRay(&rays[i], job->shading);
        // Index i is only the place after traversal; a ray with id 5 writes bytes 15 to 17 of the
        // row.
        uint8_t* pixel = line + rays[i].id * 3;
        pixel[0] = gammaByte(c.x);
        pixel[1] = gammaByte(c.y);
        pixel[2] = gammaByte(c.z);
    }

    free(scene.tris);
    free(scene.spheres);
}

void traceImageReference(const RowTracing* job)
{
#pragma omp parallel
    {
        // One row of rays per thread for the whole image, not per row.
        Ray* rays = (Ray*)malloc(job->width * sizeof(Ray));
#pragma omp for schedule(static)
        for (size_t y = 0; y < job->height; y++)
            traceRowReference(job, y, rays);
        free(rays);
    }
}

namespace {

// What every row of one image reads: the scene packed once for the batch
// traversal, and per primitive key what shading needs.
struct SharedRows {
    PackedScene scene;
    ShadeEntry* shades;
    const PixelKernels* kernels;
};

SharedRows shareRows(const SceneAOS* s)
{
    SharedRows sh;
    sh.scene = packScene(s);
    sh.shades = (ShadeEntry*)malloc((s->numtris + s->numspheres) * sizeof(ShadeEntry));
    // Hits carry keys, not array positions, so this one table serves every row however its scene
    // copy gets reordered.
    shadeEntries(s, sh.shades);
    sh.kernels = pixelKernels(simdPath());
    return sh;
}

void releaseRows(SharedRows* sh)
{
    freePackedScene(&sh->scene);
    free(sh->shades);
}

// One thread's memory for all of its rows: the rays of a row and the row's
// copy of the scene.
struct RowScratch {
    RayBatch rays;
    PackedScene scene;
};

RowScratch takeScratch(const RowTracing* job, const SharedRows* sh)
{
    RowScratch s;
    // Whole blocks of the widest vectors, as the ray generation writes them.
    s.rays = allocRayBatch((job->width + 15) / 16 * 16);
    // Takes over the counts; both array pointers are then replaced, so releaseScratch frees only
    // this thread's memory and never the shared arrays.
    s.scene = sh->scene;
    s.scene.tris = (PackedTriangle*)malloc(sh->scene.numtris * sizeof(PackedTriangle));
    s.scene.spheres = (PackedSphere*)malloc(sh->scene.numspheres * sizeof(PackedSphere));
    return s;
}

void releaseScratch(RowScratch* s)
{
    freeRayBatch(&s->rays);
    free(s->scene.tris);
    free(s->scene.spheres);
}

void traceRow(const RowTracing* job, const SharedRows* sh, size_t y, RowScratch* s)
{
    // The previous row's traversal may have left these copies reordered. Refreshing them gives
    // each row the same starting order, whichever thread runs it.
    memcpy(s->scene.tris, sh->scene.tris, sh->scene.numtris * sizeof(PackedTriangle));
    memcpy(s->scene.spheres, sh->scene.spheres, sh->scene.numspheres * sizeof(PackedSphere));
    float yf = imageRowOffset(y, job->height);
    sh->kernels->generate(&job->camera, job->right, (int)job->width, 0, (int)job->width, yf, &s->rays);

    DACRTPartition row;
    row.bounds = job->bounds;
    row.rayStart = 0;
    // Ends at the true width, so padding rays that generate writes beyond it are neither traced
    // nor shaded.
    row.rayEnd = (int)job->width;
    row.triStart = 0;
    row.triEnd = sh->scene.numtris;
    row.sphereStart = 0;
    row.sphereEnd = sh->scene.numspheres;
    DACRTWorkingNoEarlyTermBatch(&row, &s->rays, &s->scene, 0);

    sh->kernels->shade(&s->rays, (int)job->width, sh->shades, job->shading == SHADE_TWO_SIDED,
                       job->fb + y * job->width * 3);
}

} // namespace

void traceImage(const RowTracing* job)
{
    SharedRows sh = shareRows(job->scene);
#pragma omp parallel
    {
        RowScratch s = takeScratch(job, &sh);
#pragma omp for schedule(static)
        for (size_t y = 0; y < job->height; y++)
            traceRow(job, &sh, y, &s);
        releaseScratch(&s);
    }
    // The parallel region ends with a barrier, so no thread still reads the shared arrays here.
    releaseRows(&sh);
}
