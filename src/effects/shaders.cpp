#include "effects/shaders.h"

#include <cmath>
#include <cstdint>

static float distanceFactor(float t)
{
    return 1.0f / (t + 1.0f);
}

// Parity of the cell index floor(4 * c). The sum of two indices is odd
// exactly when their parities differ, which avoids forming the sum (it could
// overflow). Beyond 2^31 a float is a multiple of 256, so even; a NaN
// coordinate counts as even too.
static int cellParity(float c)
{
    float cell = floorf(4.0f * c);
    if (!(fabsf(cell) < 2147483648.0f))
        return 0;
    return (int32_t)cell & 1;
}

vec3 red(float, float, float t)
{
    return vec_make(distanceFactor(t), 0, 0);
}

vec3 checker(float u, float v, float t)
{
    if ((cellParity(u) ^ cellParity(v)) == 0)
        return vec_make(0, 0, 0);
    float b = distanceFactor(t);
    return vec_make(b, b, b);
}

vec3 blueish(float, float, float)
{
    return vec_make(0.01f, 0.08f, 0.433f);
}
