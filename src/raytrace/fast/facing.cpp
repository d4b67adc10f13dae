/*
 * Drops the triangles that face away from a point and packs the rest, in their order, into a
 * buffer reused from call to call. trianglesFacing sizes that buffer, counts what each chunk
 * keeps, turns the counts into offsets and then copies, so threads write disjoint ranges without
 * locks. The result owns only its triangles; spheres and corners still belong to the source scene.
 */
#include "raytrace/fast/facing.h"

#include <cstdlib>

bool turnedAway(const PackedTriangle& t, vec3 from)
{
    const float n[3] = {t.u[1] * t.v[2] - t.u[2] * t.v[1], t.u[2] * t.v[0] - t.u[0] * t.v[2],
                        t.u[0] * t.v[1] - t.u[1] * t.v[0]};
    float ahead = 0, normal2 = 0, distance2 = 0;
    for (int k = 0; k < 3; k++) {
        const float d = from.xyz[k] - t.pt0[k];
        ahead += n[k] * d;
        normal2 += n[k] * n[k];
        distance2 += d * d;
    }
    // Squaring both sides spares the square roots but loses the sign, hence the test of ahead
    // first. For a point 10 away from pt0 the limit lies 0.001 behind the plane. A triangle
    // without area gives 0 and is kept.
    return ahead < 0 && ahead * ahead > TURNED_AWAY * TURNED_AWAY * normal2 * distance2;
}

void freeFacingScene(FacingScene* f)
{
    free(f->scene.tris);
    *f = FacingScene{};
}

namespace {

// Pieces of the triangle list, counted and then packed in parallel; each
// piece's triangles go after the pieces before it, in the scene's order.
const int FACING_CHUNKS = 64;

inline int chunkStart(int triangles, int chunk)
{
    return (int)((long)triangles * chunk / FACING_CHUNKS);
}

void growFacingScene(size_t triangles, FacingScene* f)
{
    if (f->capacity >= triangles && f->scene.tris != nullptr)
        return;
    // The old triangles are dropped, not copied, since every call packs anew.
    freeFacingScene(f);
    f->scene.tris = (PackedTriangle*)malloc((triangles > 0 ? triangles : 1) * sizeof(PackedTriangle));
    if (f->scene.tris == nullptr)
        abort();
    f->capacity = triangles;
}

} // namespace

void trianglesFacing(const PackedScene* s, vec3 from, FacingScene* f)
{
    growFacingScene((size_t)s->numtris, f);
    const int n = s->numtris;
    int start[FACING_CHUNKS + 1] = {0};
#pragma omp parallel
    {
#pragma omp for schedule(static)
        for (int c = 0; c < FACING_CHUNKS; c++) {
            int kept = 0;
            for (int i = chunkStart(n, c); i < chunkStart(n, c + 1); i++)
                kept += !turnedAway(s->tris[i], from);
            start[c + 1] = kept;
        }
#pragma omp single
        // Counts 3, 0, 2 become starts 0, 3, 3, 5. The barriers after the loop above and after
        // this single keep counting, summing and copying apart.
        for (int c = 0; c < FACING_CHUNKS; c++)
            start[c + 1] += start[c];
#pragma omp for schedule(static)
        for (int c = 0; c < FACING_CHUNKS; c++) {
            int at = start[c];
            for (int i = chunkStart(n, c); i < chunkStart(n, c + 1); i++)
                if (!turnedAway(s->tris[i], from))
                    f->scene.tris[at++] = s->tris[i];
        }
    }
    f->scene.spheres = s->spheres;
    f->scene.numspheres = s->numspheres;
    f->scene.numtris = start[FACING_CHUNKS];
    f->scene.corners = s->corners;
}
