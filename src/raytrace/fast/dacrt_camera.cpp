// DACRTCamera: the frame's steps and the gathering of each tile's primitives
// and rays. Must equal brute force on the view's primary rays, each pixel's
// t bit for bit (see dacrt_camera.h for what may differ on a tie).
//
// The steps live in files of their own: the projection and the pixel
// rectangles (camera_projection), how far each primitive's test reaches
// (camera_reach), the tile lists (camera_binning) and a tile's recursion
// (camera_traversal).
#include "raytrace/fast/dacrt_camera.h"

#include <cmath>
#include <cstring>

#include "raytrace/fast/camera_binning.h"
#include "raytrace/fast/camera_kernels.h"
#include "raytrace/fast/camera_reach.h"
#include "raytrace/fast/camera_traversal.h"

using namespace camera_detail;

const CameraKernels* cameraKernels(SimdPath p)
{
    return tableForPath(p, cameraKernelsSse2, cameraKernelsAvx2, cameraKernelsAvx512);
}

namespace {

// Copies the listed primitives of s, their rectangles and extents into
// arrays of the tile's own.
TilePrims gatherTile(const PackedScene* s, const Extents& e, const PixelRect* triRects, const PixelRect* sphereRects,
                     const int* tris, int numtris, const int* spheres, int numspheres, Arena* a)
{
    TilePrims p;
    p.tris = takeArray<PackedTriangle>(a, numtris);
    p.triRects = takeArray<PixelRect>(a, numtris);
    p.spheres = takeArray<PackedSphere>(a, numspheres);
    p.sphereRects = takeArray<PixelRect>(a, numspheres);
    for (int k = 0; k < 3; k++) {
        p.e.triLo[k] = takeArray<float>(a, numtris);
        p.e.triHi[k] = takeArray<float>(a, numtris);
        p.e.sphereLo[k] = takeArray<float>(a, numspheres);
        p.e.sphereHi[k] = takeArray<float>(a, numspheres);
    }
    for (int i = 0; i < numtris; i++) {
        int g = tris[i];
        p.tris[i] = s->tris[g];
        p.triRects[i] = triRects[g];
        for (int k = 0; k < 3; k++) {
            p.e.triLo[k][i] = e.triLo[k][g];
            p.e.triHi[k][i] = e.triHi[k][g];
        }
    }
    for (int i = 0; i < numspheres; i++) {
        int g = spheres[i];
        p.spheres[i] = s->spheres[g];
        p.sphereRects[i] = sphereRects[g];
        for (int k = 0; k < 3; k++) {
            p.e.sphereLo[k][i] = e.sphereLo[k][g];
            p.e.sphereHi[k][i] = e.sphereHi[k][g];
        }
    }
    return p;
}

// The n wild triangles with their rectangles, which move out of triRects
// so that the recursions' binning leaves them out.
CameraLeaf gatherWild(const PackedScene* s, const bool* wild, int n, PixelRect* triRects, Arena* a)
{
    PackedTriangle* tris = takeArray<PackedTriangle>(a, n);
    PixelRect* rects = takeArray<PixelRect>(a, n);
    for (int i = 0, k = 0; k < n; i++)
        if (wild[i]) {
            tris[k] = s->tris[i];
            rects[k++] = triRects[i];
            triRects[i] = NO_PIXELS;
        }
    return CameraLeaf{tris, rects, n, nullptr, nullptr, 0, s->corners};
}

// What every tile of a frame reads: the view, the scene with each
// primitive's grown extents and rectangle, the wild triangles and which
// primitives each tile sees.
struct CameraFrame {
    const CameraView* view;
    const PackedScene* s;
    const float* from; // where each pixel's ray starts counting hits, or null
    const float* to;   // where each stops, or null for nowhere
    const CameraKernels* kernels;
    const BatchKernels* batch;
    Projection projection;
    Arena shared; // everything below that is an array
    Extents e;
    AABB bounds; // around every primitive's grown extents but the wild triangles'
    BoxView boundsView;
    PrimitiveReach reach;
    CameraLeaf wildTris;
    int side;         // of a tile, in pixels
    int across, down; // packets in a row and a column of the image
    int tilesAcross, tiles;
    TileLists triTiles, sphereTiles, wildTiles;
};

// The frame's primitives measured and grown, and listed by tile.
CameraFrame prepareFrame(const CameraView* view, const PackedScene* s, const float* from, const float* to, int tile)
{
    CameraFrame f;
    f.view = view;
    f.s = s;
    f.from = from;
    f.to = to;
    f.kernels = cameraKernels(simdPath());
    f.batch = batchKernels(simdPath());
    f.across = view->width / 4;
    f.down = view->height / 4;
    const size_t prims = (size_t)s->numtris + s->numspheres;
    f.projection = makeProjection(view);
    f.shared = makeArena(prims * (24 + sizeof(PixelRect)) + 4096);
    f.e = measureExtents(s, &f.shared, &f.bounds);
    f.side = tile < 4 ? 4 : tile / 4 * 4;
    f.reach = reachEveryPrimitive(f.projection, s, f.e, &f.bounds, &f.shared);
    f.wildTris = gatherWild(s, f.reach.wild, f.reach.numWild, f.reach.triRects, &f.shared);
    // Each tile of the image gets the primitives whose rectangle reaches it.
    const int tilesDown = (view->height + f.side - 1) / f.side;
    f.tilesAcross = (view->width + f.side - 1) / f.side;
    f.tiles = f.tilesAcross * tilesDown;
    f.triTiles = binByTile(f.reach.triRects, s->numtris, f.side, f.tilesAcross, f.tiles, &f.shared);
    f.sphereTiles = binByTile(f.reach.sphereRects, s->numspheres, f.side, f.tilesAcross, f.tiles, &f.shared);
    f.wildTiles = binByTile(f.wildTris.triRects, f.reach.numWild, f.side, f.tilesAcross, f.tiles, &f.shared);
    f.boundsView = viewBox(f.projection, f.bounds.min.xyz, f.bounds.max.xyz);
    return f;
}

// A tile's place and the primitives it sees.
struct TileWork {
    int c0, r0; // its first packet's column and row in the image
    int tw, th; // its packets across and down
    const int* tris;
    int numtris;
    const int* spheres;
    int numspheres;
    const int* wild; // positions in the frame's wild triangles
    int numwild;
};

TileWork tileWork(const CameraFrame& f, int t)
{
    TileWork w;
    w.c0 = t % f.tilesAcross * f.side / 4;
    w.r0 = t / f.tilesAcross * f.side / 4;
    w.tw = (w.c0 + f.side / 4 < f.across ? w.c0 + f.side / 4 : f.across) - w.c0;
    w.th = (w.r0 + f.side / 4 < f.down ? w.r0 + f.side / 4 : f.down) - w.r0;
    w.tris = f.triTiles.items + f.triTiles.start[t];
    w.spheres = f.sphereTiles.items + f.sphereTiles.start[t];
    w.numtris = f.triTiles.start[t + 1] - f.triTiles.start[t];
    w.numspheres = f.sphereTiles.start[t + 1] - f.sphereTiles.start[t];
    w.wild = f.wildTiles.items + f.wildTiles.start[t];
    w.numwild = f.wildTiles.start[t + 1] - f.wildTiles.start[t];
    return w;
}

// Every primitive of the tile's own arrays.
PrimList everyPrimitive(int numtris, int numspheres, Arena* a)
{
    PrimList all = {takeArray<int>(a, numtris), numtris, takeArray<int>(a, numspheres), numspheres};
    for (int i = 0; i < numtris; i++)
        all.tris[i] = i;
    for (int i = 0; i < numspheres; i++)
        all.spheres[i] = i;
    return all;
}

// The lanes of packet p of the image that `from` says to trace, their tmin
// and t set from `from` and `to`; the others never accept a hit (t =
// -infinity).
unsigned startLanes(const float* from, const float* to, size_t p, TileRays* packet)
{
    unsigned lanes = 0;
    for (int l = 0; l < 16; l++) {
        const float start = from[16 * p + l];
        const bool traced = !std::isnan(start);
        packet->tmin[l] = start;
        packet->t[l] = !traced ? -INFINITY : to != nullptr ? to[16 * p + l] : INFINITY;
        lanes |= (unsigned)traced << l;
    }
    return lanes;
}

// The largest t of a packet's lanes.
float farthestLane(const TileRays& p)
{
    float most = -INFINITY;
    for (float t : p.t)
        most = t > most ? t : most;
    return most;
}

// The tile's rays, made into T's packets, none hit yet; all of them listed
// but the packets with no lane to trace.
RayList tileRays(Tracer& T, const CameraFrame& f, const TileWork& w)
{
    T.packets = takeArray<TileRays>(T.arena, (size_t)w.tw * w.th);
    T.k->rays(f.view, w.c0, w.r0, w.tw, w.th, T.packets);
    T.farthest = takeArray<float>(T.arena, (size_t)w.tw * w.th);
    RayList rays;
    rays.count = 0;
    rays.lanes = 0;
    rays.entries = takeArray<uint32_t>(T.arena, (size_t)w.tw * w.th);
    rays.masks = takeArray<uint16_t>(T.arena, (size_t)w.tw * w.th);
    rays.packets = PixelRect{0, 0, w.tw - 1, w.th - 1};
    for (int row = 0, k = 0; row < w.th; row++)
        for (int c = 0; c < w.tw; c++, k++) {
            const size_t image = (size_t)(w.r0 + row) * f.across + w.c0 + c;
            const unsigned lanes = f.from == nullptr ? 0xffffu : startLanes(f.from, f.to, image, &T.packets[k]);
            T.farthest[k] = f.from == nullptr ? INFINITY : farthestLane(T.packets[k]);
            rays.entries[rays.count] = packetEntry(row, c);
            rays.masks[rays.count] = (uint16_t)lanes;
            rays.count += lanes != 0;
            rays.lanes += __builtin_popcount(lanes);
        }
    return rays;
}

// The wild triangles the tile sees, tested once on every ray of their
// rectangles, before the recursion.
void traceWild(Tracer& T, const CameraLeaf& wildTris, const TileWork& w, const RayList& rays)
{
    PackedTriangle* wt = takeArray<PackedTriangle>(T.arena, w.numwild);
    PixelRect* wr = takeArray<PixelRect>(T.arena, w.numwild);
    for (int i = 0; i < w.numwild; i++) {
        wt[i] = wildTris.tris[w.wild[i]];
        wr[i] = wildTris.triRects[w.wild[i]];
    }
    const CameraLeaf leaf = {wt, wr, w.numwild, nullptr, nullptr, 0, T.corners};
    T.leaves++;
    T.k->leaf(T.packets, T.farthest, T.stride, rays.entries, rays.masks, rays.count, T.eye, &leaf, T.x0, T.y0,
              takeArray<int>(T.arena, (size_t)w.tw * w.th));
}

// Traces tile t and hands it to the sink; `arena` is as it was afterwards.
void traceTile(const CameraFrame& f, int t, Arena* arena, CameraTileSink sink, void* context)
{
    const TileWork w = tileWork(f, t);
    if (w.numtris + w.numspheres + w.numwild == 0) {
        const CameraTile empty = {nullptr, w.tw, w.th, w.c0, w.r0};
        sink(&empty, context);
        return;
    }
    Mark start = mark(arena);
    TilePrims own = gatherTile(f.s, f.e, f.reach.triRects, f.reach.sphereRects, w.tris, w.numtris, w.spheres,
                               w.numspheres, arena);
    PrimList all = everyPrimitive(w.numtris, w.numspheres, arena);
    Tracer T = {nullptr, nullptr, w.tw, 4 * w.c0, 4 * w.r0, own, &f.projection, f.view->cam.center, f.kernels,
                f.batch, arena, 0, f.s->corners};
    RayList rays = tileRays(T, f, w);
    if (rays.count == 0) {
        const CameraTile untraced = {nullptr, w.tw, w.th, w.c0, w.r0};
        sink(&untraced, context);
        release(arena, start);
        return;
    }
    if (w.numwild > 0)
        traceWild(T, f.wildTris, w, rays);
    RayList inside = raysMeeting(T, rays, f.bounds, f.boundsView);
    recurse(T, f.bounds, f.boundsView, inside, all, 0, 0);
    const CameraTile traced = {T.packets, w.tw, w.th, w.c0, w.r0};
    sink(&traced, context);
    release(arena, start);
}

} // namespace

