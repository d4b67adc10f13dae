#include "lit_passes.h"

#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "effects/gambit_light.h"
#include "effects/gambit_render.h"
#include "lit_embree.h"
#include "raytrace/fast/dacrt_rays.h"
#include "raytrace/fast/simd_path.h"

namespace {

// Rays of each pass checked against brute force: one in this many.
const int CHECK_EVERY = 1999;

RaySet copyOf(const RaySet& r)
{
    RaySet c = allocRaySet(r.count);
    float* const from[10] = {r.ox, r.oy, r.oz, r.dx, r.dy, r.dz, r.tmin, r.t, r.u, r.v};
    float* const to[10] = {c.ox, c.oy, c.oz, c.dx, c.dy, c.dz, c.tmin, c.t, c.u, c.v};
    for (int a = 0; a < 10; a++)
        memcpy(to[a], from[a], (size_t)r.count * sizeof(float));
    memcpy(c.hit, r.hit, (size_t)r.count * sizeof(int));
    c.count = r.count;
    return c;
}

// The eye's rays of the view, as the camera traversal makes them.
void primaryRays(const CameraView& view, RaySet* r)
{
    const PixelKernels* kernels = pixelKernels(simdPath());
    RayBatch row = allocRayBatch((size_t)(view.width + 15) / 16 * 16);
    for (int y = 0; y < view.height; y++) {
        kernels->generate(&view.cam, view.right, view.width, 0, view.width, (float)y / view.height - 0.5f, &row);
        for (int x = 0; x < view.width; x++) {
            const int k = y * view.width + x;
            r->ox[k] = view.cam.center.x;
            r->oy[k] = view.cam.center.y;
            r->oz[k] = view.cam.center.z;
            r->dx[k] = row.dx[x];
            r->dy[k] = row.dy[x];
            r->dz[k] = row.dz[x];
            r->tmin[k] = 0;
            r->t[k] = INFINITY;
            r->u[k] = r->v[k] = 0;
            r->hit[k] = -1;
        }
    }
    r->count = view.width * view.height;
    freeRayBatch(&row);
}

// How the two engines' answers on a sample of the rays compare with brute
// force's: rays where one hits and the other does not, and hits at another
// distance (DACRT's must be the same bits; Embree's is counted when it is
// off by more than a millionth).
struct Check {
    int checked, dacrtMisses, dacrtDistance, embreeMisses, embreeDistance;
};

Check check(const RaySet& input, const RaySet& dacrt, const RaySet& embree, RayQuery q, const PackedScene* s)
{
    Check c = {};
    RaySet one = allocRaySet(1);
    one.count = 1;
    for (int k = 0; k < input.count; k += CHECK_EVERY) {
        float* const from[10] = {input.ox, input.oy, input.oz, input.dx, input.dy, input.dz, input.tmin, input.t, input.u, input.v};
        float* const to[10] = {one.ox, one.oy, one.oz, one.dx, one.dy, one.dz, one.tmin, one.t, one.u, one.v};
        for (int a = 0; a < 10; a++)
            to[a][0] = from[a][k];
        one.hit[0] = -1;
        traceRaySetBrute(&one, s);
        const bool hit = one.hit[0] >= 0;
        c.checked++;
        c.dacrtMisses += (dacrt.hit[k] >= 0) != hit;
        c.embreeMisses += (embree.hit[k] >= 0) != hit;
        if (hit && q == RAYS_NEAREST) {
            c.dacrtDistance += dacrt.hit[k] >= 0 && memcmp(&dacrt.t[k], &one.t[0], sizeof(float)) != 0;
            c.embreeDistance += embree.hit[k] >= 0 && std::fabs(embree.t[k] - one.t[0]) > 1e-6f * one.t[0];
        }
    }
    freeRaySet(&one);
    return c;
}

void printPass(const char* name, int rays, double dacrt, double embree, const Check& c)
{
    printf("  %-9s %8d %9.2f %9.2f %6.2fx %8d %5d/%-5d %5d/%-5d\n", name, rays, dacrt * 1000, embree * 1000,
           dacrt / embree, c.checked, c.dacrtMisses, c.dacrtDistance, c.embreeMisses, c.embreeDistance);
}

// The camera traversal's hits as a ray set's t and hit.
void primaryHits(const LitFrame& f, RaySet* r)
{
    for (int y = 0; y < f.height; y++)
        for (int x = 0; x < f.width; x++) {
            const CameraPacket& p = f.packets[(size_t)(y / 4) * (f.width / 4) + x / 4];
            const int lane = (y % 4) * 4 + x % 4, k = y * f.width + x;
            r->t[k] = p.t[lane];
            r->hit[k] = p.hit[lane];
        }
}

void gambitFrame(float time, GambitScene* g, LitFrame* f, LitEmbree* e, RaySet* primary, int threads, bool print)
{
    vec3 eye, forward;
    gambitFlight(time, &eye, &forward);
    const CameraView view = gambitView(eye, forward, f->width, f->height);
    placeGambit(g, time);
    const PixelKernels* kernels = pixelKernels(simdPath());
    omp_set_num_threads(threads);

    double t0 = omp_get_wtime();
    traceLitPrimary(g, &view, f);
    double t1 = omp_get_wtime();
    makeLitRays(g, &view, kernels, f);
    double t2 = omp_get_wtime();
    RaySet shadowIn = copyOf(f->shadow), mirrorIn = copyOf(f->mirror);
    RaySet shadowE = copyOf(f->shadow), mirrorE = copyOf(f->mirror);
    double t3 = omp_get_wtime();
    DACRTRays(&f->shadow, &g->packed, RAYS_ANY);
    double t4 = omp_get_wtime();
    DACRTRays(&f->mirror, &g->packed, RAYS_NEAREST);
    double t5 = omp_get_wtime();

    primaryRays(view, primary);
    RaySet primaryIn = copyOf(*primary), primaryE = copyOf(*primary);
    primaryHits(*f, primary);
    const double build = litEmbreeBuild(e, &g->packed);
    const double ep = litEmbreeTrace(e, &primaryE, RAYS_NEAREST, threads);
    const double es = litEmbreeTrace(e, &shadowE, RAYS_ANY, threads);
    const double em = litEmbreeTrace(e, &mirrorE, RAYS_NEAREST, threads);

    if (!print) {
        for (RaySet* r : {&shadowIn, &mirrorIn, &shadowE, &mirrorE, &primaryIn, &primaryE})
            freeRaySet(r);
        return;
    }
    printf("\ngambit at %.1f s: %d triangles, %d x %d, %d thread%s\n", time, g->packed.numtris, f->width, f->height,
           threads, threads > 1 ? "s" : "");
    printf("  %-9s %8s %9s %9s %7s %8s %11s %11s\n", "pass", "rays", "DACRT ms", "Embree ms", "ratio", "checked",
           "DACRT off", "Embree off");
    printPass("primary", primary->count, t1 - t0, ep, check(primaryIn, *primary, primaryE, RAYS_NEAREST, &g->packed));
    printPass("shadow", f->shadow.count, t4 - t3, es, check(shadowIn, f->shadow, shadowE, RAYS_ANY, &g->packed));
    printPass("mirror", f->mirror.count, t5 - t4, em, check(mirrorIn, f->mirror, mirrorE, RAYS_NEAREST, &g->packed));
    printf("  %-9s %8s %9s %9.2f   (Embree's BVH, once for all passes)\n", "rebuild", "", "", build * 1000);
    printf("  %-9s %8s %9.2f %9s   (the shadow and mirror rays, the same for both)\n", "rays", "", (t2 - t1) * 1000,
           "");
    const double dacrt = (t1 - t0) + (t5 - t3), embree = build + ep + es + em;
    printf("  whole frame  DACRT %.2f ms  Embree %.2f ms  %.2fx\n", dacrt * 1000, embree * 1000, dacrt / embree);
    for (RaySet* r : {&shadowIn, &mirrorIn, &shadowE, &mirrorE, &primaryIn, &primaryE})
        freeRaySet(r);
}

} // namespace

