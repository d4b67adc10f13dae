#include "effects/gambit_pieces.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A profile point: distance from the axis and height.
struct ProfilePoint {
    float r, y;
};

// The shapes below are drawn for squares 2 units wide.
const float DRAWN_SCALE = GAMBIT_SQUARE / 2;

// Half-profiles from the base's centre up the outside to the top's centre.
// The first and last points lie on the axis; the segments next to them stay
// straight (the flat base and the top's cap), the others are smoothed.
const ProfilePoint PAWN_PROFILE[] = {
    {0, 0},        {0.72f, 0},    {0.72f, 0.12f}, {0.62f, 0.2f},  {0.6f, 0.3f},
    {0.45f, 0.38f}, {0.33f, 0.6f}, {0.26f, 0.86f}, {0.44f, 0.92f}, {0.44f, 0.98f},
    {0.28f, 1.02f}, {0.36f, 1.1f}, {0.42f, 1.26f}, {0.38f, 1.42f}, {0.24f, 1.54f},
    {0, 1.58f},
};
const ProfilePoint ROOK_PROFILE[] = {
    {0, 0},        {0.76f, 0},     {0.76f, 0.14f}, {0.64f, 0.24f}, {0.62f, 0.34f},
    {0.5f, 0.42f},  {0.44f, 0.9f},  {0.44f, 1.2f},  {0.54f, 1.28f}, {0.56f, 1.36f},
    {0.56f, 1.62f}, {0.42f, 1.62f}, {0.4f, 1.5f},   {0, 1.5f},
};
const ProfilePoint KNIGHT_BASE_PROFILE[] = {
    {0, 0},        {0.75f, 0},    {0.75f, 0.14f}, {0.62f, 0.24f}, {0.64f, 0.34f},
    {0.5f, 0.45f}, {0.46f, 0.55f}, {0, 0.6f},
};
const ProfilePoint BISHOP_PROFILE[] = {
    {0, 0},         {0.74f, 0},     {0.74f, 0.14f}, {0.6f, 0.24f},  {0.6f, 0.34f},
    {0.44f, 0.44f}, {0.32f, 0.8f},  {0.26f, 1.2f},  {0.46f, 1.26f}, {0.46f, 1.32f},
    {0.3f, 1.38f},  {0.36f, 1.5f},  {0.42f, 1.7f},  {0.36f, 1.92f}, {0.22f, 2.06f},
    {0.13f, 2.12f}, {0.17f, 2.19f}, {0.1f, 2.26f},  {0, 2.28f},
};
const ProfilePoint QUEEN_PROFILE[] = {
    {0, 0},         {0.8f, 0},      {0.8f, 0.15f},  {0.66f, 0.26f}, {0.66f, 0.36f},
    {0.5f, 0.46f},  {0.36f, 0.9f},  {0.3f, 1.5f},   {0.52f, 1.56f}, {0.52f, 1.62f},
    {0.34f, 1.68f}, {0.4f, 1.8f},   {0.56f, 2.1f},  {0.5f, 2.16f},  {0.3f, 2.2f},
    {0.16f, 2.3f},  {0.19f, 2.4f},  {0.11f, 2.48f}, {0, 2.5f},
};
const ProfilePoint KING_PROFILE[] = {
    {0, 0},         {0.82f, 0},     {0.82f, 0.15f}, {0.68f, 0.26f}, {0.68f, 0.36f},
    {0.52f, 0.46f}, {0.38f, 0.95f}, {0.32f, 1.6f},  {0.54f, 1.66f}, {0.54f, 1.72f},
    {0.36f, 1.78f}, {0.42f, 1.9f},  {0.52f, 2.18f}, {0.3f, 2.26f},  {0, 2.28f},
};

