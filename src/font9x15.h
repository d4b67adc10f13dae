// The demo's built-in 9x15 bitmap font (src/font9x15.cpp, made by
// tools/fontgen). Each record is 33 bytes: the advance in pixels, then 16 rows
// of two bytes, bottom row first; bit 7 of a row's first byte is its leftmost
// pixel, bit 7 of its second byte pixel 8. The space and codes 127-159 share
// one blank record.
#pragma once

#include <cstdint>

extern const uint8_t* const Fixed9x15_Character_Map[256];
