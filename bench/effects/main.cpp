// Frame costs of the ray-traced effects at xres x yres on 1 and 2 threads,
// phase by phase: rays and traversal, shading and gamma, the text overlay,
// the pixel transfer to the window, and the whole effect call. Needs a
// display: scripts/with-xvfb.sh --force build/bench/effects/bench_effects
//
// The first two phases are told apart by tracing each image twice: once
// with the rows' ray generation and traversal alone, and once through the
// effect's own tracing, whose extra time is the shading and the gamma step.
#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GLFW/glfw3.h>
#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "effects/chess.h"
#include "effects/raytraced.h"
#include "effects/rtdisplay.h"
#include "effects/spotlight.h"
#include "main2.h"
#include "raytrace/dacrt.h"

namespace {

const int warmup = 2;
const int frames = 15;

// The rows of traceImage up to the traversal, without shading or writing.
void raysAndTraversal(const RowTracing* job)
{
#pragma omp parallel
    {
        Ray* rays = (Ray*)malloc(job->width * sizeof(Ray));
#pragma omp for schedule(static)
        for (size_t y = 0; y < job->height; y++) {
            SceneAOS scene = copySceneAOS(*job->scene);
            float yf = (float)y / (float)job->height - 0.5f;
            for (size_t x = 0; x < job->width; x++)
                rays[x] = primaryRay(&job->camera, job->right, x, job->width, yf);
            DACRTPartition row = {0, 0, (int)job->width, 0, (int)scene.numtris, 0, (int)scene.numspheres,
                                  job->bounds};
            Camera cam = job->camera;
            DACRTWorkingNoEarlyTermAOS(&row, rays, &scene, &cam, 0);
            free(scene.tris);
            free(scene.spheres);
        }
        free(rays);
    }
}

// Median milliseconds of `frames` calls of f after `warmup` unmeasured ones;
// the median shrugs off the odd frame that another process slowed down.
template <class F>
double medianMs(F f)
{
    for (int i = 0; i < warmup; i++)
        f();
    double ms[frames];
    for (int i = 0; i < frames; i++) {
        double start = omp_get_wtime();
        f();
        ms[i] = (omp_get_wtime() - start) * 1000;
    }
    std::sort(ms, ms + frames);
    return (ms[(frames - 1) / 2] + ms[frames / 2]) / 2;
}

struct Figures {
    double rays, traced, text, display, call;
};

void print(const char* effect, int threads, Figures f)
{
    printf("%-10s %7d %14.1f %13.1f %7.2f %9.2f %11.1f %6.2f\n", effect, threads, f.rays, f.traced - f.rays,
           f.text, f.display, f.call, 1000 / f.call);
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
        spotlightf(time, fb);
        glFinish();
    });
    holdBall(time);
    RowTracing job = {&sceneaos, spotlightCamera(time), spotlightRight(), AABBFromSceneAOS(&sceneaos),
                      SHADE_ONE_SIDED, fb, xres, yres};
    f.rays = medianMs([&] { raysAndTraversal(&job); });
    f.traced = medianMs([&] { traceSpotlight(time, fb); });
    f.text = medianMs([&] {
        drawSpotlightTexts(time);
        glFinish();
    });
    f.display = medianMs([&] {
        displayImage(fb);
        glFinish();
    });
    return f;
}

Figures chessFigures(uint8_t* fb)
{
    Figures f;
    initChessCamera();
    f.call = medianMs([&] {
        chessf(0, fb);
        glFinish();
    });

    ViewFrame view = viewFrame(0, 0, 1);
    camera.lookat = view.lookat;
    camera.up = view.up;
    RowTracing job = {&chess, camera, view.right, AABBFromSceneAOS(&chess), SHADE_TWO_SIDED, fb, xres, yres};
    f.rays = medianMs([&] { raysAndTraversal(&job); });
    f.traced = medianMs([&] { traceChess(view.right, fb); });
    f.text = medianMs([&] {
        drawVectorLines(view.right);
        drawFpsLine(fps);
        glFinish();
    });
    f.display = medianMs([&] {
        displayImage(fb);
        glFinish();
    });
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (!glfwInit())
        return fprintf(stderr, "bench_effects: no display\n"), 1;
    win = glfwCreateWindow((int)xscr, (int)yscr, "hi", nullptr, nullptr);
    if (!win)
        return fprintf(stderr, "bench_effects: cannot create the window\n"), 1;
    glfwMakeContextCurrent(win);
    glewInit();
    glutInit(&argc, argv);
    authorSpotlightScene();
    buildSpotlightScene();
    std::vector<uint8_t> fb(xscr * yscr * 3);

    // The spotlight at 16 s: the camera 16.4 units back, the full swarm of
    // 148 copies.
    const float spotlightTime = 16;
    printf("ray-traced effects at %zux%zu, milliseconds per frame (median of %d after %d warm-up)\n", xres, yres,
           frames, warmup);
    printf("renderer: %s\n", (const char*)glGetString(GL_RENDERER));
    printf("%-10s %7s %14s %13s %7s %9s %11s %6s\n", "effect", "threads", "rays+traversal", "shading+gamma",
           "text", "display", "effect call", "fps");
    int threads = omp_get_max_threads();
    for (int n : {1, 2}) {
        omp_set_num_threads(n);
        print("spotlight", n, spotlightFigures(spotlightTime, fb.data()));
    }
    for (int n : {1, 2}) {
        omp_set_num_threads(n);
        print("chess", n, chessFigures(fb.data()));
    }
    omp_set_num_threads(threads);
    return 0;
}
