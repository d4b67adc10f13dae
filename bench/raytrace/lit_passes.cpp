/*
 * Times a lit frame's primary, shadow and second-bounce rays in DACRT and in Embree, and checks a
 * sample of both engines' answers against brute force. For each frame the camera traversal finds
 * the primary hits, the secondary rays are made from them, and a FramePasses carries the sets to
 * comparePasses. That function keeps untraced copies of the secondary rays, because tracing
 * overwrites a set's distances and hits, and restores them before each run so that both engines
 * start from the same input. The gambit frames share one scene, one LitFrame and one Embree
 * object, while each sphere scene makes its own.
 */
#include "lit_passes.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "effects/gambit_game.h"
#include "effects/gambit_light.h"
#include "figures.h"
#include "effects/gambit_render.h"
#include "lit_embree.h"
#include "scenes.h"
#include "raytrace/scene.h"
#include "raytrace/fast/dacrt_rays.h"
#include "raytrace/fast/simd_path.h"

namespace {

// Rays of each pass checked against brute force: one in this many.
const int CHECK_EVERY = 1999;

// Puts r's rays and answers into c, which has room for them.
void copyInto(const RaySet& r, RaySet* c)
{
    float* const from[10] = {r.ox, r.oy, r.oz, r.dx, r.dy, r.dz, r.tmin, r.t, r.u, r.v};
    float* const to[10] = {c->ox, c->oy, c->oz, c->dx, c->dy, c->dz, c->tmin, c->t, c->u, c->v};
    // Only the first r.count entries are copied; anything beyond them in c is left as it was, and
    // c's count shrinks or grows to match.
    for (int a = 0; a < 10; a++)
        memcpy(to[a], from[a], (size_t)r.count * sizeof(float));
    memcpy(c->hit, r.hit, (size_t)r.count * sizeof(int));
    c->count = r.count;
}

RaySet copyOf(const RaySet& r)
{
    // The copy has room for exactly r.count rays, so it can later take only sets that are no
    // longer than that. The caller frees it.
    RaySet c = allocRaySet(r.count);
    copyInto(r, &c);
    return c;
}

// The eye's rays of the view, as the camera traversal makes them.
void primaryRays(const CameraView& view, RaySet* r)
{
    const PixelKernels* kernels = pixelKernels(simdPath());
    // The row's room is rounded up to whole groups of 16 rays: a width of 70 would get 80, while a
    // multiple of 64 stays as it is.
    RayBatch row = allocRayBatch((size_t)(view.width + 15) / 16 * 16);
    for (int y = 0; y < view.height; y++) {
        kernels->generate(&view.cam, view.right, view.width, 0, view.width, imageRowOffset(y, view.height), &row);
        // Ray k belongs to pixel (k % width, k / width), the same numbering primaryHits uses. A
        // start of 0 and an infinite t leave the ray unlimited.
        for (int x = 0; x < view.width; x++)
            setRaySetRay(r, y * view.width + x, view.cam.center, vec_make(row.dx[x], row.dy[x], row.dz[x]), 0,
                         INFINITY);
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

// `input` must hold the rays as they were before tracing, since its t is the far limit brute force
// starts from. All three sets number their rays alike, so ray k is the same ray in each.
Check check(const RaySet& input, const RaySet& dacrt, const RaySet& embree, RayQuery q, const PackedScene* s)
{
    Check c = {};
    RaySet one = allocRaySet(1);
    one.count = 1;
    // At 1920 x 1080 this takes rays 0, 1999, 3998 and so on, 1038 of the 2073600. Each step moves
    // on by one row and 79 columns, so the samples do not line up in one column.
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
        // Distances are compared for nearest hits only. An any-hit query may stop at whichever
        // triangle it meets first, so for shadow rays both distance counts stay 0.
        if (hit && q == RAYS_NEAREST) {
            c.dacrtDistance += dacrt.hit[k] >= 0 && memcmp(&dacrt.t[k], &one.t[0], sizeof(float)) != 0;
            // The tolerance grows with the distance: at t = 20 Embree may differ by 0.00002 before
            // it is counted. Embree works on corners rebuilt as pt0 + u and pt0 + v, so its
            // rounding differs from that of the packed triangles.
            c.embreeDistance += embree.hit[k] >= 0 && std::fabs(embree.t[k] - one.t[0]) > 1e-6f * one.t[0];
        }
    }
    freeRaySet(&one);
    return c;
}

// One frame's passes measured `repeats` times: milliseconds of each run.
struct PassRuns {
    // Entries with the same index come from the same run. frameD and frameE are sums of that run's
    // passes, and frameE also contains the BVH build.
    std::vector<double> shadow, second, build, primaryE, shadowE, secondE, frameD, frameE;
};

void printPass(const char* name, int rays, RepeatStats dacrt, RepeatStats embree, const Check& c)
{
    // The ratio is DACRT's median over Embree's, so a value above 1 means Embree was faster.
    printf("  %-10s %8d %9.2f %9.2f %6.2fx %8d %5d/%-5d %5d/%-5d  %.2f/%.2f  %.1f%%/%.1f%%\n", name, rays,
           dacrt.median, embree.median, dacrt.median / embree.median, c.checked, c.dacrtMisses, c.dacrtDistance,
           c.embreeMisses, c.embreeDistance, dacrt.minimum, embree.minimum, dacrt.spread * 100,
           embree.spread * 100);
}

// The camera traversal's hits as a ray set's t and hit.
void primaryHits(const CameraPacket* packets, int width, int height, RaySet* r)
{
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            // Packets are 4 x 4 pixel blocks stored row by row. At width 64, pixel (10, 5) lies in
            // packet 1 * 16 + 2 = 18, lane 1 * 4 + 2 = 6, and goes to ray 5 * 64 + 10 = 330. Width
            // and height must be multiples of 4.
            const CameraPacket& p = packets[(size_t)(y / 4) * (width / 4) + x / 4];
            const int lane = (y % 4) * 4 + x % 4, k = y * width + x;
            r->t[k] = p.t[lane];
            r->u[k] = p.u[lane];
            r->v[k] = p.v[lane];
            r->hit[k] = p.hit[lane];
        }
}

// One frame's passes: the eye's rays with the camera traversal's hits
// (and the milliseconds it took, per run), and two sets of secondary rays
// as made.
struct FramePasses {
    // The pointers are borrowed: the sets, the scene and the context belong to the caller and must
    // outlive comparePasses. `shadow` and `second` have to arrive untraced and are left traced.
    std::string title;
    int width, height;
    const PackedScene* scene;
    const RaySet* primaryIn; // the eye's rays, untraced
    const RaySet* primary;   // their hits by the camera traversal
    std::vector<double> primaryMs;
    double making; // seconds to make the secondary rays (the same for both engines)
    RaySet* shadow;
    RaySet* second;
    const char* secondName;
    // How DACRT traces `shadow` and `second`: traceShadow(context) and
    // traceSecond(context) leave them traced.
    void (*traceShadow)(void* context);
    void (*traceSecond)(void* context);
    // Handed unchanged to both functions, which cast it back to the struct they expect, so it must
    // point to a SphereRays or a GambitRays to match them.
    void* context;
};

// The spheres' secondary rays, by the ray-set traversal: the shadow rays
// from the light, and the reflections (rays from everywhere).
struct SphereRays {
    RaySet *shadow, *reflection;
    const PackedScene* scene;
};

void traceSphereShadows(void* context)
{
    const SphereRays* r = (const SphereRays*)context;
    // Whether anything blocks the light is all that matters here, so the traversal may stop at the
    // first hit. The rays end short of the lit point, which keeps its own surface from counting as
    // a blocker.
    DACRTRays(r->shadow, r->scene, RAYS_ANY);
}

void traceReflections(void* context)
{
    const SphereRays* r = (const SphereRays*)context;
    DACRTRays(r->reflection, r->scene, RAYS_NEAREST);
}

// gambit's secondary rays, as the effect traces them.
struct GambitRays {
    const GambitScene* g;
    const CameraView* view;
    LitFrame* f;
};

// traceLitShadows works on the sets inside the LitFrame, which is why timePasses restores the
// input rays into f.shadow itself instead of passing a fresh copy.
void traceGambitShadows(void* context)
{
    const GambitRays* m = (const GambitRays*)context;
    traceLitShadows(m->g, m->f);
}

void traceGambitMirror(void* context)
{
    const GambitRays* m = (const GambitRays*)context;
    traceLitMirror(m->g, m->view, m->f);
}

// Traces the secondary rays by DACRT (in place, so f's sets end traced)
// and all three sets by Embree, once per entry of f.primaryMs.
PassRuns timePasses(const FramePasses& f, LitEmbree* e, int threads, const RaySet& shadowIn, const RaySet& secondIn,
                    RaySet* shadowE, RaySet* secondE, RaySet* primaryE)
{
    PassRuns runs;
    omp_set_num_threads(threads);
    // Each run is paired with one primary time measured earlier by the caller, so the number of
    // primary times sets the number of runs.
    for (double primaryMs : f.primaryMs) {
        // The previous run left shortened distances and hits in these sets. Without the restore,
        // later runs would trace rays already cut off at their nearest hit. The copying stays
        // outside the timers.
        copyInto(shadowIn, f.shadow);
        copyInto(secondIn, f.second);
        copyInto(shadowIn, shadowE);
        copyInto(secondIn, secondE);
        copyInto(*f.primaryIn, primaryE);
        const double t0 = omp_get_wtime();
        f.traceShadow(f.context);
        const double t1 = omp_get_wtime();
        f.traceSecond(f.context);
        const double t2 = omp_get_wtime();
        runs.shadow.push_back((t1 - t0) * 1000);
        runs.second.push_back((t2 - t1) * 1000);
        // The BVH is rebuilt before Embree's three traces, which all use it.
        runs.build.push_back(litEmbreeBuild(e, f.scene) * 1000);
        runs.primaryE.push_back(litEmbreeTrace(e, primaryE, RAYS_NEAREST, threads) * 1000);
        runs.shadowE.push_back(litEmbreeTrace(e, shadowE, RAYS_ANY, threads) * 1000);
        runs.secondE.push_back(litEmbreeTrace(e, secondE, RAYS_NEAREST, threads) * 1000);
        runs.frameD.push_back(primaryMs + runs.shadow.back() + runs.second.back());
        // Embree's frame pays for its build once. Making the secondary rays is in neither sum,
        // since it costs both engines the same.
        runs.frameE.push_back(runs.build.back() + runs.primaryE.back() + runs.shadowE.back() + runs.secondE.back());
    }
    return runs;
}

void recordPass(const FramePasses& f, int threads, const char* engine, const char* pass, const std::vector<double>& ms)
{
    // The closing -1 is the row's build time, negative because none is given there; Embree's build
    // gets a row of its own from comparePasses.
    recordFigure({"raytrace_bench", "lit passes", f.title, f.scene->numtris, engine, pass, threads, f.width, f.height,
                  "", repeatStats(ms), -1});
}

void comparePasses(const FramePasses& f, LitEmbree* e, int threads, bool print)
{
    // These copies must be taken before timePasses, which traces f's own sets in place. They serve
    // both to restore each run's input and as the untraced rays that check needs.
    RaySet shadowIn = copyOf(*f.shadow), secondIn = copyOf(*f.second);
    RaySet shadowE = copyOf(*f.shadow), secondE = copyOf(*f.second), primaryE = copyOf(*f.primaryIn);
    const PassRuns r = timePasses(f, e, threads, shadowIn, secondIn, &shadowE, &secondE, &primaryE);
    // Without `print` the passes still run, which is what a warm-up needs, but nothing is checked,
    // printed or recorded.
    if (print) {
        printf("\n%s: %d triangles, %d thread%s\n", f.title.c_str(), f.scene->numtris, threads, threads > 1 ? "s" : "");
        printf("  %-10s %8s %9s %9s %7s %8s %11s %11s  %s\n", "pass", "rays", "DACRT ms", "Embree ms", "ratio",
               "checked", "DACRT off", "Embree off", "min and spread of each");
        // The times cover all runs, but the answers checked are those of the last one, as each run
        // overwrites the sets.
        printPass("primary", f.primary->count, repeatStats(f.primaryMs), repeatStats(r.primaryE),
                  check(*f.primaryIn, *f.primary, primaryE, RAYS_NEAREST, f.scene));
        printPass("shadow", f.shadow->count, repeatStats(r.shadow), repeatStats(r.shadowE),
                  check(shadowIn, *f.shadow, shadowE, RAYS_ANY, f.scene));
        printPass(f.secondName, f.second->count, repeatStats(r.second), repeatStats(r.secondE),
                  check(secondIn, *f.second, secondE, RAYS_NEAREST, f.scene));
        const RepeatStats build = repeatStats(r.build), dacrt = repeatStats(r.frameD), embree = repeatStats(r.frameE);
        printf("  %-10s %8s %9s %9.2f   (Embree's BVH, once for all passes; min %.2f, spread %.1f%%)\n", "rebuild",
               "", "", build.median, build.minimum, build.spread * 100);
        printf("  %-10s %8s %9.2f %9s   (making the secondary rays, the same for both; made once)\n", "rays", "",
               f.making * 1000, "");
        printf("  whole frame  DACRT %.2f ms  Embree %.2f ms  %.2fx  (min %.2f/%.2f, spread %.1f%%/%.1f%%)\n",
               dacrt.median, embree.median, dacrt.median / embree.median, dacrt.minimum, embree.minimum,
               dacrt.spread * 100, embree.spread * 100);
        const struct {
            const char* engine;
            const char* pass;
            // For the "making rays" row this binds to a temporary vector with one element.
            // Brace-initialising the aggregate keeps that temporary alive as long as `rows`; a
            // constructor taking the vector would not.
            const std::vector<double>& ms;
        } rows[] = {
            {"DACRT", "primary", f.primaryMs}, {"Embree", "primary", r.primaryE}, {"DACRT", "shadow", r.shadow},
            {"Embree", "shadow", r.shadowE},   {"DACRT", f.secondName, r.second}, {"Embree", f.secondName, r.secondE},
            {"Embree", "rebuild", r.build},    {"both", "making rays", {f.making * 1000}},
            {"DACRT", "frame", r.frameD},      {"Embree", "frame", r.frameE},
        };
        for (const auto& row : rows)
            recordPass(f, threads, row.engine, row.pass, row.ms);
        fflush(stdout);
    }
    // Only the copies made here are freed; the sets f points to stay with the caller.
    for (RaySet* set : {&shadowIn, &secondIn, &shadowE, &secondE, &primaryE})
        freeRaySet(set);
}

void gambitFrame(float time, GambitScene* g, LitFrame* f, LitEmbree* e, RaySet* primary, int threads, int repeats)
{
    vec3 eye, forward;
    gambitFlight(time, GAMBIT_LENGTH, &eye, &forward);
    const CameraView view = gambitView(eye, forward, f->eye.width, f->eye.height);
    placeGambit(g, time);
    omp_set_num_threads(threads);
    std::vector<double> primaryMs;
    // With repeats 0, the warm-up, the primary rays are still traced once: makeLitRays needs their
    // hits, and timePasses needs one entry to run at all.
    for (int r = 0; r < std::max(repeats, 1); r++) {
        const double t0 = omp_get_wtime();
        traceLitPrimary(g, &view, f);
        primaryMs.push_back((omp_get_wtime() - t0) * 1000);
    }
    const double t1 = omp_get_wtime();
    // This reads the hits that the last primary run left in f, so it must follow the loop above.
    makeLitRays(g, &view, pixelKernels(simdPath()), f);
    const double t2 = omp_get_wtime();
    // The mirror rays as rays of their own, for Embree and brute force.
    fillMirrorRays(&view, pixelKernels(simdPath()), f);
    primaryRays(view, primary);
    // The copy supplies the rays and their count, and primaryHits then replaces only the answers.
    // `primary` itself stays untraced as input for Embree and brute force.
    RaySet hits = copyOf(*primary);
    primaryHits(f->eye.packets, f->eye.width, f->eye.height, &hits);
    char title[64];
    snprintf(title, sizeof title, "gambit at %.1f s, %d x %d", time, f->eye.width, f->eye.height);
    GambitRays rays = {g, &view, f};
    comparePasses(FramePasses{title, f->eye.width, f->eye.height, &g->packed, primary, &hits, primaryMs, t2 - t1,
                              &f->shadow, &f->mirror, "mirror", traceGambitShadows, traceGambitMirror, &rays},
                  e, threads, repeats > 0);
    freeRaySet(&hits);
}

// The spheres' light: above and beside the sphere scaled by 5.
const vec3 SPHERES_LIGHT = {{-10.0f, 30.0f, 15.0f, 0.0f}};

// The shadow ray of each hit that faces the light (from the light, ending
// a thousandth short of the point) and the reflection of every hit (from
// the point, counting from a thousandth of the way on): rays from one
// point, and rays from everywhere.
void sphereRays(const RaySet& primary, const PackedScene* s, RaySet* shadow, RaySet* reflection)
{
    // The sets are reused from pass to pass, so they start empty. They are filled without gaps, so
    // a ray's index there is not its pixel's; each primary hit adds at most one ray to either set,
    // so room for one per pixel is enough.
    shadow->count = reflection->count = 0;
    for (int k = 0; k < primary.count; k++) {
        const int key = primary.hit[k];
        if (key < 0)
            continue;
        // The hit number is used directly as a triangle index, so the primary hits must be on
        // triangles.
        const PackedTriangle& t = s->tris[key];
        const vec3 d = vec_make(primary.dx[k], primary.dy[k], primary.dz[k]);
        const vec3 eye = vec_make(primary.ox[k], primary.oy[k], primary.oz[k]);
        const vec3 p = vec_add(eye, vec_mul(d, vec_dup(primary.t[k])));
        vec3 n = vec_norm(vec_cross(vec_make(t.u[0], t.u[1], t.u[2]), vec_make(t.v[0], t.v[1], t.v[2])));
        // The normal is turned towards the viewer, so the order of the triangle's corners does not
        // matter. The test against the light below then refers to the side the eye sees.
        if (vec_dot(n, d) > 0)
            n = vec_mul(n, vec_dup(-1));
        const vec3 toPoint = vec_sub(p, SPHERES_LIGHT);
        const float far = vec_length(toPoint);
        // toPoint runs from the light to the surface, so a negative product means the visible side
        // faces the light. For a point 10 away the ray ends at 10 - 0.01 - 0.001 = 9.989, just
        // before the surface it should light.
        if (vec_dot(n, toPoint) < 0)
            setRaySetRay(shadow, shadow->count++, SPHERES_LIGHT, vec_norm(toPoint), 0, far - 1e-3f * far - 1e-3f);
        // Mirrors d about the surface: d = (1, -1, 0) with n = (0, 1, 0) has a product of -1 and
        // gives (1, 1, 0).
        const vec3 r = vec_sub(d, vec_mul(n, vec_dup(2 * vec_dot(d, n))));
        // The start offset grows with the distance, as the rounding error in p does: a hit at t =
        // 20 starts its reflection at 0.021.
        setRaySetRay(reflection, reflection->count++, p, vec_norm(r), 1e-3f * primary.t[k] + 1e-3f, INFINITY);
    }
}

void sphereFrame(BenchScene& bs, int width, int height, int threads, int repeats)
{
    SceneAOS scene = generateSceneGraphFromStorageAOS(bs.tris.data(), bs.spheres.data(), bs.tris.size(),
                                                      bs.spheres.size());
    PackedScene packed = packScene(&scene);
    CameraView view;
    // This is the benchmark's default centre (-3.4, 1, 0) multiplied by 5, to match the scene
    // scaled by 5, so the spheres look the same as at their original size.
    view.cam.center = vec_make(-17, 5, 0);
    view.cam.lookat = vec_make(1, 0, 0);
    view.cam.up = vec_make(0, 1, 0);
    view.right = vec_make(0, 0, -1);
    view.width = width;
    view.height = height;
    std::vector<CameraPacket> packets((size_t)width * height / 16);
    RaySet primary = allocRaySet(width * height), shadow = allocRaySet(width * height),
           reflection = allocRaySet(width * height);
    LitEmbree* e = litEmbreeCreate(&packed, threads);
    primaryRays(view, &primary);
    RaySet hits = copyOf(primary);
    // The first pass does one run and prints nothing; the second does `repeats` runs and reports.
    // Without an Embree device the loop is skipped and the function goes straight to freeing.
    for (int pass = 0; pass < 2 && e != nullptr; pass++) { // the first warms up
        omp_set_num_threads(threads);
        std::vector<double> primaryMs;
        for (int r = 0; r < (pass == 1 ? repeats : 1); r++) {
            const double t0 = omp_get_wtime();
            DACRTCamera(&view, &packed, packets.data(), 64);
            primaryMs.push_back((omp_get_wtime() - t0) * 1000);
        }
        primaryHits(packets.data(), width, height, &hits);
        // Made anew in each pass, because comparePasses leaves both sets traced.
        sphereRays(hits, &packed, &shadow, &reflection);
        SphereRays rays = {&shadow, &reflection, &packed};
        comparePasses(FramePasses{"lit " + bs.name + ", " + std::to_string(width) + " x " + std::to_string(height),
                                  width, height, &packed, &primary, &hits, primaryMs, 0, &shadow, &reflection,
                                  "reflection", traceSphereShadows, traceReflections, &rays},
                      e, threads, pass == 1);
    }
    if (e != nullptr)
        litEmbreeDestroy(e);
    for (RaySet* r : {&primary, &shadow, &reflection, &hits})
        freeRaySet(r);
    freePackedScene(&packed);
    free(scene.tris);
    free(scene.spheres);
}

} // namespace

