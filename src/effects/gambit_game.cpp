#include "effects/gambit_game.h"

#include <cmath>

namespace {

// Files a-h as 0-7, ranks 1-8 as 0-7.
#define SQ(f, r) (f) - 'a', (r) - 1

// A Scandinavian opening in which both sides take three times.
const ScriptMove SCRIPT[] = {
    {SQ('e', 2), SQ('e', 4)}, {SQ('d', 7), SQ('d', 5)}, // 1. e4 d5
    {SQ('e', 4), SQ('d', 5)}, {SQ('d', 8), SQ('d', 5)}, // 2. exd5 Qxd5
    {SQ('b', 1), SQ('c', 3)}, {SQ('d', 5), SQ('a', 5)}, // 3. Nc3 Qa5
    {SQ('d', 2), SQ('d', 4)}, {SQ('g', 8), SQ('f', 6)}, // 4. d4 Nf6
    {SQ('g', 1), SQ('f', 3)}, {SQ('c', 8), SQ('f', 5)}, // 5. Nf3 Bf5
    {SQ('f', 1), SQ('c', 4)}, {SQ('f', 5), SQ('c', 2)}, // 6. Bc4 Bxc2
    {SQ('d', 1), SQ('c', 2)},                           // 7. Qxc2
};
#undef SQ
const int SCRIPT_MOVES = sizeof SCRIPT / sizeof SCRIPT[0];

const PieceKind BACK_RANK[8] = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};

float smoothStep(float s)
{
    return s * s * (3 - 2 * s);
}

float clamp01(float s)
{
    return s < 0 ? 0 : (s > 1 ? 1 : s);
}

void setIdentity(float m[3][3])
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m[i][j] = i == j ? 1.0f : 0.0f;
}

// Rotation by `angle` about the unit axis (Rodrigues).
void setRotation(float m[3][3], vec3 axis, float angle)
{
    float c = cosf(angle), s = sinf(angle), k = 1 - c;
    float x = axis.x, y = axis.y, z = axis.z;
    m[0][0] = c + x * x * k;
    m[0][1] = x * y * k - z * s;
    m[0][2] = x * z * k + y * s;
    m[1][0] = y * x * k + z * s;
    m[1][1] = c + y * y * k;
    m[1][2] = y * z * k - x * s;
    m[2][0] = z * x * k - y * s;
    m[2][1] = z * y * k + x * s;
    m[2][2] = c + z * z * k;
}

void multiply(const float a[3][3], const float b[3][3], float out[3][3])
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

vec3 apply(const float m[3][3], vec3 p)
{
    return vec_make(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z,
                    m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
                    m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z);
}

// A piece's motion so far, as the script's replay leaves it.
struct Track {
    vec3 at;         // where it stands, or where its last move started
    vec3 to;         // where its current move ends
    float moveStart; // of its current or last move; -1 when it never moved
    bool hops;
    float takenAt;   // when it started to tumble; -1 while on the board
};

// Upright, facing the other side (a knight looks along its own +z).
void standingPose(Side side, float extraYaw, PiecePose* pose)
{
    float yaw = (side == WHITE ? 0.0f : (float)M_PI) + extraYaw;
    setRotation(pose->rot, vec_make(0, 1, 0), yaw);
    pose->visible = true;
}

void tumblingPose(const Track& t, Side side, float time, PiecePose* pose)
{
    float s = (time - t.takenAt) / GAMBIT_TUMBLE_TIME;
    if (s >= 1) {
        setIdentity(pose->rot);
        pose->offset = vec_make(0, 0, 0);
        pose->visible = false;
        return;
    }
    // Off the nearer side edge along x: it passes the edge at s = 0.4, a
    // little above the board, then falls away below it.
    float edge = 4 * GAMBIT_SQUARE;
    float dir = t.at.x < 0 ? -1.0f : 1.0f;
    float reach = (edge - fabsf(t.at.x) + 0.5f * GAMBIT_SQUARE) / 0.4f;
    vec3 base = vec_make(t.at.x + dir * reach * s, 0.5f * GAMBIT_SQUARE * (4 * s - 10 * s * s), t.at.z);

    PiecePose upright;
    standingPose(side, 0, &upright);
    float tumble[3][3];
    setRotation(tumble, vec_make(0, 0, -dir), 3 * (float)M_PI * s);
    multiply(tumble, upright.rot, pose->rot);
    // Turned about its middle, not its base.
    vec3 middle = vec_make(0, 0.3f * GAMBIT_SQUARE, 0);
    pose->offset = vec_add(base, vec_sub(middle, apply(tumble, middle)));
    pose->visible = true;
}

} // namespace

