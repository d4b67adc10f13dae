// The render command's shading: a diffuse surface lit by one point light and
// by the sky, worked out in linear light and encoded as sRGB.
#pragma once

#include <cstdint>

#include "render/vec3.h"

// The surface's colour (a light clay) and what each light adds to it:
// the point light at full strength on a face turned to it, the sky from
// SKY_AMBIENT_BELOW on a face turned down to SKY_AMBIENT_ABOVE on one
// turned up.
constexpr Vec3 SURFACE_ALBEDO = {0.80f, 0.70f, 0.58f};
constexpr float DIRECT_LIGHT = 0.9f;
constexpr float SKY_AMBIENT_BELOW = 0.06f, SKY_AMBIENT_ABOVE = 0.2f;

// Whether a light can reach a surface point from the side the eye sees:
// the eye and the light on the same side of the surface's plane (given by
// the point and any normal, either way round). Where they are not, the
// point lies in its own surface's shadow and no shadow ray is needed.
bool lightOnEyeSide(Vec3 normal, Vec3 point, Vec3 eye, Vec3 light);

// The linear colour of a surface point seen from eye. Two-sided: the
// normal may point either way. lightReaches is the answer of the shadow
// ray; a light behind the seen side adds nothing whatever it says.
Vec3 shadeSurface(Vec3 normal, Vec3 point, Vec3 eye, Vec3 light, bool lightReaches);

// The linear colour of the sky seen along a direction (any length): a
// gradient from a pale horizon to a deeper blue overhead, darker below.
Vec3 skyColour(Vec3 direction);

// A linear value as an 8-bit sRGB value, clamped to [0, 1].
uint8_t encodeSrgb(float linear);
