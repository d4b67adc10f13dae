// Where on the board's top a piece can stand between the light and the
// board: a grid of cells over the top, each marked when the light's view of
// some piece's box reaches it. Only the pieces stand above the board's top
// (the board's own triangles lie at or below it), so the shadow ray of a
// board point in an unmarked cell meets nothing: the point is lit without
// tracing it. Found afresh each frame from the pieces' boxes.
#pragma once

#include "effects/gambit_scene.h"

// Cells across the board's top, each way.
const int SHADOW_REACH_CELLS = 128;

struct ShadowReach {
    float x0, z0;         // the board top's least corner
    float cellsPerUnit;   // along x and along z
    unsigned char* cells; // SHADOW_REACH_CELLS rows of SHADOW_REACH_CELLS, z by x
};

ShadowReach makeShadowReach();
void freeShadowReach(ShadowReach* r);

// Marks every cell the light's view of a placed piece's box reaches.
void findShadowReach(const GambitScene* g, ShadowReach* r);

// Where a coordinate x along one side (x0 its start) falls, in cells:
// monotonic in x, so a span's two ends bound the cells of every point
// between them. The marking and the lookup both take it from here.
inline float reachPosition(float x, float x0, float cellsPerUnit)
{
    return (x - x0) * cellsPerUnit;
}

// The cell of x, -1 off the grid.
inline int reachCell(float x, float x0, float cellsPerUnit)
{
    const float at = reachPosition(x, x0, cellsPerUnit);
    return at >= 0 && at < SHADOW_REACH_CELLS ? (int)at : -1;
}

// Whether a piece can shade the board's top at (x, z): off the grid, it
// may.
inline bool inShadowReach(const ShadowReach* r, float x, float z)
{
    const int cx = reachCell(x, r->x0, r->cellsPerUnit), cz = reachCell(z, r->z0, r->cellsPerUnit);
    return cx < 0 || cz < 0 || r->cells[cz * SHADOW_REACH_CELLS + cx] != 0;
}
