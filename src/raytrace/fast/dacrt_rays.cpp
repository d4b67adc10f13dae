// DACRTRays: the choice between splitting directions (one origin) and
// splitting space (see dacrt_rays.h), and what both forms share.
#include "raytrace/fast/dacrt_rays.h"

#include <algorithm>

#include "raytrace/fast/rays_internal.h"

LeafPrims leafPrims(const int* list, int count, int numspheres)
{
    const int spheres = (int)(std::lower_bound(list, list + count, numspheres) - list);
    return LeafPrims{list, count, spheres, numspheres};
}

void testLeaf(const RaySetKernels* k, RaySet* r, const int* list, int n, const PackedScene* s,
              const LeafPrims* groups, int ngroups, int any)
{
    if (s->corners != nullptr)
        k->leafWatertight(r, list, n, s->tris, s->corners, s->spheres, groups, ngroups, any);
    else
        k->leaf(r, list, n, s->tris, s->spheres, groups, ngroups, any);
}

void DACRTRays(RaySet* r, const PackedScene* s, RayQuery query)
{
    if (r->count <= 0 || s->numtris + s->numspheres == 0)
        return;
    // From the traversals' pool, where the blocks of earlier calls wait:
    // fresh memory would be faulted in page by page on every call.
    Arena arena = makeArena((size_t)r->count * 20 + (1 << 20));
    if (raysShareOrigin(r)) {
        const RayPlacing p = placeRays(r, &arena);
        if (p.valid > 0)
            traceSharedOrigin(r, p, s, query);
    } else {
        int* valid = takeArray<int>(&arena, r->count);
        const int n = listValidRays(r, valid, &arena);
        if (n > 0)
            traceAnyOrigin(r, valid, n, s, query);
    }
    freeArena(&arena);
}

const RaySetKernels* raySetKernels(SimdPath p)
{
    return tableForPath(p, raySetKernelsSse2, raySetKernelsAvx2, raySetKernelsAvx512);
}
