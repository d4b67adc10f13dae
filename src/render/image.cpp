/*
 * Renders in up to three passes over the same pixel order: camera rays find the hits, shadow rays
 * from the light clear the flag of blocked pixels, and shading turns hits and flags into colour
 * bytes. Surface points and normals are not stored between passes but worked out again from the
 * corner array and each hit's key and weights. A failed trace call ends the work before the
 * picture buffer is touched.
 */
#include "render/image.h"

#include <chrono>

#include "render/shading.h"

namespace {

// The normal is not unit length: it is the plain cross product of two edges.
struct Surface {
    Vec3 point, normal;
};

// The hit point from the barycentric weights: nearer the surface than the
// eye's ray at distance t would put it.
Surface surfaceOf(const float* triangles, const GfHit& hit)
{
    // Nine floats per triangle, so key 2 starts at float 18. A miss has a negative key and must be
    // filtered out before this.
    const float* t = triangles + 9 * (size_t)hit.key;
    const Vec3 a = fromArray(t), u = sub(fromArray(t + 3), a), v = sub(fromArray(t + 6), a);
    return Surface{add(a, add(scale(u, hit.u), scale(v, hit.v))), cross(u, v)};
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int failed(const char* call, GfStatus status, std::string* error)
{
    *error = std::string(call) + ": " + gfStatusText(status);
    return 0;
}

// reaches[pixel] becomes 0 where a shadow ray from the light meets
// something before the pixel's surface point.
int traceShadows(const GfScene* scene, const float* triangles, const GfCamera& camera, Vec3 light,
                 const std::vector<GfHit>& hits, std::vector<uint8_t>* reaches, RenderStats* stats,
                 std::string* error)
{
    // rays[k] belongs to pixels[k]. If pixel 1 of 0 to 3 is a miss and the rest pass the side
    // test, pixels is {0, 2, 3} and blocked[1] decides reaches[2].
    std::vector<GfRay> rays;
    std::vector<size_t> pixels;
    const Vec3 eye = fromArray(camera.eye);
    for (size_t i = 0; i < hits.size(); i++) {
        if (hits[i].key < 0)
            continue;
        const Surface s = surfaceOf(triangles, hits[i]);
        // Points that fail this get no ray and keep their flag at 1.
        if (lightOnEyeSide(s.normal, s.point, eye, light)) {
            rays.push_back(shadowRayTo(light, s.point));
            pixels.push_back(i);
        }
    }
    stats->shadowRays = rays.size();
    if (rays.empty())
        return 1;
    std::vector<GfHit> blocked(rays.size());
    const auto start = std::chrono::steady_clock::now();
    const GfStatus status = gfTraceRays(scene, rays.data(), rays.size(), GF_OCCLUDED, blocked.data());
    // Adds to the camera trace's time, which renderImage has to store first.
    stats->traceSeconds += secondsSince(start);
    if (status != GF_OK)
        return failed("gfTraceRays", status, error);
    // Keys are triangle numbers, never negative: a key means a blocker.
    for (size_t k = 0; k < rays.size(); k++)
        (*reaches)[pixels[k]] = blocked[k].key < 0;
    return 1;
}

// Rows can run in parallel because each pixel writes only its own three bytes and the inputs are
// only read.
void shadePixels(const float* triangles, const GfCamera& camera, Vec3 light, const std::vector<GfHit>& hits,
                 const std::vector<uint8_t>& reaches, uint8_t* rgb)
{
    const Vec3 eye = fromArray(camera.eye);
#pragma omp parallel for schedule(static)
    for (int y = 0; y < camera.height; y++) {
        for (int x = 0; x < camera.width; x++) {
            const size_t i = (size_t)y * (size_t)camera.width + (size_t)x;
            Vec3 colour;
            if (hits[i].key >= 0) {
                const Surface s = surfaceOf(triangles, hits[i]);
                colour = shadeSurface(s.normal, s.point, eye, light, reaches[i]);
            } else {
                GfRay ray;
                // The sky's colour depends on the direction, so the pixel's camera ray is made
                // again here.
                gfCameraRay(&camera, x, y, &ray);
                colour = skyColour(fromArray(ray.direction));
            }
            rgb[3 * i] = encodeSrgb(colour.x);
            rgb[3 * i + 1] = encodeSrgb(colour.y);
            rgb[3 * i + 2] = encodeSrgb(colour.z);
        }
    }
}

} // namespace

GfRay shadowRayTo(Vec3 light, Vec3 point)
{
    const Vec3 toPoint = sub(point, light);
    const float far = length(toPoint);
    // At a distance of 10, tmax is 10 - 0.01 - 0.001 = 9.989.
    return GfRay{{light.x, light.y, light.z},
                 {toPoint.x, toPoint.y, toPoint.z},
                 0,
                 far - SHADOW_SHORTFALL * far - SHADOW_SHORTFALL};
}

int renderImage(const GfScene* scene, const float* triangles, const GfCamera& camera, const RenderLighting& lighting,
                std::vector<uint8_t>* rgb, RenderStats* stats, std::string* error)
{
    const size_t pixels = (size_t)camera.width * (size_t)camera.height;
    std::vector<GfHit> hits(pixels);
    *stats = RenderStats{pixels, 0, 0};
    const auto start = std::chrono::steady_clock::now();
    const GfStatus status = gfTraceCamera(scene, &camera, hits.data());
    stats->traceSeconds = secondsSince(start);
    if (status != GF_OK)
        return failed("gfTraceCamera", status, error);
    // With shadows off, every hit goes to shading as reached by the light.
    std::vector<uint8_t> reaches(pixels, 1);
    if (lighting.shadows &&
        !traceShadows(scene, triangles, camera, lighting.light, hits, &reaches, stats, error))
        return 0;
    rgb->assign(pixels * 3, 0);
    shadePixels(triangles, camera, lighting.light, hits, reaches, rgb->data());
    return 1;
}
