// Ray tracer benchmark: 1920 x 1080 primary rays, built and traced as the
// ray-traced effects do it (one batch per row, a scene copy per row,
// DACRTWorkingNoEarlyTermAOS), next to brute force (one ray at a time, and
// several rays per instruction on ray arrays) and Embree 3 (one ray or 16
// rays per call) on the same rays, on 1 and 2 threads, for the spotlight
// scene, geodesic spheres of about 10 k, 100 k, 328 k, 1 M and 1.3 M
// triangles on its floor, and two real OBJ models.
//
//   raytrace_bench [--center x,y,z] [--obj PATH] [--obj2 PATH] [--quick] [--only NAME]
//                  [--brute-seconds S] [--batch-seconds S] [--dacrt-seconds S]
//                  [--min-seconds S] [--rows-limit TRIANGLES] [--size WxH] [--tiles N] [--tile PIXELS]
//
// --quick leaves out the spheres above 10 k triangles; --only runs the
// scenes whose name contains NAME ("image sizes" is a section of its own:
// DACRT by frame and by camera and Embree at 960 x 540, 1920 x 1080 and
// 3840 x 2160; and "tile sizes" the last: DACRT by camera from tiles of 8
// pixels to one tile for the whole image); scenes with more than --rows-limit
// triangles (default 1 100 000) leave out the engines that trace by rows
// with a scene copy per row and one ray at a time; --size sets the image
// (width a multiple of 64), --tiles the image strips per thread of DACRT
// by frame and --tile the tile side of DACRT by camera (default 16).
//
// Prints one line per engine and thread count: frame time, rays per second
// and a checksum (hits, sum of hit distances), and how each engine's
// distances compare with brute force's. Tracing only: the effects' shading
// and gamma are not included.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <omp.h>

#include "embree_engine.h"
#include "lit_passes.h"
#include "engines.h"
#include "raytrace/scene.h"
#include "raytrace/fast/simd_path.h"
#include "scenes.h"