void DACRTCameraTilesBetween(const CameraView* view, const PackedScene* s, const float* from, const float* to,
                             int tile, CameraTileSink sink, void* context)
{
    CameraFrame f = prepareFrame(view, s, from, to, tile);
#pragma omp parallel
    {
        // One arena per thread, emptied after each tile.
        Arena arena = makeArena(((size_t)s->numtris + s->numspheres) * 16 / f.tiles + (size_t)f.side * f.side * 40 +
                                65536);
#pragma omp for schedule(dynamic, 1)
        for (int t = 0; t < f.tiles; t++)
            traceTile(f, t, &arena, sink, context);
        freeArena(&arena);
    }
    freeArena(&f.shared);
}

void DACRTCameraTiles(const CameraView* view, const PackedScene* s, int tile, CameraTileSink sink, void* context)
{
    DACRTCameraTilesBetween(view, s, nullptr, nullptr, tile, sink, context);
}

namespace {

struct FramePackets {
    CameraPacket* packets;
    int across; // packets in a row of the image
};

void copyTile(const CameraTile* tile, void* context)
{
    const FramePackets* frame = (const FramePackets*)context;
    CameraPacket miss;
    for (int l = 0; l < 16; l++) {
        miss.t[l] = INFINITY;
        miss.u[l] = miss.v[l] = 0;
        miss.hit[l] = -1;
    }
    for (int row = 0, k = 0; row < tile->down; row++)
        for (int c = 0; c < tile->across; c++, k++) {
            CameraPacket& o = frame->packets[(size_t)(tile->row + row) * frame->across + tile->column + c];
            if (tile->packets == nullptr) {
                o = miss;
                continue;
            }
            const TileRays& p = tile->packets[k];
            memcpy(o.t, p.t, sizeof o.t);
            memcpy(o.u, p.u, sizeof o.u);
            memcpy(o.v, p.v, sizeof o.v);
            memcpy(o.hit, p.hit, sizeof o.hit);
        }
}

} // namespace

void DACRTCamera(const CameraView* view, const PackedScene* s, CameraPacket* packets, int tile)
{
    FramePackets frame = {packets, view->width / 4};
    DACRTCameraTiles(view, s, tile, copyTile, &frame);
}
