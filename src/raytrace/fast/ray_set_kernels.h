// Must equal traceRaySetBrute (raytrace/ray_set.h) on the rays and
// primitives they are given, lane for lane and bit for bit on every vector
// path: the same t, u, v and key kept, by the same closest-hit rule.
//
// The leaf kernels of the ray-set traversal (dacrt_rays.h), one table per
// instruction set (simd_path.h). Internal to the ray tracer.
#pragma once

#include <cmath>

#include "raytrace/fast/simd_path.h"
#include "raytrace/intersect.h"
#include "raytrace/ray_set.h"
#include "raytrace/watertight.h"

// A triangle readied for rays that all start at one origin O: the parts of
// the triangle test that depend on the origin and not on the direction,
// worked out once with the test's own operations (s = O - pt0, q = s x U,
// and V . q), so that each lane computes the rest and gets the same bits.
struct SharedTriangle {
    float u[3], v[3]; // the edges U and V
    float s[3];
    float q[3];
    float vq;
    int key;
};

// A sphere readied likewise: o = centre - O and o . o.
struct SharedSphere {
    float o[3];
    float oo;
    float r2; // radius * radius
    int key;
};

// The primitives a leaf tests: list[0 .. spheres) are positions in the
// sphere array, list[spheres .. count) triangle positions plus triBase.
struct LeafPrims {
    const int* list;
    int count;
    int spheres;
    int triBase;
};

// A box for the segment filter: its corners in floats, rounded outwards.
struct SegmentBox {
    float lo[3], hi[3];
};

// What the segment filter reads of a ray that does not change as it is
// traced, in one record: its origin, the reciprocals of its direction's
// components (NaN where a component is too small for its reciprocal to be
// safe), where its segment starts and how far beyond its current t it
// ends (its tmin and its current t moved apart by as much as a hit can
// stray from where the ray meets its primitive's box).
struct SegmentRay {
    float o[3], inv[3], start, beyond;
};

// How far the segment filter widens each ray's span within a box, as a
// share of its ends and a floor: its float operations (a difference, a
// reciprocal and their product, each a half part in 2^24 off) put an end
// at most a few parts in 2^24 off, and denormal ends far less than the
// floor off.
const float SEGMENT_SHARE = 1e-6f;
const float SEGMENT_FLOOR = 1e-30f;

// What placing rays on the cube of directions around their shared origin
// finds on one face: the extent of their positions, of their tmin and t,
// their count and their directions' largest square length.
struct PlacedFace {
    float x0, y0, x1, y1;
    float tmin, tmax;
    int count;
    float longest2;
};
// A face no ray has reached.
const PlacedFace PLACED_NONE = {INFINITY, INFINITY, -INFINITY, -INFINITY, INFINITY, 0, 0, 0};

// A rectangle of a face's positions on the cube of directions around an
// origin (rays_internal.h), empty where x0 > x1.
struct FaceRect {
    float x0, y0, x1, y1;
};

const FaceRect NOWHERE = {1, 1, -1, -1};

// What a triangle's rectangle on a face is made from besides the triangle:
// the origin, the face, the rectangle `all` its rays lie in and the span
// of their tmin and t (rays_face_rects.cpp).
struct FaceOfRays {
    double origin[3];
    int face;
    FaceRect all;
    double tmin, tmax;
};

// The allowances of those rectangles, the same in the plain rule and the
// vector one so that both give the same bits (rays_face_rects.cpp says
// why each is enough): how much positions are grown beside a hit's slack,
// the share by which that growth is rounded up, the share of the sizes by
// which a triangle's nearest depth must clear the slack to count as in
// front of the face, and the share by which distances are rounded.
const double POSITION_MARGIN = 1e-6;
const double GROWTH_ROUNDING = 1e-9;
const double IN_FRONT_SHARE = 1e-9;
const double DISTANCE_ROUNDING = 1e-4;

