// Must bound: see camera_reach.h. The bounds below follow the operations of
// the sphere and triangle tests, allowing a generous number of unit
// roundoffs for each.
#include "raytrace/fast/camera_reach.h"

#include <cmath>

#include "raytrace/fast/rounding_reach.h"

namespace camera_detail {

namespace {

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
    const TriangleReach reach = sceneTriangleReach(s, projection.eye, s->tris[i]);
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
    const double reach = sphereReach(projection.eye, S);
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
