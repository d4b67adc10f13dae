// Fitting the demo's 1920 x 1080 frame into windows of other shapes.
#include <gtest/gtest.h>

#include "letterbox.h"

namespace {

TEST(Letterbox, KeepsTheAspectCentredWithBarsOnTwoSides)
{
    const struct {
        int windowWidth, windowHeight;
        PixelBox box;
        const char* what;
    } cases[] = {
        {1920, 1080, {0, 0, 1920, 1080}, "the frame's own size"},
        {960, 540, {0, 0, 960, 540}, "the same shape, smaller"},
        {3840, 2160, {0, 0, 3840, 2160}, "the same shape, larger"},
        {800, 600, {0, 75, 800, 450}, "taller: bars above and below"},
        {1000, 400, {144, 0, 711, 400}, "wider: bars left and right"},
        {1366, 768, {0, 0, 1365, 768}, "a little wider: 1365.3 columns, rounded down"},
        {1, 1, {0, 0, 1, 1}, "a pixel: never an empty box"},
        {1920, 1, {959, 0, 1, 1}, "a line: at least a pixel wide"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PixelBox box = letterbox(1920, 1080, c.windowWidth, c.windowHeight);
        EXPECT_EQ(box.x, c.box.x);
        EXPECT_EQ(box.y, c.box.y);
        EXPECT_EQ(box.width, c.box.width);
        EXPECT_EQ(box.height, c.box.height);
        // These bounds hold for any window, so they also catch a wrong expected box in the table.
        EXPECT_GE(box.x, 0);
        EXPECT_GE(box.y, 0);
        EXPECT_LE(box.x + box.width, c.windowWidth);
        EXPECT_LE(box.y + box.height, c.windowHeight);
    }
}

} // namespace
