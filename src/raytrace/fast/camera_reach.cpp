// Must bound: see camera_reach.h. The bounds below follow the operations of
// the sphere and triangle tests, allowing a generous number of unit
// roundoffs for each.
#include "raytrace/fast/camera_reach.h"

#include <cmath>

#include "raytrace/intersect.h"

namespace camera_detail {

namespace {

// The sum of the absolute components, never below the length.
double spread(const double v[3])
{
    return std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]);
}

// What the preparation of a frame knows of a triangle.
struct TriangleReach {
    bool never;   // no ray can pass its test
    double slack; // how far from it a hit can lie
    double size;  // its distance from the eye and its edges' size, as spread sums them
};

// The least |a| of a ray the triangle test accepts: its parallel threshold,
// taken a little lower so that the threshold's own rounding cannot matter.
// Written out, not worked out from the threshold, so that the bounds below
// keep their bits; the check ties the two together.
constexpr double LEAST_ACCEPTED_A = 0.9999e-4;
static_assert(LEAST_ACCEPTED_A < TRIANGLE_PARALLEL_THRESHOLD && LEAST_ACCEPTED_A > 0.999 * TRIANGLE_PARALLEL_THRESHOLD,
              "the triangle reach's least |a| sits just below the triangle test's parallel threshold");

// How far the rounding of the triangle test's a can move it, as a share of
// |U| |V|: a few float steps at most.
const double PARALLEL_ROUNDING = 1e-6;

// The triangle test takes a ray as parallel when |a| = |U . (d x V)| is
// below TRIANGLE_PARALLEL_THRESHOLD. That is |d . (V x U)|, at most |U x V|
// for a unit direction, and its rounding moves it by PARALLEL_ROUNDING
// |U| |V| at most, so a triangle below that is hit by no ray.
//
// Through rounding, the point eye + t d of a ray the test accepts (its own
// t and d) may lie a little off the triangle. u, v and t come from dot
// products of the edges U, V and the eye's offset s, each within about 8
// roundoffs of its terms' sizes, divided by a (|a| at least
// LEAST_ACCEPTED_A where a ray is accepted); summed over u, v and t that
// puts the point within 32 roundoffs of |U| |V| L / |a|, plus 4 of L, of
// the triangle, L being |s| + |U| + |V| and how far the point may be off.
// Twice that is allowed for, and the rounding of the corners as floats. A
// ray meeting the triangle's plane at distance t has |a| = |s . (U x V)| /
// t, so for a triangle that faces the eye |a| is bounded far above the
// threshold. Lengths are bounded by spread, which spares the square roots
// in a loop over every triangle.
TriangleReach triangleReach(const Projection& p, const PackedTriangle& t)
{
    double U[3], V[3], s[3], corner[3];
    for (int k = 0; k < 3; k++) {
        U[k] = t.u[k];
        V[k] = t.v[k];
        s[k] = p.eye[k] - t.pt0[k];
        corner[k] = t.pt0[k];
    }
    const double N[3] = {U[1] * V[2] - U[2] * V[1], U[2] * V[0] - U[0] * V[2], U[0] * V[1] - U[1] * V[0]};
    const double lu = spread(U), lv = spread(V), ls = spread(s), ln = spread(N), P = lu * lv;
    const double u = ROUNDOFF, least = LEAST_ACCEPTED_A;
    TriangleReach r;
    const double N2 = N[0] * N[0] + N[1] * N[1] + N[2] * N[2], room = least - PARALLEL_ROUNDING * P;
    r.never = room > 0 && N2 < room * room;
    const double reach = ls + lu + lv;
    const double corners = 4 * u * (spread(corner) + (lu > lv ? lu : lv));
    const double height = std::fabs(s[0] * N[0] + s[1] * N[1] + s[2] * N[2]) - 2 * u * ls * ln;
    // Each bound on the slack bounds how far along a ray a hit can be, and
    // so |a| from below, which gives a tighter slack; twice is enough for
    // a large triangle facing the eye, and once where the first bound is
    // already below a ten-thousandth of that distance.
    double slack = 64 * u * P * reach / least + 8 * u * reach;
    for (int pass = 0; pass < 2 && (pass == 0 || slack > 1e-4 * reach); pass++) {
        const double far = (reach + slack) * (1 + 16 * u);
        const double facing = height / far - 8 * u * P;
        const double a = facing > least ? facing : least;
        slack = 64 * u * P * (reach + slack) / a + 8 * u * (reach + slack) + corners;
    }
    r.slack = slack;
    r.size = reach;
    return r;
}

// How far from its centre the sphere test can put a hit. It compares d2 =
// o . o - (o . d)^2 with r^2 in floats; d2 is within about 20 roundoffs of
// |o|^2 of the centre's squared distance from the ray, so rays passing up to
// about 0.005 |o| from a far small sphere's centre may count as hits, at a
// t up to as far before it. The bound allows 64 roundoffs, and the point
// eye + t d for the rounding of t itself.
double sphereReach(const Projection& p, const PackedSphere& S)
{
    double o2 = 0, c2 = 0;
    for (int k = 0; k < 3; k++) {
        double o = S.centre[k] - p.eye[k];
        o2 += o * o;
        c2 += (double)S.centre[k] * S.centre[k];
    }
    const double u = ROUNDOFF, r = std::fabs(S.radius);
    return 1.0001 * std::sqrt(r * r + 64 * u * o2) + 32 * u * std::sqrt(o2) + 4 * u * (std::sqrt(c2) + r);
}

