#include "raytrace/subdivision.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "raytrace/intersect.h"

namespace {

// Not a number as soon as either operand is not, so that a box with any
// extent that is not a number fails every comparison below.
float largest(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return NAN;
    return a > b ? a : b;
}

bool integerPartIsOne(float f)
{
    float m = fabsf(f);
    return m >= 1.0f && m < 2.0f;
}

} // namespace

DivisionAxis longestAxis(AABB a)
{
    float xlength = fabsf(a.max.x - a.min.x);
    float ylength = fabsf(a.max.y - a.min.y);
    float zlength = fabsf(a.max.z - a.min.z);
    float longest = largest(largest(xlength, ylength), zlength);
    if (xlength >= longest)
        return X;
    if (ylength >= longest)
        return Y;
    if (zlength >= longest)
        return Z;
    exit(-1);
}

DivisionAxis bestAxis(Camera cam, DACRTPartition part)
{
    vec3 c = vec_mul(vec_add(part.bounds.min, part.bounds.max), vec_dup(0.5f));
    Ray probe = {};
    probe.origin = cam.center;
    probe.direction = vec_norm(vec_sub(c, cam.center));
    probe.inv_dir = vec_make(1.0f / probe.direction.x, 1.0f / probe.direction.y,
                             1.0f / probe.direction.z);
    // Only the entry distance matters: with the camera inside the box it is
    // negative and the entry point lies behind the camera.
    float t;
    AABBintersection(part.bounds, &probe, &t);
    vec3 normal = boxNormal(part.bounds, probe, t);
    if (integerPartIsOne(normal.x))
        return X;
    if (integerPartIsOne(normal.y))
        return Y;
    if (integerPartIsOne(normal.z))
        return Z;
    printf("We have officially caught on fire. Your Geometry may be fourth-dimensional.\n");
    exit(1);
}

DuoPartition averageSpaceCut(DACRTPartition part, DivisionAxis axis)
{
    DuoPartition halves;
    halves.part[0] = part;
    halves.part[1] = part;
    if (axis != X && axis != Y && axis != Z)
        return halves;
    float half = (part.bounds.max.xyz[axis] - part.bounds.min.xyz[axis]) * 0.5f;
    float lowerMax = part.bounds.max.xyz[axis] - half;
    float upperMin = part.bounds.min.xyz[axis] + half;
    // Rounded from the two ends, the upper half can start one bit above the
    // lower half's end; a ray running parallel to the cut through that sliver
    // would enter neither half and lose its hit. Start it at the cut instead.
    if (upperMin > lowerMax)
        upperMin = lowerMax;
    halves.part[0].bounds.max.xyz[axis] = lowerMax;
    halves.part[1].bounds.min.xyz[axis] = upperMin;
    return halves;
}

const char* axisString(DivisionAxis a)
{
    switch (a) {
    case X:
        return "X";
    case Y:
        return "Y";
    case Z:
        return "Z";
    }
    return "";
}
