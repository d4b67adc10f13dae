// The gambit scene at one moment: the board and every piece still in play,
// placed by the game's poses, as the triangles the ray tracer reads. The
// buffers are made once for the whole set; each frame rewrites them from the
// pieces' own meshes, so nothing of an earlier frame's geometry survives.
#pragma once

#include <cstddef>

#include "effects/gambit_game.h"
#include "effects/gambit_pieces.h"
#include "effects/pixel_kernels.h"
#include "raytrace/fast/dacrt_batch.h"
#include "raytrace/scene.h"

// The box around placed triangles: the least and greatest of their
// corners, axis by axis.
struct TriangleBounds {
    float lo[3], hi[3];
};

// The triangles in the forms a frame reads: packed for tracing, with their
// corners so that the traversals test them with the watertight test (the
// pieces are closed meshes whose neighbours share corners, and the
// standard test lets rays through along their edges: holes that sparkle as
// the camera moves), and by key what shading needs (the normal and the
// material's shader), written straight from the meshes.
struct GambitScene {
    ChessSet set;
    TriangleBounds bounds[GAMBIT_PIECES]; // the pieces in play, in piece order
    int placed;                           // how many bounds hold
    PackedScene packed;                   // packed.corners is `corners`
    TriangleCorners* corners;
    ShadeEntry* shades;
    size_t capacity; // triangles the buffers hold: the whole set
};

GambitScene makeGambitScene(int segments);
void freeGambitScene(GambitScene* g);

// Rewrites the scene for `time` seconds into the effect: the board first
// (its top checkered, its sides and bottom blue), then the pieces in play in
// piece order, white's red and black's blue.
void placeGambit(GambitScene* g, float time);

// The box around the placed triangles with keys first to end - 1.
TriangleBounds boundsOf(const GambitScene* g, int first, int end);

// The placed triangles as the record scene the plain traversals trace,
// each as generateSceneGraphFromStorageAOS would make it; release with
// free(s.tris).
SceneAOS gambitSceneAOS(const GambitScene* g);
