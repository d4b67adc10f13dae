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
        {findEffect("plasma"), 11.25, "glimmerfall-play: plasma, 4 fps"},
        {findEffect("plasma"), 11.5, nullptr},
        // the frame that retires the last effect of the list
        {nullptr, 11.6, nullptr},
        {findEffect("greets"), 11.7, "glimmerfall-play: greets"},
        {findEffect("greets"), 12.0, nullptr},
        {findEffect("greets"), 12.8, "glimmerfall-play: greets, 1 fps"},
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

} // namespace
