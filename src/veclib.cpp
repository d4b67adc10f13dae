/*
 * Builds a vec3 from three floats, with w set to 0.
 */
#include "veclib.h"

vec3 vec_make(float x, float y, float z)
{
    vec3 r;
    r.x = x;
    r.y = y;
    r.z = z;
    r.w = 0;
    return r;
}
