/*
 * Loads a benchmark scene into Embree, rebuilds its BVH on demand and times a frame's primary rays
 * through it. embreeCreate only attaches the geometry; the scene is first committed in
 * embreeBuild, which must therefore run before either trace function. Both trace functions write
 * one distance per pixel into t, row by row, with INFINITY for a miss, and return elapsed seconds.
 * The handles stay in EmbreeEngine until embreeDestroy releases them.
 */
#include "embree_engine.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <embree3/rtcore.h>

#include "effects/pixel_kernels.h"
#include "raytrace/intersect.h"

struct EmbreeEngine {
    RTCDevice device;
    RTCScene scene;
    RTCGeometry triangles; // null when the scene has none
    RTCGeometry spheres;
};

namespace {

// Seconds on a steady clock with an arbitrary origin, so only the difference of two calls means
// anything.
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void report(void*, RTCError code, const char* message)
{
    fprintf(stderr, "embree error %d: %s\n", (int)code, message ? message : "");
}

} // namespace

EmbreeEngine* embreeCreate(const BenchScene& s, int threads)
{
    std::string config = "threads=" + std::to_string(threads);
    RTCDevice device = rtcNewDevice(config.c_str());
    if (!device) {
        // With no device to ask, null reads the error left by the failed creation.
        fprintf(stderr, "embree: cannot create a device (%d)\n", (int)rtcGetDeviceError(nullptr));
        return nullptr;
    }
    rtcSetDeviceErrorFunction(device, report, nullptr);
    EmbreeEngine* e = new EmbreeEngine{device, rtcNewScene(device), nullptr, nullptr};
    rtcSetSceneFlags(e->scene, RTC_SCENE_FLAG_DYNAMIC);
    rtcSetSceneBuildQuality(e->scene, RTC_BUILD_QUALITY_LOW);

    if (!s.tris.empty()) {
        RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        rtcSetGeometryBuildQuality(g, RTC_BUILD_QUALITY_LOW);
        size_t n = s.tris.size();
        // Embree allocates and owns this buffer. Triangles share no vertices: corner 1 of triangle
        // 2 is vertex 7, stored in floats 21 to 23, and its index entry is 7 too.
        float* v = (float*)rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                   3 * sizeof(float), 3 * n);
        unsigned* idx = (unsigned*)rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0,
                                                           RTC_FORMAT_UINT3, 3 * sizeof(unsigned), n);
        for (size_t i = 0; i < n; i++)
            for (int c = 0; c < 3; c++) {
                for (int k = 0; k < 3; k++)
                    v[9 * i + 3 * c + k] = s.tris[i].pts[c].xyz[k];
                idx[3 * i + c] = (unsigned)(3 * i + c);
            }
        rtcCommitGeometry(g);
        // The scene takes its own reference; the one kept in the engine lets embreeBuild reach the
        // geometry and is released in embreeDestroy.
        rtcAttachGeometry(e->scene, g);
        e->triangles = g;
    }
    if (!s.spheres.empty()) {
        RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_SPHERE_POINT);
        rtcSetGeometryBuildQuality(g, RTC_BUILD_QUALITY_LOW);
        // Four floats a sphere: the centre, then the radius.
        float* v = (float*)rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT4,
                                                   4 * sizeof(float), s.spheres.size());
        for (size_t i = 0; i < s.spheres.size(); i++) {
            for (int k = 0; k < 3; k++)
                v[4 * i + k] = s.spheres[i].origin.xyz[k];
            v[4 * i + 3] = s.spheres[i].radius;
        }
        rtcCommitGeometry(g);
        rtcAttachGeometry(e->scene, g);
        e->spheres = g;
    }
    return e;
}

double embreeBuild(EmbreeEngine* e)
{
    double start = now();
    for (RTCGeometry g : {e->triangles, e->spheres}) {
        if (!g)
            continue;
        // The positions are the same as before, but marking them modified makes Embree treat the
        // geometry as one that moved.
        rtcUpdateGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0);
        rtcCommitGeometry(g);
    }
    // The geometries have to be committed before the scene, whose commit builds the BVH.
    rtcCommitScene(e->scene);
    return now() - start;
}

