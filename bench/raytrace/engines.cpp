#include "engines.h"

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include <omp.h>

#include "effects/raytraced.h"
#include "raytrace/dacrt.h"
#include "raytrace/intersect.h"

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// The same rays the effects trace.
Ray primaryRay(const Frame& f, size_t x, float yf)
{
    return primaryRay(&f.cam, f.right, x, f.width, yf);
}

float rowOffset(const Frame& f, size_t y)
{
    return (float)y / (float)f.height - 0.5f;
}

double dacrtFrame(const SceneAOS* scene, AABB bounds, const Frame& f, int threads, size_t stride,
                  float* t)
{
    long rows = (long)((f.height + stride - 1) / stride);
    double start = now();
#pragma omp parallel num_threads(threads)
    {
        std::vector<Ray> rays(f.width);
#pragma omp for schedule(static)
        for (long k = 0; k < rows; k++) {
            size_t y = (size_t)k * stride;
            SceneAOS copy = copySceneAOS(*scene);
            float yf = rowOffset(f, y);
            for (size_t x = 0; x < f.width; x++)
                rays[x] = primaryRay(f, x, yf);
            DACRTPartition row;
            row.bounds = bounds;
            row.rayStart = 0;
            row.rayEnd = (int)f.width;
            row.triStart = 0;
            row.triEnd = (int)copy.numtris;
            row.sphereStart = 0;
            row.sphereEnd = (int)copy.numspheres;
            Camera cam = f.cam;
            DACRTWorkingNoEarlyTermAOS(&row, rays.data(), &copy, &cam, 0);
            for (const Ray& r : rays)
                t[y * f.width + r.id] = r.t;
            free(copy.tris);
            free(copy.spheres);
        }
    }
    return now() - start;
}

double bruteFrame(const SceneAOS* scene, const Frame& f, int threads, size_t stride, float* t)
{
    SceneAOS s = *scene; // read only
    long rows = (long)((f.height + stride - 1) / stride);
    double start = now();
#pragma omp parallel for schedule(static) num_threads(threads)
    for (long k = 0; k < rows; k++) {
        size_t y = (size_t)k * stride;
        float yf = rowOffset(f, y);
        for (size_t x = 0; x < f.width; x++) {
            Ray r = primaryRay(f, x, yf);
            for (size_t i = 0; i < s.numspheres; i++)
                intersectSphereAOS(&s, (int)i, &r);
            for (size_t i = 0; i < s.numtris; i++)
                intersectTriangleAOS(&s.tris[i], &r);
            t[y * f.width + x] = r.t;
        }
    }
    return now() - start;
}

Checksum checksum(const Frame& f, const float* t, size_t stride)
{
    Checksum c;
    for (size_t y = 0; y < f.height; y += stride)
        for (size_t x = 0; x < f.width; x++) {
            float d = t[y * f.width + x];
            c.rays++;
            if (d <= FLT_MAX) {
                c.hits++;
                c.sum += d;
            }
        }
    return c;
}

Agreement compare(const Frame& f, const float* a, const float* b, size_t stride)
{
    Agreement g;
    for (size_t y = 0; y < f.height; y += stride)
        for (size_t x = 0; x < f.width; x++) {
            float p = a[y * f.width + x], q = b[y * f.width + x];
            bool hp = p <= FLT_MAX, hq = q <= FLT_MAX;
            if (hp != hq) {
                g.hitMiss++;
            } else if (hp && p != q) {
                g.unequal++;
                g.largest = fmax(g.largest, fabs((double)p - q) / fmax(fabs((double)p), 1e-30));
            }
        }
    return g;
}
