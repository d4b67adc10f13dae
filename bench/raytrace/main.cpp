// Ray tracer benchmark: 1920 x 1080 primary rays, built and traced as the
// ray-traced effects do it (one batch per row, a scene copy per row,
// DACRTWorkingNoEarlyTermAOS), next to brute force and Embree 3 on the same
// rays, on 1 and 2 threads, for the spotlight scene, geodesic spheres of
// about 10 k, 100 k and 1 M triangles on its floor, and a real OBJ model.
//
//   raytrace_bench [--center x,y,z] [--obj PATH] [--quick] [--only NAME]
//                  [--brute-seconds S] [--dacrt-seconds S] [--min-seconds S]
//
// --quick leaves out the 100 k and 1 M spheres; --only runs the scenes whose
// name contains NAME.
//
// Prints one line per engine and thread count: frame time, rays per second
// and a checksum (hits, sum of hit distances) so the engines can be seen to
// agree. Tracing only: the effects' shading and gamma are not included.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <omp.h>

#include "embree_engine.h"
#include "engines.h"
#include "raytrace/scene.h"
#include "scenes.h"

namespace {

struct Options {
    vec3 center = vec_make(-3.4f, 1, 0);
    std::string obj = "/usr/share/assimp/models/OBJ/WusonOBJ.obj";
    bool quick = false;
    std::string only;         // run only scenes whose name holds this
    double bruteSeconds = 8;  // brute force rows are sampled to stay near this
    double dacrtSeconds = 20; // and DACRT rows too, for the largest scenes
    double minSeconds = 1.5;  // repeat a measurement until it took this long
};

bool parse(int argc, char** argv, Options* o)
{
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--center" && hasValue) {
            float x, y, z;
            if (sscanf(argv[++i], "%f,%f,%f", &x, &y, &z) != 3)
                return false;
            o->center = vec_make(x, y, z);
        } else if (a == "--obj" && hasValue) {
            o->obj = argv[++i];
        } else if (a == "--only" && hasValue) {
            o->only = argv[++i];
        } else if (a == "--quick") {
            o->quick = true;
        } else if (a == "--brute-seconds" && hasValue) {
            o->bruteSeconds = atof(argv[++i]);
        } else if (a == "--dacrt-seconds" && hasValue) {
            o->dacrtSeconds = atof(argv[++i]);
        } else if (a == "--min-seconds" && hasValue) {
            o->minSeconds = atof(argv[++i]);
        } else {
            return false;
        }
    }
    return true;
}

struct Line {
    std::string engine;
    int threads;
    double buildMs;  // < 0: nothing is built
    double traceMs;  // per frame (extrapolated to the whole frame when sampled)
    double mrays;    // traced rays per second, in millions
    Checksum sum;
    std::string note;
};

void print(const Line& l)
{
    char build[32] = "-";
    if (l.buildMs >= 0)
        snprintf(build, sizeof build, "%.2f", l.buildMs);
    printf("  %-12s %2d  %10s  %11.2f  %9.3f  %8zu/%-8zu %16.3f  %s\n", l.engine.c_str(), l.threads,
           build, l.traceMs, l.mrays, l.sum.hits, l.sum.rays, l.sum.sum, l.note.c_str());
    fflush(stdout);
}

// Runs `frame` until minSeconds have passed (at least once); seconds per frame.
template <class F>
double repeat(double minSeconds, int* frames, F frame)
{
    double total = 0;
    *frames = 0;
    do {
        total += frame();
        ++*frames;
    } while (total < minSeconds && *frames < 50);
    return total / *frames;
}

