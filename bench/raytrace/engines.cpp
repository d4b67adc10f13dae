/*
 * Times several ray tracing engines on one frame's primary rays, then sums up or compares the
 * distances they found. Each engine stores a pixel's distance at y * width + x in t and returns
 * seconds. The brute force functions and dacrtFrame trace only every stride-th row and leave the
 * others in t untouched, so checksum and compare need the same stride. The two packet engines
 * trace the whole frame at once and unpack their results into t after the clock has stopped.
 */
#include "engines.h"

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <omp.h>

#include "effects/pixel_kernels.h"
#include "effects/raytraced.h"
#include "raytrace/fast/batch_kernels.h"
#include "raytrace/dacrt.h"
#include "raytrace/fast/dacrt_frame.h"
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
    return imageRowOffset(y, f.height);
}

double dacrtFrame(const SceneAOS* scene, AABB bounds, const Frame& f, int threads, size_t stride,
                  float* t)
{
    // Rounded up so that the last partial step counts: height 1080 with stride 16 gives 68 rows,
    // the last at y = 1072.
    long rows = (long)((f.height + stride - 1) / stride);
    double start = now();
#pragma omp parallel num_threads(threads)
    {
        std::vector<Ray> rays(f.width);
#pragma omp for schedule(static)
        for (long k = 0; k < rows; k++) {
            size_t y = (size_t)k * stride;
            // Each row gives the tracer its own copy of the scene, so what it does to the arrays
            // can't reach other rows or threads. Copying is part of the measured time.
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
            // Results are placed by the ray's id, not by its position in the array, so they land
            // on the right pixel in whatever order the rays come back.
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
            // Every primitive is tested against this one ray, and its t is read only after both
            // loops.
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

double bruteBatchFrame(const SceneAOS* scene, const Frame& f, int threads, size_t stride, float* t)
{
    // Packed before the clock starts, unlike the scene copies in dacrtFrame, so packing is not in
    // the figure.
    PackedScene packed = packScene(scene);
    const PixelKernels* pixels = pixelKernels(simdPath());
    const BatchKernels* kernels = batchKernels(simdPath());
    long rows = (long)((f.height + stride - 1) / stride);
    double start = now();
#pragma omp parallel num_threads(threads)
    {
        RayBatch rays = allocRayBatch((f.width + 15) / 16 * 16);
#pragma omp for schedule(static)
        for (long k = 0; k < rows; k++) {
            size_t y = (size_t)k * stride;
            pixels->generate(&f.cam, f.right, (int)f.width, 0, (int)f.width, rowOffset(f, y), &rays);
            // The leaf kernel gets the whole row and every primitive at once, which makes this
            // brute force with no subdivision.
            kernels->leaf(&rays, 0, (int)f.width, &packed, 0, packed.numtris, 0, packed.numspheres);
            for (size_t x = 0; x < f.width; x++)
                t[y * f.width + x] = rays.t[x];
        }
        freeRayBatch(&rays);
    }
    double seconds = now() - start;
    freePackedScene(&packed);
    return seconds;
}

// The width should divide evenly by tiles, and a strip by FRAME_PACKET, since leftover columns get
// no packet. packets must hold tiles * height * across entries, ordered strip by strip, then row
// by row.
double frameDacrtFrame(const PackedScene* scene, const Frame& f, int threads, int tiles,
                       RayPacket* packets, float* t)
{
    const PixelKernels* pixels = pixelKernels(simdPath());
    const int strip = (int)f.width / tiles;       // pixels across a strip
    const int across = strip / FRAME_PACKET;       // packets across a strip
    const long rows = (long)tiles * (long)f.height; // a strip's row is one unit of work
    // DACRTFrame takes no thread count, so the OpenMP default is changed for the call and restored
    // afterwards.
    int outer = omp_get_max_threads();
    omp_set_num_threads(threads);
    double start = now();
#pragma omp parallel for schedule(static)
    for (long k = 0; k < rows; k++) {
        // With height 1080, k = 2500 is row 340 of strip 2.
        int s = (int)(k / (long)f.height), y = (int)(k % (long)f.height);
        float yf = rowOffset(f, (size_t)y);
        for (int p = 0; p < across; p++) {
            // The lanes refer to the packet's own storage, so generating into them fills the
            // packet.
            RayBatch lanes = packetRays(&packets[k * across + p]);
            pixels->generate(&f.cam, f.right, (int)f.width, s * strip + p * FRAME_PACKET, FRAME_PACKET, yf,
                             &lanes);
        }
    }
    DACRTFrame(packets, (int)(rows * across), scene, nullptr, tiles);
    double seconds = now() - start;
    omp_set_num_threads(outer);
    for (long k = 0; k < rows; k++) {
        int s = (int)(k / (long)f.height), y = (int)(k % (long)f.height);
        for (int p = 0; p < across; p++)
            memcpy(t + (size_t)y * f.width + s * strip + p * FRAME_PACKET, packets[k * across + p].t,
                   sizeof packets->t);
    }
    return seconds;
}

double frameDacrtCamera(const PackedScene* scene, const Frame& f, int threads, int tile, CameraPacket* packets,
                        float* t)
{
    CameraView view = {f.cam, f.right, (int)f.width, (int)f.height};
    int outer = omp_get_max_threads();
    omp_set_num_threads(threads);
    double start = now();
    DACRTCamera(&view, scene, packets, tile);
    double seconds = now() - start;
    omp_set_num_threads(outer);
    const size_t across = f.width / 4;
    // Each packet holds a block of 4 by 4 pixels, row by row, so the width must be a multiple of
    // 4. At width 1920, pixel (6, 5) is lane 6 of packet 481.
    for (size_t y = 0; y < f.height; y++)
        for (size_t x = 0; x < f.width; x++)
            t[y * f.width + x] = packets[(y / 4) * across + x / 4].t[(y % 4) * 4 + x % 4];
    return seconds;
}

Checksum checksum(const Frame& f, const float* t, size_t stride)
{
    Checksum c;
    for (size_t y = 0; y < f.height; y += stride)
        for (size_t x = 0; x < f.width; x++) {
            float d = t[y * f.width + x];
            c.rays++;
            // NaN has its own count; an infinite distance is a miss and adds to rays alone.
            if (std::isnan(d)) {
                c.nans++;
            } else if (d <= FLT_MAX) {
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
            // NaN answers neither way: two of them are no agreement.
            if (hp != hq || std::isnan(p) || std::isnan(q)) {
                g.hitMiss++;
            } else if (hp && p != q) {
                // Distances must match exactly, and two misses agree. The difference is relative
                // to a: 2 against 2.5 gives 0.25. The floor of 1e-30 avoids dividing by zero.
                g.unequal++;
                g.largest = fmax(g.largest, fabs((double)p - q) / fmax(fabs((double)p), 1e-30));
            }
        }
    return g;
}
