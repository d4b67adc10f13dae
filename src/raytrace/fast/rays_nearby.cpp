// Rays from anywhere copied so that rays starting near each other sit near
// each other in memory (see rays_internal.h): the space split gathers the
// rays of each box, and a box's rays mostly start in or near it.
#include "raytrace/fast/rays_internal.h"
#include "raytrace/fast/tile_lists.h"

namespace {

// Cells of the origins' box to a side, as a power of two: 32 x 32 x 32
// cells, one counting pass.
const int CELL_BITS = 5;
const int CELLS = 1 << (3 * CELL_BITS);

// A cell coordinate's bits spread three apart, for Morton's interleaving
// of a cell's three coordinates, so that cells near each other in space are
// mostly near each other in the order.
struct SpreadBits {
    int of[1 << CELL_BITS];
};

constexpr SpreadBits spreadBits()
{
    SpreadBits s = {};
    for (int c = 0; c < 1 << CELL_BITS; c++)
        for (int b = 0; b < CELL_BITS; b++)
            s.of[c] |= (c >> b & 1) << (3 * b);
    return s;
}

constexpr SpreadBits SPREAD = spreadBits();

int interleaved(int x, int y, int z)
{
    return SPREAD.of[x] | SPREAD.of[y] << 1 | SPREAD.of[z] << 2;
}

int cellOf(float value, float lo, float scale)
{
    const int c = (int)((value - lo) * scale);
    return c < 0 ? 0 : c >= 1 << CELL_BITS ? (1 << CELL_BITS) - 1 : c;
}

} // namespace

NearbyRays nearbyRays(const RaySet* r, const int* list, int n, const float lo[3], const float hi[3], Arena* a)
{
    NearbyRays c;
    float** const fields[10] = {&c.rays.ox, &c.rays.oy, &c.rays.oz, &c.rays.dx, &c.rays.dy,
                                &c.rays.dz, &c.rays.tmin, &c.rays.t, &c.rays.u, &c.rays.v};
    for (float** f : fields)
        *f = takeArray<float>(a, n);
    c.rays.hit = takeArray<int>(a, n);
    c.rays.count = n;
    c.from = takeArray<int>(a, n);
    float scale[3];
    for (int k = 0; k < 3; k++)
        scale[k] = hi[k] > lo[k] ? (1 << CELL_BITS) / (hi[k] - lo[k]) : 0;
    // Each ray's cell, worked out once for the two passes of the counting.
    int* cell = takeArray<int>(a, n);
#pragma omp parallel for schedule(static)
    for (int k = 0; k < n; k++) {
        const int i = list[k];
        cell[k] = interleaved(cellOf(r->ox[i], lo[0], scale[0]), cellOf(r->oy[i], lo[1], scale[1]),
                              cellOf(r->oz[i], lo[2], scale[2]));
    }
    // Counting by cell keeps each cell's rays in list order, so the copies'
    // order, and with it every hit, is the same on any number of threads.
    const TileLists byCell = listByTile(n, CELLS, a, [&](int k, auto add) { add(cell[k]); });
    const float* const src[10] = {r->ox, r->oy, r->oz, r->dx, r->dy, r->dz, r->tmin, r->t, r->u, r->v};
#pragma omp parallel for schedule(static)
    for (int k = 0; k < n; k++) {
        const int i = c.from[k] = list[byCell.items[k]];
        for (int f = 0; f < 10; f++)
            (*fields[f])[k] = src[f][i];
        c.rays.hit[k] = r->hit[i];
    }
    return c;
}

void returnNearby(RaySet* r, const NearbyRays& c)
{
#pragma omp parallel for schedule(static)
    for (int k = 0; k < c.rays.count; k++) {
        if (c.rays.hit[k] < 0)
            continue;
        const int i = c.from[k];
        r->t[i] = c.rays.t[k];
        r->u[i] = c.rays.u[k];
        r->v[i] = c.rays.v[k];
        r->hit[i] = c.rays.hit[k];
    }
}
