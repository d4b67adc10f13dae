/*
 * Writes the pieces' triangles and corners with y negated into buffers that are reused between
 * calls and replaced only when the scene's capacity outgrows them.
 */
#include "effects/gambit_mirror.h"

#include <cstdlib>

void freeMirrorImage(MirrorImage* m)
{
    free(m->scene.tris);
    free(m->corners);
    *m = MirrorImage{};
}

namespace {

void growMirrorImage(size_t keys, MirrorImage* m)
{
    if (m->capacity >= keys)
        return;
    // Nothing is copied across, as the caller rewrites every piece's entry afterwards.
    freeMirrorImage(m);
    m->scene.tris = (PackedTriangle*)malloc(keys * sizeof(PackedTriangle));
    m->corners = (TriangleCorners*)malloc(keys * sizeof(TriangleCorners));
    if (m->scene.tris == nullptr || m->corners == nullptr)
        abort();
    m->capacity = keys;
}

} // namespace

void mirrorPieces(const GambitScene* g, MirrorImage* m)
{
    growMirrorImage(g->capacity, m);
    const int board = (int)g->set.board.count, pieces = g->packed.numtris - board;
#pragma omp parallel for schedule(static)
    for (int i = 0; i < pieces; i++) {
        const int key = board + i;
        PackedTriangle t = g->packed.tris[key];
        t.pt0[1] = -t.pt0[1];
        t.u[1] = -t.u[1];
        t.v[1] = -t.v[1];
        // Triangles are packed from slot 0 while corners stay at their key: with 32 board
        // triangles, key 40 fills triangle slot 8 but corner slot 40.
        m->scene.tris[i] = t;
        TriangleCorners c = g->corners[key];
        for (float* corner : c.p)
            corner[1] = -corner[1];
        m->corners[key] = c;
    }
    m->scene.spheres = nullptr;
    m->scene.numspheres = 0;
    m->scene.numtris = pieces;
    m->scene.corners = m->corners;
}
