// What the two forms of the ray-set traversal share (dacrt_rays.h):
// Internal to the ray tracer.
#pragma once

#include "raytrace/fast/frame_memory.h"
#include "raytrace/fast/ray_set_kernels.h"
#include "raytrace/ray_set.h"

// Of two numbers (never NaN here), without the library call.
template <class T>
inline T lesser(T a, T b)
{
    return a < b ? a : b;
}

template <class T>
inline T greater(T a, T b)
{
    return a > b ? a : b;
}

// A partition stops splitting below these: fewer rays than LEAF_RAYS (as
// the row traversal; splitting directions, rays and primitives are weighed
// together instead: at most LEAF_PAIRS of them, measured on gambit's shadow
// and mirror rays, where 1024 to 4096 do alike), or fewer primitives than
// LEAF_PRIMITIVES, or a depth of MAX_DEPTH (rays that share a direction, or
// primitives that meet at a point, can fill every smaller partition alike).
const int RAYS_LEAF_RAYS = 20;
const int RAYS_LEAF_PAIRS = 2048;
const int RAYS_LEAF_PRIMITIVES = 16;
const int RAYS_MAX_DEPTH = 48;

// Face 2 a + 0 of the cube of directions around an origin holds the
// directions whose largest component is +axis a, face 2 a + 1 those whose
// largest is -axis a. A direction d on face (a, s) falls at position
// (d_b, d_c) / (s d_a), b and c the next axes after a, both in [-1, 1];
// each face is cut into side x side tiles of positions.
const int RAY_FACES = 6;

// What the rays of one face span: the rectangle of their positions, their
// smallest tmin and largest t, how many they are and the largest square of
// a direction's length (unit, up to rounding, as the sets are made).
struct FaceBounds {
    float x0, y0, x1, y1;
    double tmin, tmax;
    int count;
    float longest2;
};

struct RayPlacing {
    int valid;        // rays that can hit anything (raySetRayValid)
    double origin[3]; // the first valid ray's
    int side;         // tiles to a face's side
    float* px;        // each valid ray's position, by ray position
    float* py;
    // The valid rays by face, then tile (tile (x, y) of face f is cell
    // (f side + y) side + x), in ray order within each: cell c's are
    // order[cellStart[c] .. cellStart[c + 1]).
    int* cellStart;
    int* order;
    float* cellFar; // the largest t of each cell's rays (0 for none)
    FaceBounds faces[RAY_FACES];
};

// The triangles in packed order come in runs of TRIANGLE_RUN, each with a
// box around every hit its triangles can have: a face whose rays the box
// cannot meet passes the whole run by, without a look at its triangles one
// by one. A scene's triangles lie
// together in their meshes, so most runs are small, and a face that holds
// few rays meets few of them.
const int TRIANGLE_RUN = 256;

inline int trianglesRuns(int numtris)
{
    return (numtris + TRIANGLE_RUN - 1) / TRIANGLE_RUN;
}

// Offsets from the origin, in double, of the run's corners grown by their
// reach; lo above hi for a run no ray can hit, and bounds that are not
// finite for a run with corners or a reach that are not.
struct RunBox {
    double lo[3], hi[3];
};

// How far from each primitive (unified positions: spheres, then triangles)
// a hit of a ray from the origin can lie, rounded up; negative for a
// triangle no ray can hit. Each run of triangles' box into runs.
void reachFromOrigin(const PackedScene* s, const double origin[3], float* reach, RunBox* runs);

// Whether no ray of the face can hit anything in the run's box.
bool runOutOfSight(const RunBox& run, const FaceOfRays& face);

// Each primitive's rectangle on face f, holding every position of the
// face's rays (spanning `b`) whose test it can pass; NOWHERE for those no
// ray of the face can hit: by the plain rule, or the whole run when
// runOutOfSight (nearest by triangle, as nearestFromOrigin gives it for
// these rays; runs as reachFromOrigin gives them).
void rectsOnFace(const PackedScene* s, const double origin[3], const float* reach, const RunBox* runs,
                 const float* nearest, int f, const FaceBounds& b, FaceRect* rects);

// Primitive i's rectangle on a face by the plain rule, one primitive at a
// time: rectsOnFace gives the same bits on every vector path for every
// triangle whose run is in sight.
FaceRect rectOnFace(const PackedScene* s, const float* reach, const float* nearest, const FaceOfRays& face, int i);

// nearest[i], for triangle i of s: a distance below any the triangle's test
// can give a ray from the origin whose direction is at most `longest` long
// (reach as reachFromOrigin gives it).
void nearestFromOrigin(const PackedScene* s, const double origin[3], const float* reach, double longest,
                       float* nearest);

// Whether every ray of r (valid or not) starts at the first one's origin,
// bit for bit: one pass over the origins alone.
bool raysShareOrigin(const RaySet* r);

// The valid rays of r (raySetRayValid) into list, in order; returns how
// many.
int listValidRays(const RaySet* r, int* list, Arena* a);

// The rays of r placed, in memory from the arena.
RayPlacing placeRays(const RaySet* r, Arena* a);

// The tile of a position: one monotonic formula, so that a primitive's
// tiles, from its rectangle's corners, hold every ray inside it.
inline int tileOf(float position, int side)
{
    const float k = (position + 1) * 0.5f * side;
    return !(k >= 0) ? 0 : k >= side ? side - 1 : (int)k; // 0 for a position that is not a number
}

// The leaf primitives of a sorted list of unified positions, spheres (below
// numspheres) first.
LeafPrims leafPrims(const int* list, int count, int numspheres);

// The rays at list[0 .. n), each from its own origin, against the groups'
// primitives of s with s's own triangle test.
void testLeaf(const RaySetKernels* k, RaySet* r, const int* list, int n, const PackedScene* s,
              const LeafPrims* groups, int ngroups, int any);

// The placed rays of r when they all start at one origin, by splitting
// their directions.
void traceSharedOrigin(RaySet* r, const RayPlacing& p, const PackedScene* s, RayQuery query);

// The listed rays copied in an order that keeps rays starting near each
// other (origins within lo .. hi) side by side: copy k is ray from[k].
struct NearbyRays {
    RaySet rays;
    int* from;
};
NearbyRays nearbyRays(const RaySet* r, const int* list, int n, const float lo[3], const float hi[3], Arena* a);

// The copies' hits back to their rays.
void returnNearby(RaySet* r, const NearbyRays& c);

// The rays of r at list[0 .. n), from any origins, by splitting space.
void traceAnyOrigin(RaySet* r, int* list, int n, const PackedScene* s, RayQuery query);
