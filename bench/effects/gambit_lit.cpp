/*
 * Times the lit picture of the moving set step by step, next to whole lit and unlit frames of the
 * same view. litFigures runs the flight once and reduces each step to its median;
 * printLitGambitTable repeats that for each thread count, takes medians over the repeats, then
 * prints and records them. The steps share one LitFrame and run in a fixed order, and the whole
 * frames come after them, writing into the same image.
 */
#include "gambit_lit.h"

#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "effects/gambit_game.h"
#include "effects/gambit_light.h"
#include "effects/gambit_render.h"
#include "globals.h"
#include "raytrace/fast/simd_path.h"
#include "repeated.h"

namespace {

const int WARMUP = 2;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // Needs at least one value. An odd count reads the middle one twice; 1, 2, 4, 9 give (2 + 4) /
    // 2 = 3.
    return (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
}

// Milliseconds of each step, median over frames of the flight from 2 s at
// 30 frames a second, so every step works on a new picture.
struct LitFigures {
    // Counts from the last frame of the flight, not medians like the times below.
    int shadowRays, mirrorRays;
    double primary, rays, shadow, mirror, shade, lit, unlit;
};

LitFigures litFigures(uint8_t* fb)
{
    GambitScene g = makeGambitScene(GAMBIT_SEGMENTS);
    LitFrame f = makeLitFrame((int)xres, (int)yres);
    const PixelKernels* kernels = pixelKernels(simdPath());
    std::vector<double> ms[7];
    LitFigures r = {};
    float time = 2;
    // The time also advances through the warm-up frames, so the first measured one is at 2 + 2/30,
    // about 2.07 s.
    for (int i = 0; i < WARMUP + lineFrames; i++, time += 1.0f / 30) {
        vec3 eye, forward;
        gambitFlight(time, GAMBIT_LENGTH, &eye, &forward);
        CameraView view = gambitView(eye, forward, (int)xres, (int)yres);
        // The pieces are moved before the clock starts, so placing them is in none of the figures.
        placeGambit(&g, time);
        // Eight readings bound seven intervals; interval k, from t[k] to t[k + 1], goes to ms[k].
        double t[8];
        t[0] = omp_get_wtime();
        traceLitPrimary(&g, &view, &f);
        t[1] = omp_get_wtime();
        makeLitRays(&g, &view, kernels, &f);
        t[2] = omp_get_wtime();
        traceLitShadows(&g, &f);
        t[3] = omp_get_wtime();
        traceLitMirror(&g, &view, &f);
        t[4] = omp_get_wtime();
        shadeLit(&g, &view, kernels, &f, fb);
        t[5] = omp_get_wtime();
        // Does the whole lit frame again in one call, reusing f, so its time is measured and not
        // summed from the five steps.
        renderGambitLit(&g, &view, kernels, &f, fb);
        t[6] = omp_get_wtime();
        renderGambit(&g, &view, kernels, fb);
        t[7] = omp_get_wtime();
        if (i < WARMUP)
            continue;
        for (int k = 0; k < 7; k++)
            ms[k].push_back((t[k + 1] - t[k]) * 1000);
        r.shadowRays = f.shadow.count;
        r.mirrorRays = f.mirror.count;
    }
    r.primary = median(ms[0]);
    r.rays = median(ms[1]);
    r.shadow = median(ms[2]);
    r.mirror = median(ms[3]);
    r.shade = median(ms[4]);
    r.lit = median(ms[5]);
    r.unlit = median(ms[6]);
    freeLitFrame(&f);
    freeGambitScene(&g);
    return r;
}

} // namespace

void printLitGambitTable(uint8_t* fb)
{
    // These names must keep the order of the values returned to repeatPhases below, since they
    // label them in the record.
    static const std::vector<const char*> phases = {"primary", "make rays", "shadow", "mirror",
                                                    "shade",   "lit",       "unlit"};
    printf("\ngambit lit at its own detail: ms per frame (%% of the lit frame)\n");
    printf("%7s %14s %14s %22s %22s %14s %9s %9s %6s\n", "threads", "primary", "make rays", "shadow (rays)",
           "mirror (rays)", "shade", "lit", "unlit", "ratio");
    for (int n : {1, 2}) {
        omp_set_num_threads(n);
        // Declared outside the callable so that the ray counts of the last repeat are still there
        // for the table.
        LitFigures f = {};
        const std::vector<RepeatStats> stats = repeatPhases([&] {
            f = litFigures(fb);
            return std::vector<double>{f.primary, f.rays, f.shadow, f.mirror, f.shade, f.lit, f.unlit};
        });
        const std::vector<double> m = medians(stats);
        // Keeps the counts and replaces the times of the last repeat with the medians over all
        // repeats.
        f = {f.shadowRays, f.mirrorRays, m[0], m[1], m[2], m[3], m[4], m[5], m[6]};
        // A step of 4 ms in a lit frame of 20 ms shows 20%. The shares need not add up to 100, as
        // the lit frame is timed separately.
        auto share = [&](double ms) { return 100 * ms / f.lit; };
        printf("%7d %7.2f (%3.0f%%) %7.2f (%3.0f%%) %7.2f (%3.0f%%) %7d %7.2f (%3.0f%%) %7d %7.2f (%3.0f%%) %9.2f "
               "%9.2f %5.2fx%s\n",
               n, f.primary, share(f.primary), f.rays, share(f.rays), f.shadow, share(f.shadow), f.shadowRays,
               f.mirror, share(f.mirror), f.mirrorRays, f.shade, share(f.shade), f.lit, f.unlit, f.lit / f.unlit,
               spreadText(stats[5]).c_str());
        recordLine({"gambit lit", "gambit", n, -1, "lit"}, phases, stats);
    }
}
