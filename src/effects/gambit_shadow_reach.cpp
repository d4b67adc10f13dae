#include "effects/gambit_shadow_reach.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "effects/gambit_palette.h"

namespace {

// How far around a box's shadow the cells are marked: far above what
// rounding moves a traced shadow ray or a board point off the exact line
// (about a ten-thousandth of a unit here), far below a cell.
const double REACH_MARGIN = GAMBIT_SQUARE / 400.0;

// A box reaching this near the light's height casts a shadow too wide to
// bound: every cell is marked.
const double NEAR_LIGHT = 0.1 * GAMBIT_LIGHT.y;

// The rectangle on the board's plane (y = 0) that the light's view of a
// box covers: each corner seen from the light where its line meets the
// plane. A segment from the light to a point of the plane that meets the
// box ends in that rectangle. False when the box is too near the light.
bool shadowRect(const TriangleBounds& b, double rect[2][2])
{
    const double light[3] = {GAMBIT_LIGHT.x, GAMBIT_LIGHT.y, GAMBIT_LIGHT.z};
    if (light[1] - b.hi[1] < NEAR_LIGHT)
        return false;
    rect[0][0] = rect[1][0] = INFINITY;
    rect[0][1] = rect[1][1] = -INFINITY;
    for (int corner = 0; corner < 8; corner++) {
        const double q[3] = {corner & 1 ? b.hi[0] : b.lo[0], corner & 2 ? b.hi[1] : b.lo[1],
                             corner & 4 ? b.hi[2] : b.lo[2]};
        const double toPlane = light[1] / (light[1] - q[1]);
        for (int a = 0; a < 2; a++) {
            const double at = light[2 * a] + (q[2 * a] - light[2 * a]) * toPlane;
            rect[a][0] = fmin(rect[a][0], at - REACH_MARGIN);
            rect[a][1] = fmax(rect[a][1], at + REACH_MARGIN);
        }
    }
    return true;
}

// The cell of x along a side, the grid's first or last beyond its ends.
int clampedCell(double x, float x0, float cellsPerUnit)
{
    const float at = reachPosition((float)x, x0, cellsPerUnit);
    return at < 0 ? 0 : at >= SHADOW_REACH_CELLS ? SHADOW_REACH_CELLS - 1 : (int)at;
}

// The board top's least corner and its cells' size, from its triangles.
void measureTop(const GambitScene* g, ShadowReach* r)
{
    const TriangleBounds top = boundsOf(g, 0, (int)g->set.boardTop);
    r->x0 = top.lo[0];
    r->z0 = top.lo[2];
    r->cellsPerUnit = SHADOW_REACH_CELLS / fmaxf(top.hi[0] - top.lo[0], top.hi[2] - top.lo[2]);
}

} // namespace

ShadowReach makeShadowReach()
{
    ShadowReach r = {0, 0, 0, (unsigned char*)malloc(SHADOW_REACH_CELLS * SHADOW_REACH_CELLS)};
    if (r.cells == nullptr)
        abort();
    return r;
}

void freeShadowReach(ShadowReach* r)
{
    free(r->cells);
    *r = ShadowReach{};
}

void findShadowReach(const GambitScene* g, ShadowReach* r)
{
    measureTop(g, r);
    memset(r->cells, 0, SHADOW_REACH_CELLS * SHADOW_REACH_CELLS);
    for (int piece = 0; piece < g->placed; piece++) {
        double rect[2][2];
        if (!shadowRect(g->bounds[piece], rect)) {
            memset(r->cells, 1, SHADOW_REACH_CELLS * SHADOW_REACH_CELLS);
            return;
        }
        const int x0 = clampedCell(rect[0][0], r->x0, r->cellsPerUnit);
        const int x1 = clampedCell(rect[0][1], r->x0, r->cellsPerUnit);
        const int z0 = clampedCell(rect[1][0], r->z0, r->cellsPerUnit);
        const int z1 = clampedCell(rect[1][1], r->z0, r->cellsPerUnit);
        for (int z = z0; z <= z1; z++)
            memset(r->cells + z * SHADOW_REACH_CELLS + x0, 1, x1 - x0 + 1);
    }
}
