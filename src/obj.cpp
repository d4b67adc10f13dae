#include "obj.h"

#include <cmath>

objl::Loader loader;

namespace objl {

Vector3 CrossV3(Vector3 a, Vector3 b)
{
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

float DotV3(Vector3 a, Vector3 b)
{
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}

float MagnitudeV3(Vector3 a)
{
    return sqrtf(DotV3(a, a));
}

float AngleBetweenV3(Vector3 a, Vector3 b)
{
    return acosf(DotV3(a, b) / (MagnitudeV3(a) * MagnitudeV3(b)));
}

static Vector3 minus(Vector3 a, Vector3 b)
{
    return {a.X - b.X, a.Y - b.Y, a.Z - b.Z};
}

// Whether p and a lie on the same side of the line through b and c.
static bool sameSide(Vector3 p, Vector3 a, Vector3 b, Vector3 c)
{
    Vector3 edge = minus(c, b);
    return DotV3(CrossV3(edge, minus(p, b)), CrossV3(edge, minus(a, b))) >= 0;
}

bool inTriangle(Vector3 point, Vector3 t1, Vector3 t2, Vector3 t3)
{
    return sameSide(point, t1, t2, t3) && sameSide(point, t2, t1, t3) && sameSide(point, t3, t1, t2);
}

} // namespace objl
