// Four-lane float vector shared by the ray tracer, the text rasteriser and the
// effects. Only x, y and z take part in arithmetic; the operations that update
// their first operand (add, sub, mul, norm) carry its w through unchanged.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>

union vec3 {
    float xyz[4];
    struct {
        float x, y, z, w;
    };
};

inline vec3 vec_add(vec3 a, vec3 b)
{
    for (int i = 0; i < 3; i++)
        a.xyz[i] += b.xyz[i];
    return a;
}

inline vec3 vec_sub(vec3 a, vec3 b)
{
    a.x -= b.x;
    a.y -= b.y;
    a.z -= b.z;
    return a;
}

inline vec3 vec_mul(vec3 a, vec3 b)
{
    a.x *= b.x;
    a.y *= b.y;
    a.z *= b.z;
    return a;
}

inline vec3 vec_dup(float f)
{
    vec3 r;
    r.x = f;
    r.y = f;
    r.z = f;
    r.w = 0;
    return r;
}

inline vec3 vec_cross(vec3 a, vec3 b)
{
    vec3 r;
    r.x = a.y * b.z - a.z * b.y;
    r.y = a.z * b.x - a.x * b.z;
    r.z = a.x * b.y - a.y * b.x;
    r.w = 0;
    return r;
}

inline float vec_dot(vec3 a, vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline float vec_length(vec3 a)
{
    return sqrtf(a.x * a.x + a.y * a.y + a.z * a.z);
}

// A zero vector is not guarded against: its components come out non-finite.
inline vec3 vec_norm(vec3 a)
{
    float len = vec_length(a);
    a.x /= len;
    a.y /= len;
    a.z /= len;
    return a;
}

inline vec3 vec_mid(vec3 a, vec3 b)
{
    vec3 r;
    r.x = (a.x + b.x) * 0.5f;
    r.y = (a.y + b.y) * 0.5f;
    r.z = (a.z + b.z) * 0.5f;
    r.w = 0;
    return r;
}

// Returns an 80-byte malloc'd text the caller frees. The label is always "a".
inline char* vec_sprint(vec3 a)
{
    char* text = (char*)malloc(80);
    snprintf(text, 80, "Values of vec3 \"a\": (%f, %f, %f)\n", a.x, a.y, a.z);
    return text;
}

inline vec3 vec_make(float x, float y, float z)
{
    vec3 r;
    r.x = x;
    r.y = y;
    r.z = z;
    r.w = 0;
    return r;
}