PieceStart pieceStart(int piece)
{
    PieceStart p;
    p.side = piece < 16 ? WHITE : BLACK;
    int k = piece % 16;
    p.file = k % 8;
    bool pawn = k < 8;
    p.kind = pawn ? PAWN : BACK_RANK[p.file];
    p.rank = p.side == WHITE ? (pawn ? 1 : 0) : (pawn ? 6 : 7);
    return p;
}

const ScriptMove* gambitScript(int* count)
{
    *count = SCRIPT_MOVES;
    return SCRIPT;
}

vec3 squareCentre(int file, int rank)
{
    return vec_make((file - 3.5f) * GAMBIT_SQUARE, 0, (rank - 3.5f) * GAMBIT_SQUARE);
}

void gambitPoses(float time, PiecePose poses[GAMBIT_PIECES])
{
    int board[8][8];
    Track track[GAMBIT_PIECES];
    for (int f = 0; f < 8; f++)
        for (int r = 0; r < 8; r++)
            board[f][r] = -1;
    for (int i = 0; i < GAMBIT_PIECES; i++) {
        PieceStart p = pieceStart(i);
        board[p.file][p.rank] = i;
        track[i] = {squareCentre(p.file, p.rank), squareCentre(p.file, p.rank), -1, false, -1};
    }

    // Replay the moves begun by `time`; a move still under way leaves its
    // piece between its squares.
    for (int m = 0; m < SCRIPT_MOVES; m++) {
        float start = GAMBIT_FIRST_MOVE + m * GAMBIT_MOVE_PERIOD;
        if (time < start)
            break;
        const ScriptMove& mv = SCRIPT[m];
        int mover = board[mv.fromFile][mv.fromRank];
        int taken = board[mv.toFile][mv.toRank];
        board[mv.fromFile][mv.fromRank] = -1;
        board[mv.toFile][mv.toRank] = mover;
        Track& t = track[mover];
        t.at = squareCentre(mv.fromFile, mv.fromRank);
        t.to = squareCentre(mv.toFile, mv.toRank);
        t.moveStart = start;
        t.hops = pieceStart(mover).kind == KNIGHT;
        if (taken >= 0)
            track[taken].takenAt = start + GAMBIT_TAKE_AT * GAMBIT_MOVE_TIME;
        if (time >= start + GAMBIT_MOVE_TIME)
            t.at = t.to, t.moveStart = -1;
    }

    for (int i = 0; i < GAMBIT_PIECES; i++) {
        const Track& t = track[i];
        PieceStart p = pieceStart(i);
        if (t.takenAt >= 0 && time >= t.takenAt) {
            tumblingPose(t, p.side, time, &poses[i]);
            continue;
        }
        if (t.moveStart < 0) {
            standingPose(p.side, 0, &poses[i]);
            poses[i].offset = t.at;
            continue;
        }
        float s = clamp01((time - t.moveStart) / GAMBIT_MOVE_TIME);
        float e = smoothStep(s);
        vec3 at = vec_add(t.at, vec_mul(vec_sub(t.to, t.at), vec_dup(e)));
        if (t.hops)
            at.y = 4 * GAMBIT_HOP_HEIGHT * e * (1 - e);
        standingPose(p.side, t.hops ? 2 * (float)M_PI * e : 0, &poses[i]);
        poses[i].offset = at;
    }
}
