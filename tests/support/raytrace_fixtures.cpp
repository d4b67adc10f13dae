/*
 * Traces authored scenes with each traversal and with brute force, and brings the results into a
 * form that tests can compare. traceWith builds a new scene per call, runs the chosen traversal on
 * a copy of the rays and saves the arrays before freeing them; the batch and frame traversals go
 * through traceArrays, which turns their lanes back into Ray records. For the camera,
 * bruteForceView makes and traces the pixels' rays, and compareCamera checks DACRTCamera's packets
 * against them lane by lane. Keys number the triangles first, then the spheres, in the order of
 * the built scene, which must therefore outlive the conversion.
 */
#include "support/raytrace_fixtures.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <utility>

#include "effects/raytraced.h"
#include "raytrace/dacrt.h"
#include "raytrace/fast/dacrt_batch.h"
#include "raytrace/fast/dacrt_frame.h"
#include "raytrace/dacrt_indirect.h"
#include "raytrace/intersect.h"

const float SENTINEL = -12345.0f;
const int SENTINEL_TAG = -777;

namespace {

vec3 shade(float, float, float)
{
    return vec_make(1, 1, 1);
}

Material tagged(int tag)
{
    Material m;
    m.reflect = tag;
    m.diffuse = 1;
    m.eval = shade;
    return m;
}

} // namespace

Ray makeRay(vec3 origin, vec3 direction, size_t id)
{
    Ray r;
    r.origin = origin;
    r.direction = vec_norm(direction);
    // Taken from the normalised direction, so box distances worked out with it are in the same
    // unit as t; a zero component gives an infinite reciprocal.
    r.inv_dir = vec_make(1.0f / r.direction.x, 1.0f / r.direction.y, 1.0f / r.direction.z);
    r.normal = vec_make(SENTINEL, SENTINEL, SENTINEL);
    r.normal.w = SENTINEL;
    r.bounces = 0;
    r.id = id;
    r.t = INFINITY;
    r.m.reflect = SENTINEL_TAG;
    r.m.diffuse = SENTINEL_TAG;
    r.m.eval = nullptr;
    r.u = SENTINEL;
    r.v = SENTINEL;
    return r;
}

StorageTriangle storageTriangle(vec3 a, vec3 b, vec3 c, int tag)
{
    StorageTriangle t;
    t.pts[0] = a;
    t.pts[1] = b;
    t.pts[2] = c;
    t.mat = tagged(tag);
    return t;
}

StorageSphere storageSphere(vec3 centre, float radius, int tag)
{
    StorageSphere s;
    s.origin = centre;
    s.radius = radius;
    s.mat = tagged(tag);
    return s;
}

// Each call gives a new scene, to be released with freeAOS; sharing one between traces would carry
// any reordering by one traversal into the next.
SceneAOS buildAOS(AuthoredScene& a)
{
    return generateSceneGraphFromStorageAOS(a.tris.data(), a.spheres.data(), a.tris.size(),
                                            a.spheres.size());
}

Scene buildSoA(AuthoredScene& a)
{
    return generateSceneGraphFromStorage(a.tris.data(), a.spheres.data(), a.tris.size(),
                                         a.spheres.size());
}

void freeAOS(SceneAOS s)
{
    free(s.tris);
    free(s.spheres);
}

// The ray carries its nearest hit from one test to the next, so it must come in with t = INFINITY,
// or an earlier hit would hide farther ones.
void bruteForce(Ray* rays, size_t n, SceneAOS* s)
{
    for (size_t k = 0; k < n; k++) {
        for (size_t i = 0; i < s->numspheres; i++)
            intersectSphereAOS(s, (int)i, &rays[k]);
        for (size_t i = 0; i < s->numtris; i++)
            intersectTriangleAOS(&s->tris[i], &rays[k]);
    }
}

