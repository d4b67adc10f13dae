/*
 * Each pixel becomes one word: bytes 1, 2, 3 give 0xFF010203. Iterations write separate bytes, so
 * threads need no locking.
 */
#include "effects/bgra_image.h"

#include <cstring>

void widenToBgra(const uint8_t* rgb, uint8_t* bgra, size_t pixels)
{
#pragma omp parallel for schedule(static)
    for (long long i = 0; i < (long long)pixels; i++) {
        const uint8_t* p = rgb + 3 * i;
        const uint32_t word = 0xFF000000u | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
        memcpy(bgra + BGRA_BYTES * i, &word, BGRA_BYTES);
    }
}