void run(BenchScene& bs, const Options& o)
{
    Frame f;
    f.width = 1920;
    f.height = 1080;
    f.cam.center = o.center;
    f.cam.lookat = vec_make(1, 0, 0);
    f.cam.up = vec_make(0, 1, 0);
    f.right = vec_make(0, 0, -1);
    const double rays = (double)(f.width * f.height);

    SceneAOS scene = generateSceneGraphFromStorageAOS(bs.tris.data(), bs.spheres.data(),
                                                      bs.tris.size(), bs.spheres.size());
    AABB bounds = AABBFromSceneAOS(&scene);
    printf("\n%s: %zu triangles, %zu spheres\n", bs.name.c_str(), bs.tris.size(), bs.spheres.size());
    // The triangle test rejects |a| = |u x v| |cos| below 0.0001 as parallel,
    // so triangles that small are never hit by any ray.
    size_t unseen = 0;
    for (size_t i = 0; i < scene.numtris; i++)
        if (vec_length(vec_cross(scene.tris[i].u, scene.tris[i].v)) < 0.0001f)
            unseen++;
    if (unseen)
        printf("  (%zu triangles have |u x v| below 0.0001, the triangle test's parallel threshold:\n"
               "   no ray can hit them; brute force and DACRT miss them, Embree does not)\n",
               unseen);
    bool inside = true;
    for (int k = 0; k < 3; k++)
        inside = inside && o.center.xyz[k] >= bounds.min.xyz[k] && o.center.xyz[k] <= bounds.max.xyz[k];
    if (inside && bs.tris.size() + bs.spheres.size() >= 16)
        printf("  (the camera is inside the scene's box: DACRT leaves rays out of the boxes that\n"
               "   hold their origin, so it can miss hits that brute force and Embree find)\n");

    // Rows are sampled where a whole frame would take too long: eight rows
    // spread over the image, timed once, tell how long a DACRT frame would
    // take, and one row how long a brute-force frame would.
    std::vector<float> scratch(f.width * f.height);
    double dacrtRow = dacrtFrame(&scene, bounds, f, 1, f.height / 8, scratch.data()) / 8;
    double bruteRow = bruteFrame(&scene, f, 1, f.height, scratch.data());
    auto strideFor = [](double rowSeconds, size_t rows, int threads, double budget, size_t base) {
        double estimate = rowSeconds * rows / threads;
        size_t stride = base;
        while (estimate / stride > budget)
            stride += base;
        return stride;
    };

    printf("  %-12s %2s  %10s  %11s  %9s  %17s %16s\n", "engine", "th", "build ms", "ms/frame",
           "Mrays/s", "hits/rays", "sum of t");
    std::vector<float> dacrt(f.width * f.height), brute(f.width * f.height),
        embree(f.width * f.height);
    for (int threads : {1, 2}) {
        // Brute force samples a subset of DACRT's rows, so the two compare.
        size_t dStride = strideFor(dacrtRow, f.height, threads, o.dacrtSeconds, 1);
        size_t bStride = strideFor(bruteRow, f.height, threads, o.bruteSeconds, dStride);
        auto sampling = [](size_t stride) {
            return stride == 1 ? std::string("every row")
                               : "1 row in " + std::to_string(stride) + ", ms/frame extrapolated";
        };

        int frames;
        double s = repeat(o.minSeconds, &frames, [&] {
            return dacrtFrame(&scene, bounds, f, threads, dStride, dacrt.data());
        });
        double dRays = (double)(((f.height + dStride - 1) / dStride) * f.width);
        print({"DACRT", threads, -1, s * dStride * 1000, dRays / s / 1e6,
               checksum(f, dacrt.data(), dStride),
               sampling(dStride) + "; " + std::to_string(frames) + " frame(s)"});

        double b = bruteFrame(&scene, f, threads, bStride, brute.data());
        double bRays = (double)(((f.height + bStride - 1) / bStride) * f.width);
        Agreement ga = compare(f, dacrt.data(), brute.data(), bStride);
        char note[240];
        snprintf(note, sizeof note, "%s; vs DACRT on these rows: %zu hit/miss, %zu unequal t",
                 sampling(bStride).c_str(), ga.hitMiss, ga.unequal);
        print({"brute force", threads, -1, b * bStride * 1000, bRays / b / 1e6,
               checksum(f, brute.data(), bStride), note});
        if (bStride > dStride) {
            Checksum same = checksum(f, dacrt.data(), bStride);
            printf("  %-12s %2s  %10s  %11s  %9s  %8zu/%-8zu %16.3f  %s\n", "  DACRT rows", "", "",
                   "", "", same.hits, same.rays, same.sum, "DACRT checksum on the brute-force rows");
        }

        EmbreeEngine* e = embreeCreate(bs, threads);
        if (!e) {
            printf("  %-12s %2d  not available\n", "embree", threads);
            continue;
        }
        double buildTotal = 0;
        int builds = 0;
        double trace = repeat(o.minSeconds, &frames, [&] {
            buildTotal += embreeBuild(e);
            builds++;
            return embreeTrace(e, f, threads, embree.data());
        });
        Agreement ea = compare(f, dacrt.data(), embree.data(), dStride);
        snprintf(note, sizeof note,
                 "rtcIntersect1, BVH rebuilt per frame; vs DACRT%s: %zu hit/miss, %zu unequal t "
                 "(largest relative %.1e)",
                 dStride == 1 ? "" : " on its rows", ea.hitMiss, ea.unequal, ea.largest);
        double build = buildTotal / builds;
        print({"embree", threads, build * 1000, trace * 1000, rays / trace / 1e6,
               checksum(f, embree.data(), 1), note});
        printf("  %-12s %2d  %10s  %11.2f  %9.3f  build + trace per frame\n", "embree total",
               threads, "", (build + trace) * 1000, rays / (build + trace) / 1e6);
        embreeDestroy(e);
    }
    free(scene.tris);
    free(scene.spheres);
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, &o)) {
        fprintf(stderr,
                "usage: %s [--center x,y,z] [--obj PATH] [--quick] [--only NAME] [--brute-seconds S] "
                "[--dacrt-seconds S] [--min-seconds S]\n",
                argv[0]);
        return 2;
    }
    printf("Primary rays 1920 x 1080 from (%g, %g, %g) looking along +x; up (0,1,0), "
           "right (0,0,-1).\n",
           o.center.x, o.center.y, o.center.z);
    printf("DACRT: one batch per row, scene copied per row, rows over OpenMP threads "
           "(static schedule).\n");
    printf("Brute force: every ray against every primitive. Embree 3: rtcIntersect1 per ray.\n");
    printf("Checksums: hits/rays and the sum of hit distances.\n");

    std::vector<BenchScene> scenes;
    scenes.push_back(spotlightScene());
    scenes.push_back(icosphereScene(22));
    if (!o.quick) {
        scenes.push_back(icosphereScene(71));
        scenes.push_back(icosphereScene(224));
    }
    BenchScene model;
    std::string error;
    if (objScene(o.obj, &model, &error))
        scenes.push_back(model);
    else
        printf("\n(OBJ model skipped: %s)\n", error.c_str());

    for (BenchScene& s : scenes)
        if (s.name.find(o.only) != std::string::npos)
            run(s, o);
    return 0;
}
