/*
 * Runs ray sets through Embree in groups of 16, against triangles copied from the packed scene
 * into arrays that Embree reads in place. litEmbreeCreate sizes those arrays and makes the
 * handles, litEmbreeBuild refills them and commits, and litEmbreeTrace cuts a set into packets
 * over OpenMP threads and writes the answers back into it. A build has to come before the first
 * trace and again after each change of the triangles.
 */
#include "lit_embree.h"

#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <embree3/rtcore.h>

struct LitEmbree {
    RTCDevice device;
    RTCScene scene;
    RTCGeometry triangles;
    std::vector<float> vertices; // three corners a triangle, room for the whole scene
    std::vector<unsigned> indices;
};

namespace {

void report(void*, RTCError code, const char* message)
{
    fprintf(stderr, "embree error %d: %s\n", (int)code, message ? message : "");
}

template <class Ray16>
void loadPacket(Ray16& ray, const RaySet* r, int first, int* valid)
{
    // A last packet that is not full repeats its first ray in the spare lanes and switches them
    // off: with 20 rays the second packet starts at 16, and lanes 4 to 15 hold ray 16 with valid
    // 0. Embree traces the lanes whose mask is -1.
    for (int k = 0; k < 16; k++) {
        const int i = first + k < r->count ? first + k : first;
        valid[k] = first + k < r->count && raySetRayValid(r, i) ? -1 : 0;
        ray.org_x[k] = r->ox[i];
        ray.org_y[k] = r->oy[i];
        ray.org_z[k] = r->oz[i];
        ray.dir_x[k] = r->dx[i];
        ray.dir_y[k] = r->dy[i];
        ray.dir_z[k] = r->dz[i];
        // The triangle test's own nearest distance, or the ray's start.
        ray.tnear[k] = r->tmin[i] > 0.0001f ? r->tmin[i] : 0.0001f;
        ray.tfar[k] = r->t[i];
        ray.time[k] = 0;
        ray.mask[k] = 0xFFFFFFFFu;
        ray.id[k] = (unsigned)k;
        ray.flags[k] = 0;
    }
}

} // namespace

LitEmbree* litEmbreeCreate(const PackedScene* s, int threads)
{
    std::string config = "threads=" + std::to_string(threads);
    RTCDevice device = rtcNewDevice(config.c_str());
    if (!device)
        return nullptr;
    rtcSetDeviceErrorFunction(device, report, nullptr);
    LitEmbree* e = new LitEmbree{device, rtcNewScene(device), rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE),
                                 std::vector<float>(9 * (size_t)s->numtris + 16), // Embree reads 16 bytes at a time
                                 std::vector<unsigned>(3 * (size_t)s->numtris)};
    // Triangles share no corners, so index i simply names vertex i. The indices never need
    // rewriting; a build only changes how many of them are used.
    for (size_t i = 0; i < e->indices.size(); i++)
        e->indices[i] = (unsigned)i;
    rtcSetSceneFlags(e->scene, RTC_SCENE_FLAG_DYNAMIC);
    rtcSetSceneBuildQuality(e->scene, RTC_BUILD_QUALITY_LOW);
    rtcSetGeometryBuildQuality(e->triangles, RTC_BUILD_QUALITY_LOW);
    rtcAttachGeometry(e->scene, e->triangles);
    return e;
}

// s may hold at most as many triangles as the scene given to litEmbreeCreate, since the arrays are
// not resized here.
double litEmbreeBuild(LitEmbree* e, const PackedScene* s)
{
    const double start = omp_get_wtime();
    float* v = e->vertices.data();
#pragma omp parallel for schedule(static)
    for (int i = 0; i < s->numtris; i++) {
        const PackedTriangle& t = s->tris[i];
        for (int k = 0; k < 3; k++) {
            v[9 * i + k] = t.pt0[k];
            v[9 * i + 3 + k] = t.pt0[k] + t.u[k];
            v[9 * i + 6 + k] = t.pt0[k] + t.v[k];
        }
    }
    // This frame's triangles only: a frame with pieces off the board has
    // fewer.
    rtcSetSharedGeometryBuffer(e->triangles, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, v, 0, 3 * sizeof(float),
                               3 * (size_t)s->numtris);
    rtcSetSharedGeometryBuffer(e->triangles, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, e->indices.data(), 0,
                               3 * sizeof(unsigned), (size_t)s->numtris);
    // The geometry's commit must come before the scene's, which is the step that builds the BVH.
    rtcCommitGeometry(e->triangles);
    rtcCommitScene(e->scene);
    return omp_get_wtime() - start;
}

double litEmbreeTrace(LitEmbree* e, RaySet* r, RayQuery q, int threads)
{
    const double start = omp_get_wtime();
    const int packets = (r->count + 15) / 16;
#pragma omp parallel for schedule(dynamic, 64) num_threads(threads)
    for (int p = 0; p < packets; p++) {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        alignas(64) int valid[16];
        const int first = 16 * p;
        if (q == RAYS_ANY) {
            alignas(64) RTCRay16 ray;
            loadPacket(ray, r, first, valid);
            rtcOccluded16(valid, e->scene, &context, &ray);
            // Embree reports an occluded ray by setting its tfar to minus infinity. Only hit is
            // written; r->t keeps the ray's far limit.
            for (int k = 0; k < 16 && first + k < r->count; k++)
                r->hit[first + k] = valid[k] && ray.tfar[k] == -INFINITY ? 0 : -1;
            continue;
        }
        alignas(64) RTCRayHit16 rh;
        loadPacket(rh.ray, r, first, valid);
        // Embree fills in a lane's hit only when it finds one, so an ID that is still invalid
        // afterwards means a miss.
        for (int k = 0; k < 16; k++)
            rh.hit.geomID[k] = rh.hit.instID[0][k] = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect16(valid, e->scene, &context, &rh);
        for (int k = 0; k < 16 && first + k < r->count; k++) {
            const bool hit = valid[k] && rh.hit.geomID[k] != RTC_INVALID_GEOMETRY_ID;
            // With the indices in scene order, primID is the triangle's index in s->tris. On a
            // miss t keeps its input value.
            r->hit[first + k] = hit ? (int)rh.hit.primID[k] : -1;
            if (hit)
                r->t[first + k] = rh.ray.tfar[k];
        }
    }
    return omp_get_wtime() - start;
}

void litEmbreeDestroy(LitEmbree* e)
{
    rtcReleaseGeometry(e->triangles);
    rtcReleaseScene(e->scene);
    rtcReleaseDevice(e->device);
    // The vertex and index arrays go last, because the geometry points into them until it is
    // released.
    delete e;
}
