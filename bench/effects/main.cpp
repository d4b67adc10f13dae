// Frame costs of the ray-traced effects at xres x yres on 1 and 2 threads,
// phase by phase: the image (ray generation, traversal, shading and gamma)
// by the reference row tracing and by the one the effects run, the text
// overlay, the pixel transfer to the window, and the whole effect call.
// Then the image alone on every vector instruction set the processor has.
// Needs a display: scripts/with-xvfb.sh --force build/bench/effects/bench_effects
#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GLFW/glfw3.h>
#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "effects/chess.h"
#include "effects/gambit.h"
#include "effects/gambit_render.h"
#include "display_steps.h"
#include "gambit_lit.h"
#include "effects/raytraced.h"
#include "effects/rtdisplay.h"
#include "effects/spotlight.h"
#include "globals.h"
#include "machine.h"
#include "repeated.h"
#include "raytrace/fast/simd_path.h"
#include "cli/args.h"
#include "effects/gambit_game.h"
#include "main2.h"

namespace {

const int warmup = 2;

// Median milliseconds of lineFrames calls of f after `warmup` unmeasured ones;
// the median shrugs off the odd frame that another process slowed down.
template <class F>
double medianMs(F f)
{
    for (int i = 0; i < warmup; i++)
        f();
    std::vector<double> ms((size_t)lineFrames);
    for (double& m : ms) {
        double start = omp_get_wtime();
        f();
        m = (omp_get_wtime() - start) * 1000;
    }
    std::sort(ms.begin(), ms.end());
    return (ms[(lineFrames - 1) / 2] + ms[lineFrames / 2]) / 2;
}

struct Figures {
    double reference, traced, text, display, call;
};

const std::vector<const char*> EFFECT_PHASES = {"image reference", "image", "text", "display", "call"};

std::vector<double> phasesOf(Figures f)
{
    return {f.reference, f.traced, f.text, f.display, f.call};
}

// One line of the effects table from the repeats of its figures.
void printEffectLine(const char* effect, int threads, const std::vector<RepeatStats>& stats)
{
    const std::vector<double> m = medians(stats);
    const Figures f = {m[0], m[1], m[2], m[3], m[4]};
    printf("%-10s %7d %15.2f %11.2f %7.2f %9.2f (%3.0f%%) %11.1f %6.2f%s\n", effect, threads, f.reference, f.traced,
           f.text, f.display, 100 * f.display / f.call, f.call, 1000 / f.call, spreadText(stats[4]).c_str());
    recordLine({"ray-traced effects", effect, threads, -1, ""}, EFFECT_PHASES, stats);
}

// The ball held at a fixed height, so every frame traces the same picture.
void holdBall(float time)
{
    sceneaos.spheres[0].origin.y = 0.5f;
    lastdiff = time;
    velocity = -acceleration;
}

Figures spotlightFigures(float time, uint8_t* fb)
{
    Figures f;
    // The whole call first: it leaves the projection and the blending in
    // which its text and its image are drawn.
    f.call = medianMs([&] {
        holdBall(time);
        spotlightf(demoFrame("inthespotlight", time, fb));
        glFinish();
    });
    holdBall(time);
    RowTracing job = {&sceneaos, spotlightCamera(time), spotlightRight(), AABBFromSceneAOS(&sceneaos),
                      SHADE_ONE_SIDED, fb, xres, yres};
    f.reference = medianMs([&] { traceImageReference(&job); });
    f.traced = medianMs([&] { traceSpotlight(time, fb); });
    f.text = medianMs([&] {
        drawSpotlightTexts(time, xscr, yscr);
        glFinish();
    });
    f.display = medianMs([&] {
        displayImage(fb, xscr, yscr);
        glFinish();
    });
    return f;
}

Figures chessFigures(uint8_t* fb)
{
    Figures f;
    initChessCamera();
    f.call = medianMs([&] {
        chessf(demoFrame("chessgame", 0, fb));
        glFinish();
    });

    ViewFrame view = viewFrame(0, 0, 1);
    camera.lookat = view.lookat;
    camera.up = view.up;
    RowTracing job = {&chess, camera, view.right, AABBFromSceneAOS(&chess), SHADE_TWO_SIDED, fb, xres, yres};
    f.reference = medianMs([&] { traceImageReference(&job); });
    f.traced = medianMs([&] { traceChess(view.right, fb); });
    f.text = medianMs([&] {
        drawVectorLines(view.right);
        drawFpsLine(fps);
        glFinish();
    });
    f.display = medianMs([&] {
        displayImageOpaque(fb, xscr, yscr);
        glFinish();
    });
    return f;
}

// The gambit effect with its set at `segments` as it runs live: frame after
// frame, its time going on at 30 frames a second from 2 s, so the pieces
// move and every step works on a new picture. Each step is timed within
// those frames, the pixel transfer included (a fresh image each time, as the
// driver may keep the last one it was given), then whole calls. The buffer
// swap belongs to the frame loop, not the effect, and is given apart.
// The effect traces and shades in one pass (renderGambit); the two steps
// are also timed apart (traceGambit, then shadeGambit) for their shares.
struct GambitFigures {
    size_t triangles;
    double place, trace, shade, render, display, call, swap;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
}

GambitFigures gambitFigures(int segments, uint8_t* fb)
{
    GambitFigures f;
    GambitScene g = makeGambitScene(segments);
    GambitFrame frame = makeGambitFrame((int)xres, (int)yres);
    f.triangles = g.capacity;
    std::vector<double> place, trace, shade, render, display;
    float time = 2;
    for (int i = 0; i < warmup + lineFrames; i++, time += 1.0f / 30) {
        vec3 eye, forward;
        gambitFlight(time, GAMBIT_LENGTH, &eye, &forward);
        CameraView view = gambitView(eye, forward, (int)xres, (int)yres);
        double t0 = omp_get_wtime();
        placeGambit(&g, time);
        double t1 = omp_get_wtime();
        traceGambit(&g, &view, &frame);
        double t2 = omp_get_wtime();
        shadeGambit(&g, &view, &frame, pixelKernels(simdPath()), fb);
        double t3 = omp_get_wtime();
        renderGambit(&g, &view, pixelKernels(simdPath()), fb);
        double t4 = omp_get_wtime();
        displayImageCopied(fb, xscr, yscr);
        glFinish();
        double t5 = omp_get_wtime();
        if (i < warmup)
            continue;
        place.push_back((t1 - t0) * 1000);
        trace.push_back((t2 - t1) * 1000);
        shade.push_back((t3 - t2) * 1000);
        render.push_back((t4 - t3) * 1000);
        display.push_back((t5 - t4) * 1000);
    }
    f.place = median(place);
    f.trace = median(trace);
    f.shade = median(shade);
    f.render = median(render);
    f.display = median(display);
    freeGambitFrame(&frame);
    freeGambitScene(&g);

    setGambitDetail(segments);
    time = 2;
    gambitf(demoFrame("gambit", time, fb)); // makes the set
    f.call = medianMs([&] {
        gambitf(demoFrame("gambit", time += 1.0f / 30, fb));
        glFinish();
    });
    f.swap = medianMs([&] {
        glfwSwapBuffers(win);
        glFinish();
    });
    return f;
}

const char* const USAGE = "usage: bench_effects [--gambit] [--repeat N] [--frames N] [--csv FILE] [--help]\n"
                          "  --gambit      the gambit tables alone\n"
                          "  --repeat N    measure every line N times: the median, and the minimum and spread\n"
                          "                ((largest - smallest) / median) of its main figure\n"
                          "  --frames N    frames measured for each figure after two warm-up ones (default 15)\n"
                          "  --csv FILE    also write one row per effect, threads and phase to FILE\n"
                          "The display steps are timed over their own 21 calls whatever --repeat says.\n";

struct BenchOptions {
    bool gambitOnly = false;
    std::string csv; // or none
};

// Returns -1 to go on, or the exit status.
int readOptions(int argc, char** argv, BenchOptions* o)
{
    static const OptionSpec specs[] = {
        {"--gambit", false}, {"--help", false}, {"-h", false}, {"--repeat", true}, {"--frames", true},
        {"--csv", true}};
    ArgCursor cursor = {argc - 1, argv + 1, 0};
    const OptionSpec* spec;
    const char* value;
    std::string error;
    NextOption next;
    while ((next = nextOption(&cursor, specs, sizeof specs / sizeof specs[0], &spec, &value, &error)) ==
           OPTION_FOUND) {
        const std::string name = spec->name;
        if (name == "--gambit")
            o->gambitOnly = true;
        else if (name == "--csv")
            o->csv = value;
        else if (name == "--repeat") {
            if (!parseWholeInt("--repeat", value, 1, MAX_REPEATS, &lineRepeats, &error))
                break;
        } else if (name == "--frames") {
            if (!parseWholeInt("--frames", value, 1, MAX_LINE_FRAMES, &lineFrames, &error))
                break;
        } else
            return fputs(USAGE, stdout), 0;
    }
    if (next == OPTION_FOUND || next == OPTION_BAD)
        return fprintf(stderr, "bench_effects: %s (bench_effects --help lists the options)\n", error.c_str()),
               USAGE_STATUS;
    return -1;
}

} // namespace

