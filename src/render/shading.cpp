/*
 * Works out the linear colour of a surface point or of the sky, and turns linear values into sRGB
 * bytes. The functions share no state beyond constants, so they can be called in any order.
 */
#include "render/shading.h"

#include <algorithm>
#include <cmath>

namespace {

const Vec3 SKY_HORIZON = {0.75f, 0.82f, 0.92f};
const Vec3 SKY_ZENITH = {0.22f, 0.38f, 0.70f};
const Vec3 GROUND = {0.30f, 0.29f, 0.27f};

Vec3 mix(Vec3 a, Vec3 b, float k)
{
    return add(scale(a, 1 - k), scale(b, k));
}

} // namespace

bool lightOnEyeSide(Vec3 normal, Vec3 point, Vec3 eye, Vec3 light)
{
    const float toEye = dot(normal, sub(eye, point));
    const float toLight = dot(normal, sub(light, point));
    // Only the signs count, so the normal need not have unit length. A light exactly in the plane
    // does not reach the point.
    return toLight != 0 && (toEye > 0) == (toLight > 0);
}

Vec3 shadeSurface(Vec3 normal, Vec3 point, Vec3 eye, Vec3 light, bool lightReaches)
{
    Vec3 n = normalized(normal);
    if (dot(n, sub(eye, point)) < 0)
        n = scale(n, -1);
    // Maps n.y from [-1, 1] to [0, 1]: an upright wall gets 0.5, and so a sky strength of 0.06 +
    // 0.14 * 0.5 = 0.13.
    const float up = 0.5f + 0.5f * n.y;
    float strength = SKY_AMBIENT_BELOW + (SKY_AMBIENT_ABOVE - SKY_AMBIENT_BELOW) * up;
    if (lightReaches)
        strength += DIRECT_LIGHT * std::max(0.0f, dot(n, normalized(sub(light, point))));
    return scale(SURFACE_ALBEDO, strength);
}

Vec3 skyColour(Vec3 direction)
{
    const float y = normalized(direction).y;
    // The ground colour is reached in full at y = -0.25.
    if (y < 0)
        return mix(SKY_HORIZON, GROUND, std::min(1.0f, -y * 4));
    return mix(SKY_HORIZON, SKY_ZENITH, std::sqrt(y));
}

uint8_t encodeSrgb(float linear)
{
    const float x = std::min(1.0f, std::max(0.0f, linear));
    const float encoded = x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1 / 2.4f) - 0.055f;
    return (uint8_t)std::lround(encoded * 255);
}