double embreeTrace(EmbreeEngine* e, const Frame& f, int threads, float* t)
{
    double start = now();
#pragma omp parallel for schedule(static) num_threads(threads)
    for (long y = 0; y < (long)f.height; y++) {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        float yf = rowOffset(f, (size_t)y);
        for (size_t x = 0; x < f.width; x++) {
            Ray r = primaryRay(f, x, yf);
            RTCRayHit rh;
            rh.ray.org_x = r.origin.x;
            rh.ray.org_y = r.origin.y;
            rh.ray.org_z = r.origin.z;
            rh.ray.dir_x = r.direction.x;
            rh.ray.dir_y = r.direction.y;
            rh.ray.dir_z = r.direction.z;
            rh.ray.tnear = TRIANGLE_NEAREST_HIT;
            // An unbounded ray; Embree shortens tfar to the distance of the nearest hit it finds.
            rh.ray.tfar = INFINITY;
            rh.ray.time = 0;
            rh.ray.mask = 0xFFFFFFFFu;
            rh.ray.id = (unsigned)x;
            rh.ray.flags = 0;
            // Embree leaves this id alone when nothing is hit, so it must start invalid for the
            // miss test below to work.
            rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(e->scene, &context, &rh);
            t[(size_t)y * f.width + x] = rh.hit.geomID == RTC_INVALID_GEOMETRY_ID ? INFINITY : rh.ray.tfar;
        }
    }
    return now() - start;
}

double embreeTrace16(EmbreeEngine* e, const Frame& f, int threads, float* t)
{
    // The rays of a row come from the effects' vector ray generation, so
    // building them costs Embree no more than it costs the batch engines.
    const PixelKernels* pixels = pixelKernels(simdPath());
    // Rounded up to whole packets: a width of 100 gives 112, so the last packet's copies stay
    // inside the ray buffer.
    size_t padded = (f.width + 15) / 16 * 16;
    double start = now();
#pragma omp parallel num_threads(threads)
    {
        RayBatch rays = allocRayBatch(padded);
        // rtcIntersect16 requires 64-byte alignment of both the packet and the valid mask.
        alignas(64) RTCRayHit16 rh;
        alignas(64) int valid[16];
        // Tracing doesn't change these fields, so once per thread is enough.
        for (int k = 0; k < 16; k++) {
            rh.ray.time[k] = 0;
            rh.ray.mask[k] = 0xFFFFFFFFu;
            rh.ray.flags[k] = 0;
        }
#pragma omp for schedule(static)
        for (long y = 0; y < (long)f.height; y++) {
            RTCIntersectContext context;
            rtcInitIntersectContext(&context);
            // Tells Embree that the rays of a packet run close together, as those of neighbouring
            // pixels do.
            context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
            pixels->generate(&f.cam, f.right, (int)f.width, 0, (int)f.width, rowOffset(f, (size_t)y), &rays);
            for (size_t x0 = 0; x0 < f.width; x0 += 16) {
                memcpy(rh.ray.org_x, rays.ox + x0, sizeof rh.ray.org_x);
                memcpy(rh.ray.org_y, rays.oy + x0, sizeof rh.ray.org_y);
                memcpy(rh.ray.org_z, rays.oz + x0, sizeof rh.ray.org_z);
                memcpy(rh.ray.dir_x, rays.dx + x0, sizeof rh.ray.dir_x);
                memcpy(rh.ray.dir_y, rays.dy + x0, sizeof rh.ray.dir_y);
                memcpy(rh.ray.dir_z, rays.dz + x0, sizeof rh.ray.dir_z);
                for (int k = 0; k < 16; k++) {
                    // -1 turns a lane on and 0 off. At width 100 the packet at x0 = 96 has only
                    // lanes 0 to 3 on.
                    valid[k] = x0 + k < f.width ? -1 : 0;
                    rh.ray.tnear[k] = TRIANGLE_NEAREST_HIT;
                    // The previous packet's hits overwrote tfar and the ids, so they are reset for
                    // each packet.
                    rh.ray.tfar[k] = INFINITY;
                    rh.ray.id[k] = (unsigned)(x0 + k);
                    rh.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
                    rh.hit.instID[0][k] = RTC_INVALID_GEOMETRY_ID;
                }
                rtcIntersect16(valid, e->scene, &context, &rh);
                // Stops at the row's end; writing the padding lanes would spill into the next row
                // of t.
                for (int k = 0; k < 16 && x0 + k < f.width; k++)
                    t[(size_t)y * f.width + x0 + k] =
                        rh.hit.geomID[k] == RTC_INVALID_GEOMETRY_ID ? INFINITY : rh.ray.tfar[k];
            }
        }
        freeRayBatch(&rays);
    }
    return now() - start;
}

// Takes an engine that embreeCreate made, not null. The device goes last, after the objects
// created from it.
void embreeDestroy(EmbreeEngine* e)
{
    for (RTCGeometry g : {e->triangles, e->spheres})
        if (g)
            rtcReleaseGeometry(g);
    rtcReleaseScene(e->scene);
    rtcReleaseDevice(e->device);
    delete e;
}
