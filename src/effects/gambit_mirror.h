// The board's mirror, traced as the eye's own rays through the pieces'
// mirror image. A mirror ray starts at the eye's mirror image in the board
// (y = 0) along the eye's direction with y negated, counting from just
// beyond the board (gambit_light.cpp). Negating y across the whole scene,
// which floats do exactly, takes that ray onto the eye's own ray, counting
// from the same t, and each piece onto its mirror image; the triangle test
// changes only the signs of its products on the way, so it gives the same
// t, u and v. Rays that leave the board upwards never meet the board
// again, so the image holds the pieces alone; a piece falling below the
// board (its image above it) is kept out by the rays' tmin, as it is out
// of the mirror rays'. The camera traversal, built on the eye's
// projection, then traces them.
#pragma once

#include <cstddef>

#include "effects/gambit_scene.h"
#include "raytrace/fast/dacrt_batch.h"

// The pieces' mirror image, remade each frame: their triangles packed,
// keys unchanged, and their corners by key (the board's keys unused).
struct MirrorImage {
    PackedScene scene;
    TriangleCorners* corners;
    size_t capacity; // keys the buffers hold
};

void freeMirrorImage(MirrorImage* m);

// Makes m the mirror image of g's pieces, growing its buffers to g's.
void mirrorPieces(const GambitScene* g, MirrorImage* m);
