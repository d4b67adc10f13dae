#include "effects/gambit_scene.h"

#include <cstdlib>

#include "effects/gambit_game.h"
#include "effects/shaders.h"

namespace {

Triangle placed(const MeshTriangle& m, const PiecePose& pose, Shader eval)
{
    vec3 p[3];
    for (int k = 0; k < 3; k++) {
        const vec3& q = m.pts[k];
        p[k] = vec_add(vec_make(pose.rot[0][0] * q.x + pose.rot[0][1] * q.y + pose.rot[0][2] * q.z,
                                pose.rot[1][0] * q.x + pose.rot[1][1] * q.y + pose.rot[1][2] * q.z,
                                pose.rot[2][0] * q.x + pose.rot[2][1] * q.y + pose.rot[2][2] * q.z),
                       pose.offset);
    }
    Triangle t;
    t.pt0 = p[0];
    t.u = vec_sub(p[1], p[0]);
    t.v = vec_sub(p[2], p[0]);
    t.normal = vec_norm(vec_cross(t.u, t.v));
    t.m = Material{0, 1, eval};
    return t;
}

} // namespace

GambitScene makeGambitScene(int segments)
{
    GambitScene g;
    g.set = buildChessSet(segments);
    g.capacity = chessSetTriangles(&g.set);
    g.scene.tris = (Triangle*)malloc(g.capacity * sizeof(Triangle));
    g.scene.spheres = nullptr;
    g.scene.numtris = 0;
    g.scene.numspheres = 0;
    g.packed.tris = (PackedTriangle*)malloc(g.capacity * sizeof(PackedTriangle));
    g.packed.spheres = nullptr;
    g.packed.numtris = 0;
    g.packed.numspheres = 0;
    if (g.scene.tris == nullptr || g.packed.tris == nullptr)
        abort();
    return g;
}

void freeGambitScene(GambitScene* g)
{
    freeChessSet(&g->set);
    free(g->scene.tris);
    free(g->packed.tris);
    *g = GambitScene{};
}

void placeGambit(GambitScene* g, float time)
{
    PiecePose poses[GAMBIT_PIECES];
    gambitPoses(time, poses);

    // Where each piece's triangles start, so the pieces can be placed in
    // parallel; pieces out of play take no room.
    size_t first[GAMBIT_PIECES + 1];
    first[0] = g->set.board.count;
    for (int i = 0; i < GAMBIT_PIECES; i++)
        first[i + 1] = first[i] + (poses[i].visible ? g->set.pieces[pieceStart(i).kind].count : 0);

    PiecePose still;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            still.rot[r][c] = r == c ? 1.0f : 0.0f;
    still.offset = vec_make(0, 0, 0);
    still.visible = true;
    for (size_t k = 0; k < g->set.board.count; k++)
        g->scene.tris[k] =
            placed(g->set.board.tris[k], still, k < g->set.boardTop ? checker : blueish);

#pragma omp parallel for schedule(dynamic)
    for (int i = 0; i < GAMBIT_PIECES; i++) {
        if (!poses[i].visible)
            continue;
        PieceStart p = pieceStart(i);
        const PieceMesh& mesh = g->set.pieces[p.kind];
        Shader eval = p.side == WHITE ? red : blueish;
        for (size_t k = 0; k < mesh.count; k++)
            g->scene.tris[first[i] + k] = placed(mesh.tris[k], poses[i], eval);
    }

    g->scene.numtris = first[GAMBIT_PIECES];
    g->packed.numtris = (int)g->scene.numtris;
    packSceneAOS(&g->scene, g->packed.tris, g->packed.spheres);
}