DACRTPartition rootPartition(int numrays, size_t numtris, size_t numspheres, AABB bounds)
{
    DACRTPartition p;
    p.terminatedRay = 0;
    p.rayStart = 0;
    p.rayEnd = numrays;
    p.triStart = 0;
    p.triEnd = (int)numtris;
    p.sphereStart = 0;
    p.sphereEnd = (int)numspheres;
    p.bounds = bounds;
    return p;
}

const Traversal ALL_TRAVERSALS[4] = {TRAVERSE_AOS, TRAVERSE_INDIRECT_AOS, TRAVERSE_AOS_INDIRECT2,
                                     TRAVERSE_INDIRECT};

const char* traversalName(Traversal t)
{
    switch (t) {
    case TRAVERSE_AOS:
        return "DACRTWorkingNoEarlyTermAOS";
    case TRAVERSE_INDIRECT_AOS:
        return "DACRTWorkingNoEarlyTermIndirectAOS";
    case TRAVERSE_AOS_INDIRECT2:
        return "DACRTWorkingNoEarlyTermAOSIndirect2";
    case TRAVERSE_INDIRECT:
        return "DACRTWorkingNoEarlyTermIndirect";
    case TRAVERSE_BATCH:
        return "DACRTWorkingNoEarlyTermBatch";
    case TRAVERSE_FRAME:
        return "DACRTFrame";
    }
    return "?";
}

namespace {

// Rays as arrays, `count` of them (the rays repeated past the end); the
// batch's id is the ray's position in `rays`.
RayBatch toBatch(const std::vector<Ray>& rays, size_t count)
{
    RayBatch b = allocRayBatch(count);
    for (size_t k = 0; k < count; k++) {
        // Padding lanes past the last ray repeat ray 0, but their id is still k, which is outside
        // `rays`; fromBatch must not be given them.
        const Ray& r = rays[k < rays.size() ? k : 0];
        b.ox[k] = r.origin.x;
        b.oy[k] = r.origin.y;
        b.oz[k] = r.origin.z;
        b.dx[k] = r.direction.x;
        b.dy[k] = r.direction.y;
        b.dz[k] = r.direction.z;
        b.ix[k] = r.inv_dir.x;
        b.iy[k] = r.inv_dir.y;
        b.iz[k] = r.inv_dir.z;
        b.t[k] = r.t;
        b.u[k] = r.u;
        b.v[k] = r.v;
        b.hit[k] = -1;
        b.id[k] = (int)k;
    }
    return b;
}

// Ray k of the batch as a record: the ray it started as, with the hit
// fields a record traversal writes for the primitive it recorded.
Ray fromBatch(const RayBatch& b, int k, const std::vector<Ray>& rays, const SceneAOS& s)
{
    // The traversal may have moved the ray to another place, so its id, not k, finds the starting
    // ray. On a miss that ray goes back with its sentinels untouched.
    Ray r = rays[b.id[k]];
    int key = b.hit[k];
    if (key < 0)
        return r;
    r.t = b.t[k];
    r.u = b.u[k];
    r.v = b.v[k];
    if (key < (int)s.numtris) {
        r.normal = s.tris[key].normal;
        r.m = s.tris[key].m;
    } else {
        const Sphere& sp = s.spheres[key - s.numtris];
        r.normal = intersect_detail::sphereNormal(sp.origin, &r, r.t);
        r.m = sp.m;
    }
    return r;
}

// Traces a packed copy of the scene while s keeps its built order, which is what lets a key index
// s after the trace. depth matters only to the batch traversal, tiles only to the frame one.
TraceOutcome traceArrays(Traversal which, AuthoredScene& a, const std::vector<Ray>& rays, int depth,
                         const AABB* bounds, int tiles)
{
    TraceOutcome o;
    SceneAOS s = buildAOS(a);
    PackedScene p = packScene(&s);
    size_t n = rays.size();
    if (which == TRAVERSE_BATCH) {
        RayBatch b = toBatch(rays, n);
        DACRTPartition root =
            rootPartition((int)n, s.numtris, s.numspheres, bounds ? *bounds : AABBFromSceneAOS(&s));
        DACRTWorkingNoEarlyTermBatch(&root, &b, &p, depth);
        for (size_t k = 0; k < n; k++)
            o.rays.push_back(fromBatch(b, (int)k, rays, s));
        // The packed primitives may have been reordered; each one's key leads back to its full
        // record in s, so the outcome lists them in their final order.
        for (int i = 0; i < p.numtris; i++)
            o.tris.push_back(s.tris[p.tris[i].key]);
        for (int i = 0; i < p.numspheres; i++)
            o.spheres.push_back(s.spheres[p.spheres[i].key - s.numtris]);
        freeRayBatch(&b);
    } else {
        // Packets filled lane by lane from a batch of the same rays.
        size_t padded = (n + FRAME_PACKET - 1) / FRAME_PACKET * FRAME_PACKET;
        // padded is n rounded up to whole packets: with packets of 16, 18 rays would give (18 +
        // 15) / 16 * 16 = 32.
        RayBatch b = toBatch(rays, padded);
        std::vector<RayPacket> packets(padded / FRAME_PACKET);
        for (size_t k = 0; k < padded; k++) {
            RayBatch lanes = packetRays(&packets[k / FRAME_PACKET]);
            // Both lists must name the fields in the same order, since f pairs them.
            float* const from[12] = {b.ox, b.oy, b.oz, b.dx, b.dy, b.dz, b.ix, b.iy, b.iz, b.t, b.u, b.v};
            float* const to[12] = {lanes.ox, lanes.oy, lanes.oz, lanes.dx, lanes.dy, lanes.dz,
                                   lanes.ix, lanes.iy, lanes.iz, lanes.t,  lanes.u,  lanes.v};
            for (int f = 0; f < 12; f++)
                to[f][k % FRAME_PACKET] = from[f][k];
            lanes.hit[k % FRAME_PACKET] = b.hit[k];
            lanes.id[k % FRAME_PACKET] = b.id[k];
        }
        // Without a box from the caller it works out the scene's own.
        DACRTFrame(packets.data(), (int)packets.size(), &p, bounds, tiles);
        // Stops at n to leave out the padding, which relies on each ray still being in the lane it
        // was put in.
        for (size_t k = 0; k < n; k++) {
            RayBatch lanes = packetRays(&packets[k / FRAME_PACKET]);
            o.rays.push_back(fromBatch(lanes, (int)(k % FRAME_PACKET), rays, s));
        }
        o.tris.assign(s.tris, s.tris + s.numtris);
        o.spheres.assign(s.spheres, s.spheres + s.numspheres);
        freeRayBatch(&b);
    }
    freePackedScene(&p);
    freeAOS(s);
    return o;
}

} // namespace

