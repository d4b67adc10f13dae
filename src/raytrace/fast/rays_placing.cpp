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

const FaceBounds NO_BOUNDS = {INFINITY, INFINITY, -INFINITY, -INFINITY, INFINITY, 0, 0, 0};

void widen(FaceBounds* b, const FaceBounds& o)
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

// A run of consecutive rays on one face, its bounds kept in registers and
// widened into the face's when the run ends: consecutive rays mostly share
// a face, and bounds updated in memory would make each ray wait for the
// previous one's stores.
struct FaceRun {
    int face; // -1 before the first
    FaceBounds b;
};

void endFaceRun(FaceRun* run, FaceBounds* bounds)
{
    if (run->face >= 0)
        widen(&bounds[run->face], run->b);
}

// Places ray k: its cell (face and tile), or -1 when it hits nothing. The
// position is a float product with a reciprocal, a few roundoffs off the
// exact quotient: the rectangles' margins allow far more.
int placeRay(const RaySet* r, int k, int side, RayPlacing* p, FaceRun* run, FaceBounds* bounds)
{
    if (!raySetRayValid(r, k))
        return -1;
    const float d[3] = {r->dx[k], r->dy[k], r->dz[k]};
    const float m[3] = {std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])};
    const int axis = m[0] >= m[1] && m[0] >= m[2] ? 0 : m[1] >= m[2] ? 1 : 2;
    const int f = 2 * axis + (d[axis] < 0);
    static const int NEXT[3] = {1, 2, 0}, AFTER[3] = {2, 0, 1};
    const float inv = 1 / m[axis];
    const float x = d[NEXT[axis]] * inv, y = d[AFTER[axis]] * inv;
    p->px[k] = x;
    p->py[k] = y;
    if (f != run->face) {
        endFaceRun(run, bounds);
        *run = FaceRun{f, NO_BOUNDS};
    }
    FaceBounds& b = run->b;
    b.x0 = lesser(b.x0, x);
    b.x1 = greater(b.x1, x);
    b.y0 = lesser(b.y0, y);
    b.y1 = greater(b.y1, y);
    b.tmin = lesser(b.tmin, (double)r->tmin[k]);
    b.tmax = greater(b.tmax, (double)r->t[k]);
    b.count++;
    b.longest2 = greater(b.longest2, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return (f * side + tileOf(y, side)) * side + tileOf(x, side);
}

// Likewise a run of rays in one cell: their count and largest t.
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
        FaceBounds bounds[RAY_FACES];
        for (FaceBounds& b : bounds)
            b = NO_BOUNDS;
        FaceRun faceRun = {-1, NO_BOUNDS};
        CellRun cellRun = {-1, 0, 0};
        for (int k = from; k < to; k++) {
            const int c = placeRay(r, k, p.side, &p, &faceRun, bounds);
            cell[k] = c;
            if (c < 0)
                continue;
            if (c != cellRun.cell) {
                endCellRun(cellRun, mine, myFar);
                cellRun = CellRun{c, 0, 0};
            }
            cellRun.count++;
            cellRun.far = greater(cellRun.far, r->t[k]);
        }
        endFaceRun(&faceRun, bounds);
        endCellRun(cellRun, mine, myFar);
#pragma omp critical(rays_placing_bounds)
        for (int f = 0; f < RAY_FACES; f++)
            widen(&p.faces[f], bounds[f]);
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
        // A run of rays in one cell is written from a place held in a
        // register, as the counting above.
        for (int k = from; k < to;) {
            const int c = cell[k];
            if (c < 0) {
                k++;
                continue;
            }
            int at = mine[c];
            for (; k < to && cell[k] == c; k++)
                p.order[at++] = k;
            mine[c] = at;
        }
    }
    return p;
}
