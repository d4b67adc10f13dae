#include <gtest/gtest.h>

#include <omp.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "effects/bgra_image.h"

namespace {

// Every pixel becomes the 32-bit word 0xFFRRGGBB, for pixel counts that do
// and do not split evenly between the threads, on one thread and on two;
// nothing past the last pixel is written.
TEST(BgraImage, WideningGivesOpaqueBlueFirstPixels)
{
    const int threads = omp_get_max_threads();
    for (int n : {1, 2})
        for (size_t pixels : {1, 2, 3, 7, 1920}) {
            SCOPED_TRACE(std::to_string(n) + " threads, " + std::to_string(pixels) + " pixels");
            omp_set_num_threads(n);
            std::vector<uint8_t> rgb(pixels * 3);
            for (size_t i = 0; i < rgb.size(); i++)
                rgb[i] = (uint8_t)(i * 37 + 11);
            const uint8_t sentinel = 0x5a;
            std::vector<uint8_t> bgra(pixels * BGRA_BYTES + 8, sentinel);
            widenToBgra(rgb.data(), bgra.data(), pixels);
            for (size_t i = 0; i < pixels; i++) {
                uint32_t word;
                memcpy(&word, &bgra[i * BGRA_BYTES], sizeof word);
                const uint32_t expected =
                    0xFF000000u | (uint32_t)rgb[3 * i] << 16 | (uint32_t)rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
                ASSERT_EQ(expected, word) << "pixel " << i;
            }
            for (size_t i = pixels * BGRA_BYTES; i < bgra.size(); i++)
                ASSERT_EQ(sentinel, bgra[i]) << "byte " << i << " past the image";
        }
    omp_set_num_threads(threads);
}

} // namespace