TraceOutcome traceWith(Traversal which, AuthoredScene& a, const std::vector<Ray>& rays,
                       Camera cam, int depth, const AABB* bounds, int tiles)
{
    // These two work on arrays and take no camera, so cam is dropped here.
    if (which == TRAVERSE_BATCH || which == TRAVERSE_FRAME)
        return traceArrays(which, a, rays, depth, bounds, tiles);
    TraceOutcome o;
    // The record traversals work on this copy in place; the caller's rays stay as they were.
    o.rays = rays;
    int n = (int)rays.size();
    if (which == TRAVERSE_INDIRECT) {
        Scene s = buildSoA(a);
        SceneIndirect si = genIndirect(s, n);
        DACRTPartition root =
            rootPartition(n, s.numtris, s.numspheres, bounds ? *bounds : AABBFromScene(&s));
        DACRTWorkingNoEarlyTermIndirect(&root, o.rays.data(), &s, &cam, depth, &si);
        // The index arrays have to be copied before destroyIndirect. On this path the outcome's
        // tris and spheres are left empty.
        o.triIndex.assign(si.tris, si.tris + s.numtris);
        o.sphereIndex.assign(si.spheres, si.spheres + s.numspheres);
        o.rayIndex.assign(si.rays, si.rays + n);
        destroyIndirect(si);
        deallocScene(s);
        return o;
    }
    SceneAOS s = buildAOS(a);
    DACRTPartition root =
        rootPartition(n, s.numtris, s.numspheres, bounds ? *bounds : AABBFromSceneAOS(&s));
    if (which == TRAVERSE_AOS) {
        DACRTWorkingNoEarlyTermAOS(&root, o.rays.data(), &s, &cam, depth);
    } else {
        SceneIndirect si = genIndirectAOS(s, n);
        if (which == TRAVERSE_INDIRECT_AOS)
            DACRTWorkingNoEarlyTermIndirectAOS(&root, o.rays.data(), &s, &cam, depth, &si);
        else
            DACRTWorkingNoEarlyTermAOSIndirect2(&root, o.rays.data(), &s, &cam, depth, &si);
        o.triIndex.assign(si.tris, si.tris + s.numtris);
        o.sphereIndex.assign(si.spheres, si.spheres + s.numspheres);
        o.rayIndex.assign(si.rays, si.rays + n);
        destroyIndirect(si);
    }
    o.tris.assign(s.tris, s.tris + s.numtris);
    o.spheres.assign(s.spheres, s.spheres + s.numspheres);
    freeAOS(s);
    return o;
}

