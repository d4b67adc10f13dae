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
//                  [--repeat N] [--csv FILE] [--help]
//
// --quick leaves out the spheres above 10 k triangles; --only runs the
// scenes whose name contains NAME ("image sizes" is a section of its own:
// DACRT by frame and by camera and Embree at 960 x 540, 1920 x 1080 and
// 3840 x 2160; "holes" the rays that pass between the triangles of
// gambit's closed pieces with the standard and the watertight test; and
// "tile sizes" the last: DACRT by camera from tiles of 8 pixels to one tile
// for the whole image); scenes with more than --rows-limit
// triangles (default 1 100 000) leave out the engines that trace by rows
// with a scene copy per row and one ray at a time; --size sets the image
// (width a multiple of 64, height a multiple of 4 from 8, at most
// 3840 x 2160), --tiles the image strips per thread of DACRT by frame (the
// strips a multiple of 16 pixels wide on 2 threads) and --tile the tile side
// of DACRT by camera (a multiple of 4, default 16). Anything else on the
// command line, or an OBJ model with coordinates that are not finite or no
// size, is refused with one line and status 2 before the first figure.
// --repeat measures every figure N times and prints the median, the
// minimum and the spread ((largest - smallest) / median); --csv writes
// every figure line to FILE as well (scripts/plot-bench.py draws them).
// The header names the machine, and a line warns when its load average is
// above its processor count at the start or the end of the run.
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

#include "cli/args.h"
#include "embree_engine.h"
#include "figures.h"
#include "holes.h"
#include "machine.h"
#include "lit_passes.h"
#include "engines.h"
#include "raytrace/intersect.h"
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
    int repeats = 1;          // measurements per figure
    std::string csv;          // the figures' CSV file, or none
};

const char* const PROGRAM = "raytrace_bench";
// The image's largest size: 4K, the largest the image-size section traces.
const int MAX_WIDTH = 3840, MAX_HEIGHT = 2160;
// Rows are sampled 1 in 8 (DACRT) and 1 in 4 (brute force on ray arrays)
// to time a row, and the camera traversal's packets are 4 x 4 pixels.
const int MIN_HEIGHT = 8, PACKET_SIDE = 4, WIDTH_STEP = 64;
const int MAX_TILE = MAX_WIDTH;
const double MAX_SECONDS = 3600;
// Far beyond every scene (they span a few units), and finite.
const double MAX_COORDINATE = 1e6;

std::string usage()
{
    return std::string("usage: ") + PROGRAM +
           " [--center x,y,z] [--obj PATH] [--obj2 PATH] [--quick] [--only NAME] "
           "[--brute-seconds S] [--batch-seconds S] [--dacrt-seconds S] [--min-seconds S] "
           "[--rows-limit TRIANGLES] [--size WxH] [--tiles N] [--tile PIXELS] [--repeat N] [--csv FILE]\n";
}

bool parseCenter(const char* text, vec3* center, std::string* error)
{
    std::string parts[3];
    int k = 0;
    for (const char* c = text; *c; c++) {
        if (*c != ',')
            parts[k] += *c;
        else if (++k == 3)
            break;
    }
    if (k != 2) {
        *error = std::string("--center '") + text + "' is not three numbers x,y,z";
        return false;
    }
    for (int i = 0; i < 3; i++) {
        double value;
        if (!parseDecimal("--center", parts[i].c_str(), -MAX_COORDINATE, MAX_COORDINATE, &value, error))
            return false;
        center->xyz[i] = (float)value;
    }
    return true;
}

bool parseImageSize(const char* text, Options* o, std::string* error)
{
    int w, h;
    if (!parseSize("--size", text, MAX_WIDTH, MAX_HEIGHT, &w, &h, error))
        return false;
    if (w % WIDTH_STEP != 0 || h % PACKET_SIDE != 0 || h < MIN_HEIGHT) {
        *error = std::string("--size '") + text + "': the width must be a multiple of " +
                 std::to_string(WIDTH_STEP) + ", the height a multiple of " + std::to_string(PACKET_SIDE) +
                 " from " + std::to_string(MIN_HEIGHT);
        return false;
    }
    o->width = (size_t)w;
    o->height = (size_t)h;
    return true;
}

