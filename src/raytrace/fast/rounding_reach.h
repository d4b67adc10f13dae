// How far from a primitive the intersection tests, through their rounding,
// can put the point origin + t d of a ray they accept, for rays from a
// given origin: the margin by which a traversal that sends primitives only
// where their hits can lie must grow them, so that no hit brute force finds
// is lost. Internal to the ray tracer.
#pragma once

#include "raytrace/fast/dacrt_batch.h"

// The unit roundoff of float arithmetic.
const double ROUNDOFF = 0x1p-24;

// What the tests allow of a triangle, seen from an origin.
struct TriangleReach {
    bool never;   // no ray can pass its test
    double slack; // how far from it a hit can lie
    double size;  // its distance from the origin and its edges' size, as spread sums them
};

// The sum of the absolute components, never below the length.
double spread(const double v[3]);

TriangleReach triangleReach(const double origin[3], const PackedTriangle& t);

// triangleReach's `never`, which holds or fails for every origin alike;
// with s's own test (never for the watertight test).
bool triangleNeverHit(const PackedTriangle& t);
bool sceneTriangleNeverHit(const PackedScene* s, const PackedTriangle& t);

// What the watertight test (raytrace/watertight.h) allows of a triangle
// seen from an origin: it has no parallel threshold, so `never` is false.
TriangleReach watertightReach(const double origin[3], const PackedTriangle& t);

// Of the two above, that of s's own triangle test.
TriangleReach sceneTriangleReach(const PackedScene* s, const double origin[3], const PackedTriangle& t);

// What the watertight test allows of a triangle for rays from any origin
// up to `far` from its first corner (as spread measures it). With no bound
// on how grazing such a ray is, the test's weights can be anything its
// signs allow, so its hit is a mean of the corners' depths along the ray:
// the ray passes within `near` of the triangle, at a point X, and the hit
// lies on the ray within `stray` of X.
struct WatertightWithin {
    double near, stray;
};
WatertightWithin watertightWithin(double far, const PackedTriangle& t);

// How far from its centre the sphere test can put a hit of a ray from
// `origin`.
double sphereReach(const double origin[3], const PackedSphere& s);

// The triangle's slack for rays from any origin up to `far` from its first
// corner (as spread measures it).
double triangleSlackWithin(double far, const PackedTriangle& t);

// How far from its centre the sphere test can put a hit of a ray from any
// origin up to `far` (a length) from the centre.
double sphereSlackWithin(double far, const PackedSphere& s);