std::vector<Ray> byId(const TraceOutcome& o)
{
    std::vector<Ray> sorted(o.rays.size());
    // at() throws when an id is not below the number of rays; a repeated id overwrites the earlier
    // ray and leaves another slot without one.
    for (const Ray& r : o.rays)
        sorted.at(r.id) = r;
    return sorted;
}

namespace {

bool sameBits(float a, float b)
{
    return memcmp(&a, &b, sizeof a) == 0;
}

// What is wrong with one pixel's lane, or nothing.
std::string laneDifference(const CameraPacket& q, int l, const Ray& expected, const CameraView& view, int x, int y,
                           SceneAOS* s)
{
    std::ostringstream why;
    // Nine significant digits tell any two floats apart, so a last-bit difference shows in the
    // text.
    why << std::setprecision(9);
    const float t = q.t[l];
    const int key = q.hit[l];
    const int numtris = (int)s->numtris, numspheres = (int)s->numspheres;
    // The distance comes first: once it is brute force's bit for bit, only the key, u and v remain
    // to be checked.
    if (!sameBits(t, expected.t)) {
        why << "t " << t << " (key " << key << "), brute force " << expected.t;
        if (expected.t != INFINITY)
            why << " (tag " << expected.m.reflect << ")";
        return why.str();
    }
    if (t == INFINITY) {
        if (key != -1)
            why << "a miss with key " << key;
        return why.str();
    }
    // Must come before the key is used as an index: 10 triangles and 3 spheres allow keys 0 .. 12,
    // and 12 is sphere 2.
    if (key < 0 || key >= numtris + numspheres) {
        why << "t " << t << " with key " << key << ", outside the scene";
        return why.str();
    }
    // A fresh ray for the same pixel, tested against the named primitive alone. Comparing the key
    // with brute force's choice instead would reject a different primitive hit at the very same
    // distance.
    Ray alone = primaryRay(&view.cam, view.right, (size_t)x, (size_t)view.width,
                           (float)y / (float)view.height - 0.5f);
    if (key < numtris) {
        intersectTriangleAOS(&s->tris[key], &alone);
        if (!sameBits(alone.t, t) || !sameBits(alone.u, q.u[l]) || !sameBits(alone.v, q.v[l]))
            why << "t " << t << ", u " << q.u[l] << ", v " << q.v[l] << " from triangle " << key
                << ", which gives t " << alone.t << ", u " << alone.u << ", v " << alone.v;
    } else {
        intersectSphereAOS(s, key - numtris, &alone);
        if (!sameBits(alone.t, t))
            why << "t " << t << " from sphere key " << key << ", which gives t " << alone.t;
    }
    return why.str();
}

} // namespace

