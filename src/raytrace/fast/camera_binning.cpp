// Must list: see camera_binning.h.
#include "raytrace/fast/camera_binning.h"

#include <cstdint>

#include <omp.h>

namespace camera_detail {

namespace {

// Pixel positions (below 2^18) over the tile side, by a multiplication:
// with m = ceil(2^40 / side), (x m) >> 40 is x / side for every such x, as
// x (m side - 2^40) < 2^18 side < 2^40.
struct TileSide {
    uint64_t m;
    int operator()(int x) const { return (int)(((uint64_t)x * m) >> 40); }
};

TileSide tileSide(int side)
{
    return TileSide{((uint64_t)1 << 40) / (uint64_t)side + 1};
}

// Calls f(tile) for every tile r reaches.
template <class F>
void forTiles(const PixelRect& r, TileSide over, int tilesAcross, F f)
{
    if (r.x0 > r.x1 || r.y0 > r.y1)
        return;
    const int tx0 = over(r.x0), tx1 = over(r.x1);
    for (int ty = over(r.y0); ty <= over(r.y1); ty++)
        for (int tx = tx0; tx <= tx1; tx++)
            f(ty * tilesAcross + tx);
}

} // namespace

// A counting sort over the OpenMP threads: each thread counts its own run of
// primitives per tile, and fills its part of each tile's list after the
// runs of the threads before it, so the lists come out in primitive order.
TileLists binByTile(const PixelRect* rects, int n, int side, int tilesAcross, int tiles, Arena* a)
{
    const TileSide over = tileSide(side);
    const int threads = omp_get_max_threads();
    TileLists l;
    l.start = takeArray<int>(a, (size_t)tiles + 1);
    int* counts = takeArray<int>(a, (size_t)threads * tiles);
    for (size_t i = 0; i < (size_t)threads * tiles; i++)
        counts[i] = 0;
#pragma omp parallel num_threads(threads)
    {
        const int me = omp_get_thread_num(), team = omp_get_num_threads();
        const int first = (int)((long)n * me / team), last = (int)((long)n * (me + 1) / team);
        int* mine = counts + (size_t)me * tiles;
        for (int i = first; i < last; i++)
            forTiles(rects[i], over, tilesAcross, [&](int t) { mine[t]++; });
#pragma omp barrier
#pragma omp single
        {
            int total = 0;
            for (int t = 0; t < tiles; t++) {
                l.start[t] = total;
                for (int k = 0; k < team; k++) {
                    int c = counts[(size_t)k * tiles + t];
                    counts[(size_t)k * tiles + t] = total;
                    total += c;
                }
            }
            l.start[tiles] = total;
            l.items = takeArray<int>(a, (size_t)total);
        }
        for (int i = first; i < last; i++)
            forTiles(rects[i], over, tilesAcross, [&](int t) { l.items[mine[t]++] = i; });
    }
    return l;
}

} // namespace camera_detail
