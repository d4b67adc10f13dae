// Building blocks for the ray tracer's tests: rays as the effects make them,
// authored primitives tagged with their index, and brute-force tracing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "raytrace/fast/dacrt_camera.h"
#include "raytrace/geometry.h"
#include "raytrace/scene.h"

// The hit fields of a fresh test ray hold these, so a test can tell which
// fields a hit test or a traversal wrote.
extern const float SENTINEL;
extern const int SENTINEL_TAG;

// A ray from `origin` along `direction` (normalised here), with its
// reciprocal, t = +infinity and the sentinels in the other hit fields.
Ray makeRay(vec3 origin, vec3 direction, size_t id);

// Primitives whose material carries `tag` in `reflect`, so a recorded hit
// says which primitive it came from.
StorageTriangle storageTriangle(vec3 a, vec3 b, vec3 c, int tag);
StorageSphere storageSphere(vec3 centre, float radius, int tag);

// An authored scene kept alongside the traced forms built from it.
struct AuthoredScene {
    std::vector<StorageTriangle> tris;
    std::vector<StorageSphere> spheres;
};
SceneAOS buildAOS(AuthoredScene& a);
Scene buildSoA(AuthoredScene& a);
void freeAOS(SceneAOS s);

// Every ray against every sphere then every triangle, in array order.
void bruteForce(Ray* rays, size_t n, SceneAOS* s);

// The root work item over all rays and primitives of `s`.
DACRTPartition rootPartition(int numrays, size_t numtris, size_t numspheres, AABB bounds);

// The four traversals, run the way their callers run them, and two more
// that are not among ALL_TRAVERSALS: the row traversal on ray arrays
// (DACRTWorkingNoEarlyTermBatch), which must do exactly what
// DACRTWorkingNoEarlyTermAOS does, and the frame traversal (DACRTFrame),
// which must find the brute-force nearest hits.
enum Traversal {
    TRAVERSE_AOS,
    TRAVERSE_INDIRECT_AOS,
    TRAVERSE_AOS_INDIRECT2,
    TRAVERSE_INDIRECT,
    TRAVERSE_BATCH,
    TRAVERSE_FRAME,
};
extern const Traversal ALL_TRAVERSALS[4];
const char* traversalName(Traversal t);

// What a traversal left behind besides the hits.
struct TraceOutcome {
    std::vector<Ray> rays;         // in the order the traversal left them
    std::vector<Triangle> tris;    // the traced scene's arrays afterwards
    std::vector<Sphere> spheres;
    std::vector<int> triIndex;     // the index arrays afterwards (indirect only)
    std::vector<int> sphereIndex;
    std::vector<int> rayIndex;
};

// Builds the scene the traversal needs from `a`, traces `rays` from a root
// partition over everything with the scene's bounds (or `bounds`), depth
// `depth`, and reports what came back. The ray-array traversals report their
// rays as Ray records, hit fields filled from the recorded primitive as the
// record traversals fill them, and the batch traversal its primitives in
// their final order. The frame traversal is given `tiles` tiles.
TraceOutcome traceWith(Traversal which, AuthoredScene& a, const std::vector<Ray>& rays,
                       Camera cam, int depth = 0, const AABB* bounds = nullptr, int tiles = 1);

// The rays of an outcome put back in id order (ids must be 0..n-1).
std::vector<Ray> byId(const TraceOutcome& o);

// One view traced by DACRTCamera and, on the rays primaryRay makes for the
// same pixels, by brute force. Pixel (x, y) is at y * width + x.
struct CameraComparison {
    std::vector<Ray> bruteForce; // the pixel's ray from primaryRay, traced by bruteForce
                                 // (left empty when the hits were given)
    std::vector<float> t;        // what DACRTCamera left in the pixel's lane
    std::vector<int> hit;
    int hits = 0;                // pixels that brute force finds a hit for
    // Empty when DACRTCamera agrees everywhere; else the number of pixels
    // that differ and the first few: a distance not the brute-force one
    // bit for bit, a miss with a key, or a
    // hit whose key names a primitive not hit at that distance (with those
    // u and v for a triangle).
    std::string differences;
};

// The packets are filled with stale hits first, so a ray DACRTCamera does
// not make afresh shows up as a difference.
CameraComparison compareCamera(const CameraView& view, AuthoredScene& a, int tile);
// The rays primaryRay makes for the pixels of rows firstRow, firstRow +
// rowStep, ... of the view, traced by bruteForce; pixel x of the i-th of
// those rows at i * width + x.
std::vector<Ray> bruteForceView(const CameraView& view, AuthoredScene& a, int rowStep = 1, int firstRow = 0);
// DACRTCamera's whole image compared on the rows bruteForceView traced
// (the same rowStep and firstRow): for tracing one view several ways, and
// for images too large for brute force on every row. t and hit hold the
// compared rows' pixels only.
CameraComparison compareCamera(const CameraView& view, AuthoredScene& a, int tile, const std::vector<Ray>& expected,
                               int rowStep = 1, int firstRow = 0);

// Where the ray of image position (px, py) is `depth` lookats from the eye:
// pixel (x, y) sits at position (x, y), the image spans positions -0.5 to
// width - 0.5 and -0.5 to height - 0.5.
vec3 viewPoint(const CameraView& view, float px, float py, float depth);
