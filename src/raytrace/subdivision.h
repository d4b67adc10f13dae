// Choosing how to split a DACRT partition (the axis, the midpoint cut) and
// the small tools of the ray tracer: the in-place record swap of the
// traversals, the bit-level power approximation used for gamma, a
// multiply-and-shift range reduction and the printable axis label.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "raytrace/geometry.h"

// The axis of the box's largest extent; ties go to X, then Y, then Z. A box
// whose extents are not numbers ends the process with status -1, silently.
DivisionAxis longestAxis(AABB a);

// The axis of the face through which a ray from the camera centre towards the
// partition's centre enters its box; edges and corners resolve X, Y, Z. When
// no face can be found (the camera at the box centre) it prints a line and
// ends the process with status 1.
DivisionAxis bestAxis(Camera cam, DACRTPartition part);

// Cuts the box in the middle of `axis`: part[0] is the lower half, part[1]
// the upper one. Only the two bounds are meaningful. The shared face is
// computed from each end (max - half, min + half) and may differ in the last
// bit: the halves may overlap by that bit but never leave a gap, since the
// upper half starts no higher than the lower half ends. The lower half's
// maximum is the cut coordinate. Any other axis value gives two copies of
// the parent box.
DuoPartition averageSpaceCut(DACRTPartition part, DivisionAxis axis);

// "X", "Y", "Z", or "" for any other value.
const char* axisString(DivisionAxis a);

// Maps a uniform 32-bit value into [0, N) with a multiply and a shift.
inline uint32_t reduce(uint32_t x, uint32_t N)
{
    return (uint32_t)(((uint64_t)x * (uint64_t)N) >> 32);
}

// Exchanges two records of `size` bytes through a buffer on the stack, so
// reordering never touches the heap. The buffer is fixed and the records
// are swapped a buffer at a time: one round for every record the
// traversals move.
inline void list_swap(void* i1, void* i2, size_t size)
{
    unsigned char buffer[256];
    unsigned char* a = (unsigned char*)i1;
    unsigned char* b = (unsigned char*)i2;
    while (size > 0) {
        size_t n = size < sizeof buffer ? size : sizeof buffer;
        memcpy(buffer, a, n);
        memcpy(a, b, n);
        memcpy(b, buffer, n);
        a += n;
        b += n;
        size -= n;
    }
}

// a to the power b for a >= 0, by scaling the upper word of a's double
// pattern (exponent and top mantissa bits) about the pattern of 1.0 minus a
// bias. Coarse: fastPow(1, 1/2.2) is about 0.984 and fastPow(0, b) is tiny
// but positive.
inline double fastPow(double a, double b)
{
    uint64_t bits;
    memcpy(&bits, &a, sizeof bits);
    int32_t hi = (int32_t)(uint32_t)(bits >> 32);
    // Two's-complement wrap, as the 32-bit arithmetic of the method intends.
    int32_t offset = (int32_t)((uint32_t)hi - 1072632447u);
    int32_t hi2 = (int32_t)((double)offset * b + 1072632447.0);
    bits = (uint64_t)(uint32_t)hi2 << 32;
    double result;
    memcpy(&result, &bits, sizeof result);
    return result;
}
