/*
 * Checks a scripted chess game at three stages, each resting on the one before: the piece and
 * board meshes, the pose of each piece at a given time, and the triangle lists made by placing the
 * meshes at those poses. The pose checks name a piece by its home square, which pieceAt turns into
 * an index that stays the same for the whole game. Time is the only input to a pose, so a test
 * picks a moment from the move timing constants and asks for it directly. Sets and scenes own
 * their buffers and are freed by the test that built them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

#include "effects/gambit_game.h"
#include "effects/gambit_pieces.h"
#include "effects/gambit_scene.h"

namespace {

// Ordered and compared exactly, so it can key a map. Two triangles share an edge only if their
// corners hold equal floats, and a seam that is off by one rounding step counts as open.
typedef std::tuple<float, float, float> Point;

Point pointOf(vec3 p)
{
    return Point(p.x, p.y, p.z);
}

// Every edge of a closed, consistently oriented surface is walked once in
// each direction by the two triangles that share it.
void expectClosed(const PieceMesh& m, const char* what)
{
    // Keyed by direction: a triangle A, B, C enters AB, BC and CA, so the neighbour across AB has
    // to enter BA. A neighbour wound the other way enters AB again, which shows up as both
    // repeated and unmatched.
    std::map<std::pair<Point, Point>, int> edges;
    for (size_t i = 0; i < m.count; i++)
        for (int k = 0; k < 3; k++)
            edges[{pointOf(m.tris[i].pts[k]), pointOf(m.tris[i].pts[(k + 1) % 3])}]++;
    int unmatched = 0, repeated = 0;
    for (const auto& e : edges) {
        if (e.second != 1)
            repeated++;
        auto back = edges.find({e.first.second, e.first.first});
        if (back == edges.end() || back->second != 1)
            unmatched++;
    }
    EXPECT_EQ(unmatched, 0) << what;
    EXPECT_EQ(repeated, 0) << what;
}

// Twice the smallest triangle area, and the signed volume (positive when the
// triangles face outwards).
void measure(const PieceMesh& m, float* smallest, double* volume)
{
    *smallest = INFINITY;
    *volume = 0;
    for (size_t i = 0; i < m.count; i++) {
        vec3 a = m.tris[i].pts[0], b = m.tris[i].pts[1], c = m.tris[i].pts[2];
        // The length of n is twice the triangle's area, and a·n / 6 is the signed volume of the
        // tetrahedron it spans with the origin. Corners at 1 on the x, y and z axes give n = (1,
        // 1, 1) and a volume of 1/6. The sum is a true volume only for a closed mesh.
        vec3 n = vec_cross(vec_sub(b, a), vec_sub(c, a));
        *smallest = fminf(*smallest, vec_length(n));
        *volume += (double)vec_dot(a, n) / 6;
    }
}

TEST(GambitPieces, EveryMeshIsClosedOutwardAndFreeOfDegenerateTriangles)
{
    const char* names[PIECE_KINDS] = {"pawn", "rook", "knight", "bishop", "queen", "king"};
    for (int segments : {16, GAMBIT_SEGMENTS}) {
        ChessSet set = buildChessSet(segments);
        // Runs one step past the last kind, and that extra step is the board.
        for (int k = 0; k <= PIECE_KINDS; k++) {
            const PieceMesh& m = k < PIECE_KINDS ? set.pieces[k] : set.board;
            const char* name = k < PIECE_KINDS ? names[k] : "board";
            SCOPED_TRACE(testing::Message() << name << " at " << segments << " segments");
            // An empty mesh would slip through the next checks: it has no edges to mismatch, and
            // its smallest area stays at INFINITY.
            ASSERT_GT(m.count, 0u);
            expectClosed(m, name);
            float smallest;
            double volume;
            measure(m, &smallest, &volume);
            // Above the triangle test's parallel threshold, so every
            // triangle can be hit by rays that are not nearly edge-on.
            EXPECT_GT(smallest, 1e-4f);
            EXPECT_GT(volume, 0);
        }
        freeChessSet(&set);
    }
}

TEST(GambitPieces, PiecesStandOnTheirBaseWithinTheirSquareAndGrowInHeightByRank)
{
    ChessSet set = buildChessSet(GAMBIT_SEGMENTS);
    for (int k = 0; k < PIECE_KINDS; k++) {
        float lowest = INFINITY, widest = 0;
        for (size_t i = 0; i < set.pieces[k].count; i++)
            for (const vec3& p : set.pieces[k].tris[i].pts) {
                lowest = fminf(lowest, p.y);
                widest = fmaxf(widest, fmaxf(fabsf(p.x), fabsf(p.z)));
            }
        // Exact, because a standing piece is placed with a height offset of 0 and its base must
        // then meet the board's top at y = 0.
        EXPECT_EQ(lowest, 0) << k;
        EXPECT_LT(widest, GAMBIT_SQUARE / 2) << k;
    }
    EXPECT_LT(set.pieces[PAWN].height, set.pieces[ROOK].height);
    EXPECT_LT(set.pieces[BISHOP].height, set.pieces[QUEEN].height);
    EXPECT_LT(set.pieces[QUEEN].height, set.pieces[KING].height);
    freeChessSet(&set);
}

TEST(GambitPieces, TheSetAtItsDefaultDetailHoldsBetween100kAnd300kTriangles)
{
    ChessSet set = buildChessSet(GAMBIT_SEGMENTS);
    size_t n = chessSetTriangles(&set);
    EXPECT_GE(n, 100000u);
    EXPECT_LE(n, 300000u);
    // Detail scales the count.
    ChessSet coarse = buildChessSet(GAMBIT_SEGMENTS / 2);
    // Halving the segments must cut the count to under a third, not merely to half: a set of
    // 120000 triangles needs a coarse one below 40000.
    EXPECT_LT(chessSetTriangles(&coarse) * 3, n);
    freeChessSet(&coarse);
    freeChessSet(&set);
}

// --- the game ---------------------------------------------------------------

int pieceAt(char file, int rank)
{
    for (int i = 0; i < GAMBIT_PIECES; i++) {
        // Files and ranks count from 0 here, so ('g', 1) looks for file 6, rank 0. The match is on
        // the starting square, wherever the piece stands later.
        PieceStart p = pieceStart(i);
        if (p.file == file - 'a' && p.rank == rank - 1)
            return i;
    }
    // Callers use the result as an array index without a check, so they must pass a square that is
    // occupied at the start.
    return -1;
}

// Leaves the heading unchecked: a turn about the vertical axis keeps rot[1][1] at 1, so a piece
// may face any way and still pass.
void expectOnSquare(const PiecePose& pose, char file, int rank)
{
    vec3 c = squareCentre(file - 'a', rank - 1);
    EXPECT_TRUE(pose.visible);
    EXPECT_NEAR(pose.offset.x, c.x, 1e-5f);
    EXPECT_NEAR(pose.offset.y, 0, 1e-5f);
    EXPECT_NEAR(pose.offset.z, c.z, 1e-5f);
    EXPECT_NEAR(pose.rot[1][1], 1, 1e-5f); // upright
}

TEST(GambitGame, AtTheStartEveryPieceStandsOnItsHomeSquare)
{
    PiecePose poses[GAMBIT_PIECES];
    gambitPoses(0, poses);
    const char* back = "RNBQKBNR";
    for (int i = 0; i < GAMBIT_PIECES; i++) {
        PieceStart p = pieceStart(i);
        SCOPED_TRACE(i);
        expectOnSquare(poses[i], (char)('a' + p.file), p.rank + 1);
        // White holds indices 0 to 15 and black 16 to 31, pawns first in each half: 3 gives rank
        // 2, 12 rank 1, 20 rank 7 and 30 rank 8.
        int home = i % 16 < 8 ? (i < 16 ? 2 : 7) : (i < 16 ? 1 : 8);
        EXPECT_EQ(p.rank + 1, home);
        if (i % 16 >= 8)
            EXPECT_EQ("PRNBQK"[p.kind], back[p.file]);
        else
            EXPECT_EQ(p.kind, PAWN);
    }
    // White faces +z, black -z.
    EXPECT_NEAR(poses[pieceAt('g', 1)].rot[2][2], 1, 1e-6f);
    EXPECT_NEAR(poses[pieceAt('g', 8)].rot[2][2], -1, 1e-6f);
}

TEST(GambitGame, AfterTheLastMoveThePiecesStandWhereTheGameLeavesThem)
{
    PiecePose poses[GAMBIT_PIECES];
    gambitPoses(19.99f, poses);
    // 1. e4 d5 2. exd5 Qxd5 3. Nc3 Qa5 4. d4 Nf6 5. Nf3 Bf5 6. Bc4 Bxc2 7. Qxc2
    struct {
        char file;
        int rank;
        char nowFile;
        int nowRank; // 0: taken
    } cases[] = {
        {'e', 2, 0, 0},   {'d', 7, 0, 0},   {'c', 2, 0, 0},   {'c', 8, 0, 0},
        {'d', 1, 'c', 2}, {'b', 1, 'c', 3}, {'g', 1, 'f', 3}, {'f', 1, 'c', 4},
        {'d', 2, 'd', 4}, {'d', 8, 'a', 5}, {'g', 8, 'f', 6}, {'e', 1, 'e', 1},
        {'a', 7, 'a', 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << c.rank);
        const PiecePose& pose = poses[pieceAt(c.file, c.rank)];
        if (c.nowRank == 0)
            EXPECT_FALSE(pose.visible);
        else
            expectOnSquare(pose, c.nowFile, c.nowRank);
    }
    int visible = 0;
    for (const PiecePose& p : poses)
        visible += p.visible;
    // 32 pieces less the four taken: the pawns from e2, d7 and c2 and the bishop from c8.
    EXPECT_EQ(visible, 28);
}

TEST(GambitGame, AKnightHopsAndTurnsOnTheWayAndATakenPieceTumblesOffTheBoard)
{
    int count;
    const ScriptMove* script = gambitScript(&count);
    // 3. Nc3 is the fifth move.
    ASSERT_EQ(script[4].fromFile, 1);
    // Moves start one period apart, so the fifth starts four periods after the first.
    float start = GAMBIT_FIRST_MOVE + 4 * GAMBIT_MOVE_PERIOD;
    PiecePose poses[GAMBIT_PIECES];
    int knight = pieceAt('b', 1);
    gambitPoses(start + GAMBIT_MOVE_TIME / 2, poses);
    vec3 from = squareCentre(1, 0), to = squareCentre(2, 2);
    EXPECT_NEAR(poses[knight].offset.y, GAMBIT_HOP_HEIGHT, 1e-5f);
    EXPECT_NEAR(poses[knight].offset.x, (from.x + to.x) / 2, 1e-5f);
    EXPECT_NEAR(poses[knight].offset.z, (from.z + to.z) / 2, 1e-5f);
    EXPECT_NEAR(poses[knight].rot[2][2], -1, 1e-5f); // half of its turn
    gambitPoses(start + GAMBIT_MOVE_TIME, poses);
    expectOnSquare(poses[knight], 'c', 3);

    // 2. exd5 takes black's d-pawn: it goes off the d side (-x), below the
    // board, then out of play.
    int pawn = pieceAt('d', 7);
    // A capture happens part of the way through the capturing move, at the fraction
    // GAMBIT_TAKE_AT. Just before it the pawn still stands on d5, where black's first move put it.
    float taken = GAMBIT_FIRST_MOVE + 2 * GAMBIT_MOVE_PERIOD + GAMBIT_TAKE_AT * GAMBIT_MOVE_TIME;
    gambitPoses(taken - 0.01f, poses);
    expectOnSquare(poses[pawn], 'd', 5);
    gambitPoses(taken + 0.8f * GAMBIT_TUMBLE_TIME, poses);
    EXPECT_TRUE(poses[pawn].visible);
    EXPECT_LT(poses[pawn].offset.x, -4 * GAMBIT_SQUARE);
    EXPECT_LT(poses[pawn].offset.y, 0);
    EXPECT_LT(poses[pawn].rot[1][1], 0.99f); // no longer upright
    gambitPoses(taken + GAMBIT_TUMBLE_TIME, poses);
    EXPECT_FALSE(poses[pawn].visible);
}

TEST(GambitGame, TheGameEndsWithinTheEffectsTwentySeconds)
{
    int count;
    gambitScript(&count);
    // The last move is itself a capture, so the taken bishop's whole tumble has to fit in as well.
    // The checks at 19.99 seconds depend on this.
    float last = GAMBIT_FIRST_MOVE + (count - 1) * GAMBIT_MOVE_PERIOD;
    EXPECT_LT(last + GAMBIT_TAKE_AT * GAMBIT_MOVE_TIME + GAMBIT_TUMBLE_TIME, 20.0f);
}

// --- the placed scene -------------------------------------------------------

TEST(GambitScene, PlacingRewritesEveryTriangleFromThePosesOfThatMoment)
{
    GambitScene g = makeGambitScene(16);
    placeGambit(&g, 0);
    EXPECT_EQ(g.packed.numtris, (int)g.capacity); // every piece in play

    // Mid-hop, the knight's lowest corner is up in the air; the board stays.
    float hop = GAMBIT_FIRST_MOVE + 4 * GAMBIT_MOVE_PERIOD + GAMBIT_MOVE_TIME / 2;
    placeGambit(&g, hop);
    // The knight's triangles follow the board's and those of each piece with a lower index. The
    // sum skips none of them, so it holds only while they all still take up room in the list.
    size_t knightFirst = g.set.board.count;
    for (int i = 0; i < pieceAt('b', 1); i++)
        knightFirst += g.set.pieces[pieceStart(i).kind].count;
    float lowest = INFINITY;
    for (size_t k = 0; k < g.set.pieces[KNIGHT].count; k++) {
        const PackedTriangle& t = g.packed.tris[knightFirst + k];
        lowest = fminf(lowest, t.pt0[1]);
        EXPECT_EQ(t.key, (int)(knightFirst + k));
    }
    EXPECT_GT(lowest, 1.0f);
    // The record form is the one the scene builder makes of the same corners.
    SceneAOS placed = gambitSceneAOS(&g);
    for (size_t k = 0; k < placed.numtris; k += 97) {
        const Triangle& t = placed.tris[k];
        // u and v are the edges from pt0, so adding them back recovers the other two corners. The
        // normal is then compared bit for bit, without a tolerance.
        StorageTriangle corners = {{t.pt0, vec_add(t.pt0, t.u), vec_add(t.pt0, t.v)}, t.m};
        SceneAOS built = generateSceneGraphFromStorageAOS(&corners, nullptr, 1, 0);
        EXPECT_EQ(memcmp(built.tris[0].normal.xyz, t.normal.xyz, 3 * sizeof(float)), 0) << k;
        EXPECT_EQ(built.tris[0].m.eval, t.m.eval);
        EXPECT_EQ(g.shades[k].shader, shaderKind(t.m.eval));
        free(built.tris);
        free(built.spheres);
    }
    free(placed.tris);

    // Once pieces are taken they take no room.
    placeGambit(&g, 19.99f);
    // Three pawns and one bishop are gone by now, the same four that the game's final position
    // lists as taken.
    size_t expected = g.capacity - 2 * g.set.pieces[PAWN].count - g.set.pieces[PAWN].count -
                      g.set.pieces[BISHOP].count;
    EXPECT_EQ(g.packed.numtris, (int)expected);
    freeGambitScene(&g);
}

} // namespace