// The knight's head seen from its right side: (forward z, height y),
// counter-clockwise, extruded across x.
const ProfilePoint KNIGHT_HEAD[] = {
    {-0.55f, 0.4f}, {0.45f, 0.4f},  {0.5f, 0.8f},   {0.35f, 1.05f}, {0.8f, 1.35f},
    {0.85f, 1.6f},  {0.55f, 1.8f},  {0.2f, 2.0f},   {0.15f, 2.2f},  {-0.05f, 2.05f},
    {-0.35f, 1.95f}, {-0.55f, 1.6f}, {-0.65f, 1.1f},
};
const float KNIGHT_HEAD_HALF_WIDTH = 0.28f;

typedef std::vector<MeshTriangle> Triangles;

void addTriangle(Triangles* out, vec3 a, vec3 b, vec3 c)
{
    MeshTriangle t;
    t.pts[0] = a;
    t.pts[1] = b;
    t.pts[2] = c;
    out->push_back(t);
}

// a, b, c, d counter-clockwise seen from outside.
void addQuad(Triangles* out, vec3 a, vec3 b, vec3 c, vec3 d)
{
    addTriangle(out, a, b, c);
    addTriangle(out, a, c, d);
}

ProfilePoint catmullRom(ProfilePoint p0, ProfilePoint p1, ProfilePoint p2, ProfilePoint p3, float s)
{
    float s2 = s * s, s3 = s2 * s;
    float w0 = -0.5f * s3 + s2 - 0.5f * s;
    float w1 = 1.5f * s3 - 2.5f * s2 + 1;
    float w2 = -1.5f * s3 + 2 * s2 + 0.5f * s;
    float w3 = 0.5f * s3 - 0.5f * s2;
    return {w0 * p0.r + w1 * p1.r + w2 * p2.r + w3 * p3.r,
            w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y};
}

// The profile with each inner segment smoothed into `steps` pieces.
std::vector<ProfilePoint> sampleProfile(const ProfilePoint* p, int n, int steps)
{
    std::vector<ProfilePoint> out;
    out.push_back(p[0]);
    for (int i = 1; i < n - 2; i++) {
        out.push_back(p[i]);
        for (int k = 1; k < steps; k++)
            out.push_back(catmullRom(p[i - 1], p[i], p[i + 1], p[i + 2], (float)k / steps));
    }
    out.push_back(p[n - 2]);
    out.push_back(p[n - 1]);
    return out;
}

// The surface swept by the profile turning about the y axis. Ring points
// come from one table of angles, so neighbouring quads share their corners
// exactly and the shell is closed.
void addLathe(Triangles* out, const ProfilePoint* profile, int n, int segments)
{
    std::vector<ProfilePoint> p = sampleProfile(profile, n, segments / 16 > 0 ? segments / 16 : 1);
    std::vector<float> c(segments), s(segments);
    for (int j = 0; j < segments; j++) {
        double a = 2 * M_PI * j / segments;
        c[j] = (float)cos(a);
        s[j] = (float)sin(a);
    }
    auto at = [&](ProfilePoint q, int j) {
        j %= segments;
        if (q.r == 0)
            return vec_make(0, q.y, 0);
        return vec_make(q.r * c[j], q.y, q.r * s[j]);
    };
    for (size_t i = 0; i + 1 < p.size(); i++) {
        ProfilePoint lo = p[i], hi = p[i + 1];
        for (int j = 0; j < segments; j++) {
            vec3 a0 = at(lo, j), a1 = at(lo, j + 1), b0 = at(hi, j), b1 = at(hi, j + 1);
            if (lo.r != 0)
                addTriangle(out, a0, b0, a1);
            if (hi.r != 0)
                addTriangle(out, a1, b0, b1);
        }
    }
}

// A closed box, one quad a face.
void addBox(Triangles* out, vec3 lo, vec3 hi)
{
    vec3 p[8];
    for (int k = 0; k < 8; k++)
        p[k] = vec_make(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z);
    addQuad(out, p[0], p[4], p[6], p[2]); // -x
    addQuad(out, p[1], p[3], p[7], p[5]); // +x
    addQuad(out, p[0], p[1], p[5], p[4]); // -y
    addQuad(out, p[2], p[6], p[7], p[3]); // +y
    addQuad(out, p[0], p[2], p[3], p[1]); // -z
    addQuad(out, p[4], p[5], p[7], p[6]); // +z
}

