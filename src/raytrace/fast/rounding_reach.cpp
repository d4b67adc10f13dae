// The rounding reach of the intersection tests (see rounding_reach.h).
#include "raytrace/fast/rounding_reach.h"

#include <cmath>

#include "raytrace/intersect.h"

namespace {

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

} // namespace

double spread(const double v[3])
{
    return std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]);
}

// The triangle test takes a ray as parallel when |a| = |U . (d x V)| is
// below TRIANGLE_PARALLEL_THRESHOLD. That is |d . (V x U)|, at most |U x V|
// for a unit direction, and its rounding moves it by PARALLEL_ROUNDING
// |U| |V| at most, so a triangle below that is hit by no ray, from any
// origin.
namespace {

// The same from |U x V|^2 and |U| |V| as spread bounds them.
bool tooFlatToHit(const double N[3], double P)
{
    const double N2 = N[0] * N[0] + N[1] * N[1] + N[2] * N[2], room = LEAST_ACCEPTED_A - PARALLEL_ROUNDING * P;
    return room > 0 && N2 < room * room;
}

} // namespace

bool triangleNeverHit(const PackedTriangle& t)
{
    const double U[3] = {t.u[0], t.u[1], t.u[2]}, V[3] = {t.v[0], t.v[1], t.v[2]};
    const double N[3] = {U[1] * V[2] - U[2] * V[1], U[2] * V[0] - U[0] * V[2], U[0] * V[1] - U[1] * V[0]};
    return tooFlatToHit(N, spread(U) * spread(V));
}

bool sceneTriangleNeverHit(const PackedScene* s, const PackedTriangle& t)
{
    return s->corners == nullptr && triangleNeverHit(t);
}