// Floats not above and not below x: moved away by more than the half float
// step that rounding to a float can go back.
float below(double x)
{
    return (float)(x - std::fabs(x) * 0x1p-22);
}

float above(double x)
{
    return (float)(x + std::fabs(x) * 0x1p-22);
}

// Triangles whose test's rounding can reach far beyond them (long slivers
// near the parallel threshold, where a and the dot products are mostly
// rounding): grown by that much they would sit in nearly every box, so
// instead they stay out of the recursion and are tested on every ray of
// the tiles their rectangle reaches.
bool isWild(const TriangleReach& r, const Projection& p)
{
    return p.usable && r.slack > 0.01 * r.size;
}

// Triangles whose rectangle is more than 4 pixels wide or tall leave the
// recursion too, and are tested once on every ray of their rectangle in
// each tile they reach, before it, as wild ones are. A large one (a floor,
// a board under small pieces) would reach most boxes of a tile's recursion
// and be tested again on the same rays in leaf after leaf; for a middling
// one the splits and filters that would bring it to its rays cost more than
// testing it on them. Measured on the gambit set (205 k triangles at 64
// segments, tiles of 16): against rectangles of more than 16 pixels, 8
// gave 4 % fewer instructions a frame and 4 gave 15 % fewer, with the
// scaled spheres, Wuson, the spider and the eye inside a sphere no worse;
// taking every triangle out gave 8 % fewer on gambit still, but leaves no
// recursion to cull what lies behind, which a scene seen through many
// layers would pay for.
const int LARGE_PIXELS = 4;

bool isLarge(const PixelRect& r)
{
    return r.x1 - r.x0 >= LARGE_PIXELS || r.y1 - r.y0 >= LARGE_PIXELS;
}

// Triangle i's grown extents and rectangle into e and r, its box into
// [blo, bhi] unless it is wild; whether it is.
bool reachTriangle(const Projection& projection, const PackedScene* s, int i, const Extents& e, const PrimitiveReach& r,
                   float blo[3], float bhi[3])
{
    const TriangleReach reach = triangleReach(projection, s->tris[i]);
    if (reach.never) {
        r.wild[i] = false;
        r.triRects[i] = NO_PIXELS;
        return false;
    }
    const double slack = reach.slack;
    float lo[3], hi[3];
    for (int k = 0; k < 3; k++) {
        lo[k] = e.triLo[k][i] = below(e.triLo[k][i] - slack);
        hi[k] = e.triHi[k][i] = above(e.triHi[k][i] + slack);
    }
    r.triRects[i] = pixelsSeeingTriangle(projection, s->tris[i], slack, lo, hi);
    r.wild[i] = isWild(reach, projection) || (projection.usable && isLarge(r.triRects[i]));
    for (int k = 0; k < 3; k++) {
        blo[k] = !r.wild[i] && lo[k] < blo[k] ? lo[k] : blo[k];
        bhi[k] = !r.wild[i] && hi[k] > bhi[k] ? hi[k] : bhi[k];
    }
    return r.wild[i];
}

// Sphere i's grown extents and rectangle into e and r, its box into
// [blo, bhi].
void reachSphere(const Projection& projection, const PackedScene* s, int i, const Extents& e, const PrimitiveReach& r,
                 float blo[3], float bhi[3])
{
    const PackedSphere& S = s->spheres[i];
    const double reach = sphereReach(projection, S);
    float lo[3], hi[3];
    for (int k = 0; k < 3; k++) {
        lo[k] = e.sphereLo[k][i] = below(S.centre[k] - reach);
        hi[k] = e.sphereHi[k][i] = above(S.centre[k] + reach);
        blo[k] = lo[k] < blo[k] ? lo[k] : blo[k];
        bhi[k] = hi[k] > bhi[k] ? hi[k] : bhi[k];
    }
    r.sphereRects[i] = pixelsSeeingBox(projection, viewBox(projection, lo, hi), lo, hi);
}

} // namespace

PrimitiveReach reachEveryPrimitive(const Projection& projection, const PackedScene* s, const Extents& e, AABB* bounds,
                                   Arena* a)
{
    PrimitiveReach r;
    r.triRects = takeArray<PixelRect>(a, s->numtris);
    r.sphereRects = takeArray<PixelRect>(a, s->numspheres);
    r.wild = takeArray<bool>(a, s->numtris);
    int numWild = 0;
#pragma omp parallel
    {
        float blo[3], bhi[3];
        for (int k = 0; k < 3; k++) {
            blo[k] = bounds->min.xyz[k];
            bhi[k] = bounds->max.xyz[k];
        }
#pragma omp for schedule(static) nowait reduction(+ : numWild)
        for (int i = 0; i < s->numtris; i++)
            numWild += reachTriangle(projection, s, i, e, r, blo, bhi);
#pragma omp for schedule(static) nowait
        for (int i = 0; i < s->numspheres; i++)
            reachSphere(projection, s, i, e, r, blo, bhi);
#pragma omp critical
        for (int k = 0; k < 3; k++) {
            bounds->min.xyz[k] = blo[k] < bounds->min.xyz[k] ? blo[k] : bounds->min.xyz[k];
            bounds->max.xyz[k] = bhi[k] > bounds->max.xyz[k] ? bhi[k] : bounds->max.xyz[k];
        }
    }
    r.numWild = numWild;
    return r;
}

} // namespace camera_detail