namespace {

struct Options {
    vec3 center = vec_make(-3.4f, 1, 0);
    std::string obj = "/usr/share/assimp/models/OBJ/WusonOBJ.obj";
    std::string obj2 = "/usr/share/assimp/models/OBJ/spider.obj";
    bool quick = false;
    std::string only;         // run only scenes whose name holds this
    double bruteSeconds = 8;  // brute force rows are sampled to stay near this
    double batchSeconds = 3;  // and brute force on ray arrays too
    size_t rowsLimit = 1100000; // scenes with more triangles leave out the row engines
    int tiles = 1;              // DACRT frame: image strips per thread
    int tile = 16;              // DACRT camera: tile side in pixels
    size_t width = 1920, height = 1080;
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
        } else if (a == "--obj2" && hasValue) {
            o->obj2 = argv[++i];
        } else if (a == "--only" && hasValue) {
            o->only = argv[++i];
        } else if (a == "--quick") {
            o->quick = true;
        } else if (a == "--brute-seconds" && hasValue) {
            o->bruteSeconds = atof(argv[++i]);
        } else if (a == "--batch-seconds" && hasValue) {
            o->batchSeconds = atof(argv[++i]);
        } else if (a == "--size" && hasValue) {
            if (sscanf(argv[++i], "%zux%zu", &o->width, &o->height) != 2 || o->width % 64 != 0 ||
                o->height == 0)
                return false;
        } else if (a == "--tile" && hasValue) {
            o->tile = atoi(argv[++i]);
        } else if (a == "--tiles" && hasValue) {
            o->tiles = atoi(argv[++i]);
        } else if (a == "--rows-limit" && hasValue) {
            o->rowsLimit = (size_t)atol(argv[++i]);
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
    printf("  %-14s %2d  %10s  %11.2f  %9.3f  %8zu/%-8zu %16.3f  %s\n", l.engine.c_str(), l.threads,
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

std::string sampling(size_t stride)
{
    return stride == 1 ? std::string("every row")
                       : "1 row in " + std::to_string(stride) + ", ms/frame extrapolated";
}

// How `engine` compares with brute force on the rows brute force traced.
std::string against(const Frame& f, const float* engine, const float* brute, size_t stride)
{
    Agreement a = compare(f, engine, brute, stride);
    char text[160];
    snprintf(text, sizeof text, "vs brute force%s: %zu hit/miss, %zu unequal t", stride == 1 ? "" : " rows",
             a.hitMiss, a.unequal);
    if (a.unequal)
        snprintf(text + strlen(text), sizeof text - strlen(text), " (largest relative %.1e)", a.largest);
    return text;
}

// The smallest multiple of `base` that brings an estimated frame under the
// budget.
size_t strideFor(double rowSeconds, size_t rows, int threads, double budget, size_t base)
{
    double estimate = rowSeconds * rows / threads;
    size_t stride = base;
    while (estimate / stride > budget)
        stride += base;
    return stride;
}

void freeScenes(SceneAOS* scene, PackedScene* packed)
{
    freePackedScene(packed);
    free(scene->tris);
    free(scene->spheres);
}

// `scale` multiplies the camera centre, for a scene scaled by it.
void run(BenchScene& bs, const Options& o, float scale)
{
    Frame f;
    f.width = o.width;
    f.height = o.height;
    f.cam.center = vec_mul(o.center, vec_dup(scale));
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
    bool rowEngines = bs.tris.size() <= o.rowsLimit && scale == 1;
    if (inside && bs.tris.size() + bs.spheres.size() >= 16 && rowEngines)
        printf("  (the camera is inside the scene's box: DACRT leaves rays out of the boxes that\n"
               "   hold their origin, so it can miss hits that brute force and Embree find)\n");
    if (scale != 1)
        printf("  (scaled by %g and seen from (%g, %g, %g): the same picture, every triangle above the\n"
               "   triangle test's parallel threshold; DACRT by rows and one-ray brute force left out)\n",
               (double)scale, f.cam.center.x, f.cam.center.y, f.cam.center.z);
    else if (!rowEngines)
        printf("  (more than %zu triangles: DACRT by rows and one-ray brute force left out)\n", o.rowsLimit);

    // Rows are sampled where a whole frame would take too long: eight rows
    // spread over the image, timed once, tell how long a DACRT frame would
    // take, and one row how long a brute-force frame would.
    std::vector<float> scratch(f.width * f.height);
    double dacrtRow = 0, bruteRow = 0;
    if (rowEngines) {
        dacrtRow = dacrtFrame(&scene, bounds, f, 1, f.height / 8, scratch.data()) / 8;
        bruteRow = bruteFrame(&scene, f, 1, f.height, scratch.data());
    }
    double batchRow = bruteBatchFrame(&scene, f, 1, f.height / 4, scratch.data()) / 4;

    PackedScene packed = packScene(&scene);
    // Zeroed here, so no frame pays for the first touch of its pages.
    std::vector<RayPacket> framePackets(f.width * f.height / FRAME_PACKET);
    std::vector<CameraPacket> cameraPackets(f.width * f.height / 16);

    printf("  %-14s %2s  %10s  %11s  %9s  %17s %16s\n", "engine", "th", "build ms", "ms/frame",
           "Mrays/s", "hits/rays", "sum of t");
    std::vector<float> dacrt(f.width * f.height), brute(f.width * f.height), batch(f.width * f.height),
        embree(f.width * f.height);
    for (int threads : {1, 2}) {
        // Each sampled engine traces a subset of the rows of the one above
        // it, so all of them compare on common rows.
        size_t dStride = rowEngines ? strideFor(dacrtRow, f.height, threads, o.dacrtSeconds, 1) : 1;
        size_t sStride = strideFor(batchRow, f.height, threads, o.batchSeconds, dStride);
        size_t bStride = rowEngines ? strideFor(bruteRow, f.height, threads, o.bruteSeconds, sStride) : 0;
        int frames;

        double s = repeat(o.minSeconds, &frames,
                          [&] { return bruteBatchFrame(&scene, f, threads, sStride, batch.data()); });
        double sRays = (double)(((f.height + sStride - 1) / sStride) * f.width);
        print({"brute SIMD", threads, -1, s * sStride * 1000, sRays / s / 1e6, checksum(f, batch.data(), sStride),
               sampling(sStride) + "; " + simdPathName(simdPath())});

        if (rowEngines) {
            double d = repeat(o.minSeconds, &frames, [&] {
                return dacrtFrame(&scene, bounds, f, threads, dStride, dacrt.data());
            });
            double dRays = (double)(((f.height + dStride - 1) / dStride) * f.width);
            print({"DACRT rows", threads, -1, d * dStride * 1000, dRays / d / 1e6, checksum(f, dacrt.data(), dStride),
                   sampling(dStride) + "; " + against(f, dacrt.data(), batch.data(), sStride)});

            double b = bruteFrame(&scene, f, threads, bStride, brute.data());
            double bRays = (double)(((f.height + bStride - 1) / bStride) * f.width);
            print({"brute force", threads, -1, b * bStride * 1000, bRays / b / 1e6, checksum(f, brute.data(), bStride),
                   sampling(bStride) + "; one ray at a time; " + against(f, brute.data(), batch.data(), bStride)});
        }

        {
            double f0 = repeat(o.minSeconds, &frames, [&] {
                return frameDacrtFrame(&packed, f, threads, o.tiles * threads, framePackets.data(),
                                       dacrt.data());
            });
            char note[80];
            snprintf(note, sizeof note, "%d strips; ", o.tiles * threads);
            print({"DACRT frame", threads, -1, f0 * 1000, rays / f0 / 1e6, checksum(f, dacrt.data(), 1),
                   note + against(f, dacrt.data(), batch.data(), sStride)});
        }

        {
            double c = repeat(o.minSeconds, &frames, [&] {
                return frameDacrtCamera(&packed, f, threads, o.tile, cameraPackets.data(), dacrt.data());
            });
            char note[80];
            snprintf(note, sizeof note, "tiles of %d x %d pixels; ", o.tile, o.tile);
            print({"DACRT camera", threads, -1, c * 1000, rays / c / 1e6, checksum(f, dacrt.data(), 1),
                   note + against(f, dacrt.data(), batch.data(), sStride)});
        }

        EmbreeEngine* e = embreeCreate(bs, threads);
        if (!e) {
            printf("  %-14s %2d  not available\n", "embree", threads);
            continue;
        }
        struct Packets {
            const char* name;
            const char* total;
            double (*trace)(EmbreeEngine*, const Frame&, int, float*);
            const char* note;
        };
        const Packets packets[] = {
            {"embree", "embree total", embreeTrace, "rtcIntersect1, BVH rebuilt per frame"},
            {"embree16", "embree16 total", embreeTrace16, "rtcIntersect16, BVH rebuilt per frame"},
        };
        for (const Packets& p : packets) {
            double buildTotal = 0;
            int builds = 0;
            double trace = repeat(o.minSeconds, &frames, [&] {
                buildTotal += embreeBuild(e);
                builds++;
                return p.trace(e, f, threads, embree.data());
            });
            double build = buildTotal / builds;
            print({p.name, threads, build * 1000, trace * 1000, rays / trace / 1e6, checksum(f, embree.data(), 1),
                   std::string(p.note) + "; " + against(f, embree.data(), batch.data(), sStride)});
            printf("  %-14s %2d  %10s  %11.2f  %9.3f  build + trace per frame\n", p.total, threads, "",
                   (build + trace) * 1000, rays / (build + trace) / 1e6);
            fflush(stdout);
        }
        embreeDestroy(e);
    }
    freeScenes(&scene, &packed);
}

// How DACRT by frame, DACRT by camera and Embree grow with the image: `bs`
// at three sizes on two threads, the camera as in run().
void runSizes(BenchScene& bs, const Options& o, float scale)
{
    printf("\nimage sizes, %s, 2 threads (ms per frame; ratios against Embree16 build + trace)\n", bs.name.c_str());
    printf("  %-11s %12s %13s %14s %8s %8s\n", "size", "DACRT frame", "DACRT camera", "Embree16 total",
           "frame", "camera");
    SceneAOS scene = generateSceneGraphFromStorageAOS(bs.tris.data(), bs.spheres.data(),
                                                      bs.tris.size(), bs.spheres.size());
    PackedScene packed = packScene(&scene);
    const int threads = 2;
    EmbreeEngine* e = embreeCreate(bs, threads);
    for (size_t w : {960, 1920, 3840}) {
        Frame f;
        f.width = w;
        f.height = w * 9 / 16;
        f.cam.center = vec_mul(o.center, vec_dup(scale));
        f.cam.lookat = vec_make(1, 0, 0);
        f.cam.up = vec_make(0, 1, 0);
        f.right = vec_make(0, 0, -1);
        std::vector<RayPacket> packets(f.width * f.height / FRAME_PACKET);
        std::vector<CameraPacket> cameraPackets(f.width * f.height / 16);
        std::vector<float> t(f.width * f.height);
        int frames;
        double d = repeat(o.minSeconds, &frames, [&] {
            return frameDacrtFrame(&packed, f, threads, o.tiles * threads, packets.data(), t.data());
        });
        double c = repeat(o.minSeconds, &frames, [&] {
            return frameDacrtCamera(&packed, f, threads, o.tile, cameraPackets.data(), t.data());
        });
        double total = -1;
        if (e) {
            total = repeat(o.minSeconds, &frames, [&] {
                double build = embreeBuild(e);
                return build + embreeTrace16(e, f, threads, t.data());
            });
        }
        char size[32];
        snprintf(size, sizeof size, "%zu x %zu", f.width, f.height);
        printf("  %-11s %12.2f %13.2f %14.2f %8.2f %8.2f\n", size, d * 1000, c * 1000, total * 1000, d / total,
               c / total);
        fflush(stdout);
    }
    if (e)
        embreeDestroy(e);
    freeScenes(&scene, &packed);
}

// How DACRT by camera depends on its tile size: `bs` on two threads at
// 1920 x 1080, from tiles of 8 pixels to the whole image as one tile.
void runTiles(BenchScene& bs, const Options& o, float scale)
{
    printf("\ntile sizes, %s, DACRT camera, 2 threads, 1920 x 1080 (ms per frame)\n", bs.name.c_str());
    SceneAOS scene = generateSceneGraphFromStorageAOS(bs.tris.data(), bs.spheres.data(),
                                                      bs.tris.size(), bs.spheres.size());
    PackedScene packed = packScene(&scene);
    Frame f;
    f.width = 1920;
    f.height = 1080;
    f.cam.center = vec_mul(o.center, vec_dup(scale));
    f.cam.lookat = vec_make(1, 0, 0);
    f.cam.up = vec_make(0, 1, 0);
    f.right = vec_make(0, 0, -1);
    std::vector<CameraPacket> cameraPackets(f.width * f.height / 16);
    std::vector<float> t(f.width * f.height);
    for (int tile : {8, 16, 32, 64, 128, 1920}) {
        int frames;
        double c = repeat(o.minSeconds, &frames, [&] {
            return frameDacrtCamera(&packed, f, 2, tile, cameraPackets.data(), t.data());
        });
        printf("  tiles of %4d pixels%s %10.2f\n", tile, tile == 1920 ? " (one tile)" : "           ", c * 1000);
        fflush(stdout);
    }
    freeScenes(&scene, &packed);
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, &o)) {
        fprintf(stderr,
                "usage: %s [--center x,y,z] [--obj PATH] [--obj2 PATH] [--quick] [--only NAME] "
                "[--brute-seconds S] [--batch-seconds S] [--dacrt-seconds S] [--min-seconds S] "
                "[--rows-limit TRIANGLES] [--size WxH] [--tiles N] [--tile PIXELS]\n",
                argv[0]);
        return 2;
    }
    printf("Primary rays %zu x %zu from (%g, %g, %g) looking along +x; up (0,1,0), "
           "right (0,0,-1).\n",
           o.width, o.height, o.center.x, o.center.y, o.center.z);
    printf("DACRT rows: one batch per row, scene copied per row, rows over OpenMP threads "
           "(static schedule).\n");
    printf("DACRT frame: one recursion per image strip over packets of 16 rays of a row.\n");
    printf("DACRT camera: one recursion per %d x %d pixel tile over packets of 4 x 4 rays, rays\n"
           "  matched to boxes by the pixels a box covers; rays made inside the timed frame.\n",
           o.tile, o.tile);
    printf("Brute force: every ray against every primitive; SIMD: rays of a row as arrays, %s.\n",
           simdPathName(simdPath()));
    printf("Embree 3: rtcIntersect1 per ray, rtcIntersect16 per 16 pixels of a row.\n");
    printf("Checksums: hits/rays and the sum of hit distances.\n");

    // Scenes are made one at a time, so only one is held in memory.
    struct Maker {
        std::string name;
        int frequency; // a geodesic sphere, or 0 for a model file
        std::string path;
        float scale;
    };
    // The spheres of 100 k triangles and more are also traced scaled by 5,
    // since at radius 1 their triangles fall below the triangle test's
    // parallel threshold, partly (100 k) or wholly, and brute force and
    // DACRT see only the floor.
    const float scaled = 5;
    std::vector<Maker> makers = {{"spotlight", -1, "", 1}};
    for (int frequency : {22, 71, 128, 224, 256})
        if (!o.quick || frequency == 22)
            makers.push_back({"icosphere " + std::to_string(20 * frequency * frequency), frequency, "", 1});
    for (int frequency : {71, 128, 224, 256})
        if (!o.quick)
            makers.push_back({"icosphere " + std::to_string(20 * frequency * frequency) + " x5", frequency, "",
                              scaled});
    for (const std::string& path : {o.obj, o.obj2})
        makers.push_back({path.substr(path.find_last_of('/') + 1), 0, path, 1});

    for (const Maker& m : makers) {
        if (m.name.find(o.only) == std::string::npos)
            continue;
        BenchScene s;
        std::string error;
        if (m.frequency < 0)
            s = spotlightScene();
        else if (m.frequency > 0)
            s = icosphereScene(m.frequency);
        else if (!objScene(m.path, &s, &error)) {
            printf("\n(OBJ model skipped: %s)\n", error.c_str());
            continue;
        }
        if (m.scale != 1)
            scaleScene(&s, m.scale);
        run(s, o, m.scale);
    }
    runLitPasses(o.only, (int)o.width, (int)o.height);
    if (std::string("image sizes").find(o.only) != std::string::npos) {
        BenchScene s = icosphereScene(71);
        scaleScene(&s, scaled);
        runSizes(s, o, scaled);
    }
    if (std::string("tile sizes").find(o.only) != std::string::npos) {
        BenchScene s = icosphereScene(128);
        scaleScene(&s, scaled);
        runTiles(s, o, scaled);
        BenchScene model;
        std::string error;
        if (objScene(o.obj, &model, &error))
            runTiles(model, o, 1);
    }
    return 0;
}
