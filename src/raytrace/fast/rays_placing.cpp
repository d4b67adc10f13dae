// Which rays of a set are valid and whether they share one origin; for
// those that do, where they point: each valid ray's face of the cube of
// directions around the origin, its position on that face and its tile,
// the rays grouped by face and tile (see rays_internal.h). Passes over the
// rays on the OpenMP threads.
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "raytrace/fast/rays_internal.h"

namespace {

// Rays to a tile on average, and the most tiles to a side: enough tiles to
// keep every thread busy and a tile's copied rays in cache, few enough that
// a primitive seldom reaches many. On gambit's shadow and mirror rays 1024
// takes 3 % fewer instructions than 4096, and 16384 4 % more.
const int TILE_RAYS = 1024;
const int MOST_TILES = 64;

uint32_t bitsOf(float x)
{
    uint32_t b;
    memcpy(&b, &x, sizeof b);
    return b;
}

int firstValid(const RaySet* r)
{
    for (int k = 0; k < r->count; k++)
        if (raySetRayValid(r, k))
            return k;
    return -1;
}

const FaceBounds NO_BOUNDS = {PLACED_NONE.x0,   PLACED_NONE.y0,   PLACED_NONE.x1,    PLACED_NONE.y1,
                               PLACED_NONE.tmin, PLACED_NONE.tmax, PLACED_NONE.count, PLACED_NONE.longest2};

void widen(FaceBounds* b, const PlacedFace& o)
{
    b->x0 = o.x0 < b->x0 ? o.x0 : b->x0;
    b->y0 = o.y0 < b->y0 ? o.y0 : b->y0;
    b->x1 = o.x1 > b->x1 ? o.x1 : b->x1;
    b->y1 = o.y1 > b->y1 ? o.y1 : b->y1;
    b->tmin = o.tmin < b->tmin ? o.tmin : b->tmin;
    b->tmax = o.tmax > b->tmax ? o.tmax : b->tmax;
    b->count += o.count;
    b->longest2 = greater(b->longest2, o.longest2);
}

// A run of consecutive rays in one cell: their count and largest t, kept
// in registers and added to the cell's when the run ends (consecutive rays
// mostly share a cell, and counts kept in memory would make each ray wait
// for the previous one's store).
struct CellRun {
    int cell; // -1 before the first
    int count;
    float far;
};

void endCellRun(const CellRun& run, int* counts, float* fars)
{
    if (run.cell < 0)
        return;
    counts[run.cell] += run.count;
    fars[run.cell] = greater(fars[run.cell], run.far);
}

// Adds the rays from .. to to their cells' counts and largest t.
void countCells(const RaySet* r, const int* cell, int from, int to, int* counts, float* fars)
{
    CellRun run = {-1, 0, 0};
    for (int k = from; k < to; k++) {
        const int c = cell[k];
        if (c < 0)
            continue;
        if (c != run.cell) {
            endCellRun(run, counts, fars);
            run = CellRun{c, 0, 0};
        }
        run.count++;
        run.far = greater(run.far, r->t[k]);
    }
    endCellRun(run, counts, fars);
}

// Puts the rays from .. to in their cells' places (next: each cell's next
// place). A run of rays in one cell is written from a place held in a
// register, as the counting.
void orderByCell(const int* cell, int from, int to, int* next, int* order)
{
    for (int k = from; k < to;) {
        const int c = cell[k];
        if (c < 0) {
            k++;
            continue;
        }
        int at = next[c];
        for (; k < to && cell[k] == c; k++)
            order[at++] = k;
        next[c] = at;
    }
}

} // namespace

bool raysShareOrigin(const RaySet* r)
{
    const uint32_t ox = bitsOf(r->ox[0]), oy = bitsOf(r->oy[0]), oz = bitsOf(r->oz[0]);
    int differ = 0;
#pragma omp parallel for schedule(static) reduction(+ : differ)
    for (int k = 0; k < r->count; k++)
        differ += bitsOf(r->ox[k]) != ox || bitsOf(r->oy[k]) != oy || bitsOf(r->oz[k]) != oz;
    return differ == 0;
}