// Through rounding, the point origin + t d of a ray the test accepts (its own
// t and d) may lie a little off the triangle. u, v and t come from dot
// products of the edges U, V and the origin's offset s, each within about 8
// roundoffs of its terms' sizes, divided by a (|a| at least LEAST_ACCEPTED_A where a
// ray is accepted); summed over u, v and t that puts the point within 32
// roundoffs of |U| |V| L / |a|, plus 4 of L, of the triangle, L being |s| +
// |U| + |V| and how far the point may be off. Twice that is allowed for,
// and the rounding of the corners as floats. A ray meeting the triangle's
// plane at distance t has |a| = |s . (U x V)| / t, so for a triangle that
// faces the origin |a| is bounded far above the threshold. Lengths are bounded by
// spread, which spares the square roots in a loop over every triangle.
TriangleReach triangleReach(const double origin[3], const PackedTriangle& t)
{
    double U[3], V[3], s[3], corner[3];
    for (int k = 0; k < 3; k++) {
        U[k] = t.u[k];
        V[k] = t.v[k];
        s[k] = origin[k] - t.pt0[k];
        corner[k] = t.pt0[k];
    }
    const double N[3] = {U[1] * V[2] - U[2] * V[1], U[2] * V[0] - U[0] * V[2], U[0] * V[1] - U[1] * V[0]};
    const double lu = spread(U), lv = spread(V), ls = spread(s), ln = spread(N), P = lu * lv;
    const double u = ROUNDOFF, least = LEAST_ACCEPTED_A;
    TriangleReach r;
    r.never = tooFlatToHit(N, P);
    const double reach = ls + lu + lv;
    const double corners = 4 * u * (spread(corner) + (lu > lv ? lu : lv));
    const double height = std::fabs(s[0] * N[0] + s[1] * N[1] + s[2] * N[2]) - 2 * u * ls * ln;
    // Each bound on the slack bounds how far along a ray a hit can be, and
    // so |a| from below, which gives a tighter slack; twice is enough for
    // a large triangle facing the origin, and once where the first bound is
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
// origin + t d for the rounding of t itself.
double sphereReach(const double origin[3], const PackedSphere& S)
{
    double o2 = 0, c2 = 0;
    for (int k = 0; k < 3; k++) {
        double o = S.centre[k] - origin[k];
        o2 += o * o;
        c2 += (double)S.centre[k] * S.centre[k];
    }
    const double u = ROUNDOFF, r = std::fabs(S.radius);
    return 1.0001 * std::sqrt(r * r + 64 * u * o2) + 32 * u * std::sqrt(o2) + 4 * u * (std::sqrt(c2) + r);
}

// triangleReach's bound before it learns how the triangle faces the origin
// (|a| only known to be at least the threshold), for origins up to `far`
// from the first corner as spread measures it: it grows with that distance,
// so it holds for every origin nearer.
double triangleSlackWithin(double far, const PackedTriangle& t)
{
    double U[3], V[3], corner[3];
    for (int k = 0; k < 3; k++) {
        U[k] = t.u[k];
        V[k] = t.v[k];
        corner[k] = t.pt0[k];
    }
    const double lu = spread(U), lv = spread(V), P = lu * lv, u = ROUNDOFF, least = LEAST_ACCEPTED_A;
    const double reach = far + lu + lv;
    const double corners = 4 * u * (spread(corner) + (lu > lv ? lu : lv));
    const double first = 64 * u * P * reach / least + 8 * u * reach;
    return 64 * u * P * (reach + first) / least + 8 * u * (reach + first) + corners;
}

double sphereSlackWithin(double far, const PackedSphere& S)
{
    double c2 = 0;
    for (int k = 0; k < 3; k++)
        c2 += (double)S.centre[k] * S.centre[k];
    const double u = ROUNDOFF, r = std::fabs(S.radius), o2 = far * far;
    return 1.0001 * std::sqrt(r * r + 64 * u * o2) + 32 * u * far + 4 * u * (std::sqrt(c2) + r);
}

namespace {

// The edges' spread, largest first: a bound on the triangle's diameter.
double edgeSpread(const PackedTriangle& t)
{
    double U[3], V[3], W[3];
    for (int k = 0; k < 3; k++) {
        U[k] = t.u[k];
        V[k] = t.v[k];
        W[k] = V[k] - U[k];
    }
    const double lu = spread(U), lv = spread(V), lw = spread(W);
    return lu > lv ? (lu > lw ? lu : lw) : (lv > lw ? lv : lw);
}

// How far the packed first corner and edges can put the corners they
// stand for from the mesh's own (see triangleReach).
double packedCorners(const PackedTriangle& t)
{
    const double U[3] = {t.u[0], t.u[1], t.u[2]}, V[3] = {t.v[0], t.v[1], t.v[2]};
    const double corner[3] = {t.pt0[0], t.pt0[1], t.pt0[2]};
    const double lu = spread(U), lv = spread(V);
    return 4 * ROUNDOFF * (spread(corner) + (lu > lv ? lu : lv));
}

// The watertight test's bounds for corners up to `reach` from the origin
// (spread), `diameter` apart, given |N . d| >= least for the rays it
// accepts (0 when nothing better is known) and the rounding of the packed
// corners.
//
// A corner P is taken across the ray to c = (P - O) x d, whose two
// components q the test keeps are within `placed` = 8 roundoffs of `reach`
// of their exact values; the sides are exact on those points, so an
// accepted ray passes within `off` = 2 * sqrt(3) placed of the triangle (c
// is square to d and the component left out is at most sqrt(2) |q|). The
// hit H = O + t d and the point Q of the triangle with the test's weights w
// differ by t's own rounding along the ray (`along`, 16 roundoffs of
// reach) and by sum w_i c_i across it. That sum is within diameter + off of
// the ray, as a mean of corners near it; and, with each side in floats
// within 3 roundoffs of m^2 (m the largest |q|), the weights are those of
// the ray's own point to within 9 u m^3 / det, det the sum of the sides,
// at least |N . d| / sqrt(3) less what rounding moves it by.
// The three roundings named above, for corners up to `reach` from the
// origin.
struct WatertightRounding {
    double placed, off, along;
};

WatertightRounding watertightRounding(double reach)
{
    const double placed = 8 * ROUNDOFF * reach;
    return WatertightRounding{placed, 4 * placed, 16 * ROUNDOFF * reach};
}

double watertightSlack(double reach, double diameter, double least, double corners)
{
    const WatertightRounding r = watertightRounding(reach);
    const double u = ROUNDOFF, placed = r.placed, off = r.off, along = r.along;
    const double m = diameter + off + placed;
    double across = diameter + off;
    const double det = least / 1.7320508 - 12 * placed * m - 12 * u * m * m;
    if (det > 0) {
        const double fine = 1.7320508 * (9 * u * m * m * m / det + placed);
        across = fine < across ? fine : across;
    }
    // Twice that is allowed for.
    return 2 * (across + along) + corners;
}

} // namespace

// The least |N . d| of an accepted ray: it passes within `off` of a point
// X of the triangle no farther than reach, so |N . d| t_X is at least
// |N . s| less |N| off.
TriangleReach watertightReach(const double origin[3], const PackedTriangle& t)
{
    double s[3];
    for (int k = 0; k < 3; k++)
        s[k] = origin[k] - t.pt0[k];
    const double U[3] = {t.u[0], t.u[1], t.u[2]}, V[3] = {t.v[0], t.v[1], t.v[2]};
    const double N[3] = {U[1] * V[2] - U[2] * V[1], U[2] * V[0] - U[0] * V[2], U[0] * V[1] - U[1] * V[0]};
    const double lu = spread(U), lv = spread(V), ls = spread(s), ln = spread(N), u = ROUNDOFF;
    const double reach = ls + lu + lv, corners = packedCorners(t);
    const double off = watertightRounding(reach).off + corners;
    const double height = std::fabs(s[0] * N[0] + s[1] * N[1] + s[2] * N[2]) - 4 * u * ls * ln - ln * off;
    const double least = height > 0 ? height / (reach * (1 + 16 * u)) : 0;
    TriangleReach r;
    r.never = false;
    r.slack = watertightSlack(reach, edgeSpread(t) + 2 * corners, least, corners);
    r.size = reach;
    return r;
}

// The depths are those of the corners along the ray's major axis, divided
// by its component there (at least 1 / sqrt(3) of a unit direction): they
// span at most sqrt(3) times the corners' spread, and X lies among them
// within sqrt(3) times `off`. The hit's own rounding adds `along`, as in
// watertightSlack, and twice the sum is allowed for.
WatertightWithin watertightWithin(double far, const PackedTriangle& t)
{
    const double U[3] = {t.u[0], t.u[1], t.u[2]}, V[3] = {t.v[0], t.v[1], t.v[2]};
    const double corners = packedCorners(t);
    const WatertightRounding r = watertightRounding(far + spread(U) + spread(V));
    WatertightWithin w;
    w.near = 2 * (r.off + corners);
    w.stray = 2 * (1.7320508 * (edgeSpread(t) + 2 * corners + r.off) + r.along);
    return w;
}

TriangleReach sceneTriangleReach(const PackedScene* s, const double origin[3], const PackedTriangle& t)
{
    return s->corners != nullptr ? watertightReach(origin, t) : triangleReach(origin, t);
}
