/*
 * Carries the command from its arguments to the finished picture and chooses the exit status. The
 * output path is checked before the model is read, so a bad name is reported before the long work
 * starts. Reasons come up as text from each step, and say prints them to stderr. Reading the model
 * also scales it, so the model's box and corners are in traced units, while points from the
 * command line are in model units and must go through traced.
 */
#include "render/render.h"

#include <chrono>
#include <cstdio>
#include <new>

#include "cli/args.h"
#include "render/framing.h"
#include "render/image.h"
#include "render/model.h"
#include "render/options.h"
#include "render/output.h"

namespace {

const char* const PROGRAM = "glimmerfall-render";
const int FAILURE_STATUS = 1;

// Hands back the status it was given, so a caller can report and return in one statement.
int say(int status, const std::string& what)
{
    fprintf(stderr, "%s: %s\n", PROGRAM, what.c_str());
    return status;
}

// Multiplies in double and narrows to float last. With a scale of 8 the point 1,2,3 becomes
// 8,16,24.
Vec3 traced(const double* point, double modelScale)
{
    return Vec3{(float)(point[0] * modelScale), (float)(point[1] * modelScale), (float)(point[2] * modelScale)};
}

// A view from the command line is converted to traced units; the box needs no conversion.
GfCamera chooseCamera(const RenderOptions& o, const RenderModel& m)
{
    if (o.hasView)
        return cameraAt(traced(o.eye, m.scale), traced(o.look, m.scale), (float)o.fovDegrees, o.width, o.height);
    return frameBox(m.lo, m.hi, (float)o.fovDegrees, o.width, o.height);
}

// The camera must be chosen first, since both the headlight and the default light are placed from
// it.
RenderLighting chooseLighting(const RenderOptions& o, const RenderModel& m, const GfCamera& camera)
{
    if (o.light == LIGHT_HEAD)
        return RenderLighting{fromArray(camera.eye), false};
    if (o.light == LIGHT_AT)
        return RenderLighting{traced(o.lightAt, m.scale), true};
    return RenderLighting{lightAboveFront(camera, m.lo, m.hi), true};
}

// The scene of the model's triangles, keyed by their numbers.
int makeScene(const RenderModel& m, bool watertight, GfScene** scene, std::string* error)
{
    // Nine floats make one triangle, hence the division.
    GfStatus status = gfSceneCreate(m.triangles.data(), nullptr, m.triangles.size() / 9, nullptr, nullptr, 0, scene);
    if (status == GF_OK)
        status = gfSceneSetTriangleTest(*scene, watertight ? GF_TRIANGLES_WATERTIGHT : GF_TRIANGLES_STANDARD);
    if (status == GF_OK)
        return 1;
    *error = std::string("the model cannot be traced: ") + gfStatusText(status);
    return 0;
}

void printFigures(const RenderOptions& o, const RenderModel& m, const RenderStats& s, double seconds)
{
    const size_t rays = s.cameraRays + s.shadowRays;
    printf("%s: %zu triangles, %dx%d, %s triangle test\n", o.model.c_str(), m.triangles.size() / 9, o.width,
           o.height, o.watertight ? "watertight" : "standard");
    // A trace time of zero prints a rate of 0.0 instead of dividing by it.
    printf("%zu camera + %zu shadow rays traced in %.3f s (%.1f million rays/s); %.3f s in all\n", s.cameraRays,
           s.shadowRays, s.traceSeconds, s.traceSeconds > 0 ? rays / s.traceSeconds / 1e6 : 0.0, seconds);
}

int renderModel(const RenderOptions& o, const RenderModel& m)
{
    // The clock starts after the model is read, so the total printed covers building the scene,
    // tracing and writing the PNG, but not reading the file.
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    GfScene* scene = nullptr;
    if (!makeScene(m, o.watertight, &scene, &error))
        return say(USAGE_STATUS, o.model + ": " + error);
    const GfCamera camera = chooseCamera(o, m);
    std::vector<uint8_t> rgb;
    RenderStats stats;
    const int rendered = renderImage(scene, m.triangles.data(), camera, chooseLighting(o, m, camera), &rgb,
                                     &stats, &error);
    // Released before the result is looked at, so a failed render gives the scene back too.
    gfSceneRelease(scene);
    if (!rendered)
        return say(FAILURE_STATUS, error);
    if (!writePngReplacing(o.out, rgb.data(), o.width, o.height, &error))
        return say(FAILURE_STATUS, "cannot write " + o.out + ": " + error);
    printFigures(o, m, stats, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}

int run(const RenderOptions& o)
{
    std::string error;
    if (!checkOutputPath(o.out, &error))
        return say(USAGE_STATUS, o.out + ": " + error);
    RenderModel model;
    if (!readObjModel(o.model, &model, &error))
        return say(USAGE_STATUS, o.model + ": " + error);
    // With 0, the default, the library's own choice of thread count is left alone.
    if (o.threads > 0)
        gfSetThreads(o.threads);
    return renderModel(o, model);
}

} // namespace

int renderMain(int argc, const char* const* argv)
{
    RenderOptions options;
    std::string error;
    if (parseRenderOptions(argc, argv, &options, &error) != 0)
        return say(USAGE_STATUS, error + " (" + PROGRAM + " --help lists the options)");
    if (options.help) {
        fputs(renderUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        printf("%s %s\n", PROGRAM, gfVersion());
        return 0;
    }
    // The model and the picture can need a lot of memory, so a failed allocation ends in a message
    // and a status instead of an uncaught exception.
    try {
        return run(options);
    } catch (const std::bad_alloc&) {
        return say(FAILURE_STATUS, "out of memory");
    }
}