int listValidRays(const RaySet* r, int* list, Arena* a)
{
    const int threads = omp_get_max_threads();
    int* counts = takeArray<int>(a, (size_t)threads); // then each thread's first place
    int total = 0;
#pragma omp parallel num_threads(threads)
    {
        const int me = omp_get_thread_num(), team = omp_get_num_threads();
        const int from = (int)((long long)r->count * me / team), to = (int)((long long)r->count * (me + 1) / team);
        int valid = 0;
        for (int k = from; k < to; k++)
            valid += raySetRayValid(r, k);
        counts[me] = valid;
#pragma omp barrier
#pragma omp single
        for (int t = 0; t < team; t++) {
            const int n = counts[t];
            counts[t] = total;
            total += n;
        }
        int at = counts[me];
        for (int k = from; k < to; k++)
            if (raySetRayValid(r, k))
                list[at++] = k;
    }
    return total;
}

RayPlacing placeRays(const RaySet* r, Arena* a)
{
    RayPlacing p;
    const int first = firstValid(r);
    p.valid = 0;
    p.side = (int)std::sqrt((double)r->count / TILE_RAYS);
    p.side = p.side < 1 ? 1 : p.side > MOST_TILES ? MOST_TILES : p.side;
    for (FaceBounds& b : p.faces)
        b = NO_BOUNDS;
    if (first < 0)
        return p;
    p.origin[0] = r->ox[first];
    p.origin[1] = r->oy[first];
    p.origin[2] = r->oz[first];
    const int cells = RAY_FACES * p.side * p.side, threads = omp_get_max_threads();
    p.px = takeArray<float>(a, r->count);
    p.py = takeArray<float>(a, r->count);
    p.cellStart = takeArray<int>(a, cells + 1);
    p.order = takeArray<int>(a, r->count);
    int* cell = takeArray<int>(a, r->count);
    int* counts = takeArray<int>(a, (size_t)threads * cells); // then each thread's next place per cell
    memset(counts, 0, (size_t)threads * cells * sizeof(int));
    float* fars = takeArray<float>(a, (size_t)threads * cells); // each thread's largest t per cell
    memset(fars, 0, (size_t)threads * cells * sizeof(float));
    p.cellFar = takeArray<float>(a, cells);
#pragma omp parallel num_threads(threads)
    {
        const int me = omp_get_thread_num(), team = omp_get_num_threads();
        const int from = (int)((long long)r->count * me / team), to = (int)((long long)r->count * (me + 1) / team);
        int* mine = counts + (size_t)me * cells;
        float* myFar = fars + (size_t)me * cells;
        PlacedFace faces[RAY_FACES];
        for (PlacedFace& f : faces)
            f = PLACED_NONE;
        raySetKernels(simdPath())->placeSpan(r, from, to, p.side, p.px, p.py, cell, faces);
        countCells(r, cell, from, to, mine, myFar);
#pragma omp critical(rays_placing_bounds)
        for (int f = 0; f < RAY_FACES; f++)
            widen(&p.faces[f], faces[f]);
#pragma omp barrier
        // Cells in order, each thread's rays of a cell in thread order, so
        // that the order is the same however many threads there are.
#pragma omp single
        {
            int at = 0;
            for (int c = 0; c < cells; c++) {
                p.cellStart[c] = at;
                p.cellFar[c] = 0;
                for (int t = 0; t < team; t++)
                    p.cellFar[c] = greater(p.cellFar[c], fars[(size_t)t * cells + c]);
                for (int t = 0; t < team; t++) {
                    const int n = counts[(size_t)t * cells + c];
                    counts[(size_t)t * cells + c] = at;
                    at += n;
                }
            }
            p.cellStart[cells] = at;
            p.valid = at;
        }
        orderByCell(cell, from, to, mine, p.order);
    }
    return p;
}