float cross2(ProfilePoint o, ProfilePoint a, ProfilePoint b)
{
    return (a.r - o.r) * (b.y - o.y) - (a.y - o.y) * (b.r - o.r);
}

bool insideTriangle(ProfilePoint p, ProfilePoint a, ProfilePoint b, ProfilePoint c)
{
    return cross2(a, b, p) >= 0 && cross2(b, c, p) >= 0 && cross2(c, a, p) >= 0;
}

// Ear clipping of a simple counter-clockwise polygon: index triples,
// counter-clockwise.
std::vector<int> triangulate(const ProfilePoint* poly, int n)
{
    std::vector<int> left(n), tris;
    for (int i = 0; i < n; i++)
        left[i] = i;
    while (left.size() > 3) {
        size_t m = left.size();
        bool clipped = false;
        for (size_t k = 0; k < m && !clipped; k++) {
            int a = left[(k + m - 1) % m], b = left[k], c = left[(k + 1) % m];
            if (cross2(poly[a], poly[b], poly[c]) <= 0)
                continue; // reflex corner
            bool empty = true;
            for (size_t q = 0; q < m && empty; q++) {
                int o = left[q];
                if (o != a && o != b && o != c && insideTriangle(poly[o], poly[a], poly[b], poly[c]))
                    empty = false;
            }
            if (!empty)
                continue;
            tris.insert(tris.end(), {a, b, c});
            left.erase(left.begin() + (long)k);
            clipped = true;
        }
        if (!clipped)
            abort(); // the silhouette above is simple; this cannot happen
    }
    tris.insert(tris.end(), {left[0], left[1], left[2]});
    return tris;
}

// The silhouette in the (z, y) plane, given a thickness along x.
void addExtrusion(Triangles* out, const ProfilePoint* poly, int n, float halfWidth)
{
    auto at = [&](int i, float x) { return vec_make(x, poly[i].y, poly[i].r); };
    // Counter-clockwise in (z, y) is clockwise seen from +x.
    for (int i = 0; i < n; i++) {
        int k = (i + 1) % n;
        addQuad(out, at(i, -halfWidth), at(i, halfWidth), at(k, halfWidth), at(k, -halfWidth));
    }
    std::vector<int> caps = triangulate(poly, n);
    for (size_t t = 0; t < caps.size(); t += 3) {
        addTriangle(out, at(caps[t], -halfWidth), at(caps[t + 1], -halfWidth),
                    at(caps[t + 2], -halfWidth));
        addTriangle(out, at(caps[t], halfWidth), at(caps[t + 2], halfWidth),
                    at(caps[t + 1], halfWidth));
    }
}

PieceMesh toMesh(const Triangles& t, float scale)
{
    PieceMesh m;
    m.count = t.size();
    m.tris = (MeshTriangle*)malloc(t.size() * sizeof(MeshTriangle));
    if (m.tris == nullptr)
        abort();
    memcpy(m.tris, t.data(), t.size() * sizeof(MeshTriangle));
    m.height = 0;
    for (size_t i = 0; i < m.count; i++)
        for (vec3& p : m.tris[i].pts) {
            p = vec_mul(p, vec_dup(scale));
            m.height = fmaxf(m.height, p.y);
        }
    return m;
}

template <size_t N> PieceMesh latheMesh(const ProfilePoint (&profile)[N], int segments)
{
    Triangles t;
    addLathe(&t, profile, (int)N, segments);
    return toMesh(t, DRAWN_SCALE);
}

PieceMesh knightMesh(int segments)
{
    Triangles t;
    const int n = sizeof KNIGHT_BASE_PROFILE / sizeof KNIGHT_BASE_PROFILE[0];
    addLathe(&t, KNIGHT_BASE_PROFILE, n, segments);
    addExtrusion(&t, KNIGHT_HEAD, sizeof KNIGHT_HEAD / sizeof KNIGHT_HEAD[0],
                 KNIGHT_HEAD_HALF_WIDTH);
    return toMesh(t, DRAWN_SCALE);
}

