// The library interface: scenes, statuses and settings (the tracing calls
// are in api_trace.cpp).
#include "glimmerfall/raytrace.h"

#include <omp.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "raytrace/api_scene.h"
#include "raytrace/fast/simd_path.h"

#ifndef GLIMMERFALL_VERSION
#error "the build names the version in GLIMMERFALL_VERSION"
#endif

namespace {

// The most primitives of a scene and rays of a call: keys and counts stay
// well inside int.
constexpr size_t MOST_PRIMITIVES = (size_t)1 << 30;

// A count of zero returns true without reading `values`, so checkPrimitives can pass a null array
// that has no elements.
bool finite(const float* values, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

vec3 point(const float* xyz)
{
    return vec_make(xyz[0], xyz[1], xyz[2]);
}

// The order matters: pointers and counts are settled before any float is read, and the multiplied
// counts below are formed from bounded numbers.
GfStatus checkPrimitives(const float* triangles, size_t numTriangles, const float* spheres, size_t numSpheres)
{
    if ((numTriangles && !triangles) || (numSpheres && !spheres))
        return GF_ERROR_NULL;
    // Subtracting from the limit avoids the wrap that adding two huge counts could give, and the
    // first comparison keeps the subtraction from going below zero.
    if (numTriangles > MOST_PRIMITIVES || numSpheres > MOST_PRIMITIVES - numTriangles)
        return GF_ERROR_SIZE;
    if (!finite(triangles, numTriangles * 9) || !finite(spheres, numSpheres * 4))
        return GF_ERROR_NOT_FINITE;
    // A radius of zero is accepted; a negative one is refused.
    for (size_t i = 0; i < numSpheres; i++)
        if (spheres[4 * i + 3] < 0)
            return GF_ERROR_INVALID;
    return GF_OK;
}

// The scene as the traversals take it, through the scene builder, so the
// triangles' edges are the same floats every other tracer of the project
// computes.
PackedScene packPrimitives(const float* triangles, size_t numTriangles, const float* spheres, size_t numSpheres)
{
    // These vectors throw std::bad_alloc when memory runs out, so the caller must catch it.
    std::vector<StorageTriangle> tris(numTriangles);
    std::vector<StorageSphere> balls(numSpheres);
    for (size_t i = 0; i < numTriangles; i++) {
        tris[i] = StorageTriangle{};
        // A triangle is nine floats, so corner c of triangle i starts at 9i + 3c: corner 1 of
        // triangle 2 begins at float 21.
        for (int c = 0; c < 3; c++)
            tris[i].pts[c] = point(triangles + 9 * i + 3 * c);
    }
    for (size_t i = 0; i < numSpheres; i++) {
        balls[i] = StorageSphere{};
        balls[i].origin = point(spheres + 4 * i);
        balls[i].radius = spheres[4 * i + 3];
    }
    SceneAOS aos = generateSceneGraphFromStorageAOS(tris.data(), balls.data(), numTriangles, numSpheres);
    PackedScene packed = packScene(&aos);
    // The packed scene outlives these arrays, so it must not point into them.
    free(aos.tris);
    free(aos.spheres);
    return packed;
}

} // namespace

const char* gfStatusText(GfStatus status)
{
    switch (status) {
    case GF_OK:
        return "no error";
    case GF_ERROR_NULL:
        return "a pointer is null";
    case GF_ERROR_SIZE:
        return "a count or size is zero or too large";
    case GF_ERROR_NOT_FINITE:
        return "a number is not finite";
    case GF_ERROR_INVALID:
        return "the geometry makes no sense";
    case GF_ERROR_UNSUPPORTED:
        return "this processor lacks that vector path";
    case GF_ERROR_MEMORY:
        return "out of memory";
    }
    // Reached when a C caller passes an integer that matches none of the cases.
    return "unknown status";
}

const char* gfVersion(void)
{
    return GLIMMERFALL_VERSION;
}

GfStatus gfSceneCreate(const float* triangles, const int* triangleKeys, size_t numTriangles, const float* spheres,
                       const int* sphereKeys, size_t numSpheres, GfScene** scene)
{
    if (!scene)
        return GF_ERROR_NULL;
    *scene = nullptr;
    // The output is already null here, so a caller that ignores a failing status finds null and
    // not a stale pointer.
    GfStatus status = checkPrimitives(triangles, numTriangles, spheres, numSpheres);
    if (status != GF_OK)
        return status;
    GfScene* made = new (std::nothrow) GfScene;
    if (!made)
        return GF_ERROR_MEMORY;
    // Out of memory here is a status, not an exception through C.
    try {
        // Traversal keys number the triangles first and the spheres after them, so one array
        // serves both.
        made->keys.resize(numTriangles + numSpheres);
        made->corners.resize(numTriangles);
        made->packed = packPrimitives(triangles, numTriangles, spheres, numSpheres);
    } catch (const std::bad_alloc&) {
        // `packed` is assigned after packPrimitives returns, so at this point it holds nothing for
        // freePackedScene.
        delete made;
        return GF_ERROR_MEMORY;
    }
    // Without caller keys a primitive's key is its position: with 5 triangles, the first sphere
    // gets key 5. The casts fit because checkPrimitives caps the total at 2^30.
    for (size_t i = 0; i < numTriangles; i++)
        made->keys[i] = triangleKeys ? triangleKeys[i] : (int)i;
    for (size_t i = 0; i < numSpheres; i++)
        made->keys[numTriangles + i] = sphereKeys ? sphereKeys[i] : (int)(numTriangles + i);
    // Corners are stored even while the standard test is in use, since gfSceneSetTriangleTest can
    // switch to them later without the caller's array.
    for (size_t i = 0; i < numTriangles; i++)
        for (int c = 0; c < 3; c++)
            for (int k = 0; k < 3; k++)
                made->corners[i].p[c][k] = triangles[9 * i + 3 * c + k];
    *scene = made;
    return GF_OK;
}

GfStatus gfSceneSetTriangleTest(GfScene* scene, GfTriangleTest test)
{
    if (!scene)
        return GF_ERROR_NULL;
    if (test != GF_TRIANGLES_STANDARD && test != GF_TRIANGLES_WATERTIGHT)
        return GF_ERROR_INVALID;
    // A non-null pointer selects the watertight test. It borrows the scene's own vector, which
    // must therefore not be resized while the scene lives. The field is written without a lock, so
    // do not switch during a trace of the same scene.
    scene->packed.corners = test == GF_TRIANGLES_WATERTIGHT ? scene->corners.data() : nullptr;
    return GF_OK;
}

void gfSceneRelease(GfScene* scene)
{
    if (!scene)
        return;
    // The packed arrays go first, while the record that points to them still exists.
    freePackedScene(&scene->packed);
    delete scene;
}

GfStatus gfSetThreads(int threads)
{
    if (threads < 0)
        return GF_ERROR_SIZE;
    // Zero means one thread per available processor. OpenMP keeps this setting for the calling
    // thread, so parallel regions started from another host thread do not follow it.
    omp_set_num_threads(threads == 0 ? omp_get_num_procs() : threads);
    return GF_OK;
}

GfStatus gfSetVectorPath(GfVectorPath path)
{
    static const SimdPath widestFirst[] = {SIMD_AVX512, SIMD_AVX2, SIMD_SSE2};
    switch (path) {
    case GF_PATH_AUTO:
        // Stops at the first path setSimdPath accepts, so the order of the table is the order of
        // preference.
        for (SimdPath p : widestFirst)
            if (setSimdPath(p))
                return GF_OK;
        return GF_ERROR_UNSUPPORTED;
    case GF_PATH_SSE2:
        return setSimdPath(SIMD_SSE2) ? GF_OK : GF_ERROR_UNSUPPORTED;
    case GF_PATH_AVX2:
        return setSimdPath(SIMD_AVX2) ? GF_OK : GF_ERROR_UNSUPPORTED;
    case GF_PATH_AVX512:
        return setSimdPath(SIMD_AVX512) ? GF_OK : GF_ERROR_UNSUPPORTED;
    }
    // Values outside the enumeration end here, apart from the unsupported status that a known but
    // refused path gets.
    return GF_ERROR_INVALID;
}
