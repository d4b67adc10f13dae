// Three floats and the few operations the render command's geometry needs.
#pragma once

#include <cmath>

struct Vec3 {
    float x, y, z;
};

inline Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 scale(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Order matters: x cross y gives z, and swapping the operands flips the sign.
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
// Needs a vector of non-zero length; a zero vector comes out as NaN, from 0 times infinity.
inline Vec3 normalized(Vec3 a) { return scale(a, 1 / length(a)); }
// p must point to at least three floats.
inline Vec3 fromArray(const float* p) { return {p[0], p[1], p[2]}; }
