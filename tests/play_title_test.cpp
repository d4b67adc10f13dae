// The live player's window title, apart from any window.
#include <gtest/gtest.h>

#include <string>

#include "effect_library.h"
#include "main2.h"
#include "play/title.h"

namespace {

struct Tick {
    const Effect* front;
    double now;
    const char* title; // null: unchanged
};

TEST(PlayTitle, NamesTheEffectAtOnceAndItsFrameRateOnceASecond)
{
    const Tick ticks[] = {
        {findEffect("plasma"), 10.0, "glimmerfall-play: plasma"},
        {findEffect("plasma"), 10.25, nullptr},
        {findEffect("plasma"), 10.5, nullptr},
        {findEffect("plasma"), 10.75, nullptr},
        {findEffect("plasma"), 11.0, nullptr}, // one second exactly: no figure yet
        // five frames in 1.25 s
        {findEffect("plasma"), 11.25, "glimmerfall-play: plasma, 4.0 fps"},
        {findEffect("plasma"), 11.5, nullptr},
        // the frame that retires the last effect of the list
        {nullptr, 11.6, nullptr},
        {findEffect("greets"), 11.7, "glimmerfall-play: greets"},
        {findEffect("greets"), 12.0, nullptr},
        {findEffect("greets"), 12.8, "glimmerfall-play: greets, 1.8 fps"},
        // one frame that took 2.5 s
        {findEffect("greets"), 15.3, "glimmerfall-play: greets, 0.4 fps"},
    };
    TitleCounter counter;
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.now);
        std::string title;
        int changed = titleTick(&counter, t.front, t.now, &title);
        EXPECT_EQ(changed, t.title != nullptr);
        if (t.title) {
            EXPECT_EQ(title, t.title);
        }
    }
}

// Whole figures from 10 up, one decimal below, always cut down: the title
// never claims a rate the effect did not reach.
TEST(PlayTitle, FigureIsWholeFromTenUpWithOneDecimalBelow)
{
    const struct {
        double fps;
        const char* text;
    } cases[] = {{0, "0.0"}, {0.04, "0.0"}, {0.46, "0.4"}, {3.99, "3.9"}, {9.96, "9.9"}, {10, "10"}, {59.9, "59"}};
    for (const auto& c : cases)
        EXPECT_EQ(titleText(findEffect("gambit"), c.fps), std::string("glimmerfall-play: gambit, ") + c.text + " fps")
            << c.fps;
}

} // namespace
