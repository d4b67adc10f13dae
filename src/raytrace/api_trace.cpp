// The library's tracing calls over the fast traversals: DACRTCameraTiles for
// a camera's image, DACRTRays for any other rays.
#include <cmath>

#include "glimmerfall/raytrace.h"
#include "raytrace/api_scene.h"
#include "raytrace/fast/dacrt_camera.h"
#include "raytrace/fast/dacrt_rays.h"

namespace {

// The camera traversal's largest image side.
constexpr int MOST_PIXELS_ACROSS = 262140;
// Pixels across a camera tile, one recursion each (the benchmarks' choice).
constexpr int CAMERA_TILE = 16;
// The most rays of one call, so that counts stay well inside int.
constexpr size_t MOST_RAYS = (size_t)1 << 30;
constexpr float PI = 3.14159265358979f;

bool finite3(const float* v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

vec3 point(const float* xyz)
{
    return vec_make(xyz[0], xyz[1], xyz[2]);
}

bool sideFits(int pixels)
{
    return pixels > 0 && pixels % 4 == 0 && pixels <= MOST_PIXELS_ACROSS;
}

// The traversal's view of a camera: lookat the unit forward direction, up
// and right scaled so that the image plane at distance 1 spans the field
// of view with square pixels.
GfStatus cameraView(const GfCamera* c, CameraView* view)
{
    if (!sideFits(c->width) || !sideFits(c->height))
        return GF_ERROR_SIZE;
    if (!finite3(c->eye) || !finite3(c->look) || !finite3(c->up) || !std::isfinite(c->fovDegrees))
        return GF_ERROR_NOT_FINITE;
    if (!(c->fovDegrees > 0 && c->fovDegrees < 180))
        return GF_ERROR_INVALID;
    vec3 forward = vec_sub(point(c->look), point(c->eye));
    vec3 side = vec_cross(forward, point(c->up));
    if (vec_length(forward) == 0 || vec_length(side) == 0)
        return GF_ERROR_INVALID;
    forward = vec_norm(forward);
    side = vec_norm(vec_cross(forward, point(c->up)));
    vec3 up = vec_cross(side, forward);
    const float halfHeight = tanf(c->fovDegrees * (PI / 360));
    view->cam.center = point(c->eye);
    view->cam.lookat = forward;
    view->cam.up = vec_mul(up, vec_dup(2 * halfHeight / IMAGE_PLANE_HEIGHT));
    view->right = vec_mul(side, vec_dup(2 * halfHeight * (float)c->width / (float)c->height));
    view->width = c->width;
    view->height = c->height;
    return GF_OK;
}

struct CameraHits {
    const GfScene* scene;
    GfHit* hits;
    int width;
};

// A packet's row of four lanes to its four pixels, in the caller's keys.
void keepLanes(const GfScene* scene, const TileRays& p, int first, GfHit* to)
{
    for (int k = 0; k < 4; k++)
        to[k] = callerHit(scene, p.t[first + k], p.hit[first + k], p.u[first + k], p.v[first + k]);
}

// Copies a traced tile's lanes to their pixels, row by row; a tile no
// primitive reaches is all misses.
void keepTile(const CameraTile* tile, void* context)
{
    const CameraHits* out = (const CameraHits*)context;
    const GfHit miss = {INFINITY, -1, 0, 0};
    for (int j = 0; j < tile->down; j++)
        for (int row = 0; row < 4; row++) {
            GfHit* to = out->hits + (size_t)((tile->row + j) * 4 + row) * out->width + tile->column * 4;
            for (int i = 0; i < tile->across; i++, to += 4) {
                if (tile->packets == nullptr) {
                    to[0] = to[1] = to[2] = to[3] = miss;
                    continue;
                }
                keepLanes(out->scene, tile->packets[j * tile->across + i], 4 * row, to);
            }
        }
}

GfStatus checkRay(const GfRay* r)
{
    if (!finite3(r->origin) || !finite3(r->direction) || !std::isfinite(r->tmin) || std::isnan(r->tmax))
        return GF_ERROR_NOT_FINITE;
    if (r->direction[0] == 0 && r->direction[1] == 0 && r->direction[2] == 0)
        return GF_ERROR_INVALID;
    return GF_OK;
}

} // namespace

GfStatus gfCameraRay(const GfCamera* camera, int x, int y, GfRay* ray)
{
    if (!camera || !ray)
        return GF_ERROR_NULL;
    CameraView view;
    GfStatus status = cameraView(camera, &view);
    if (status != GF_OK)
        return status;
    if (x < 0 || y < 0 || x >= view.width || y >= view.height)
        return GF_ERROR_SIZE;
    // The camera traversal's own arithmetic for a pixel's direction.
    const float xf = (float)x * (1.0f / (float)view.width) - 0.5f;
    const float yf = imageRowOffset(y, view.height);
    vec3 offset = vec_add(vec_mul(view.cam.up, vec_dup(IMAGE_PLANE_HEIGHT * yf)), vec_mul(view.right, vec_dup(xf)));
    vec3 direction = vec_norm(vec_add(offset, view.cam.lookat));
    *ray = GfRay{{view.cam.center.x, view.cam.center.y, view.cam.center.z},
                 {direction.x, direction.y, direction.z},
                 0,
                 INFINITY};
    return GF_OK;
}

GfStatus gfTraceCamera(const GfScene* scene, const GfCamera* camera, GfHit* hits)
{
    if (!scene || !camera || !hits)
        return GF_ERROR_NULL;
    CameraView view;
    GfStatus status = cameraView(camera, &view);
    if (status != GF_OK)
        return status;
    CameraHits out = {scene, hits, view.width};
    DACRTCameraTiles(&view, &scene->packed, CAMERA_TILE, keepTile, &out);
    return GF_OK;
}

GfStatus gfTraceRays(const GfScene* scene, const GfRay* rays, size_t count, GfQuery query, GfHit* hits)
{
    if (!scene || !rays || !hits)
        return GF_ERROR_NULL;
    if (count == 0 || count > MOST_RAYS)
        return GF_ERROR_SIZE;
    if (query != GF_NEAREST && query != GF_OCCLUDED)
        return GF_ERROR_INVALID;
    for (size_t k = 0; k < count; k++) {
        GfStatus status = checkRay(&rays[k]);
        if (status != GF_OK)
            return status;
    }
    RaySet set = allocRaySet((int)count);
    set.count = (int)count;
    for (size_t k = 0; k < count; k++) {
        const GfRay* r = &rays[k];
        setRaySetRay(&set, (int)k, point(r->origin), vec_norm(point(r->direction)), r->tmin, r->tmax);
    }
    DACRTRays(&set, &scene->packed, query == GF_NEAREST ? RAYS_NEAREST : RAYS_ANY);
    for (size_t k = 0; k < count; k++)
        hits[k] = callerHit(scene, set.t[k], set.hit[k], set.u[k], set.v[k]);
    freeRaySet(&set);
    return GF_OK;
}