namespace {

// The window every effect draws in, with its context current and the
// spotlight scene built as start-up builds it. Returns 0, or the exit
// status with its line printed.
int openWindow(int* argc, char** argv)
{
    if (!glfwInit())
        return fprintf(stderr, "bench_effects: no display\n"), 1;
    win = glfwCreateWindow((int)xscr, (int)yscr, "hi", nullptr, nullptr);
    if (!win)
        return fprintf(stderr, "bench_effects: cannot create the window\n"), 1;
    glfwMakeContextCurrent(win);
    glewInit();
    glutInit(argc, argv);
    authorSpotlightScene();
    buildSpotlightScene();
    return 0;
}

const std::vector<const char*> GAMBIT_PHASES = {"place", "trace", "shade", "trace+shade", "display", "call", "swap"};

// The gambit effect by triangle count, and the share of each step in a
// call (what the steps leave is the overlay's text).
void printGambitTable(uint8_t* fb)
{
    printf("\ngambit, ms per frame (%% of the effect call)\n");
    printf("%-9s %7s %14s %8s %8s %14s %14s %11s %6s %6s\n", "triangles", "threads", "place", "trace", "shade",
           "trace+shade", "display", "effect call", "fps", "swap");
    for (int segments : {32, GAMBIT_SEGMENTS, 64, 80}) {
        for (int n : {1, 2}) {
            omp_set_num_threads(n);
            size_t triangles = 0;
            const std::vector<RepeatStats> stats = repeatPhases([&] {
                GambitFigures f = gambitFigures(segments, fb);
                triangles = f.triangles;
                return std::vector<double>{f.place, f.trace, f.shade, f.render, f.display, f.call, f.swap};
            });
            const std::vector<double> m = medians(stats);
            const GambitFigures g = {triangles, m[0], m[1], m[2], m[3], m[4], m[5], m[6]};
            auto share = [&](double ms) { return 100 * ms / g.call; };
            printf("%-9zu %7d %7.2f (%3.0f%%) %8.2f %8.2f %7.2f (%3.0f%%) %7.2f (%3.0f%%) %11.2f %6.1f %6.2f%s\n",
                   g.triangles, n, g.place, share(g.place), g.trace, g.shade, g.render, share(g.render), g.display,
                   share(g.display), g.call, 1000 / g.call, g.swap, spreadText(stats[5]).c_str());
            recordLine({"gambit", "gambit", n, (long long)triangles, ""}, GAMBIT_PHASES, stats);
        }
    }
    setGambitDetail(GAMBIT_SEGMENTS);
}

// gambit's effect call by the image its host asks for, as the player's
// window sizes it: the rays and the pixels go with the area, so 960 x 540
// should cost about a quarter of 1920 x 1080.
void printGambitSizes(uint8_t* fb)
{
    printf("\ngambit's effect call by image size, ms per frame (share of 1920x1080)\n");
    printf("%-10s %7s %11s %7s\n", "image", "threads", "effect call", "share");
    const struct {
        size_t width, height;
    } sizes[] = {{xscr, yscr}, {1280, 720}, {960, 540}};
    for (int n : {1, 2}) {
        omp_set_num_threads(n);
        double full = 0;
        for (const auto& size : sizes) {
            EffectHost host = demoHost;
            host.width = host.imageWidth = size.width;
            host.height = host.imageHeight = size.height;
            float time = 2;
            const double ms = medianMs([&] {
                gambitf(EffectFrame{time += 1.0f / 30, GAMBIT_LENGTH, fb, &host});
                glFinish();
            });
            full = full > 0 ? full : ms;
            char image[24];
            snprintf(image, sizeof image, "%zux%zu", size.width, size.height);
            printf("%-10s %7d %11.2f %6.0f%%\n", image, n, ms, 100 * ms / full);
        }
    }
}

// The spotlight image alone at `time`, by instruction set.
void printSpotlightPaths(float time, uint8_t* fb)
{
    printf("\nspotlight image at 16 s (rays, traversal, shading, gamma), ms per frame\n");
    printf("%-8s %7s %8s\n", "path", "threads", "image");
    holdBall(time);
    SimdPath chosen = simdPath();
    for (SimdPath p : {SIMD_SSE2, SIMD_AVX2, SIMD_AVX512}) {
        if (!setSimdPath(p))
            continue;
        for (int n : {1, 2}) {
            omp_set_num_threads(n);
            const std::vector<RepeatStats> stats =
                repeatPhases([&] { return std::vector<double>{medianMs([&] { traceSpotlight(time, fb); })}; });
            printf("%-8s %7d %8.2f%s\n", simdPathName(p), n, stats[0].median, spreadText(stats[0]).c_str());
            recordLine({"spotlight image by vector path", "spotlight", n, -1, simdPathName(p)}, {"image"}, stats);
        }
    }
    setSimdPath(chosen);
}

} // namespace

