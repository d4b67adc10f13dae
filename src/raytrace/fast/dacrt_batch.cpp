// DACRTWorkingNoEarlyTermBatch, the packed scene and the choice of batch
// kernel table. Must equal DACRTWorkingNoEarlyTermAOS (raytrace/dacrt.h)
// bit for bit in every ray's hit and in the final orders; it runs the same
// recursion (raytrace/dacrt_recursion.h) with vector leaves and filters.
#include "raytrace/fast/dacrt_batch.h"

#include <cstdio>
#include <cstdlib>

#include "raytrace/fast/batch_kernels.h"
#include "raytrace/dacrt_recursion.h"
#include "raytrace/subdivision.h"

const BatchKernels* batchKernels(SimdPath p)
{
    return tableForPath(p, batchKernelsSse2, batchKernelsAvx2, batchKernelsAvx512);
}

RayBatch allocRayBatch(size_t capacity)
{
    // 14 arrays, each rounded up to a whole cache line.
    size_t stride = (capacity * 4 + 63) / 64 * 64;
    char* block = (char*)aligned_alloc(64, stride * 14 + 64);
    if (block == nullptr)
        abort();
    float* f[12];
    for (int a = 0; a < 12; a++)
        f[a] = (float*)(block + a * stride);
    RayBatch b = {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11],
                  (int*)(block + 12 * stride), (int*)(block + 13 * stride)};
    return b;
}

void freeRayBatch(RayBatch* b)
{
    free(b->ox); // the start of the block
    *b = RayBatch{};
}

void packSceneAOS(const SceneAOS* s, PackedTriangle* tris, PackedSphere* spheres)
{
    for (size_t i = 0; i < s->numtris; i++) {
        const Triangle& T = s->tris[i];
        for (int k = 0; k < 3; k++) {
            tris[i].pt0[k] = T.pt0.xyz[k];
            tris[i].u[k] = T.u.xyz[k];
            tris[i].v[k] = T.v.xyz[k];
        }
        tris[i].key = (int)i;
    }
    for (size_t j = 0; j < s->numspheres; j++) {
        for (int k = 0; k < 3; k++)
            spheres[j].centre[k] = s->spheres[j].origin.xyz[k];
        spheres[j].radius = s->spheres[j].radius;
        spheres[j].key = (int)(s->numtris + j);
    }
}

PackedScene packScene(const SceneAOS* s)
{
    PackedScene p;
    p.numtris = (int)s->numtris;
    p.numspheres = (int)s->numspheres;
    p.tris = (PackedTriangle*)malloc(s->numtris * sizeof(PackedTriangle));
    p.spheres = (PackedSphere*)malloc(s->numspheres * sizeof(PackedSphere));
    if ((p.tris == nullptr && s->numtris != 0) || (p.spheres == nullptr && s->numspheres != 0)) {
        fprintf(stderr, "ray tracer: out of memory packing a scene\n");
        abort();
    }
    packSceneAOS(s, p.tris, p.spheres);
    return p;
}

void freePackedScene(PackedScene* p)
{
    free(p->tris);
    free(p->spheres);
    *p = PackedScene{};
}

namespace {

// Rays in the arrays of a batch, primitives as packed records, both
// exchanged in place; cut along the longest axis, lower half first, as the
// record traversal does.
struct BatchLayout {
    static const int period = 1;
    RayBatch* r;
    PackedScene* s;
    const BatchKernels* k;
    dacrt_detail::GuardState guard;

    void swapRays(int i, int j)
    {
        float* const f[12] = {r->ox, r->oy, r->oz, r->dx, r->dy, r->dz,
                              r->ix, r->iy, r->iz, r->t,  r->u,  r->v};
        for (float* a : f) {
            float x = a[i];
            a[i] = a[j];
            a[j] = x;
        }
        int h = r->hit[i];
        r->hit[i] = r->hit[j];
        r->hit[j] = h;
        int d = r->id[i];
        r->id[i] = r->id[j];
        r->id[j] = d;
    }
    void triangleCorners(int i, int axis, float* p1, float* p2, float* p3)
    {
        const PackedTriangle& T = s->tris[i];
        *p1 = T.pt0[axis];
        *p2 = *p1 + T.u[axis];
        *p3 = *p1 + T.v[axis];
    }
    void swapTriangles(int i, int j)
    {
        PackedTriangle x = s->tris[i];
        s->tris[i] = s->tris[j];
        s->tris[j] = x;
    }
    void sphereSpan(int i, int axis, float* centre, float* radius)
    {
        *centre = s->spheres[i].centre[axis];
        *radius = s->spheres[i].radius;
    }
    void swapSpheres(int i, int j)
    {
        PackedSphere x = s->spheres[i];
        s->spheres[i] = s->spheres[j];
        s->spheres[j] = x;
    }
    int axis(const DACRTPartition* space, int) { return longestAxis(space->bounds); }
    bool upperFirst(const DuoPartition&) { return false; }
};

// The leaf and the ray filter this traversal passes to the shared recursion
// in place of its one-ray-at-a-time forms: several rays per instruction.
void batchLeaf(BatchLayout& L, const DACRTPartition* part)
{
    L.guard.lowered += L.k->leaf(L.r, part->rayStart, part->rayEnd, L.s, part->triStart,
                                 part->triEnd, part->sphereStart, part->sphereEnd);
}

// The lanes of a block are tested before any of its rays moves: an exchange
// only touches the pivot, which never lies past the ray being looked at, so
// the rays still to come in the block are the ones that were tested.
int gatherBatchRays(BatchLayout& L, const DACRTPartition* space, AABB box)
{
    int pivot = space->rayStart;
    const int lanes = L.k->lanes;
    for (int i = space->rayStart; i < space->rayEnd; i += lanes) {
        int n = space->rayEnd - i < lanes ? space->rayEnd - i : lanes;
        unsigned in = L.k->entering(L.r, i, n, &box);
        while (in) {
            int j = i + __builtin_ctz(in);
            in &= in - 1;
            if (j != pivot)
                L.swapRays(j, pivot);
            pivot++;
        }
    }
    return pivot;
}

} // namespace

void DACRTWorkingNoEarlyTermBatch(DACRTPartition* space, RayBatch* r, PackedScene* s, int depth)
{
    BatchLayout layout = {r, s, batchKernels(simdPath()), {0, false}};
    dacrt_detail::traverse<BatchLayout, batchLeaf, gatherBatchRays>(layout, space, depth);
}