void runLitPasses(const std::string& only, int width, int height)
{
    if (std::string("gambit lit").find(only) == std::string::npos)
        return;
    printf("\nLit passes: DACRT (camera traversal for the eye's rays, ray-set traversal for shadow and mirror "
           "rays) against Embree 3 rebuilt each frame (rtcIntersect16, rtcOccluded16) on the same rays.\n"
           "DACRT off and Embree off: of the checked rays, hit/miss disagreements with brute force / hits at "
           "another distance.\n");
    GambitScene g = makeGambitScene(GAMBIT_SEGMENTS);
    LitFrame f = makeLitFrame(width, height);
    RaySet primary = allocRaySet(width * height);
    const int threads = omp_get_max_threads();
    // Room for the whole set; frames with pieces off the board use less.
    PackedScene whole = g.packed;
    whole.numtris = (int)g.capacity;
    LitEmbree* e = litEmbreeCreate(&whole, threads);
    if (e == nullptr) {
        printf("(Embree could not make a device)\n");
    } else {
        gambitFrame(2.0f, &g, &f, e, &primary, threads, false); // warm-up: pages, Embree's first build
        for (float time : {2.0f, 6.7f, 12.0f, 18.9f})
            gambitFrame(time, &g, &f, e, &primary, threads, true);
        litEmbreeDestroy(e);
    }
    freeRaySet(&primary);
    freeLitFrame(&f);
    freeGambitScene(&g);
}
