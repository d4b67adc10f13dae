// The short game the gambit scene plays, as a pure function of the effect's
// time: where each of the 32 pieces stands, how it is turned, and whether it
// is still in the scene. Moves start at fixed times; a piece slides (a
// knight hops and turns once about itself), and a piece that is taken
// tumbles off the nearer side of the board and drops out of the scene.
#pragma once

#include "effects/gambit_pieces.h"
#include "raytrace/geometry.h"

constexpr int GAMBIT_PIECES = 32;

// How long the effect runs: the game and the eye's flight fit in it. The
// effect table gives it to the frame loop; the benchmarks, which trace
// gambit's frames without the table's windows, read it here.
constexpr float GAMBIT_LENGTH = 20.0f;

enum Side { WHITE, BLACK };

// Pieces 0-15 are white, 16-31 black; within a side the eight pawns (files
// a to h) come first, then the back rank from a to h.
struct PieceStart {
    PieceKind kind;
    Side side;
    int file, rank; // 0-7: a-h and 1-8
};
PieceStart pieceStart(int piece);

// Scripted moves: the first starts at GAMBIT_FIRST_MOVE seconds, one every
// GAMBIT_MOVE_PERIOD, each taking GAMBIT_MOVE_TIME; a taken piece starts to
// tumble when its taker is GAMBIT_TAKE_AT of the way there and is gone
// GAMBIT_TUMBLE_TIME later.
constexpr float GAMBIT_FIRST_MOVE = 0.6f;
constexpr float GAMBIT_MOVE_PERIOD = 1.4f;
constexpr float GAMBIT_MOVE_TIME = 1.0f;
constexpr float GAMBIT_TAKE_AT = 0.7f;
constexpr float GAMBIT_TUMBLE_TIME = 1.5f;
constexpr float GAMBIT_HOP_HEIGHT = 0.8f * GAMBIT_SQUARE;

struct ScriptMove {
    int fromFile, fromRank, toFile, toRank;
};
// The script's moves in order; *count receives how many.
const ScriptMove* gambitScript(int* count);

// A piece's placement: a point p of its mesh is at rot * p + offset.
struct PiecePose {
    float rot[3][3];
    vec3 offset;
    bool visible;
};

// Every piece's pose at `time` seconds into the effect.
void gambitPoses(float time, PiecePose poses[GAMBIT_PIECES]);

// The centre of square (file, rank) on the board's top.
vec3 squareCentre(int file, int rank);
