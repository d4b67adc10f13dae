// Images of four bytes a pixel in the order the window's own pixels have
// under the X server's software renderer: blue, green, red, then an opaque
// 255 (one little-endian 32-bit word 0xFFRRGGBB, which OpenGL names GL_BGRA
// with GL_UNSIGNED_INT_8_8_8_8_REV). Handing such pixels to the window is a
// plain copy, where red, green, blue bytes have to be rearranged first.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of one such pixel.
constexpr size_t BGRA_BYTES = 4;

// The `pixels` red, green, blue byte triples of rgb as pixels of bgra
// (pixels * BGRA_BYTES bytes), spread over the OpenMP threads. No
// allocation.
void widenToBgra(const uint8_t* rgb, uint8_t* bgra, size_t pixels);