PieceMesh kingMesh(int segments)
{
    Triangles t;
    const int n = sizeof KING_PROFILE / sizeof KING_PROFILE[0];
    addLathe(&t, KING_PROFILE, n, segments);
    addBox(&t, vec_make(-0.08f, 2.2f, -0.08f), vec_make(0.08f, 2.85f, 0.08f));
    addBox(&t, vec_make(-0.26f, 2.5f, -0.08f), vec_make(0.26f, 2.64f, 0.08f));
    return toMesh(t, DRAWN_SCALE);
}

// The board's top is four blocks of 4 x 4 squares, two triangles each, laid
// so that the checker shader's quarter-edge cells are the squares and the
// corner square of every triangle is dark, as a1 is. The sides and the
// bottom are split to meet the top's block edges.
PieceMesh boardMesh(size_t* topCount)
{
    const float half = 4 * GAMBIT_SQUARE, depth = 0.2f * GAMBIT_SQUARE;
    Triangles t;
    for (int bx = 0; bx < 2; bx++)
        for (int bz = 0; bz < 2; bz++) {
            float x0 = -half + bx * half, z0 = -half + bz * half;
            vec3 p00 = vec_make(x0, 0, z0), p10 = vec_make(x0 + half, 0, z0);
            vec3 p01 = vec_make(x0, 0, z0 + half), p11 = vec_make(x0 + half, 0, z0 + half);
            addTriangle(&t, p00, p01, p10);
            addTriangle(&t, p11, p10, p01);
        }
    *topCount = t.size();
    for (int bx = 0; bx < 2; bx++)
        for (int bz = 0; bz < 2; bz++) {
            float x0 = -half + bx * half, z0 = -half + bz * half;
            addQuad(&t, vec_make(x0, -depth, z0), vec_make(x0 + half, -depth, z0),
                    vec_make(x0 + half, -depth, z0 + half), vec_make(x0, -depth, z0 + half));
        }
    for (int k = 0; k < 2; k++) {
        float a = -half + k * half, b = a + half;
        addQuad(&t, vec_make(a, -depth, -half), vec_make(a, 0, -half), vec_make(b, 0, -half),
                vec_make(b, -depth, -half));
        addQuad(&t, vec_make(a, -depth, half), vec_make(b, -depth, half), vec_make(b, 0, half),
                vec_make(a, 0, half));
        addQuad(&t, vec_make(-half, -depth, a), vec_make(-half, -depth, b), vec_make(-half, 0, b),
                vec_make(-half, 0, a));
        addQuad(&t, vec_make(half, -depth, a), vec_make(half, 0, a), vec_make(half, 0, b),
                vec_make(half, -depth, b));
    }
    return toMesh(t, 1);
}

} // namespace

ChessSet buildChessSet(int segments)
{
    ChessSet set;
    set.pieces[PAWN] = latheMesh(PAWN_PROFILE, segments);
    set.pieces[ROOK] = latheMesh(ROOK_PROFILE, segments);
    set.pieces[KNIGHT] = knightMesh(segments);
    set.pieces[BISHOP] = latheMesh(BISHOP_PROFILE, segments);
    set.pieces[QUEEN] = latheMesh(QUEEN_PROFILE, segments);
    set.pieces[KING] = kingMesh(segments);
    set.board = boardMesh(&set.boardTop);
    return set;
}

void freeChessSet(ChessSet* set)
{
    for (PieceMesh& m : set->pieces)
        free(m.tris);
    free(set->board.tris);
    *set = ChessSet{};
}

size_t chessSetTriangles(const ChessSet* set)
{
    // Per side: 8 pawns, 2 rooks, 2 knights, 2 bishops, a queen and a king.
    const int perSide[PIECE_KINDS] = {8, 2, 2, 2, 1, 1};
    size_t n = set->board.count;
    for (int k = 0; k < PIECE_KINDS; k++)
        n += 2 * perSide[k] * set->pieces[k].count;
    return n;
}