struct RaySetKernels {
    // The rays of r at list[0 .. n), which all start at the origin the
    // primitives were readied for (their origins are not read), against
    // each group's spheres, then its triangles, group after group. With
    // `any`, a ray that has a hit stops testing. nearest[i], by triangle, is
    // a distance below every hit triangle i's test can give these rays.
    void (*sharedLeaf)(RaySet* r, const int* list, int n, const SharedTriangle* tris, const float* nearest,
                       const SharedSphere* spheres, const LeafPrims* groups, int ngroups, int any);
    // The same for rays with origins of their own, against packed primitives.
    void (*leaf)(RaySet* r, const int* list, int n, const PackedTriangle* tris, const PackedSphere* spheres,
                 const LeafPrims* groups, int ngroups, int any);
    // sharedLeaf and leaf with the watertight triangle test: the triangles
    // as their corners seen from the shared origin, or as their corners by
    // key.
    void (*sharedLeafWatertight)(RaySet* r, const int* list, int n, const CornerOffsets* tris,
                                 const float* nearest, const SharedSphere* spheres, const LeafPrims* groups, int ngroups, int any);
    void (*leafWatertight)(RaySet* r, const int* list, int n, const PackedTriangle* tris,
                           const TriangleCorners* corners, const PackedSphere* spheres, const LeafPrims* groups,
                           int ngroups, int any);
    // Of the rays at rays[0 .. n), those whose segment (from its start to
    // its current t and beyond, see SegmentRay) meets the box, or might: a
    // ray whose segment meets it is never left out. seg[i] is ray i's
    // record; rays with a NaN reciprocal go to `odd` (their count to
    // *nodd) for an exact test of the caller's. With `any`, rays that have
    // a hit go nowhere. Returns how many go to `meeting`, which must have
    // room for n + lanes; both lists keep the rays' order.
    int (*segmentsMeeting)(const RaySet* r, const SegmentRay* seg, const int* rays, int n, const SegmentBox& box,
                           int any, int* meeting, int* odd, int* nodd);
    // Places the rays from .. to of r on the cube of directions around
    // their shared origin: each ray's face (+x, -x, +y, -y, +z, -z) is its
    // direction's largest component, its position on the face (px, py) the
    // two next components over that one's size (each a product with the
    // reciprocal, a few roundoffs off the quotient: the rectangles' margins
    // allow far more), and its cell (face f's tile
    // (x, y) of side x side, as tileOf finds them, is (f side + y) side +
    // x), -1 for a ray that can hit nothing (raySetRayValid); faces[f] is
    // widened by face f's rays. px and py are left undefined for the others.
    void (*placeSpan)(const RaySet* r, int from, int to, int side, float* px, float* py, int* cell,
                      PlacedFace* faces);
    // The rectangles on a face of triangles from .. to of tris (reach and
    // nearest by triangle, as reachFromOrigin and nearestFromOrigin give
    // them), into rects by triangle, for those the plain rule sends to
    // NOWHERE or places wholly in front of the face; the others' positions
    // go to `left`, their count returned, for the plain rule.
    int (*rectsInFront)(const PackedTriangle* tris, const float* reach, const float* nearest, int from, int to,
                        const FaceOfRays& face, FaceRect* rects, int* left);
    // Of the rays at rays[0 .. n), those whose position pos[ray] is below
    // mid stay at the front of rays, the others go to `above` (their count
    // to *nabove), each in order; returns how many stay.
    int (*raysBelow)(int* rays, int n, const float* pos, float mid, int* above, int* nabove);
    // Of the primitives at prims[0 .. np), those whose rectangle reaches
    // below mid along axis (0 for x, 1 for y) to `lower`, those that reach
    // mid or above to `upper`, each in order, their counts to *nlower and
    // *nupper.
    void (*primsAround)(const int* prims, int np, const FaceRect* rects, int axis, float mid, int* lower, int* nlower,
                        int* upper, int* nupper);
    // Of the primitives at prims[0 .. np), those whose rectangle holds all
    // of `node` to `cover` (their count to *ncover), the others to `kept`,
    // each in order; returns how many are kept.
    int (*primsCovering)(const int* prims, int np, const FaceRect* rects, FaceRect node, int* kept, int* cover,
                         int* ncover);
    int lanes;
};

const RaySetKernels* raySetKernels(SimdPath p);

const RaySetKernels* raySetKernelsSse2(void);
const RaySetKernels* raySetKernelsAvx2(void);
const RaySetKernels* raySetKernelsAvx512(void);