std::vector<Ray> bruteForceView(const CameraView& view, AuthoredScene& a, int rowStep, int firstRow)
{
    const int w = view.width, h = view.height;
    SceneAOS s = buildAOS(a);
    std::vector<Ray> rays;
    // Height 8, rowStep 3 and firstRow 1 give rows 1, 4 and 7, and the pixels of row 4 start at
    // index w. yf still divides y by the full height, so skipping rows does not change the rays of
    // the others.
    for (int y = firstRow; y < h; y += rowStep) {
        float yf = (float)y / (float)h - 0.5f;
        for (int x = 0; x < w; x++)
            rays.push_back(primaryRay(&view.cam, view.right, (size_t)x, (size_t)w, yf));
    }
    // Each ray on its own: the rows spread over the threads give the same
    // hits and keep full-size images quick.
    const int rows = (int)(rays.size() / w);
#pragma omp parallel for schedule(dynamic, 1)
    for (int y = 0; y < rows; y++)
        bruteForce(rays.data() + (size_t)y * w, (size_t)w, &s);
    freeAOS(s);
    return rays;
}

CameraComparison compareCamera(const CameraView& view, AuthoredScene& a, int tile)
{
    std::vector<Ray> expected = bruteForceView(view, a);
    CameraComparison c = compareCamera(view, a, tile, expected);
    c.bruteForce = std::move(expected);
    return c;
}

CameraComparison compareCamera(const CameraView& view, AuthoredScene& a, int tile, const std::vector<Ray>& expected,
                               int rowStep, int firstRow)
{
    CameraComparison c;
    const int w = view.width, h = view.height;
    SceneAOS s = buildAOS(a);
    PackedScene p = packScene(&s);
    // One packet per block of 4 x 4 pixels, so width and height must be multiples of 4 for the
    // indexing below.
    std::vector<CameraPacket> packets((size_t)w * h / 16);
    for (CameraPacket& q : packets)
        for (int l = 0; l < 16; l++) {
            q.t[l] = 1e-3f; // nearer than anything in these scenes
            q.u[l] = q.v[l] = SENTINEL;
            q.hit[l] = 0;
        }
    // Traces the whole image whatever rowStep is; the step only thins the rows compared.
    DACRTCamera(&view, &p, packets.data(), tile);

    std::ostringstream first;
    int differing = 0, compared = 0;
    for (int y = firstRow, row = 0; y < h; y += rowStep, row++)
        for (int x = 0; x < w; x++) {
            // Pixel (6, 9) of an image 16 wide is in packet 2 * 4 + 1 = 9, at lane 1 * 4 + 2 = 6.
            const CameraPacket& q = packets[(size_t)(y / 4) * (w / 4) + x / 4];
            const int l = (y % 4) * 4 + x % 4;
            // `expected` holds just the traced rows, so it is indexed by row, not y; it must come
            // from bruteForceView with the same rowStep and firstRow.
            const Ray& want = expected[(size_t)row * w + x];
            c.t.push_back(q.t[l]);
            c.hit.push_back(q.hit[l]);
            c.hits += want.t != INFINITY;
            compared++;
            std::string why = laneDifference(q, l, want, view, x, y, &s);
            if (!why.empty() && differing++ < 5)
                first << "\n  pixel (" << x << ", " << y << "): " << why;
        }
    if (differing > 0)
        c.differences = std::to_string(differing) + " of " + std::to_string(compared) + " pixels differ:" + first.str();
    freePackedScene(&p);
    freeAOS(s);
    return c;
}

// px = width / 2 and py = height / 2 give xf = yf = 0, and so the point center + depth * lookat.
// The sum is worked in double and rounded to float once per component.
vec3 viewPoint(const CameraView& view, float px, float py, float depth)
{
    const double xf = (double)px / view.width - 0.5, yf = (double)py / view.height - 0.5;
    vec3 p;
    for (int k = 0; k < 3; k++)
        p.xyz[k] = (float)(view.cam.center.xyz[k] +
                           depth * (view.cam.lookat.xyz[k] + xf * view.right.xyz[k] + 0.625 * yf * view.cam.up.xyz[k]));
    p.w = 0;
    return p;
}