// One option with its value into *o.
bool applyOption(const std::string& name, const char* value, Options* o, std::string* error)
{
    long long whole;
    if (name == "--quick")
        o->quick = true;
    else if (name == "--center")
        return parseCenter(value, &o->center, error);
    else if (name == "--obj")
        o->obj = value;
    else if (name == "--obj2")
        o->obj2 = value;
    else if (name == "--only")
        o->only = value;
    else if (name == "--size")
        return parseImageSize(value, o, error);
    else if (name == "--tile")
        return parseWholeInt("--tile", value, PACKET_SIDE, MAX_TILE, &o->tile, error);
    else if (name == "--repeat")
        return parseWholeInt("--repeat", value, 1, MAX_REPEATS, &o->repeats, error);
    else if (name == "--csv")
        o->csv = value;
    else if (name == "--tiles")
        return parseWholeInt("--tiles", value, 1, MAX_WIDTH / 32, &o->tiles, error);
    else if (name == "--rows-limit") {
        if (!parseWhole("--rows-limit", value, 0, 1000000000, &whole, error))
            return false;
        o->rowsLimit = (size_t)whole;
    } else {
        // The time budgets: above 0, or the sampling would never end.
        double* seconds = name == "--brute-seconds"   ? &o->bruteSeconds
                          : name == "--batch-seconds" ? &o->batchSeconds
                          : name == "--dacrt-seconds" ? &o->dacrtSeconds
                                                      : &o->minSeconds;
        return parseDecimal(name.c_str(), value, name == "--min-seconds" ? 0 : 0.001, MAX_SECONDS, seconds, error);
    }
    return true;
}

// Whether `tiles` strips per thread on 2 threads are each a whole number of
// DACRT frame packets wide at this width.
bool stripsFit(size_t width, int tiles)
{
    return width % ((size_t)FRAME_PACKET * 2 * (size_t)tiles) == 0;
}

// Returns 1 (options read), 0 (--help: nothing to run) or -1 with *error.
int parse(int argc, char** argv, Options* o, std::string* error)
{
    static const OptionSpec specs[] = {
        {"--help", false},         {"-h", false},           {"--quick", false},       {"--center", true},
        {"--obj", true},           {"--obj2", true},        {"--only", true},         {"--brute-seconds", true},
        {"--batch-seconds", true}, {"--size", true},        {"--tile", true},         {"--tiles", true},
        {"--rows-limit", true},    {"--dacrt-seconds", true}, {"--min-seconds", true}, {"--repeat", true},
        {"--csv", true},
    };
    ArgCursor cursor = {argc - 1, argv + 1, 0};
    const OptionSpec* spec;
    const char* value;
    for (;;) {
        NextOption next = nextOption(&cursor, specs, sizeof specs / sizeof specs[0], &spec, &value, error);
        if (next == OPTIONS_END)
            break;
        if (next == OPTION_BAD)
            return -1;
        std::string name = spec->name;
        if (name == "--help" || name == "-h")
            return 0;
        if (!applyOption(name, value, o, error))
            return -1;
    }
    if (o->tile % PACKET_SIDE != 0) {
        *error = "--tile " + std::to_string(o->tile) + " is not a multiple of " + std::to_string(PACKET_SIDE);
        return -1;
    }
    if (!stripsFit(o->width, o->tiles)) {
        *error = "--tiles " + std::to_string(o->tiles) + " does not split a width of " + std::to_string(o->width) +
                 " into strips a multiple of " + std::to_string(FRAME_PACKET) + " pixels wide on 2 threads";
        return -1;
    }
    return 1;
}

struct Line {
    std::string engine;
    int threads;
    double buildMs;  // < 0: nothing is built
    RepeatStats ms;  // per frame (extrapolated to the whole frame when sampled)
    double mrays;    // traced rays per second at the median, in millions
    Checksum sum;
    std::string note;
};

// The figure's CSV row of a scene's engine table.
FigureRow engineRow(const std::string& scene, size_t triangles, const Frame& f, const std::string& engine,
                    int threads, RepeatStats ms, double buildMs)
{
    return {PROGRAM, "engines", scene, (long long)triangles, engine, "primary", threads, (int)f.width,
            (int)f.height, "", ms, buildMs};
}