int main(int argc, char** argv)
{
    keepStandardDescriptorsOpen();
    BenchOptions options;
    int status = readOptions(argc, argv, &options);
    if (status >= 0)
        return status;
    const bool gambitOnly = options.gambitOnly;
    std::string error;
    if (!options.csv.empty() && !openFigures(options.csv.c_str(), &error))
        return fprintf(stderr, "bench_effects: %s\n", error.c_str()), USAGE_STATUS;
    if ((status = openWindow(&argc, argv)) != 0)
        return status;
    std::vector<uint8_t> fb(xscr * yscr * 3);

    // The spotlight at 16 s: the camera 16.4 units back, the full swarm of
    // 148 copies.
    const float spotlightTime = 16;
    holdBall(spotlightTime);
    traceSpotlight(spotlightTime, fb.data());
    printDisplaySteps(fb.data());
    printf("\n");
    printf("ray-traced effects at %zux%zu, milliseconds per frame (median of %d after %d warm-up; %d run%s a line)\n",
           xres, yres, lineFrames, warmup, lineRepeats, lineRepeats > 1 ? "s" : "");
    printMachine("1 and 2");
    warnIfBusy("start");
    printf("renderer: %s\n", (const char*)glGetString(GL_RENDERER));
    printf("vector path: %s\n", simdPathName(simdPath()));
    printf("%-10s %7s %15s %11s %7s %16s %11s %6s\n", "effect", "threads", "image reference", "image",
           "text", "display (% call)", "effect call", "fps");
    const int threads = omp_get_max_threads();
    for (int n = 1; n <= 2 && !gambitOnly; n++) {
        omp_set_num_threads(n);
        printEffectLine("spotlight", n, repeatPhases([&] { return phasesOf(spotlightFigures(spotlightTime, fb.data())); }));
    }
    for (int n = 1; n <= 2 && !gambitOnly; n++) {
        omp_set_num_threads(n);
        printEffectLine("chess", n, repeatPhases([&] { return phasesOf(chessFigures(fb.data())); }));
    }
    printGambitTable(fb.data());
    printLitGambitTable(fb.data());
    printGambitSizes(fb.data());
    if (!gambitOnly)
        printSpotlightPaths(spotlightTime, fb.data());
    omp_set_num_threads(threads);
    warnIfBusy("end");
    if (!closeFigures(&error))
        return fprintf(stderr, "bench_effects: %s\n", error.c_str()), 1;
    return 0;
}
