/* Glimmerfall's ray tracer as a library: exact divide-and-conquer ray
 * tracing (DACRT) that builds no acceleration structure, so a scene may
 * change completely between calls at no cost.
 *
 * The interface is plain C (it compiles as C99 and as C++); the library is
 * C++17 and OpenMP. Link it with find_package(GlimmerfallRaytrace) and
 * target_link_libraries(yours PRIVATE Glimmerfall::raytrace).
 *
 * Exactness. Every call returns what testing every ray against every
 * primitive gives: the same nearest distance t for each ray, bit for bit,
 * with the library's own triangle test (double-sided Moller-Trumbore in
 * single precision) and sphere test, on every vector path and thread count.
 * Where two primitives are hit at the very same t, either key may be kept.
 *
 * Limits of the standard tests, shared with the brute-force answer:
 * - A triangle whose edges u = b - a and v = c - a give |u x v| below 1e-4
 *   (that is, twice its area, in the scene's units squared) is never hit,
 *   and neither is a triangle seen so nearly edge-on that
 *   |u . (d x v)| < 1e-4 for the ray's unit direction d. At a scene unit of
 *   one metre that leaves out triangles under about 1 cm across; a model
 *   authored in small units (a 0.01-unit mesh) must be scaled up first.
 * - Triangle hits nearer than 1e-4 along the ray do not count.
 * - A ray that starts inside a sphere misses it.
 *
 * Every call reports through its return value; nothing is printed and
 * nothing aborts on bad input. Calls on different scenes may run at once;
 * a scene is only read while traced. */
#ifndef GLIMMERFALL_RAYTRACE_H
#define GLIMMERFALL_RAYTRACE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum GfStatus {
    GF_OK = 0,
    GF_ERROR_NULL,        /* a pointer that must be given is null */
    GF_ERROR_SIZE,        /* a count or image size of 0, or beyond the limit */
    GF_ERROR_NOT_FINITE,  /* a coordinate, radius or angle is NaN or infinite */
    GF_ERROR_INVALID,     /* finite but meaningless: a zero direction, a
                             negative radius, eye = look, up along the view,
                             a field of view outside (0, 180) degrees */
    GF_ERROR_UNSUPPORTED, /* this processor lacks the vector path asked for */
    GF_ERROR_MEMORY       /* memory ran out */
} GfStatus;

/* A short English phrase for a status ("a pointer is null", ...). */
const char* gfStatusText(GfStatus status);

/* The library's version, "MAJOR.MINOR.PATCH". */
const char* gfVersion(void);

/* A scene: triangles and spheres with a key of the caller's per primitive. */
typedef struct GfScene GfScene;

/* Makes a scene. triangles holds numTriangles x 9 floats (corners a, b, c as
 * x, y, z each); spheres holds numSpheres x 4 floats (centre x, y, z and
 * radius). triangleKeys and sphereKeys give each primitive's key, reported
 * in hits; null keys number the triangles 0, 1, ... and the spheres
 * numTriangles, numTriangles + 1, ... An empty scene (both counts 0) is
 * allowed; an array may be null only when its count is 0. The arrays are
 * copied. At most 2^30 primitives. */
GfStatus gfSceneCreate(const float* triangles, const int* triangleKeys, size_t numTriangles,
                       const float* spheres, const int* sphereKeys, size_t numSpheres, GfScene** scene);

/* Releases a scene; null is allowed. */
void gfSceneRelease(GfScene* scene);

/* The triangle test a scene is traced with. The standard test is the one
 * described at the top. The watertight test (after Woop, Benthin and Wald
 * 2013) lets no ray pass between two triangles that share an edge or a
 * corner exactly, as the triangles of a closed mesh do, and has no size or
 * parallel threshold: every triangle of non-zero area can be hit. It costs
 * more: about 1.8 x the standard test's work on a camera image of many
 * small triangles. Triangle hits nearer than 1e-4 along the ray still do
 * not count. Either way every call gives brute force's answer under the
 * chosen test, bit for bit. */
typedef enum GfTriangleTest {
    GF_TRIANGLES_STANDARD = 0, /* the default */
    GF_TRIANGLES_WATERTIGHT
} GfTriangleTest;

GfStatus gfSceneSetTriangleTest(GfScene* scene, GfTriangleTest test);

/* A ray's answer: t is the distance along the unit direction (+infinity for
 * a miss), key the primitive's key (-1 for a miss: where -1 is also a key of
 * yours, tell a miss by its t), u and v the barycentric
 * weights of a triangle hit (hit point a + u (b - a) + v (c - a); 0 for a
 * sphere). */
typedef struct GfHit {
    float t;
    int key;
    float u, v;
} GfHit;

/* A pinhole camera: the eye, a point it looks at, the up direction (need
 * not be unit nor exactly square to the view), the vertical field of view
 * in degrees, and the image size in pixels. Width and height must be
 * multiples of 4, at most 262140. Pixels are square. */
typedef struct GfCamera {
    float eye[3];
    float look[3];
    float up[3];
    float fovDegrees;
    int width, height;
} GfCamera;

/* Traces a camera's image: hits[y * width + x] gets pixel (x, y)'s nearest
 * hit, x to the right, row y = 0 at the BOTTOM of the image (as OpenGL
 * stores images). hits holds width x height records. */
GfStatus gfTraceCamera(const GfScene* scene, const GfCamera* camera, GfHit* hits);

/* The ray gfTraceCamera traces for pixel (x, y): origin at the eye, unit
 * direction, tmin 0, tmax +infinity. For shading a camera's hits. */
typedef struct GfRay {
    float origin[3];
    float direction[3]; /* any length but 0; traced as its unit vector */
    float tmin;         /* hits nearer than this do not count (>= 0 is usual) */
    float tmax;         /* nor farther than this; +infinity bounds nothing */
} GfRay;
GfStatus gfCameraRay(const GfCamera* camera, int x, int y, GfRay* ray);

typedef enum GfQuery {
    GF_NEAREST,  /* each ray's nearest hit in [tmin, tmax] */
    GF_OCCLUDED  /* whether anything is hit in [tmin, tmax] (shadow rays):
                    key >= 0 with one hit's fields when so, a miss when not;
                    faster than GF_NEAREST */
} GfQuery;

/* Traces count rays (from anywhere, in any directions) against the scene;
 * hits[k] answers rays[k]. At most 2^30 rays in one call. */
GfStatus gfTraceRays(const GfScene* scene, const GfRay* rays, size_t count, GfQuery query, GfHit* hits);

/* The OpenMP threads later calls from this thread use; 0 for one per
 * processor. */
GfStatus gfSetThreads(int threads);

typedef enum GfVectorPath {
    GF_PATH_AUTO, /* the widest this processor has (the default) */
    GF_PATH_SSE2,
    GF_PATH_AVX2,
    GF_PATH_AVX512
} GfVectorPath;

/* The vector instructions every later call uses, for the whole process;
 * results are the same bits on every path. Not while a call is tracing. */
GfStatus gfSetVectorPath(GfVectorPath path);

#ifdef __cplusplus
}
#endif

#endif