void print(const Line& l, const FigureRow& row)
{
    std::string note = l.note;
    if (l.sum.nans)
        note += "; " + std::to_string(l.sum.nans) + " NaN distances";
    char build[32] = "-";
    if (l.buildMs >= 0)
        snprintf(build, sizeof build, "%.2f", l.buildMs);
    printf("  %-14s %2d  %10s  %11.2f %9.2f %6.1f%%  %9.3f  %8zu/%-8zu %16.3f  %s\n", l.engine.c_str(), l.threads,
           build, l.ms.median, l.ms.minimum, l.ms.spread * 100, l.mrays, l.sum.hits, l.sum.rays, l.sum.sum,
           note.c_str());
    fflush(stdout);
    recordFigure(row);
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

// `frame` (returning its seconds) measured o.repeats times, each time as
// `repeat` does: milliseconds per frame, multiplied by `scale` (the rows'
// stride where rows are sampled).
template <class F>
RepeatStats measured(const Options& o, double scale, F frame)
{
    std::vector<double> ms;
    int frames;
    for (int r = 0; r < o.repeats; r++)
        ms.push_back(repeat(o.minSeconds, &frames, frame) * 1000 * scale);
    return repeatStats(ms);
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

// The primary rays' frame: the camera at the centre multiplied by `scale`
// (for a scene scaled by it) looking along +x.
Frame makeFrame(const Options& o, float scale, size_t width, size_t height)
{
    Frame f;
    f.width = width;
    f.height = height;
    f.cam.center = vec_mul(o.center, vec_dup(scale));
    f.cam.lookat = vec_make(1, 0, 0);
    f.cam.up = vec_make(0, 1, 0);
    f.right = vec_make(0, 0, -1);
    return f;
}

// One scene's run: its scene forms, its frame and the engines' images.
struct Bench {
    const BenchScene* bs;
    const Options* o;
    Frame f;
    SceneAOS scene;
    AABB bounds;
    PackedScene packed;
    bool rowEngines; // DACRT by rows and one-ray brute force are run
    double dacrtRow, bruteRow, batchRow; // seconds per row, on one thread
    std::vector<float> dacrt, brute, batch, embree;
    std::vector<RayPacket> framePackets;
    std::vector<CameraPacket> cameraPackets;
};

// What the reader of the figures must know about the scene.
void printSceneNotes(const Bench& b, float scale)
{
    const Options& o = *b.o;
    printf("\n%s: %zu triangles, %zu spheres\n", b.bs->name.c_str(), b.bs->tris.size(), b.bs->spheres.size());
    // The triangle test rejects |a| = |u x v| |cos| below its parallel threshold,
    // so triangles that small are never hit by any ray.
    size_t unseen = 0;
    for (size_t i = 0; i < b.scene.numtris; i++)
        if (vec_length(vec_cross(b.scene.tris[i].u, b.scene.tris[i].v)) < TRIANGLE_PARALLEL_THRESHOLD)
            unseen++;
    if (unseen)
        printf("  (%zu triangles have |u x v| below %g, the triangle test's parallel threshold:\n"
               "   no ray can hit them; brute force and DACRT miss them, Embree does not)\n",
               unseen, (double)TRIANGLE_PARALLEL_THRESHOLD);
    bool inside = true;
    for (int k = 0; k < 3; k++)
        inside = inside && o.center.xyz[k] >= b.bounds.min.xyz[k] && o.center.xyz[k] <= b.bounds.max.xyz[k];
    if (inside && b.bs->tris.size() + b.bs->spheres.size() >= 16 && b.rowEngines)
        printf("  (the camera is inside the scene's box: DACRT leaves rays out of the boxes that\n"
               "   hold their origin, so it can miss hits that brute force and Embree find)\n");
    if (scale != 1)
        printf("  (scaled by %g and seen from (%g, %g, %g): the same picture, every triangle above the\n"
               "   triangle test's parallel threshold; DACRT by rows and one-ray brute force left out)\n",
               (double)scale, b.f.cam.center.x, b.f.cam.center.y, b.f.cam.center.z);
    else if (!b.rowEngines)
        printf("  (more than %zu triangles: DACRT by rows and one-ray brute force left out)\n", o.rowsLimit);
}

// Rows are sampled where a whole frame would take too long: eight rows
// spread over the image, timed once, tell how long a DACRT frame would
// take, and one row how long a brute-force frame would.
void timeRows(Bench* b)
{
    const Frame& f = b->f;
    std::vector<float> scratch(f.width * f.height);
    b->dacrtRow = b->bruteRow = 0;
    if (b->rowEngines) {
        b->dacrtRow = dacrtFrame(&b->scene, b->bounds, f, 1, f.height / 8, scratch.data()) / 8;
        b->bruteRow = bruteFrame(&b->scene, f, 1, f.height, scratch.data());
    }
    b->batchRow = bruteBatchFrame(&b->scene, f, 1, f.height / 4, scratch.data()) / 4;
}

// The engines that trace sampled rows. Each traces a subset of the rows of
// the one above it, so all of them compare on common rows. Returns the
// stride of brute force on ray arrays, the reference of the comparisons.
size_t runSampled(Bench* b, int threads)
{
    const Options& o = *b->o;
    const Frame& f = b->f;
    const std::string& name = b->bs->name;
    const size_t triangles = b->bs->tris.size();
    size_t dStride = b->rowEngines ? strideFor(b->dacrtRow, f.height, threads, o.dacrtSeconds, 1) : 1;
    size_t sStride = strideFor(b->batchRow, f.height, threads, o.batchSeconds, dStride);
    size_t bStride = b->rowEngines ? strideFor(b->bruteRow, f.height, threads, o.bruteSeconds, sStride) : 0;
    // Millions of rays a second over a frame of `ms` (whole-frame) milliseconds.
    auto mrays = [&](const RepeatStats& ms) { return (double)(f.width * f.height) / ms.median / 1e3; };
    RepeatStats s = measured(o, (double)sStride,
                             [&] { return bruteBatchFrame(&b->scene, f, threads, sStride, b->batch.data()); });
    print({"brute SIMD", threads, -1, s, mrays(s), checksum(f, b->batch.data(), sStride),
           sampling(sStride) + "; " + simdPathName(simdPath())},
          engineRow(name, triangles, f, "brute SIMD", threads, s, -1));
    if (!b->rowEngines)
        return sStride;
    RepeatStats d = measured(o, (double)dStride, [&] {
        return dacrtFrame(&b->scene, b->bounds, f, threads, dStride, b->dacrt.data());
    });
    print({"DACRT rows", threads, -1, d, mrays(d), checksum(f, b->dacrt.data(), dStride),
           sampling(dStride) + "; " + against(f, b->dacrt.data(), b->batch.data(), sStride)},
          engineRow(name, triangles, f, "DACRT rows", threads, d, -1));
    // One-ray brute force is timed once per run, whatever --min-seconds says:
    // its budget is --brute-seconds.
    Options once = o;
    once.minSeconds = 0;
    RepeatStats t = measured(once, (double)bStride,
                             [&] { return bruteFrame(&b->scene, f, threads, bStride, b->brute.data()); });
    print({"brute force", threads, -1, t, mrays(t), checksum(f, b->brute.data(), bStride),
           sampling(bStride) + "; one ray at a time; " + against(f, b->brute.data(), b->batch.data(), bStride)},
          engineRow(name, triangles, f, "brute force", threads, t, -1));
    return sStride;
}

// DACRT by frame and by camera, whole frames.
void runWholeFrames(Bench* b, int threads, size_t sStride)
{
    const Options& o = *b->o;
    const Frame& f = b->f;
    const double rays = (double)(f.width * f.height);
    RepeatStats f0 = measured(o, 1, [&] {
        return frameDacrtFrame(&b->packed, f, threads, o.tiles * threads, b->framePackets.data(), b->dacrt.data());
    });
    char note[80];
    snprintf(note, sizeof note, "%d strips; ", o.tiles * threads);
    FigureRow row = engineRow(b->bs->name, b->bs->tris.size(), f, "DACRT frame", threads, f0, -1);
    row.setting = std::to_string(o.tiles * threads) + " strips";
    print({"DACRT frame", threads, -1, f0, rays / f0.median / 1e3, checksum(f, b->dacrt.data(), 1),
           note + against(f, b->dacrt.data(), b->batch.data(), sStride)},
          row);

    RepeatStats c = measured(o, 1, [&] {
        return frameDacrtCamera(&b->packed, f, threads, o.tile, b->cameraPackets.data(), b->dacrt.data());
    });
    snprintf(note, sizeof note, "tiles of %d x %d pixels; ", o.tile, o.tile);
    row = engineRow(b->bs->name, b->bs->tris.size(), f, "DACRT camera", threads, c, -1);
    row.setting = "tiles of " + std::to_string(o.tile) + " pixels";
    print({"DACRT camera", threads, -1, c, rays / c.median / 1e3, checksum(f, b->dacrt.data(), 1),
           note + against(f, b->dacrt.data(), b->batch.data(), sStride)},
          row);
}

// Embree, one ray and 16 rays per call, its BVH rebuilt every frame.
void runEmbree(Bench* b, int threads, size_t sStride)
{
    const Frame& f = b->f;
    const double rays = (double)(f.width * f.height);
    EmbreeEngine* e = embreeCreate(*b->bs, threads);
    if (!e) {
        printf("  %-14s %2d  not available\n", "embree", threads);
        return;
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
        std::vector<double> buildMs, traceMs, totalMs;
        for (int r = 0; r < b->o->repeats; r++) {
            double buildTotal = 0;
            int builds = 0, frames;
            double trace = repeat(b->o->minSeconds, &frames, [&] {
                buildTotal += embreeBuild(e);
                builds++;
                return p.trace(e, f, threads, b->embree.data());
            });
            buildMs.push_back(buildTotal / builds * 1000);
            traceMs.push_back(trace * 1000);
            totalMs.push_back(buildMs.back() + traceMs.back());
        }
        const double build = repeatStats(buildMs).median;
        const RepeatStats trace = repeatStats(traceMs), total = repeatStats(totalMs);
        print({p.name, threads, build, trace, rays / trace.median / 1e3, checksum(f, b->embree.data(), 1),
               std::string(p.note) + "; " + against(f, b->embree.data(), b->batch.data(), sStride)},
              engineRow(b->bs->name, b->bs->tris.size(), f, p.name, threads, trace, build));
        printf("  %-14s %2d  %10s  %11.2f %9.2f %6.1f%%  %9.3f  build + trace per frame\n", p.total, threads, "",
               total.median, total.minimum, total.spread * 100, rays / total.median / 1e3);
        fflush(stdout);
        recordFigure(engineRow(b->bs->name, b->bs->tris.size(), f, p.total, threads, total, build));
    }
    embreeDestroy(e);
}

// Every engine on `bs` on 1 and 2 threads; `scale` as in makeFrame.
void run(BenchScene& bs, const Options& o, float scale)
{
    Bench b;
    b.bs = &bs;
    b.o = &o;
    b.f = makeFrame(o, scale, o.width, o.height);
    b.scene = generateSceneGraphFromStorageAOS(bs.tris.data(), bs.spheres.data(), bs.tris.size(), bs.spheres.size());
    b.bounds = AABBFromSceneAOS(&b.scene);
    b.rowEngines = bs.tris.size() <= o.rowsLimit && scale == 1;
    printSceneNotes(b, scale);
    timeRows(&b);
    b.packed = packScene(&b.scene);
    // Zeroed here, so no frame pays for the first touch of its pages.
    const size_t pixels = b.f.width * b.f.height;
    b.framePackets.resize(pixels / FRAME_PACKET);
    b.cameraPackets.resize(pixels / 16);
    for (std::vector<float>* image : {&b.dacrt, &b.brute, &b.batch, &b.embree})
        image->resize(pixels);

    printf("  %-14s %2s  %10s  %11s %9s %7s  %9s  %17s %16s\n", "engine", "th", "build ms", "ms/frame",
           "min", "spread", "Mrays/s", "hits/rays", "sum of t");
    for (int threads : {1, 2}) {
        size_t sStride = runSampled(&b, threads);
        runWholeFrames(&b, threads, sStride);
        runEmbree(&b, threads, sStride);
    }
    freeScenes(&b.scene, &b.packed);
}

// How DACRT by frame, DACRT by camera and Embree grow with the image: `bs`
// at three sizes on two threads, the camera as in run().
void runSizes(BenchScene& bs, const Options& o, float scale)
{
    printf("\nimage sizes, %s, 2 threads (ms per frame; ratios against Embree16 build + trace)\n", bs.name.c_str());
    printf("  %-11s %12s %13s %14s %8s %8s   %s\n", "size", "DACRT frame", "DACRT camera", "Embree16 total",
           "frame", "camera", "min and spread of each");
    SceneAOS scene = generateSceneGraphFromStorageAOS(bs.tris.data(), bs.spheres.data(),
                                                      bs.tris.size(), bs.spheres.size());
    PackedScene packed = packScene(&scene);
    const int threads = 2;
    EmbreeEngine* e = embreeCreate(bs, threads);
    for (size_t w : {960, 1920, 3840}) {
        if (!stripsFit(w, o.tiles)) {
            printf("  %zu wide: --tiles %d does not split it into strips of whole packets\n", w, o.tiles);
            continue;
        }
        Frame f = makeFrame(o, scale, w, w * 9 / 16);
        std::vector<RayPacket> packets(f.width * f.height / FRAME_PACKET);
        std::vector<CameraPacket> cameraPackets(f.width * f.height / 16);
        std::vector<float> t(f.width * f.height);
        const RepeatStats d = measured(o, 1, [&] {
            return frameDacrtFrame(&packed, f, threads, o.tiles * threads, packets.data(), t.data());
        });
        const RepeatStats c = measured(o, 1, [&] {
            return frameDacrtCamera(&packed, f, threads, o.tile, cameraPackets.data(), t.data());
        });
        RepeatStats total = {0, -1, -1, 0};
        if (e) {
            total = measured(o, 1, [&] {
                double build = embreeBuild(e);
                return build + embreeTrace16(e, f, threads, t.data());
            });
        }
        char size[32];
        snprintf(size, sizeof size, "%zu x %zu", f.width, f.height);
        printf("  %-11s %12.2f %13.2f %14.2f %8.2f %8.2f   %.2f/%.2f/%.2f  %.1f%%/%.1f%%/%.1f%%\n", size, d.median,
               c.median, total.median, d.median / total.median, c.median / total.median, d.minimum, c.minimum,
               total.minimum, d.spread * 100, c.spread * 100, total.spread * 100);
        fflush(stdout);
        const std::pair<const char*, RepeatStats> figures[] = {
            {"DACRT frame", d}, {"DACRT camera", c}, {"embree16 total", total}};
        for (const auto& figure : figures)
            if (figure.second.runs > 0)
                recordFigure({PROGRAM, "image sizes", bs.name, (long long)bs.tris.size(), figure.first, "primary",
                              threads, (int)f.width, (int)f.height, "", figure.second, -1});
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
    Frame f = makeFrame(o, scale, 1920, 1080);
    std::vector<CameraPacket> cameraPackets(f.width * f.height / 16);
    std::vector<float> t(f.width * f.height);
    for (int tile : {8, 16, 32, 64, 128, 1920}) {
        const RepeatStats c = measured(o, 1, [&] {
            return frameDacrtCamera(&packed, f, 2, tile, cameraPackets.data(), t.data());
        });
        printf("  tiles of %4d pixels%s %10.2f  min %.2f  spread %.1f%%\n", tile,
               tile == 1920 ? " (one tile)" : "           ", c.median, c.minimum, c.spread * 100);
        fflush(stdout);
        recordFigure({PROGRAM, "tile sizes", bs.name, (long long)bs.tris.size(), "DACRT camera", "primary", 2,
                      (int)f.width, (int)f.height, "tiles of " + std::to_string(tile) + " pixels", c, -1});
    }
    freeScenes(&scene, &packed);
}

void printHeader(const Options& o)
{
    printMachine("1 and 2");
    if (o.repeats > 1)
        printf("Each figure: the median of %d runs, their minimum and spread ((largest - smallest) / median).\n",
               o.repeats);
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
}

// A scene of the run, made when its turn comes, so only one is held in
// memory.
struct Maker {
    std::string name;
    int frequency; // a geodesic sphere, -1 the spotlight scene, 0 a model file
    std::string path;
    float scale;
};

// The spheres of 100 k triangles and more are also traced scaled by 5,
// since at radius 1 their triangles fall below the triangle test's parallel
// threshold, partly (100 k) or wholly, and brute force and DACRT see only
// the floor.
const float SCALED = 5;

std::vector<Maker> makers(const Options& o)
{
    std::vector<Maker> list = {{"spotlight", -1, "", 1}};
    for (int frequency : {22, 71, 128, 224, 256})
        if (!o.quick || frequency == 22)
            list.push_back({"icosphere " + std::to_string(20 * frequency * frequency), frequency, "", 1});
    for (int frequency : {71, 128, 224, 256})
        if (!o.quick)
            list.push_back({"icosphere " + std::to_string(20 * frequency * frequency) + " x5", frequency, "",
                            SCALED});
    for (const std::string& path : {o.obj, o.obj2})
        list.push_back({path.substr(path.find_last_of('/') + 1), 0, path, 1});
    return list;
}

// Whether a model file that will run can be traced, before the first figure:
// a refused one would otherwise end the run after minutes of others.
bool modelsTraceable(const Options& o, std::string* error)
{
    std::vector<std::string> paths;
    for (const Maker& m : makers(o))
        if (m.frequency == 0 && m.name.find(o.only) != std::string::npos)
            paths.push_back(m.path);
    if (std::string("tile sizes").find(o.only) != std::string::npos)
        paths.push_back(o.obj);
    for (const std::string& path : paths) {
        BenchScene s;
        if (objScene(path, &s, error, false) == OBJ_REFUSED)
            return false;
    }
    return true;
}

void runScenes(const Options& o)
{
    for (const Maker& m : makers(o)) {
        if (m.name.find(o.only) == std::string::npos)
            continue;
        BenchScene s;
        std::string error;
        if (m.frequency < 0)
            s = spotlightScene();
        else if (m.frequency > 0)
            s = icosphereScene(m.frequency);
        else if (objScene(m.path, &s, &error) != OBJ_READ) {
            printf("\n(OBJ model skipped: %s)\n", error.c_str());
            continue;
        }
        if (m.scale != 1)
            scaleScene(&s, m.scale);
        run(s, o, m.scale);
    }
    runLitPasses(o.only, (int)o.width, (int)o.height, o.repeats);
    runHoles(o.only, (int)o.width, (int)o.height);
    if (std::string("image sizes").find(o.only) != std::string::npos) {
        BenchScene s = icosphereScene(71);
        scaleScene(&s, SCALED);
        runSizes(s, o, SCALED);
    }
    if (std::string("tile sizes").find(o.only) != std::string::npos) {
        BenchScene s = icosphereScene(128);
        scaleScene(&s, SCALED);
        runTiles(s, o, SCALED);
        BenchScene model;
        std::string error;
        if (objScene(o.obj, &model, &error) == OBJ_READ)
            runTiles(model, o, 1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    keepStandardDescriptorsOpen();
    Options o;
    std::string error;
    int parsed = parse(argc, argv, &o, &error);
    if (parsed == 0) {
        fputs(usage().c_str(), stdout);
        return 0;
    }
    if (parsed < 0) {
        fprintf(stderr, "%s: %s (%s --help lists the options)\n", PROGRAM, error.c_str(), PROGRAM);
        return USAGE_STATUS;
    }
    if (!modelsTraceable(o, &error)) {
        fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
        return USAGE_STATUS;
    }
    if (!o.csv.empty() && !openFigures(o.csv.c_str(), &error)) {
        fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
        return USAGE_STATUS;
    }
    printHeader(o);
    warnIfBusy("start");
    runScenes(o);
    warnIfBusy("end");
    if (!closeFigures(&error)) {
        fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
        return 1;
    }
    return 0;
}
