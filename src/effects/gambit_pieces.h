// The chess set of the gambit scene, made by the program: the board and one
// mesh for each kind of piece, in the piece's own frame (standing on y = 0,
// its axis along +y, a knight looking along +z). Pieces are surfaces of
// revolution of smooth profiles; the knight's head is an extruded silhouette
// and the king's cross two boxes. Every mesh is a union of closed shells whose
// triangles face outwards (corners counter-clockwise seen from outside).
#pragma once

#include <cstddef>

#include "raytrace/geometry.h"

// Edge of one board square in scene units. Large enough that every
// triangle of the set stays well above the triangle test's parallel
// threshold at the default level of detail.
constexpr float GAMBIT_SQUARE = 4.0f;

// Segments around each piece's axis; the profiles are sampled to match, so
// the set's triangle count grows with its square. 48 is the least that
// samples the profiles three times over: 116 240 triangles, which two
// processor cores trace, shade and show 30 times a second.
constexpr int GAMBIT_SEGMENTS = 48;

enum PieceKind { PAWN, ROOK, KNIGHT, BISHOP, QUEEN, KING, PIECE_KINDS };

// Corners only; the scene gives each triangle its material.
struct MeshTriangle {
    vec3 pts[3];
};

struct PieceMesh {
    MeshTriangle* tris;
    size_t count;
    float height; // of the piece's top above its base
};

struct ChessSet {
    PieceMesh pieces[PIECE_KINDS];
    // The board: a slab whose top, at y = 0, is the 8 x 8 squares centred on
    // the origin; boardTop triangles come first and are the checkered ones.
    PieceMesh board;
    size_t boardTop;
};

// `segments` (at least 8, a multiple of 4) sets the level of detail.
ChessSet buildChessSet(int segments);
void freeChessSet(ChessSet* set);

// Triangles of all 32 pieces and the board together.
size_t chessSetTriangles(const ChessSet* set);
