// The gambit scene at one moment: the board and every piece still in play,
// placed by the game's poses, as the triangles the ray tracer reads. The
// buffers are made once for the whole set; each frame rewrites them from the
// pieces' own meshes, so nothing of an earlier frame's geometry survives.
#pragma once

#include <cstddef>

#include "effects/gambit_pieces.h"
#include "raytrace/dacrt_batch.h"
#include "raytrace/scene.h"

struct GambitScene {
    ChessSet set;
    SceneAOS scene;      // normals and materials, for shading
    PackedScene packed;  // the same triangles, keys as packSceneAOS gives them
    size_t capacity;     // triangles the buffers hold: the whole set
};

GambitScene makeGambitScene(int segments);
void freeGambitScene(GambitScene* g);

// Rewrites the scene for `time` seconds into the effect: the board first
// (its top checkered, its sides and bottom blue), then the pieces in play in
// piece order, white's red and black's blue.
void placeGambit(GambitScene* g, float time);
