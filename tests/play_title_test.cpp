// The live player's window title, apart from any window.
#include <gtest/gtest.h>

#include <string>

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
        {&plasma, 10.0, "glimmerfall-play: plasma"},
        {&plasma, 10.25, nullptr},
        {&plasma, 10.5, nullptr},
        {&plasma, 10.75, nullptr},
        {&plasma, 11.0, nullptr}, // one second exactly: no figure yet
        // five frames in 1.25 s
        {&plasma, 11.25, "glimmerfall-play: plasma, 4 fps"},
        {&plasma, 11.5, nullptr},
        // the frame that retires the last effect of the list
        {nullptr, 11.6, nullptr},
        {&greets, 11.7, "glimmerfall-play: greets"},
        {&greets, 12.0, nullptr},
        {&greets, 12.8, "glimmerfall-play: greets, 1 fps"},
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
