// Must equal brute force on the view's primary rays (primaryRay, every ray
// against every primitive with the tests of raytrace/intersect.h): each
// pixel's t bit for bit, so the same hit or miss, on every vector path and
// tile size. Where two primitives are hit at the very same t, the key
// recorded (with its u, v) may be either.
//
// DACRT over the primary rays of a whole image, for scenes that change every
// frame: no acceleration structure is built or kept, and rays and
// primitives are split together at box midpoints of the longest axis, the
// nearer half first, until a partition holds fewer than 20 rays or fewer
// than 64 primitives (or the frame traversal's guard stops it), where its
// rays meet its primitives.
//
// Knowing that every ray starts at the eye and passes through its pixel,
// it filters by image position instead of testing rays one by one:
// - each primitive's extents are grown to hold every point where its
//   intersection test, through its rounding, can put a hit (for a far,
//   tiny sphere that is a couple of pixels off), so a ray's hit on it lies
//   in the boxes the primitive is sent to, and a cut needs no tolerance of
//   its own;
// - a box's corners, seen from the eye, bound the pixels whose rays can
//   meet it (with a margin for the rounding of the rays' directions; where
//   the box reaches behind the eye's plane, the part no ray can reach is cut
//   off first); a partition's rays are the lanes of its parent's packets
//   inside that rectangle whose hit so far is not nearer than the box, so
//   the thresholds count those;
// - in a leaf, a primitive is tested only on the packets that have a lane
//   inside its own rectangle (its grown extents seen from the eye);
// - primitives whose rectangle holds no pixel of an image tile never enter
//   that tile's recursion, and triangles too small for the triangle test to
//   accept any ray enter none. Triangles whose rounding reaches far beyond
//   them, and triangles seen over more than 4 pixels (a floor under small
//   objects would sit in most of a tile's boxes and be tested again on the
//   same rays in leaf after leaf; smaller ones cost more to split and
//   filter down to their rays than to test on them), are kept out of the
//   recursion and tested once on every ray of their rectangle in each
//   tile, before it.
// The filters only ever keep more rays than can meet a box, and every test
// a ray undergoes is the exact intersection test, so each ray ends with the
// distance brute force finds for it, on every vector path.
//
// Rays travel in packets of 4 x 4 pixels; the image is cut into square
// tiles, each traced by a recursion of its own over the primitives whose
// rectangle reaches it, the tiles spread over the OpenMP threads. A tile's
// rays are made when it starts, so they are still in cache when traced.
#pragma once

#include "raytrace/fast/dacrt_batch.h"
#include "raytrace/geometry.h"

// The primary rays of a width x height image, made as primaryRay makes
// them: ray (x, y) starts at cam.center along normalise(up *
// IMAGE_PLANE_HEIGHT * imageRowOffset(y, height) + right * (x * (1 / width)
// - 0.5) + lookat).
struct CameraView {
    Camera cam;
    vec3 right;
    int width;  // a multiple of 4, at most 262 140
    int height; // a multiple of 4, at most 262 140
};

// The hits of 4 x 4 pixels, pixel (x, y) in lane (y % 4) * 4 + x % 4; the
// image's packets go row by row, width / 4 to a row. Fields as in RayBatch:
// t = +infinity and hit = -1 for a miss.
struct alignas(64) CameraPacket {
    float t[16], u[16], v[16];
    int hit[16];
};

// A packet's rays while a tile is traced: directions (lane l's pixel as in
// CameraPacket), the least t each lane accepts (-infinity unless the rays
// start part of the way along, see DACRTCameraTilesBetween) and hit fields.
struct alignas(64) TileRays {
    float dx[16], dy[16], dz[16];
    float tmin[16];
    float t[16], u[16], v[16];
    int hit[16];
    int axis; // the axis all 16 directions are largest along, or 3 (for the watertight test)
};

// Traces the view's rays against s (keys as packSceneAOS gives them) and
// leaves each ray's nearest hit in `packets` (width * height / 16 of them):
// its distance and key, and u, v for a triangle. s is only read. The image
// is traced in square tiles of `tile` pixels (at least 4), one recursion
// each.
void DACRTCamera(const CameraView* view, const PackedScene* s, CameraPacket* packets, int tile);

// A traced tile: `across` x `down` packets row by row, the first of them
// packet (column, row) of the image, each lane with its ray's direction and
// its nearest hit. No packets (null) when nothing in the scene can meet
// the tile's rays: every one of them misses.
struct CameraTile {
    const TileRays* packets;
    int across, down;
    int column, row;
};

typedef void (*CameraTileSink)(const CameraTile* tile, void* context);

// DACRTCamera handing each tile to `sink` as soon as it is traced, on the
// thread that traced it, instead of writing the image's packets: a caller
// that uses the hits there and then (shading them, say) finds them in cache,
// where the image's packets (33 MB at 1920 x 1080) would go to memory and
// back. The sink runs on several threads at once, a tile at a time each.
void DACRTCameraTiles(const CameraView* view, const PackedScene* s, int tile, CameraTileSink sink, void* context);

// DACRTCameraTiles for rays that count hits only along part of the way:
// pixel (x, y), lane l of packet k as in CameraPacket, keeps only hits at
// from[16 k + l] <= t <= to[16 k + l], as a RaySet's tmin and tmax do (the
// reflections of the eye's rays in a mirror, say, which start where the
// mirror is; `to` null for no end, else numbers). A pixel whose from is not
// a number is not traced: its lane comes back with t = -infinity and hit =
// -1, and a tile with no pixel to trace comes back with no packets. A pixel
// with no hit keeps its `to` as its t.
void DACRTCameraTilesBetween(const CameraView* view, const PackedScene* s, const float* from, const float* to,
                             int tile, CameraTileSink sink, void* context);