void runLitPasses(const std::string& only, int width, int height, int repeats)
{
    for (int frequency : {128, 256}) {
        BenchScene bs = icosphereScene(frequency);
        scaleScene(&bs, 5);
        // The name carries the triangle count: frequency 128 gives 20 * 128 * 128 = 327680.
        bs.name = "icosphere " + std::to_string(20 * frequency * frequency) + " x5";
        // The filter is a substring search, so "lit" selects these spheres and gambit alike, while
        // "x5" selects only the spheres.
        if (("lit " + bs.name).find(only) != std::string::npos)
            sphereFrame(bs, width, height, omp_get_max_threads(), repeats);
    }
    if (std::string("gambit lit").find(only) == std::string::npos)
        return;
    printf("\nLit passes: DACRT (camera traversal for the eye's rays, ray-set traversal for the shadow rays and "
           "the spheres' reflections, the camera traversal again through the pieces' mirror image for gambit's "
           "mirror rays) against Embree 3 rebuilt each frame (rtcIntersect16, rtcOccluded16) on the same rays.\n"
           "DACRT off and Embree off: of the checked rays, hit/miss disagreements with brute force / hits at "
           "another distance.\n");
    GambitScene g = makeGambitScene(GAMBIT_SEGMENTS);
    LitFrame f = makeLitFrame(width, height);
    RaySet primary = allocRaySet(width * height);
    const int threads = omp_get_max_threads();
    // Room for the whole set; frames with pieces off the board use less.
    PackedScene whole = g.packed;
    // `whole` is a shallow copy that shares its arrays with g.packed, so it must not be freed.
    // Only its count differs, and that is what litEmbreeCreate sizes its buffers by.
    whole.numtris = (int)g.capacity;
    LitEmbree* e = litEmbreeCreate(&whole, threads);
    if (e == nullptr) {
        printf("(Embree could not make a device)\n");
    } else {
        // Passing 0 repeats makes gambitFrame run each pass once and report nothing.
        gambitFrame(2.0f, &g, &f, e, &primary, threads, 0); // warm-up: pages, Embree's first build
        for (float time : {2.0f, 6.7f, 12.0f, 18.9f})
            gambitFrame(time, &g, &f, e, &primary, threads, repeats);
        // The Embree object is destroyed only after the last frame, since each gambitFrame call
        // rebuilds its BVH in the same buffers.
        litEmbreeDestroy(e);
    }
    freeRaySet(&primary);
    freeLitFrame(&f);
    freeGambitScene(&g);
}
