// Must list, for every tile, each item that reaches it, in increasing
// order: an item missing from a tile's list loses its hits there.
//
// Lists of items (primitives) by the tiles they reach, made on the OpenMP
// threads; the camera traversal's and the ray-set traversal's binning.
#pragma once

#include <omp.h>

#include "raytrace/fast/frame_memory.h"

// The items of tile t are items[start[t] .. start[t + 1]), in increasing
// order.
struct TileLists {
    int* start;
    int* items;
};

// Items 0 .. n - 1 by tile, `tiles` of them, in lists from `a`:
// forTiles(i, add) calls add(t) for each tile t item i reaches. A counting
// sort over the threads: each counts its own run of items per tile, then
// fills its part of each tile's list after the runs of the threads before
// it, so the lists come out in item order.
template <class ForTiles>
TileLists listByTile(int n, int tiles, Arena* a, ForTiles forTiles)
{
    const int threads = omp_get_max_threads();
    TileLists l;
    l.start = takeArray<int>(a, (size_t)tiles + 1);
    int* next = takeArray<int>(a, (size_t)threads * tiles); // each thread's count, then its next place, by tile
    for (size_t i = 0; i < (size_t)threads * tiles; i++)
        next[i] = 0;
#pragma omp parallel num_threads(threads)
    {
        const int me = omp_get_thread_num(), team = omp_get_num_threads();
        const int first = (int)((long long)n * me / team), last = (int)((long long)n * (me + 1) / team);
        int* mine = next + (size_t)me * tiles;
        for (int i = first; i < last; i++)
            forTiles(i, [&](int t) { mine[t]++; });
#pragma omp barrier
#pragma omp single
        {
            int total = 0;
            for (int t = 0; t < tiles; t++) {
                l.start[t] = total;
                for (int k = 0; k < team; k++) {
                    const int c = next[(size_t)k * tiles + t];
                    next[(size_t)k * tiles + t] = total;
                    total += c;
                }
            }
            l.start[tiles] = total;
            l.items = takeArray<int>(a, (size_t)total);
        }
        for (int i = first; i < last; i++)
            forTiles(i, [&](int t) { l.items[mine[t]++] = i; });
    }
    return l;
}
