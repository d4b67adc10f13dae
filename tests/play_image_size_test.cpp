// The image the player traces gambit at, for its window and --scale.
#include <gtest/gtest.h>

#include "play/image_size.h"

namespace {

// Sides come out as multiples of 4 and never below 4: 540 * 0.5 = 270 goes down to 268, and 1 x 1
// and 0 x 0 both give 4 x 4.
TEST(PlayerImageSize, WindowTimesScaleInWholePacketsWithinTheLargest)
{
    // Too large a window has both sides shrunk by the same factor: 5120 x 1440 times 0.75 is 3840
    // x 1080, not 3840 x 1440.
    const struct {
        int width, height;
        double scale;
        size_t imageWidth, imageHeight;
        const char* what;
    } cases[] = {
        {960, 540, 1, 960, 540, "the window's own size"},
        {1920, 1080, 1, 1920, 1080, "the demo's size"},
        {960, 540, 0.5, 480, 268, "half: 270 rows round down to 268"},
        {1280, 720, 0.25, 320, 180, "a quarter"},
        {1001, 703, 1, 1000, 700, "sides rounded down to packets"},
        {7680, 4320, 1, 3840, 2160, "an 8K window: the largest image, its shape kept"},
        {5120, 1440, 1, 3840, 1080, "a wide window beyond the largest: shrunk by one factor"},
        {1, 1, 1, 4, 4, "a pixel: one packet"},
        {0, 0, 1, 4, 4, "a window with no pixels (minimised): one packet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No row expects 0, so an output left unwritten fails.
        size_t w = 0, h = 0;
        playerImageSize(c.width, c.height, c.scale, 3840, 2160, &w, &h);
        EXPECT_EQ(w, c.imageWidth);
        EXPECT_EQ(h, c.imageHeight);
    }
}

} // namespace
