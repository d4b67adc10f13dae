// DACRTRays: the choice between splitting directions (one origin) and
// splitting space (see dacrt_rays.h), and what both forms share.
#include "raytrace/fast/dacrt_rays.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <omp.h>

#include "raytrace/fast/rays_internal.h"

int validRays(const RaySet* r, int* list)
{
    // Each thread lists the valid rays of its own run of the set, at the
    // place the runs before it leave free.
    const int most = 256;
    int counts[most + 1] = {0};
#pragma omp parallel
    {
        const int threads = omp_get_num_threads() < most ? omp_get_num_threads() : most;
        const int me = omp_get_thread_num();
        const int first = (int)((long long)r->count * me / threads), last = (int)((long long)r->count * (me + 1) / threads);
        int n = 0;
        if (me < threads)
            for (int k = first; k < last; k++)
                n += raySetRayValid(r, k);
        counts[me + 1] = me < threads ? n : 0;
#pragma omp barrier
#pragma omp single
        for (int t = 0; t < threads; t++)
            counts[t + 1] += counts[t];
        int at = counts[me];
        if (me < threads)
            for (int k = first; k < last; k++)
                if (raySetRayValid(r, k))
                    list[at++] = k;
    }
    int total = 0;
    for (int t = 1; t <= most; t++)
        total = counts[t] > total ? counts[t] : total;
    return total;
}

LeafPrims leafPrims(const int* list, int count, int numspheres)
{
    const int spheres = (int)(std::lower_bound(list, list + count, numspheres) - list);
    return LeafPrims{list, count, spheres, numspheres};
}

int raysWithoutHit(const RaySet* r, int* rays, int n)
{
    int kept = 0;
    for (int k = 0; k < n; k++)
        if (r->hit[rays[k]] < 0)
            rays[kept++] = rays[k];
    return kept;
}

namespace {

uint32_t bitsOf(float x)
{
    uint32_t b;
    memcpy(&b, &x, sizeof b);
    return b;
}

// Whether every ray of the list starts where the first does, bit for bit
// (0 and -0 would give the shared parts of the tests other signs of zero).
bool shareOrigin(const RaySet* r, const int* list, int n)
{
    const uint32_t x = bitsOf(r->ox[list[0]]), y = bitsOf(r->oy[list[0]]), z = bitsOf(r->oz[list[0]]);
    int differ = 0;
#pragma omp parallel for schedule(static) reduction(+ : differ)
    for (int k = 1; k < n; k++) {
        const int i = list[k];
        differ += bitsOf(r->ox[i]) != x || bitsOf(r->oy[i]) != y || bitsOf(r->oz[i]) != z;
    }
    return differ == 0;
}

} // namespace

void DACRTRays(RaySet* r, const PackedScene* s, RayQuery query)
{
    if (r->count <= 0 || s->numtris + s->numspheres == 0)
        return;
    // From the traversals' pool, where the blocks of earlier calls wait:
    // fresh memory would be faulted in page by page on every call.
    Arena arena = makeArena((size_t)r->count * sizeof(int) + 64);
    int* list = takeArray<int>(&arena, r->count);
    const int n = validRays(r, list);
    if (n > 0 && shareOrigin(r, list, n)) {
        const double origin[3] = {r->ox[list[0]], r->oy[list[0]], r->oz[list[0]]};
        traceSharedOrigin(r, list, n, s, query, origin);
    } else if (n > 0) {
        traceAnyOrigin(r, list, n, s, query);
    }
    freeArena(&arena);
}

const RaySetKernels* raySetKernels(SimdPath p)
{
    switch (p) {
    case SIMD_AVX512:
        return raySetKernelsAvx512();
    case SIMD_AVX2:
        return raySetKernelsAvx2();
    case SIMD_SSE2:
        break;
    }
    return raySetKernelsSse2();
}
