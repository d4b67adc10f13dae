// The benchmark's scenes, authored as the ray tracer's storage records.
#pragma once

#include <string>
#include <vector>

#include "raytrace/geometry.h"

struct BenchScene {
    std::string name;
    std::vector<StorageTriangle> tris;
    std::vector<StorageSphere> spheres;
};

// The two floor triangles of the spotlight effect (y = 0, -4..4 in x and z).
void addFloor(BenchScene* s);

// The spotlight effect's scene: the floor and the ball at (0, 1, 0), radius 0.2.
BenchScene spotlightScene();

// A geodesic sphere of radius 1 at (0, 1, 0) standing on the floor: each
// icosahedron face split into frequency^2 triangles and pushed onto the sphere.
BenchScene icosphereScene(int frequency);

// Every point and radius multiplied by k; the name gains " xK". Seen from a
// camera centre multiplied by k the picture is the same, with distances k
// times as long and triangles k^2 times as large, which keeps the triangles
// of a fine mesh above the intersection test's parallel threshold.
void scaleScene(BenchScene* s, float k);

enum ObjRead {
    OBJ_READ,
    OBJ_UNREADABLE, // missing, unreadable, or no face left: skipped
    OBJ_REFUSED,    // numbers that cannot be traced: the run stops
};

// A Wavefront OBJ model, triangulated, scaled so its largest extent is 2 and
// placed centred over the origin, standing on the floor. Faces with corners
// outside the vertex list are skipped, with a line on standard error naming
// the file when sayDropped. Refused, with the line and number, for a vertex coordinate that
// is not a finite float (nan, inf, 1e39), and for a model of no size or one
// too large to scale.
ObjRead objScene(const std::string& path, BenchScene* s, std::string* error, bool sayDropped = true);
