/*
 * Keeps one set of buffers, sized for the whole chess set, and refills them for each moment of the
 * game. Construction builds the meshes and leaves the scene empty; each placement then turns the
 * poses into corners, edges, normals and shaders. One key indexes the packed triangles, corners
 * and shading entries alike, so these three arrays must be written together. The bounds and the
 * record scene are derived from the placed data, so they need a placement first.
 */
#include "effects/gambit_scene.h"

#include <cmath>
#include <cstdlib>

#include "effects/gambit_game.h"
#include "effects/shaders.h"

namespace {

// A corner moved by the pose: the rotation, then the offset. The sums run
// in the order vec_add and the rows' dot products would give them.
inline void transformed(const PiecePose& pose, const vec3& q, float out[3])
{
    for (int r = 0; r < 3; r++)
        out[r] = pose.rot[r][0] * q.x + pose.rot[r][1] * q.y + pose.rot[r][2] * q.z + pose.offset.xyz[r];
}

// Edges and normal as the scene builder derives them from three corners
// (vec_sub, vec_cross and vec_norm, written out so the loop over every
// triangle of the set calls nothing).
inline void place(const MeshTriangle& m, const PiecePose& pose, Shader eval, ShaderKind kind, int key,
                  GambitScene* g)
{
    PackedTriangle* packed = &g->packed.tris[key];
    ShadeEntry* shade = &g->shades[key];
    float(&p0)[3] = g->corners[key].p[0];
    float(&p1)[3] = g->corners[key].p[1];
    float(&p2)[3] = g->corners[key].p[2];
    transformed(pose, m.pts[0], p0);
    transformed(pose, m.pts[1], p1);
    transformed(pose, m.pts[2], p2);
    // Both edges start at p0, so their cross product faces outwards for counter-clockwise corners.
    // With p0 at the origin, p1 = (0, 0, 1) and p2 = (1, 0, 0), n is (0, 1, 0), upwards.
    const float u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float v[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    // The triangle must have an area: a zero length would make the normal NaN.
    const float length = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; k++) {
        packed->pt0[k] = p0[k];
        packed->u[k] = u[k];
        packed->v[k] = v[k];
        shade->p[k] = n[k] / length;
    }
    packed->key = key;
    shade->sphere = 0;
    shade->shader = kind;
    shade->eval = eval;
}

} // namespace

GambitScene makeGambitScene(int segments)
{
    GambitScene g;
    g.set = buildChessSet(segments);
    g.capacity = chessSetTriangles(&g.set);
    g.packed.tris = (PackedTriangle*)malloc(g.capacity * sizeof(PackedTriangle));
    g.packed.spheres = nullptr;
    g.packed.numtris = 0;
    g.packed.numspheres = 0;
    g.corners = (TriangleCorners*)malloc(g.capacity * sizeof(TriangleCorners));
    // A second pointer to the same memory, which is released once, through g->corners.
    g.packed.corners = g.corners;
    g.placed = 0;
    g.shades = (ShadeEntry*)malloc(g.capacity * sizeof(ShadeEntry));
    if (g.packed.tris == nullptr || g.corners == nullptr || g.shades == nullptr)
        abort();
    return g;
}

void freeGambitScene(GambitScene* g)
{
    freeChessSet(&g->set);
    free(g->packed.tris);
    free(g->corners);
    free(g->shades);
    *g = GambitScene{};
}

void placeGambit(GambitScene* g, float time)
{
    PiecePose poses[GAMBIT_PIECES];
    gambitPoses(time, poses);

    // Where each piece's triangles start, so the pieces can be placed in
    // parallel; pieces out of play take no room.
    int first[GAMBIT_PIECES + 1], bound[GAMBIT_PIECES + 1];
    // Running sums give each piece its own range of keys and its slot in bounds. With 100 board
    // triangles, piece 0 out of play and piece 1 of 50 triangles, first runs 100, 100, 150 and
    // bound 0, 0, 1: piece 1 writes keys 100 to 149 and bounds[0].
    first[0] = (int)g->set.board.count;
    bound[0] = 0;
    for (int i = 0; i < GAMBIT_PIECES; i++) {
        first[i + 1] = first[i] + (poses[i].visible ? (int)g->set.pieces[pieceStart(i).kind].count : 0);
        bound[i + 1] = bound[i] + poses[i].visible;
    }

    // The identity pose, so the board goes through the same code as the pieces.
    PiecePose still;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            still.rot[r][c] = r == c ? 1.0f : 0.0f;
    still.offset = vec_make(0, 0, 0);
    still.visible = true;
    for (int k = 0; k < first[0]; k++) {
        Shader eval = (size_t)k < g->set.boardTop ? checker : blueish;
        place(g->set.board.tris[k], still, eval, shaderKind(eval), k, g);
    }

#pragma omp parallel for schedule(dynamic)
    for (int i = 0; i < GAMBIT_PIECES; i++) {
        if (!poses[i].visible)
            continue;
        PieceStart p = pieceStart(i);
        const PieceMesh& mesh = g->set.pieces[p.kind];
        Shader eval = p.side == WHITE ? red : blueish;
        ShaderKind kind = shaderKind(eval);
        for (int k = 0; k < (int)mesh.count; k++) {
            int key = first[i] + k;
            place(mesh.tris[k], poses[i], eval, kind, key, g);
        }
        // Read back from the corners just written, so it must follow the loop above. It touches
        // this piece's keys alone, so other threads may still be placing theirs.
        g->bounds[bound[i]] = boundsOf(g, first[i], first[i + 1]);
    }
    // Entries past this count keep an earlier frame's data, so readers must stop here.
    g->packed.numtris = first[GAMBIT_PIECES];
    g->placed = bound[GAMBIT_PIECES];
}

TriangleBounds boundsOf(const GambitScene* g, int first, int end)
{
    TriangleBounds b;
    // Starting inside out lets the first corner set both ends; an empty range returns the box
    // still inverted.
    for (int k = 0; k < 3; k++) {
        b.lo[k] = INFINITY;
        b.hi[k] = -INFINITY;
    }
    for (int key = first; key < end; key++)
        for (const float(&p)[3] : g->corners[key].p)
            for (int k = 0; k < 3; k++) {
                b.lo[k] = fminf(b.lo[k], p[k]);
                b.hi[k] = fmaxf(b.hi[k], p[k]);
            }
    return b;
}

SceneAOS gambitSceneAOS(const GambitScene* g)
{
    SceneAOS s;
    // Sized by what is in play now, not by the capacity.
    s.numtris = (size_t)g->packed.numtris;
    s.numspheres = 0;
    s.spheres = nullptr;
    s.tris = (Triangle*)malloc(s.numtris * sizeof(Triangle));
    for (size_t k = 0; k < s.numtris; k++) {
        const PackedTriangle& p = g->packed.tris[k];
        const ShadeEntry& e = g->shades[k];
        Triangle& t = s.tris[k];
        t.pt0 = vec_make(p.pt0[0], p.pt0[1], p.pt0[2]);
        t.u = vec_make(p.u[0], p.u[1], p.u[2]);
        t.v = vec_make(p.v[0], p.v[1], p.v[2]);
        t.normal = vec_make(e.p[0], e.p[1], e.p[2]);
        t.m = Material{0, 1, e.eval};
    }
    return s;
}
